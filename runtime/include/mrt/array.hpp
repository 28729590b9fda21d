// The array type and its interface: creation, inspection, lifetime.
//
// Every array is handled by reference (mxArray*). An array is either
//   - a temporary: made by an operation, it belongs to the current context
//     and is reclaimed when that context closes, or earlier, when it is
//     passed to an operation (operations consume their temporary operands);
//   - owned: by a variable, a constant pool, a cell, or whoever created it
//     with one of the mxCreate* functions, and destroyed with mxDestroyArray.
// Data is shared between copies and copied on the first write.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mrt {

struct mxArray;

enum mxClassID : int {
    mxUNKNOWN_CLASS = 0,  // the unassigned value
    mxCELL_CLASS = 1,
    mxCHAR_CLASS = 4,
    mxDOUBLE_CLASS = 6,
};

enum mxComplexity : int { mxREAL = 0, mxCOMPLEX = 1 };

// The null reference: an absent argument, an absent output slot, the end of
// an argument list.
inline constexpr mxArray* none = nullptr;

// --- creation (the result is owned by the caller) --------------------------
mxArray* mxCreateDoubleMatrix(std::size_t m, std::size_t n, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
mxArray* mxCreateString(std::string_view utf8);  // a 1-by-n character row
mxArray* mxCreateCharArray16(std::u16string_view units);
mxArray* mxCreateCellMatrix(std::size_t m, std::size_t n);
mxArray* mxDuplicateArray(const mxArray* a);  // shares data, copy on write

// --- inspection -------------------------------------------------------------
mxClassID mxGetClassID(const mxArray* a);
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetNumberOfElements(const mxArray* a);
bool mxIsEmpty(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsChar(const mxArray* a);
bool mxIsCell(const mxArray* a);
bool mxIsColonIndex(const mxArray* a);
bool mxIsTemporary(const mxArray* a);

// Real and imaginary parts, column-major; mxGetPi is null for a real array.
const double* mxGetPr(const mxArray* a);
const double* mxGetPi(const mxArray* a);
// Writable access: unshares the data first. mxGetWritablePi makes the array
// complex (with zero imaginary parts) when it was real.
double* mxGetWritablePr(mxArray* a);
double* mxGetWritablePi(mxArray* a);
double mxGetScalar(const mxArray* a);  // first element; 0 for an empty array

std::u16string_view mxGetChars(const mxArray* a);
std::string mxArrayToUtf8(const mxArray* a);  // a character array as text

// Cell elements (k column-major, 0-based). mxGetCell's result stays owned by
// the cell; mxSetCell takes ownership of value and destroys the old element.
const mxArray* mxGetCell(const mxArray* cell, std::size_t k);
void mxSetCell(mxArray* cell, std::size_t k, mxArray* value);

// --- lifetime ---------------------------------------------------------------
// Destroys an owned array, or a temporary before its context closes.
// Destroying none does nothing.
void mxDestroyArray(mxArray* a);

// Number of arrays alive in this process (for leak checks in tests and soak runs).
std::size_t live_array_count();

// The most elements one array may hold; making or growing an array beyond it
// is an "Out of memory" error rather than a request the allocator may fail
// or the system may answer by swapping. 2^28 (2 GiB of doubles) unless a host
// sets another; the setter returns the limit it replaces.
std::size_t set_max_array_elements(std::size_t count);
std::size_t max_array_elements();

// Text conversions between the runtime's 16-bit characters and UTF-8.
std::string utf16_to_utf8(std::u16string_view units);
std::u16string utf8_to_utf16(std::string_view utf8);

}  // namespace mrt
