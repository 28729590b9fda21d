// Parsing subscripts, with the host's wording for the bad ones.
#include "subscripts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mrt::detail {

namespace {

std::string value_text(double v) {
    if (!std::isfinite(v) || v == std::floor(v)) return number_text(v);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

[[noreturn]] void bad_position(double v) {
    if (v >= 1.0 && v == std::floor(v)) raise_error("Subscript index " + value_text(v) + " is too large.");
    raise_error("Subscript indices must either be real positive integers or logicals: got " + value_text(v) + ".");
}

// The 0-based position a subscript value names. A round trip through an
// integer tells a whole number without a call to floor (NaN fails the range
// test).
std::size_t position(double v) {
    if (!(v >= 1.0 && v <= largest_index)) bad_position(v);
    auto k = static_cast<std::size_t>(v);
    if (static_cast<double>(k) != v) bad_position(v);
    return k - 1;
}

// A logical subscript is a mask: it selects the positions of its true
// elements, in column order, however long it is (a true beyond the end is
// then out of range, as that position would be). As an index its shape is
// a row for a row mask and a column for any other; a scalar mask is 1x1
// when true and 0x0 when false, and an empty one keeps its shape, as an
// empty list of positions does.
Subscript mask_subscript(const mxArray* i) {
    const double* mask = i->num->re.data();
    const std::size_t length = i->numel();
    Subscript s;
    s.count = static_cast<std::size_t>(std::count_if(mask, mask + length, [](double v) { return v != 0.0; }));
    s.list.resize(s.count);
    std::size_t* out = s.list.data();
    for (std::size_t k = 0; k < length; ++k)
        if (mask[k] != 0.0) *out++ = k;
    s.end = s.count == 0 ? 0 : s.list[s.count - 1] + 1;
    if (length == 0) {
        s.m = i->m;
        s.n = i->n;
    } else if (length == 1) {
        s.m = s.n = s.count;
    } else if (i->m == 1) {
        s.m = 1;
        s.n = s.count;
    } else {
        s.m = s.count;
        s.n = 1;
    }
    return s;
}

}  // namespace

Subscript colon_subscript(std::size_t extent) {
    Subscript s;
    s.colon = true;
    s.count = s.end = s.m = extent;
    s.n = 1;
    return s;
}

Subscript scalar_subscript(double v) {
    Subscript s;
    s.count = s.m = s.n = 1;
    s.first = position(v);
    s.end = s.first + 1;
    return s;
}

Subscript parse_subscript(const mxArray* i, std::size_t extent) {
    if (is_colon(i)) return colon_subscript(extent);
    if (i == nullptr || i->kind != Kind::numeric)
        raise_error("Subscript indices must be numeric or ':', got " + kind_text(i) + ".");
    if (i->logical) return mask_subscript(i);
    const double* re = i->num->re.data();
    const double* im = i->num->is_complex() ? i->num->im.data() : nullptr;
    std::size_t count = i->numel();
    if (im != nullptr && std::any_of(im, im + count, [](double v) { return v != 0.0; }))
        raise_error("Subscript indices must either be real positive integers or logicals: got a complex value.");
    if (count == 1) return scalar_subscript(re[0]);
    Subscript s;
    s.count = count;
    s.m = i->m;
    s.n = i->n;
    s.list.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        s.list[k] = position(re[k]);
        s.end = std::max(s.end, s.list[k] + 1);
    }
    return s;
}

std::string first_beyond(const Subscript& s, std::size_t limit) {
    for (std::size_t k = 0; k < s.count; ++k)
        if (s.at(k) >= limit) return std::to_string(s.at(k) + 1);
    return std::to_string(s.end);
}

void check_read_bounds(const Subscript& s, std::size_t limit, const char* which, const mxArray* x) {
    if (s.end <= limit) return;
    raise_error(std::string("Index exceeds matrix dimensions: ") + which + first_beyond(s, limit) +
                " is out of range for an array of size " + size_text(x) + ".");
}

}  // namespace mrt::detail
