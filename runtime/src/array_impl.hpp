// Inside the runtime: what an mxArray is made of, and the small toolkit the
// operations are written with.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mrt/runtime.hpp"

namespace mrt::detail {

// Numeric buffers are 64-byte aligned so that FFTW and vector loops can take
// them as they are.
template <class T>
struct AlignedAllocator {
    using value_type = T;
    static constexpr std::size_t alignment = 64;
    AlignedAllocator() = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        std::size_t bytes = (n * sizeof(T) + alignment - 1) / alignment * alignment;
        void* p = std::aligned_alloc(alignment, bytes == 0 ? alignment : bytes);
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    template <class U>
    bool operator==(const AlignedAllocator<U>&) const { return true; }
};

using RealVector = std::vector<double, AlignedAllocator<double>>;

struct Numeric {
    RealVector re;
    RealVector im;  // empty for a real array
    bool is_complex() const { return !im.empty(); }
};

struct Chars {
    std::u16string units;
};

struct Cells {
    std::vector<mxArray*> elements;  // owned, never temporaries
    Cells() = default;
    explicit Cells(std::size_t count) : elements(count, nullptr) {}
    Cells(const Cells& other);  // shares each element's data
    Cells& operator=(const Cells&) = delete;
    ~Cells();
};

enum class Kind : unsigned char { unassigned, numeric, chars, cell, colon };

struct Context;

}  // namespace mrt::detail

namespace mrt {

struct mxArray {
    detail::Kind kind = detail::Kind::unassigned;
    std::size_t m = 0;
    std::size_t n = 0;
    // Exactly one of these is set, matching kind (none for unassigned and colon).
    std::shared_ptr<detail::Numeric> num;
    std::shared_ptr<detail::Chars> chars;
    std::shared_ptr<detail::Cells> cells;

    // Set while the array is a temporary: its context and its neighbours in
    // that context's list.
    detail::Context* context = nullptr;
    mxArray* prev = nullptr;
    mxArray* next = nullptr;

    // A cell made by brace-indexing several elements (c{:}): a call that
    // receives it as an argument takes its elements as separate arguments.
    bool comma_list = false;

    std::size_t numel() const { return m * n; }
};

}  // namespace mrt

namespace mrt::detail {

// --- making arrays -------------------------------------------------------------
// Refuses, as an "Out of memory" error, an m-by-n array larger than
// max_array_elements() allows.
void check_array_size(std::size_t m, std::size_t n);
// Owned arrays (not in any context).
mxArray* new_owned(Kind kind, std::size_t m, std::size_t n);
mxArray* new_owned_real(std::size_t m, std::size_t n);     // zero-filled
mxArray* new_owned_complex(std::size_t m, std::size_t n);  // zero-filled
// A shallow copy sharing a's data.
mxArray* share(const mxArray* a);

// Registers an owned array as a temporary of the current context.
mxArray* make_temporary(mxArray* a);
mxArray* temp_real(std::size_t m, std::size_t n);     // zero-filled temporary
mxArray* temp_complex(std::size_t m, std::size_t n);  // zero-filled temporary
mxArray* temp_scalar(double value);

// Sends an owned result to the host's ans variable (see set_ans_handler).
void send_to_ans(mxArray* owned);

// Raises "Interrupted by the user." when Ctrl-C has asked the running call
// to stop (see request_interrupt).
void check_interrupt();

// Registers the runtime's standard host functions (hanning, filter2, log10,
// mean, disp); the registry calls it once, before its first lookup.
void register_standard_host_functions();

// --- temporaries as operands ---------------------------------------------------
inline bool is_temporary(const mxArray* a) { return a != nullptr && a->context != nullptr; }

// Destroys a if it is a temporary; owned operands are left alone.
void consume(mxArray* a);

// Consumes the operations' temporary operands when it goes out of scope, so
// they are reclaimed whether the operation returns or raises. An operand
// that became the result is taken out with keep().
class Operands {
public:
    Operands(std::initializer_list<mxArray*> operands) : operands_(operands) {}
    ~Operands();
    Operands(const Operands&) = delete;
    Operands& operator=(const Operands&) = delete;
    void keep(mxArray* a);

private:
    std::vector<mxArray*> operands_;
};

// True when a temporary's buffer may be overwritten in place: it is a real or
// complex numeric temporary whose data nobody else shares.
bool reusable(const mxArray* a);

// Copy on write: makes a's data its own before a write.
void unshare(mxArray* a);

// --- checks with the runtime's own wording ---------------------------------------
// "1x2048"
std::string size_text(const mxArray* a);
std::string size_text(std::size_t m, std::size_t n);
// What a is, for messages: "a cell array", "a character array", "the
// unassigned value", "a numeric array".
std::string kind_text(const mxArray* a);

// The numeric data of a, or an error naming the operation when a is not a
// numeric array.
const Numeric& numeric(const mxArray* a, std::string_view operation);
Numeric& writable_numeric(mxArray* a);

// A real numeric scalar, or an error naming the operation and the role of the
// argument ("the dimension", "the length").
double real_scalar(const mxArray* a, std::string_view operation, std::string_view role);

// Formats a double for a message: integers without a decimal point.
std::string number_text(double v);

}  // namespace mrt::detail
