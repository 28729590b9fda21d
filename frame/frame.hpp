// The frame every function body runs in: its module's local function table
// made current, variables that start unassigned, private copies of the
// inputs, the checks on every read, and the check on the output.
#pragma once

#include <utility>

#include "mrt/runtime.hpp"

namespace vowel::frame {

using mrt::mxArray;
using mrt::none;

// Makes a module's local function table current for the life of a body and
// restores the caller's afterwards, also when an error unwinds the body.
class BodyFrame {
public:
    explicit BodyFrame(mrt::local_function_table* table) : saved_(mrt::mclSetCurrentLocalFunctionTable(table)) {}
    ~BodyFrame() { mrt::mclSetCurrentLocalFunctionTable(saved_); }
    BodyFrame(const BodyFrame&) = delete;
    BodyFrame& operator=(const BodyFrame&) = delete;

private:
    mrt::local_function_table* saved_;
};

// A body's variable. It owns its value and destroys it when the body ends,
// however it ends; only the output leaves the body, through release().
class Variable {
public:
    // A local variable: starts with the unassigned value.
    explicit Variable(const char* name) : name_(name), kind_(1), value_(mrt::mclGetUninitializedArray()) {}

    // A function input: a private copy of the caller's argument (none stays
    // none), so the body may change it without touching the caller's array.
    struct input_tag {};
    Variable(input_tag, const char* name, mxArray* argument) : name_(name), kind_(0), value_(argument) {
        mrt::mclCopyArray(&value_);
    }

    ~Variable() { mrt::mxDestroyArray(value_); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

    // Where an assignment stores the new value.
    mxArray** slot() { return &value_; }

    // The variable read as an operand (value form of the read check): an
    // unset variable warns and, when the runtime says so, an empty array
    // stands in for it.
    mxArray* read() const {
        check_defined();
        if (mrt::mxGetClassID(value_) == mrt::mxUNKNOWN_CLASS && mrt::mclUninitWarning(name_))
            return mrt::mclCreateEmptyArray();
        return value_;
    }

    // The variable read as something indexed or as an index (reference
    // form): it warns when unset but always stands for itself.
    mxArray* read_indexed() const {
        check_defined();
        if (mrt::mxGetClassID(value_) == mrt::mxUNKNOWN_CLASS) (void)mrt::mclUninitWarning(name_);
        return value_;
    }

    // Hands a body's output to its caller after the output check: none
    // becomes the unassigned value, and an output that was asked for but
    // never set draws the runtime's warning.
    mxArray* release_output(int nargout, const char* function) {
        if (value_ == none) value_ = mrt::mclGetUninitializedArray();
        else if (nargout >= 1 && mrt::mxGetClassID(value_) == mrt::mxUNKNOWN_CLASS)
            mrt::mclValidateOutputWarning(name_, function);
        return std::exchange(value_, none);
    }

private:
    void check_defined() const {
        if (value_ == none) mrt::mclValidateError(kind_, name_);
    }

    const char* name_;
    int kind_;  // 0 for a function input, 1 for any other variable
    mxArray* value_;
};

inline constexpr Variable::input_tag input{};

}  // namespace vowel::frame
