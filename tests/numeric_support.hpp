// What the numeric function tests share: arrays from plain values, their
// values back, a fixture that checks every case leaves no array behind, and
// error capture.
#pragma once

#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mrt/runtime.hpp"

namespace vowel::testing {

using cplx = std::complex<double>;

struct Destroy {
    void operator()(mrt::mxArray* a) const { mrt::mxDestroyArray(a); }
};
using Owned = std::unique_ptr<mrt::mxArray, Destroy>;

// An owned m-by-n real matrix from its values in column-major order.
inline mrt::mxArray* real(std::size_t m, std::size_t n, const std::vector<double>& column_major) {
    mrt::mxArray* a = mrt::mxCreateDoubleMatrix(m, n, mrt::mxREAL);
    std::copy(column_major.begin(), column_major.end(), mrt::mxGetWritablePr(a));
    return a;
}

inline mrt::mxArray* row(const std::vector<double>& values) { return real(1, values.size(), values); }

inline mrt::mxArray* complex(std::size_t m, std::size_t n, const std::vector<cplx>& column_major) {
    mrt::mxArray* a = mrt::mxCreateDoubleMatrix(m, n, mrt::mxCOMPLEX);
    double* pr = mrt::mxGetWritablePr(a);
    double* pi = mrt::mxGetWritablePi(a);
    for (std::size_t k = 0; k < column_major.size(); ++k) {
        pr[k] = column_major[k].real();
        pi[k] = column_major[k].imag();
    }
    return a;
}

// The values of a numeric array, column-major.
inline std::vector<double> values(const mrt::mxArray* a) {
    const double* pr = mrt::mxGetPr(a);
    return std::vector<double>(pr, pr + mrt::mxGetNumberOfElements(a));
}

inline std::vector<cplx> complex_values(const mrt::mxArray* a) {
    std::vector<cplx> out;
    const double* pr = mrt::mxGetPr(a);
    const double* pi = mrt::mxGetPi(a);
    for (std::size_t k = 0; k < mrt::mxGetNumberOfElements(a); ++k) out.emplace_back(pr[k], pi ? pi[k] : 0.0);
    return out;
}

inline std::string shape(const mrt::mxArray* a) {
    return std::to_string(mrt::mxGetM(a)) + "x" + std::to_string(mrt::mxGetN(a));
}

// The message of the runtime error that call raises, or "" when it raises none.
inline std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const mrt::Error& e) {
        return e.what();
    }
    return "";
}

// Every case runs inside its own scope and must leave no array behind.
class NoLeftovers : public ::testing::Test {
protected:
    void SetUp() override {
        live_ = mrt::live_array_count();
        temporaries_ = mrt::temporary_count();
    }
    void TearDown() override {
        EXPECT_EQ(mrt::temporary_count(), temporaries_) << "a temporary outlived the case";
        EXPECT_EQ(mrt::live_array_count(), live_) << "an array outlived the case";
    }

private:
    std::size_t live_ = 0;
    std::size_t temporaries_ = 0;
};

}  // namespace vowel::testing
