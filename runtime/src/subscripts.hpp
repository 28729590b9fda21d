// Subscripts: what x(i), x(r, c) and their assignments are given, parsed
// into 0-based positions and walked in column-major order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "array_impl.hpp"

namespace mrt::detail {

// Indices beyond this are never valid: no array of that many elements fits.
inline constexpr double largest_index = 4503599627370496.0;  // 2^52

// The positions of a subscript with several: the few of an ordinary
// subscript (x([151 301 451])) are held inline, so reading by one costs no
// allocation; a longer list goes to the heap.
class Positions {
public:
    static constexpr std::size_t inline_count = 8;
    void resize(std::size_t count) {
        count_ = count;
        if (count > inline_count) more_.resize(count);
    }
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    std::size_t* data() { return count_ > inline_count ? more_.data() : fixed_; }
    const std::size_t* data() const { return count_ > inline_count ? more_.data() : fixed_; }
    std::size_t& operator[](std::size_t k) { return data()[k]; }
    const std::size_t& operator[](std::size_t k) const { return data()[k]; }

private:
    std::size_t fixed_[inline_count] = {};
    std::vector<std::size_t> more_;
    std::size_t count_ = 0;
};

// One subscript, 0-based. A scalar subscript needs no list.
struct Subscript {
    bool colon = false;
    std::size_t count = 0;  // positions selected
    std::size_t end = 0;    // one past the largest position (0 when none)
    std::size_t first = 0;  // the position, when a scalar
    Positions list;
    std::size_t m = 0, n = 0;  // the subscript's own shape

    std::size_t at(std::size_t k) const { return colon ? k : (list.empty() ? first : list[k]); }
    bool is_vector() const { return m == 1 || n == 1; }
};

// ':' as the colon index or as the character ':'.
inline bool is_colon(const mxArray* i) {
    if (i == nullptr) return false;
    return i->kind == Kind::colon || (i->kind == Kind::chars && i->numel() == 1 && i->chars->units[0] == u':');
}

// The 0-based position a real scalar subscript names, or false when it is
// anything else (the general path then parses it, errors included). A round
// trip through an integer tells a whole number without a call to floor (NaN
// fails the range test).
inline bool scalar_position(const mxArray* i, std::size_t& p) {
    if (i == nullptr || i->kind != Kind::numeric || i->numel() != 1 || i->num->is_complex()) return false;
    double v = i->num->re[0];
    if (!(v >= 1.0 && v <= largest_index)) return false;
    p = static_cast<std::size_t>(v);
    if (static_cast<double>(p) != v) return false;
    --p;
    return true;
}

Subscript colon_subscript(std::size_t extent);
Subscript scalar_subscript(double v);
inline Subscript int_subscript(int v) { return scalar_subscript(static_cast<double>(v)); }
// i parsed as a subscript, or an error in the host's wording. extent: what
// the colon stands for along this subscript's dimension.
Subscript parse_subscript(const mxArray* i, std::size_t extent);

// The first position of s at or past limit, as the 1-based index it was given.
std::string first_beyond(const Subscript& s, std::size_t limit);
// A read past the end of a dimension of x is an error; which names the
// subscript ("index ", "row index ", "column index ").
void check_read_bounds(const Subscript& s, std::size_t limit, const char* which, const mxArray* x);
// True when s picks every position of a dimension of that extent, in order.
inline bool selects_all(const Subscript& s, std::size_t extent) {
    if (s.colon) return true;
    if (s.count != extent) return false;
    for (std::size_t k = 0; k < s.count; ++k)
        if (s.at(k) != k) return false;
    return true;
}

// Walks the positions a subscript selects: f(k, position) for the k-th.
template <class F>
void walk1(const Subscript& s, F f) {
    if (s.colon) {
        for (std::size_t k = 0; k < s.count; ++k) f(k, k);
    } else if (s.list.empty()) {
        if (s.count == 1) f(0, s.first);
    } else {
        for (std::size_t k = 0; k < s.count; ++k) f(k, s.list[k]);
    }
}

// The same for two subscripts of an array with the given number of rows,
// column by column.
template <class F>
void walk2(const Subscript& r, const Subscript& c, std::size_t rows, F f) {
    // How each subscript is held is settled once, outside the loops.
    if (r.count == 1 && !r.colon) {
        // One row, x(i, :): a strided walk along it.
        const std::size_t i = r.at(0);
        walk1(c, [&](std::size_t j, std::size_t q) { f(j, q * rows + i); });
        return;
    }
    std::size_t k = 0;
    walk1(c, [&](std::size_t, std::size_t q) {
        const std::size_t base = q * rows;
        walk1(r, [&](std::size_t, std::size_t p) { f(k++, base + p); });
    });
}

}  // namespace mrt::detail
