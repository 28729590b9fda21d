// Loading libvowel_recognizer.so the way a host does, for the tests.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "mrt/runtime.hpp"

#include "test_paths.hpp"

namespace vowel::testing {

inline std::string library_path() { return build_dir() + "/lib/libvowel_recognizer.so"; }

// The library loaded with dlopen, its record read through mexLibrary.
class LoadedLibrary {
public:
    LoadedLibrary() {
        handle_ = dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
        auto entry = reinterpret_cast<mrt::mex_library_fn>(dlsym(handle_, mrt::mex_library_symbol));
        if (entry == nullptr) throw std::runtime_error("no mexLibrary in the library");
        info_ = entry();
    }
    ~LoadedLibrary() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    const mrt::library_info& info() const { return *info_; }

    void initialize() {
        for (int k = 0; k < info_->module_count; ++k) info_->modules[k].initialize();
    }
    void terminate() {
        for (int k = 0; k < info_->module_count; ++k) info_->modules[k].terminate();
    }

    const mrt::function_entry& function(std::string_view name) const {
        for (int k = 0; k < info_->function_count; ++k)
            if (name == info_->functions[k].name) return info_->functions[k];
        throw std::runtime_error("no function " + std::string(name));
    }

    // Calls a function through its MEX-style entry as a host does: the
    // arguments stay the caller's; every output slot that comes back is
    // returned, owned by the caller.
    std::vector<mrt::mxArray*> call(std::string_view name, int nlhs, std::vector<mrt::mxArray*> args) const {
        std::vector<mrt::mxArray*> plhs(static_cast<std::size_t>(std::max(nlhs, 1)), nullptr);
        std::size_t depth = mrt::context_depth();
        try {
            function(name).entry(nlhs, plhs.data(), static_cast<int>(args.size()), args.data());
        } catch (...) {
            mrt::unwind_to(depth);
            for (mrt::mxArray* a : plhs) mrt::mxDestroyArray(a);
            throw;
        }
        return plhs;
    }

private:
    void* handle_ = nullptr;
    mrt::library_info* info_ = nullptr;
};

// Owns the arrays a test makes.
class Arrays {
public:
    ~Arrays() {
        for (mrt::mxArray* a : owned_) mrt::mxDestroyArray(a);
    }
    mrt::mxArray* keep(mrt::mxArray* a) {
        owned_.push_back(a);
        return a;
    }
    mrt::mxArray* matrix(std::size_t m, std::size_t n, const std::vector<double>& column_major) {
        mrt::mxArray* a = keep(mrt::mxCreateDoubleMatrix(m, n, mrt::mxREAL));
        double* p = mrt::mxGetWritablePr(a);
        for (std::size_t k = 0; k < m * n && k < column_major.size(); ++k) p[k] = column_major[k];
        return a;
    }
    mrt::mxArray* scalar(double v) { return keep(mrt::mxCreateDoubleScalar(v)); }
    void keep_all(const std::vector<mrt::mxArray*>& arrays) {
        for (mrt::mxArray* a : arrays) keep(a);
    }

private:
    std::vector<mrt::mxArray*> owned_;
};

// Captures command-window text and warnings while it lives.
class Captured {
public:
    Captured() {
        old_output_ = mrt::set_output_sink([this](std::string_view t) { output += t; });
        old_warning_ = mrt::set_warning_sink([this](std::string_view t) { warnings.emplace_back(t); });
    }
    ~Captured() {
        mrt::set_output_sink(old_output_);
        mrt::set_warning_sink(old_warning_);
    }
    std::string output;
    std::vector<std::string> warnings;

private:
    mrt::TextSink old_output_, old_warning_;
};

// Each test loads the library, builds the pools and tears them down again;
// every array made in between must be gone by then.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        live_before_ = mrt::live_array_count();
        lib_.initialize();
        mrt::register_host_function("wavrecord", [this](int, mrt::mxArray* plhs[], int nrhs, mrt::mxArray* prhs[]) {
            ++recordings_;
            table_while_recording_ = mrt::current_local_function_table();
            ASSERT_EQ(nrhs, 2);
            record_arguments_ = {mrt::mxGetScalar(prhs[0]), mrt::mxGetScalar(prhs[1])};
            mrt::mxArray* column = mrt::mxCreateDoubleMatrix(samples_.size(), 1, mrt::mxREAL);
            std::copy(samples_.begin(), samples_.end(), mrt::mxGetWritablePr(column));
            plhs[0] = column;
        });
    }
    void TearDown() override {
        mrt::unregister_host_function("wavrecord");
        lib_.terminate();
        EXPECT_EQ(mrt::temporary_count(), 0u);
        EXPECT_EQ(mrt::live_array_count(), live_before_) << "an array outlived the test";
    }

    const mrt::function_entry& entry(const char* name) { return lib_.function(name); }

    LoadedLibrary lib_;
    std::size_t live_before_ = 0;
    int recordings_ = 0;
    std::array<double, 2> record_arguments_{};
    mrt::local_function_table* table_while_recording_ = nullptr;
    std::vector<double> samples_ = std::vector<double>(2048, 0.0);
};

}  // namespace vowel::testing
