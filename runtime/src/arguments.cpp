// The argument checks and results the numeric functions share.
#include "arguments.hpp"

#include <climits>
#include <cmath>
#include <new>

namespace mrt::detail {

void fail(std::string_view operation, const std::string& what) { raise_error(std::string(operation) + ": " + what); }

std::size_t count_value(double v, std::string_view operation, std::string_view role) {
    if (std::isnan(v) || v < 0 || v != std::floor(v))
        fail(operation, std::string(role) + " must be a non-negative integer, got " + number_text(v) + ".");
    if (too_many_elements(v)) fail(operation, std::string(role) + " " + number_text(v) + " is too large.");
    return static_cast<std::size_t>(v);
}

std::size_t count_argument(const mxArray* a, std::string_view operation, std::string_view role) {
    return count_value(real_scalar(a, operation, role), operation, role);
}

bool empty_numeric(const mxArray* a, std::string_view operation) {
    numeric(a, operation);
    return a->numel() == 0;
}

std::size_t dimension_argument(const mxArray* dim, const mxArray* x, std::string_view operation) {
    if (dim == nullptr) return x->m != 1 ? 1 : (x->n != 1 ? 2 : 1);
    double v = real_scalar(dim, operation, "the dimension");
    if (!(v >= 1) || v != std::floor(v) || v > INT_MAX)
        fail(operation, "the dimension must be a positive integer, got " + number_text(v) + ".");
    return static_cast<std::size_t>(v);
}

mxArray* owned_result(std::size_t m, std::size_t n, bool complex, std::string_view operation, Elements elements) {
    try {
        return new_numeric(m, n, complex, elements);
    } catch (const std::bad_alloc&) {
        fail(operation, "out of memory for a " + size_text(m, n) + " result.");
    }
}

}  // namespace mrt::detail
