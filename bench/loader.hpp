// Loading libvowel_recognizer.so the way a host does, for the benchmarks:
// dlopen, mexLibrary, the module initialisers, then calls through the
// MEX-style entries of the function table.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mrt/runtime.hpp"

namespace vowel::bench {

// The library beside the benchmark's own bin/ directory (build/<preset>/lib),
// unless VOWEL_LIBRARY names another.
inline std::string library_path() {
    if (const char* path = std::getenv("VOWEL_LIBRARY")) return path;
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0) return "build/default/lib/libvowel_recognizer.so";
    exe.resize(static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/')) + "/../lib/libvowel_recognizer.so";
}

// An array the benchmark owns.
struct ArrayDeleter {
    void operator()(mrt::mxArray* a) const { mrt::mxDestroyArray(a); }
};
using OwnedArray = std::unique_ptr<mrt::mxArray, ArrayDeleter>;

inline OwnedArray make_matrix(std::size_t m, std::size_t n, const std::vector<double>& column_major) {
    OwnedArray a(mrt::mxCreateDoubleMatrix(m, n, mrt::mxREAL));
    std::copy_n(column_major.begin(), std::min(column_major.size(), m * n), mrt::mxGetWritablePr(a.get()));
    return a;
}

// The loaded library with its modules initialised for as long as it lives.
class Library {
public:
    Library() {
        handle_ = dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
        auto entry = reinterpret_cast<mrt::mex_library_fn>(dlsym(handle_, mrt::mex_library_symbol));
        if (entry == nullptr) {
            dlclose(handle_);
            throw std::runtime_error("no mexLibrary in " + library_path());
        }
        info_ = entry();
        for (int k = 0; k < info_->module_count; ++k) info_->modules[k].initialize();
    }
    ~Library() {
        for (int k = 0; k < info_->module_count; ++k) info_->modules[k].terminate();
        dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    mrt::mxFunctionPtr entry(std::string_view name) const {
        for (int k = 0; k < info_->function_count; ++k)
            if (name == info_->functions[k].name) return info_->functions[k].entry;
        throw std::runtime_error("no function " + std::string(name) + " in the library");
    }

    // Calls an entry as a host does and hands back the first output slot,
    // owned by the caller. An error unwinds the contexts the call opened.
    static OwnedArray call(mrt::mxFunctionPtr entry, int nlhs, std::vector<mrt::mxArray*>& args) {
        mrt::mxArray* plhs[1] = {nullptr};
        std::size_t depth = mrt::context_depth();
        try {
            entry(nlhs, plhs, static_cast<int>(args.size()), args.data());
        } catch (...) {
            mrt::unwind_to(depth);
            mrt::mxDestroyArray(plhs[0]);
            throw;
        }
        return OwnedArray(plhs[0]);
    }

private:
    void* handle_ = nullptr;
    mrt::library_info* info_ = nullptr;
};

}  // namespace vowel::bench
