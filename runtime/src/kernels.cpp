// The numeric inner loops, each in a portable form (SSE2, which every x86-64
// has), an AVX2+FMA form and an AVX-512 form. The wide forms are compiled for
// their target function by function, and chosen once by what the processor
// reports, so the library needs nothing beyond plain x86-64 to load and run.
#include "kernels.hpp"

// GCC 12 warns that the AVX-512 intrinsics read the undefined vector they
// start from (its bug 105593); the warning points into the compiler's own
// header, so it is silenced there alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// The C library's vector logarithm (glibc's libmvec, 2.35 and later), by its
// vector-ABI name: two lanes with SSE2. Within two ulps.
extern "C" __m128d _ZGVbN2v_log10(__m128d);

namespace mrt::detail {

namespace {

// --- shared pieces -----------------------------------------------------------------

bool is_symmetric(const double* h, std::size_t taps) {
    for (std::size_t k = 0; k < taps / 2; ++k)
        if (!(h[k] == h[taps - 1 - k])) return false;
    return true;
}

// |a + ib| where a*a + b*b would overflow or lose digits to underflow.
double careful_magnitude(double a, double b) { return std::hypot(a, b); }

// True when sqrt(s), s = a*a + b*b, is the magnitude to an ulp or so: s is a
// normal number (neither overflowed nor in the subnormal range), or both
// parts are zero. NaN and Inf take the careful way.
bool plain_magnitude_is_exact(double s, double a, double b) {
    return (s >= DBL_MIN && s <= DBL_MAX) || (a == 0.0 && b == 0.0);
}

// --- the logarithm's constants --------------------------------------------------------
//
// Two ways to the same logarithm. Where a 16-entry table lookup is one
// instruction (AVX-512's two-register permute): x = m * 2^e with m in
// [0.75, 1.5); c = j / 16 is the nearest sixteenth to m, so r = m / c - 1 =
// m * (16 / j) - 1 lies within 1/24 of zero, and ln x = e ln 2 - ln(16 / j)
// + log1p(r). With c = 1 for m near 1, r = m - 1 exactly and the result
// keeps its relative accuracy near x = 1. Elsewhere, with no table: m in
// [sqrt(1/2), sqrt(2)), f = m - 1 exactly, s = f / (2 + f), and log1p(f) =
// 2s + s^3 P(s^2) arranged as f - (f^2/2 - s (f^2/2 + s^2 P(s^2))), which
// keeps the rounding of the division in the smallest term. Zeros,
// subnormals, infinities and NaN take the C library's log10, lane by lane.

// log1p(r) = r + r^2 * (-1/2 + r * g(r)) for |r| <= 1/24, where g is this
// degree-7 polynomial (interpolated at the Chebyshev nodes of the interval
// in quad precision: a tenth of an ulp).
constexpr double log1p_g[8] = {
    0x1.55555555554ep-2,  -0x1.fffffffffff29p-3, 0x1.9999999db7c62p-3, -0x1.555555591bb22p-3,
    0x1.24921ae701cb1p-3, -0x1.ffffab390d2edp-4, 0x1.c868a2d3c1d1ap-4, -0x1.9aca1df21b556p-4,
};
// log1p(f) = 2s + s^3 P(s^2), s = f / (2 + f), |s| <= 3 - 2 sqrt(2).
constexpr double log1p_p[7] = {
    0x1.5555555555558p-1, 0x1.99999999952e2p-2, 0x1.2492492df14dfp-2, 0x1.c71c62e579789p-3,
    0x1.7462b4ad0d879p-3, 0x1.39fe60271f67fp-3, 0x1.2b584dae87b55p-3,
};
// ln 2 in two parts; the first has 32 trailing zero bits, so e * ln2_high
// is exact for every exponent.
constexpr double ln2_high = 0x1.62e42feep-1;
constexpr double ln2_low = 0x1.a39ef35793c76p-33;
constexpr double one_over_ln10 = 0x1.bcb7b1526e50ep-2;
// For positive normal x: adding 1 less sqrt(1/2) to the bits carries into
// the exponent exactly when the mantissa is sqrt(2) or more.
constexpr long long carry_at_sqrt2 = 0x3ff0000000000000 - 0x3fe6a09e667f3bcd;

// For j = 12 .. 24 (m * 16 rounded), in slot j mod 16: 16 / j rounded to a
// double, and minus the logarithm of that double, so the two stay
// consistent whatever the rounding. Slots 9 to 11 are unused.
struct LogTable {
    alignas(64) double inverse[16];
    alignas(64) double offset[16];
};

const LogTable& log_table() {
    static const LogTable table = [] {
        LogTable t{};
        for (double& v : t.inverse) v = 1;
        for (int j = 12; j <= 24; ++j) {
            const double inverse = 16.0 / j;
            t.inverse[j % 16] = inverse;
            t.offset[j % 16] = static_cast<double>(-std::log(static_cast<long double>(inverse)));
        }
        return t;
    }();
    return table;
}

// Lanes that are not positive normal numbers, and the tail, go this way.
inline void log10_lanes(const double* x, double* y, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) y[i] = std::log10(x[i]);
}

// --- portable forms ----------------------------------------------------------------

using Pair = double __attribute__((vector_size(2 * sizeof(double))));

Pair load_pair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);  // p need not be pair-aligned
    return v;
}

// Eight outputs at a time, their sums held in four pair registers while
// the taps go by.
constexpr std::size_t generic_pairs = 4;
constexpr std::size_t generic_block = 2 * generic_pairs;

void correlate_generic(const double* h, std::size_t taps, const double* x, double* y, std::size_t count,
                       bool accumulate) {
    const bool symmetric = is_symmetric(h, taps);
    const std::size_t folded = symmetric ? taps / 2 : taps;
    for (std::size_t i = 0; i < count; i += generic_block) {
        Pair sums[generic_pairs] = {};
        const double* xi = x + i;
        for (std::size_t k = 0; k < folded; ++k) {
            const Pair hk = {h[k], h[k]};
#pragma GCC unroll 4
            for (std::size_t j = 0; j < generic_pairs; ++j) {
                Pair v = load_pair(xi + k + 2 * j);
                if (symmetric) v += load_pair(xi + taps - 1 - k + 2 * j);
                sums[j] += hk * v;
            }
        }
        if (symmetric && taps % 2 == 1) {
            const std::size_t middle = taps / 2;
            const Pair hm = {h[middle], h[middle]};
            for (std::size_t j = 0; j < generic_pairs; ++j) sums[j] += hm * load_pair(xi + middle + 2 * j);
        }
        double block[generic_block];
        std::memcpy(block, sums, sizeof block);
        const std::size_t n = std::min(generic_block, count - i);
        if (accumulate)
            for (std::size_t j = 0; j < n; ++j) y[i + j] += block[j];
        else std::copy_n(block, n, y + i);
    }
}

bool log10_real_generic(const double* x, double* y, std::size_t count) {
    bool negative = false;
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        __m128d v = _mm_loadu_pd(x + i);
        negative |= _mm_movemask_pd(_mm_cmplt_pd(v, _mm_setzero_pd())) != 0;
        _mm_storeu_pd(y + i, _ZGVbN2v_log10(v));
    }
    if (i < count) {
        negative |= x[i] < 0;
        double last[2] = {x[i], 1.0};
        _mm_storeu_pd(last, _ZGVbN2v_log10(_mm_loadu_pd(last)));
        y[i] = last[0];
    }
    return !negative;
}

void real_spectrum_strided(const double* lower, std::size_t n, double* re, double* im, std::size_t stride) {
    for (std::size_t f = 0; f <= n / 2; ++f) {
        re[f * stride] = lower[2 * f];
        im[f * stride] = lower[2 * f + 1];
    }
}

void real_spectrum_generic(const double* lower, std::size_t n, double* re, double* im) {
    real_spectrum_strided(lower, n, re, im, 1);
}

// With m = n/2, Z(k) the transform of the pairs and Z(m) = Z(0), E(k) =
// (Z(k) + conj Z(m - k)) / 2 and D(k) = (Z(k) - conj Z(m - k)) / 2 are the
// transforms of the even and (times i) the odd samples, and with w^k =
// c - i s, P = c Di - s Dr and Q = c Dr + s Di:
//   X(k) = E + (-i w^k D) = (Er + P, Ei - Q),
//   X(m - k) = (Er - P, -Ei - Q),
// (and X(n - f) = conj X(f), which is left to the reader of the spectrum).
struct BinPair {
    double low_re, low_im, high_re, high_im;  // X(k) and X(m - k)
};

BinPair split_bins(const double* z, const double* cosine, const double* sine, std::size_t n, std::size_t k) {
    const std::size_t m = n / 2, b = k == 0 ? 0 : m - k;
    const double ar = z[2 * k], ai = z[2 * k + 1], br = z[2 * b], bi = z[2 * b + 1];
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
    const double dr = 0.5 * (ar - br), di = 0.5 * (ai + bi);
    const double c = cosine[k], s = sine[k];
    const double p = c * di - s * dr, q = c * dr + s * di;
    return {er + p, ei - q, er - p, -ei - q};
}

void split_pair(const double* z, const double* cosine, const double* sine, std::size_t n, double* re, double* im,
                std::size_t k) {
    const BinPair x = split_bins(z, cosine, sine, n, k);
    const std::size_t high = n / 2 - k;
    re[k] = x.low_re;
    im[k] = x.low_im;
    re[high] = x.high_re;
    im[high] = x.high_im;
}

// |re + i im| as complex_magnitude takes it.
double magnitude(double a, double b) {
    const double s = a * a + b * b;
    return plain_magnitude_is_exact(s, a, b) ? std::sqrt(s) : careful_magnitude(a, b);
}

void magnitude_pair(const double* z, const double* cosine, const double* sine, std::size_t n, double* y,
                    std::size_t k) {
    const BinPair x = split_bins(z, cosine, sine, n, k);
    y[k] = magnitude(x.low_re, x.low_im);
    y[n / 2 - k] = magnitude(x.high_re, x.high_im);
}

void split_real_spectrum_generic(const double* z, const double* cosine, const double* sine, std::size_t n, double* re,
                                 double* im) {
    for (std::size_t k = 0; k <= n / 4; ++k) split_pair(z, cosine, sine, n, re, im, k);
}

void real_spectrum_magnitudes_generic(const double* z, const double* cosine, const double* sine, std::size_t n,
                                      double* y) {
    for (std::size_t k = 0; k <= n / 4; ++k) magnitude_pair(z, cosine, sine, n, y, k);
}

void mirror_upper_half_generic(double* y, std::size_t n) {
    for (std::size_t f = n / 2 + 1; f < n; ++f) y[f] = y[n - f];
}

// Four pairs of running sums: the adds overlap instead of waiting on one
// another.
double sum_generic(const double* x, std::size_t count) {
    Pair sums[4] = {};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) sums[j] += load_pair(x + i + 2 * j);
    }
    const Pair total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    double result = total[0] + total[1];
    for (; i < count; ++i) result += x[i];
    return result;
}

void complex_magnitude_generic(const double* re, const double* im, double* y, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double a = re[i], b = im[i];
        const double s = a * a + b * b;
        y[i] = plain_magnitude_is_exact(s, a, b) ? std::sqrt(s) : careful_magnitude(a, b);
    }
}

void gather_rows_generic(const double* matrix, std::size_t rows, std::size_t columns, std::size_t first,
                         std::size_t count, double* out) {
    for (std::size_t j = 0; j < columns; ++j) {
        const double* line = matrix + j * rows + first;
        for (std::size_t i = 0; i < count; ++i) out[i * columns + j] = line[i];
    }
}

template <ArithOp op>
inline double apply(double x, double y) {
    if constexpr (op == ArithOp::plus) return x + y;
    else if constexpr (op == ArithOp::minus) return x - y;
    else if constexpr (op == ArithOp::times) return x * y;
    else return x / y;
}

template <ArithOp op>
void arith_tail(const double* a, bool a_scalar, const double* b, bool b_scalar, double* out, std::size_t from,
                std::size_t count) {
    for (std::size_t k = from; k < count; ++k) out[k] = apply<op>(a[a_scalar ? 0 : k], b[b_scalar ? 0 : k]);
}

void arith_real_generic(ArithOp op, const double* a, bool a_scalar, const double* b, bool b_scalar, double* out,
                        std::size_t count) {
    switch (op) {
        case ArithOp::plus: return arith_tail<ArithOp::plus>(a, a_scalar, b, b_scalar, out, 0, count);
        case ArithOp::minus: return arith_tail<ArithOp::minus>(a, a_scalar, b, b_scalar, out, 0, count);
        case ArithOp::times: return arith_tail<ArithOp::times>(a, a_scalar, b, b_scalar, out, 0, count);
        case ArithOp::divide: return arith_tail<ArithOp::divide>(a, a_scalar, b, b_scalar, out, 0, count);
    }
}

// One element-wise loop of a wide form: op on vectors of lanes, the scalar
// operands broadcast once, the tail element by element.
#define MRT_ARITH_LOOPS(target, vec, lanes_, load, store, set1, add, sub, mul, div)                     \
    template <ArithOp op>                                                                               \
    target vec apply_##vec(vec x, vec y) {                                                              \
        if constexpr (op == ArithOp::plus) return add(x, y);                                            \
        else if constexpr (op == ArithOp::minus) return sub(x, y);                                      \
        else if constexpr (op == ArithOp::times) return mul(x, y);                                      \
        else return div(x, y);                                                                          \
    }                                                                                                   \
    template <ArithOp op, bool a_scalar, bool b_scalar>                                                 \
    target void loop_##vec(const double* a, const double* b, double* out, std::size_t count) {          \
        const vec x0 = set1(a[0]), y0 = set1(b[0]);                                                     \
        std::size_t k = 0;                                                                              \
        for (; k + (lanes_) <= count; k += (lanes_))                                                    \
            store(out + k, apply_##vec<op>(a_scalar ? x0 : load(a + k), b_scalar ? y0 : load(b + k)));  \
        arith_tail<op>(a, a_scalar, b, b_scalar, out, k, count);                                        \
    }                                                                                                   \
    template <ArithOp op>                                                                               \
    target void pick_##vec(const double* a, bool a_scalar, const double* b, bool b_scalar, double* out, \
                           std::size_t count) {                                                         \
        if (a_scalar) loop_##vec<op, true, false>(a, b, out, count);                                    \
        else if (b_scalar) loop_##vec<op, false, true>(a, b, out, count);                               \
        else loop_##vec<op, false, false>(a, b, out, count);                                            \
    }

// --- AVX2 + FMA forms -----------------------------------------------------------------

#define MRT_AVX2 [[gnu::target("avx2,fma"), gnu::always_inline]] inline

constexpr std::size_t lanes = 4;
constexpr std::size_t avx2_block = 24;
constexpr std::size_t vectors = avx2_block / lanes;
static_assert(avx2_block % lanes == 0);

// A loaded vector held in a register: left to itself the compiler folds a
// window's loads back into the arithmetic as memory operands, loading every
// input again at each tap.
MRT_AVX2 void keep_in_register(__m256d& v) { asm("" : "+x"(v)); }

// Stores a block's sums at y, or adds them to the outputs there; the last
// block, which may hold fewer outputs, goes through a scratch block. (The
// sums stay in registers only while nothing copies them as a whole.)
template <std::size_t block>
struct BlockOutput {
    double* y;
    std::size_t n;
    bool accumulate;
    double scratch[block];
    BlockOutput(double* y, std::size_t n, bool accumulate) : y(y), n(n), accumulate(accumulate) {}
    // Where the block goes, and whether the sums are added to what is there.
    double* target() { return n == block ? y : scratch; }
    bool adds() const { return n == block && accumulate; }
    void finish() {
        if (n == block) return;
        if (accumulate)
            for (std::size_t j = 0; j < n; ++j) y[j] += scratch[j];
        else std::copy_n(scratch, n, y);
    }
};

MRT_AVX2 void put_block(const __m256d (&sums)[vectors], double* y, std::size_t n, bool accumulate) {
    BlockOutput<avx2_block> out(y, n, accumulate);
    double* target = out.target();
    if (out.adds()) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < vectors; ++j)
            _mm256_storeu_pd(target + lanes * j, _mm256_add_pd(_mm256_loadu_pd(target + lanes * j), sums[j]));
    } else {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < vectors; ++j) _mm256_storeu_pd(target + lanes * j, sums[j]);
    }
    out.finish();
}

// The taps are taken in lanes-apart strides: for taps r, r + 4, r + 8, ...
// the inputs of output vector j at one tap are those of vector j + 1 at the
// tap before, so the window of loaded vectors slides along and each tap
// loads one new vector instead of one per output vector. Six output vectors
// make six independent chains of fused multiply-adds, enough to cover most
// of their latency within the sixteen vector registers. (The sums stay in
// registers only while they are this function's own locals.)
//
// Each run of taps goes in chunks of at most eight, fully unrolled: window
// vector j at tap q lives in register (j + q) mod 6, the vector that falls
// out of the window taking the new load, so nothing moves and the window
// stays in registers (left to itself the compiler turns a sliding window
// back into memory operands). For a symmetric kernel the mirrored inputs
// are added to the window straight from memory.
// One tap q of a chunk that starts at tap k0. (The taps and vectors are
// template parameters, not loop counters, so that every register is known
// from the start and the window never goes to memory.)
template <std::size_t q, bool symmetric, std::size_t... j>
MRT_AVX2 void narrow_tap(std::index_sequence<j...>, const double* h, std::size_t k0, std::size_t taps, const double* xi,
                         const __m256d (&window)[vectors], __m256d (&sums)[vectors]) {
    const __m256d hk = _mm256_broadcast_sd(h + k0 + lanes * q);
    const double* mirror = xi + taps - 1 - (k0 + lanes * q);
    // The mirrored inputs of one tap are those of the next shifted by a
    // vector: left to see that, the compiler would keep them too, and two
    // windows do not fit in sixteen registers.
    asm("" : "+r"(mirror));
    if constexpr (symmetric)
        ((sums[j] = _mm256_fmadd_pd(hk, _mm256_add_pd(window[(j + q) % vectors], _mm256_loadu_pd(mirror + lanes * j)),
                                    sums[j])),
         ...);
    else ((sums[j] = _mm256_fmadd_pd(hk, window[(j + q) % vectors], sums[j])), ...);
}

// After tap q, unless it is the chunk's last: the new last window vector
// takes the register of the one that falls out.
template <std::size_t q, std::size_t T>
MRT_AVX2 void narrow_slide(std::size_t k0, const double* xi, __m256d (&window)[vectors]) {
    if constexpr (q + 1 < T) {
        window[q % vectors] = _mm256_loadu_pd(xi + k0 + lanes * (q + 1) + lanes * (vectors - 1));
        keep_in_register(window[q % vectors]);
    }
}

template <std::size_t... j>
MRT_AVX2 void narrow_load(std::index_sequence<j...>, const double* from, __m256d (&window)[vectors]) {
    ((window[j] = _mm256_loadu_pd(from + lanes * j), keep_in_register(window[j])), ...);
}

template <std::size_t T, bool symmetric, std::size_t... q>
MRT_AVX2 void narrow_chunk(std::index_sequence<q...>, const double* h, std::size_t k0, std::size_t taps,
                           const double* xi, __m256d (&sums)[vectors]) {
    __m256d window[vectors];
    narrow_load(std::make_index_sequence<vectors>{}, xi + k0, window);
    ((narrow_tap<q, symmetric>(std::make_index_sequence<vectors>{}, h, k0, taps, xi, window, sums),
      narrow_slide<q, T>(k0, xi, window)),
     ...);
}

template <std::size_t T, bool symmetric>
MRT_AVX2 void narrow_chunk(const double* h, std::size_t k0, std::size_t taps, const double* xi,
                           __m256d (&sums)[vectors]) {
    narrow_chunk<T, symmetric>(std::make_index_sequence<T>{}, h, k0, taps, xi, sums);
}

// Taps r, r + 4, ... below end, in chunks.
template <bool symmetric>
MRT_AVX2 void narrow_run(const double* h, std::size_t r, std::size_t end, std::size_t taps, const double* xi,
                         __m256d (&sums)[vectors]) {
    constexpr std::size_t chunk = 8;
    for (std::size_t k0 = r; k0 < end; k0 += lanes * chunk) {
        const std::size_t left = (end - k0 + lanes - 1) / lanes;
        switch (std::min(left, chunk)) {
            case 8: narrow_chunk<8, symmetric>(h, k0, taps, xi, sums); break;
            case 7: narrow_chunk<7, symmetric>(h, k0, taps, xi, sums); break;
            case 6: narrow_chunk<6, symmetric>(h, k0, taps, xi, sums); break;
            case 5: narrow_chunk<5, symmetric>(h, k0, taps, xi, sums); break;
            case 4: narrow_chunk<4, symmetric>(h, k0, taps, xi, sums); break;
            case 3: narrow_chunk<3, symmetric>(h, k0, taps, xi, sums); break;
            case 2: narrow_chunk<2, symmetric>(h, k0, taps, xi, sums); break;
            default: narrow_chunk<1, symmetric>(h, k0, taps, xi, sums); break;
        }
    }
}

[[gnu::target("avx2,fma")]] void correlate_general_avx2(const double* h, std::size_t taps, const double* x, double* y,
                                                        std::size_t count, bool accumulate) {
    for (std::size_t i = 0; i < count; i += avx2_block) {
        __m256d sums[vectors];
#pragma GCC unroll 8
        for (std::size_t j = 0; j < vectors; ++j) sums[j] = _mm256_setzero_pd();
        for (std::size_t r = 0; r < lanes && r < taps; ++r) narrow_run<false>(h, r, taps, taps, x + i, sums);
        put_block(sums, y + i, std::min(avx2_block, count - i), accumulate);
    }
}

// The symmetric kernel: each pair of taps costs one add and one fused
// multiply-add per output vector.
[[gnu::target("avx2,fma")]] void correlate_symmetric_avx2(const double* h, std::size_t taps, const double* x, double* y,
                                                          std::size_t count, bool accumulate) {
    const std::size_t pairs = taps / 2;
    const bool middle = taps % 2 == 1;
    for (std::size_t i = 0; i < count; i += avx2_block) {
        const double* xi = x + i;
        __m256d sums[vectors];
#pragma GCC unroll 8
        for (std::size_t j = 0; j < vectors; ++j) sums[j] = _mm256_setzero_pd();
        if (middle) {
            const __m256d hm = _mm256_broadcast_sd(h + pairs);
#pragma GCC unroll 8
            for (std::size_t j = 0; j < vectors; ++j)
                sums[j] = _mm256_mul_pd(hm, _mm256_loadu_pd(xi + pairs + lanes * j));
        }
        for (std::size_t r = 0; r < lanes && r < pairs; ++r) narrow_run<true>(h, r, pairs, taps, xi, sums);
        put_block(sums, y + i, std::min(avx2_block, count - i), accumulate);
    }
}

void correlate_avx2(const double* h, std::size_t taps, const double* x, double* y, std::size_t count, bool accumulate) {
    if (is_symmetric(h, taps)) correlate_symmetric_avx2(h, taps, x, y, count, accumulate);
    else correlate_general_avx2(h, taps, x, y, count, accumulate);
}

// The logarithm without a table (see above), for four positive normal lanes.
MRT_AVX2 __m256d natural_log_avx2(__m256d x) {
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i biased = _mm256_srli_epi64(_mm256_add_epi64(bits, _mm256_set1_epi64x(carry_at_sqrt2)), 52);
    const __m256d m = _mm256_castsi256_pd(
        _mm256_sub_epi64(bits, _mm256_slli_epi64(_mm256_sub_epi64(biased, _mm256_set1_epi64x(1023)), 52)));
    const __m256d e =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(biased, _mm256_set1_epi64x(0x4330000000000000))),
                      _mm256_set1_pd(0x1p52 + 1023));
    const __m256d f = _mm256_sub_pd(m, _mm256_set1_pd(1.0));
    const __m256d s = _mm256_div_pd(f, _mm256_add_pd(_mm256_set1_pd(2.0), f));
    const __m256d z = _mm256_mul_pd(s, s);
    __m256d p = _mm256_set1_pd(log1p_p[6]);
#pragma GCC unroll 8
    for (int k = 5; k >= 0; --k) p = _mm256_fmadd_pd(p, z, _mm256_set1_pd(log1p_p[k]));
    const __m256d half_f2 = _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_mul_pd(f, f));
    const __m256d small = _mm256_fmadd_pd(s, _mm256_fmadd_pd(z, p, half_f2), _mm256_mul_pd(e, _mm256_set1_pd(ln2_low)));
    return _mm256_fmadd_pd(e, _mm256_set1_pd(ln2_high), _mm256_sub_pd(f, _mm256_sub_pd(half_f2, small)));
}

// The sign check rides along in the same pass.
[[gnu::target("avx2,fma")]] bool log10_real_avx2(const double* x, double* y, std::size_t count) {
    const __m256d zero = _mm256_setzero_pd(), smallest = _mm256_set1_pd(DBL_MIN), largest = _mm256_set1_pd(DBL_MAX);
    __m256d negative = zero;
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        const __m256d v = _mm256_loadu_pd(x + i);
        negative = _mm256_or_pd(negative, _mm256_cmp_pd(v, zero, _CMP_LT_OQ));
        const __m256d ordinary =
            _mm256_and_pd(_mm256_cmp_pd(v, smallest, _CMP_GE_OQ), _mm256_cmp_pd(v, largest, _CMP_LE_OQ));
        if (_mm256_movemask_pd(ordinary) != 0xF) [[unlikely]] {
            log10_lanes(x + i, y + i, lanes);
            continue;
        }
        _mm256_storeu_pd(y + i, _mm256_mul_pd(_mm256_set1_pd(one_over_ln10), natural_log_avx2(v)));
    }
    bool found = _mm256_movemask_pd(negative) != 0;
    for (std::size_t k = i; k < count; ++k) found |= x[k] < 0;
    log10_lanes(x + i, y + i, count - i);
    return !found;
}

// The magnitudes of lanes that are not all plainly exact, each the careful
// way where it needs it. a and b are in registers, so y may be re or im.
MRT_AVX2 void careful_lanes(__m256d a, __m256d b, __m256d magnitude, int exact, double* y) {
    double m[lanes], pa[lanes], pb[lanes];
    _mm256_storeu_pd(m, magnitude);
    _mm256_storeu_pd(pa, a);
    _mm256_storeu_pd(pb, b);
    for (std::size_t l = 0; l < lanes; ++l)
        if ((exact >> l & 1) == 0) m[l] = careful_magnitude(pa[l], pb[l]);
    std::copy(m, m + lanes, y);
}

// The lanes whose sum of squares s is a normal number.
MRT_AVX2 __m256d in_range(__m256d s) {
    return _mm256_and_pd(_mm256_cmp_pd(s, _mm256_set1_pd(DBL_MIN), _CMP_GE_OQ),
                         _mm256_cmp_pd(s, _mm256_set1_pd(DBL_MAX), _CMP_LE_OQ));
}

// A bit for each lane whose plain magnitude is exact: in range, or both parts zero.
MRT_AVX2 int exact_lanes(__m256d a, __m256d b, __m256d range) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d both_zero = _mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_EQ_OQ), _mm256_cmp_pd(b, zero, _CMP_EQ_OQ));
    return _mm256_movemask_pd(_mm256_or_pd(range, both_zero));
}

// Two vectors at a time with one test of their sums' range; only when it
// fails are zeros (exact when both parts are zero) and the rest looked at.
[[gnu::target("avx2,fma")]] void complex_magnitude_avx2(const double* re, const double* im, double* y,
                                                        std::size_t count) {
    std::size_t i = 0;
    for (; i + 2 * lanes <= count; i += 2 * lanes) {
        const __m256d a0 = _mm256_loadu_pd(re + i), b0 = _mm256_loadu_pd(im + i);
        const __m256d a1 = _mm256_loadu_pd(re + i + lanes), b1 = _mm256_loadu_pd(im + i + lanes);
        const __m256d s0 = _mm256_fmadd_pd(a0, a0, _mm256_mul_pd(b0, b0));
        const __m256d s1 = _mm256_fmadd_pd(a1, a1, _mm256_mul_pd(b1, b1));
        const __m256d range0 = in_range(s0), range1 = in_range(s1);
        const __m256d m0 = _mm256_sqrt_pd(s0), m1 = _mm256_sqrt_pd(s1);
        if (_mm256_movemask_pd(_mm256_and_pd(range0, range1)) != 0xF) [[unlikely]] {
            const int exact0 = exact_lanes(a0, b0, range0), exact1 = exact_lanes(a1, b1, range1);
            if ((exact0 & exact1) != 0xF) {
                careful_lanes(a0, b0, m0, exact0, y + i);
                careful_lanes(a1, b1, m1, exact1, y + i + lanes);
                continue;
            }
        }
        _mm256_storeu_pd(y + i, m0);
        _mm256_storeu_pd(y + i + lanes, m1);
    }
    for (; i + lanes <= count; i += lanes) {
        const __m256d a = _mm256_loadu_pd(re + i), b = _mm256_loadu_pd(im + i);
        const __m256d s = _mm256_fmadd_pd(a, a, _mm256_mul_pd(b, b));
        const int exact = exact_lanes(a, b, in_range(s));
        const __m256d magnitude = _mm256_sqrt_pd(s);
        if (exact == 0xF) _mm256_storeu_pd(y + i, magnitude);
        else careful_lanes(a, b, magnitude, exact, y + i);
    }
    complex_magnitude_generic(re + i, im + i, y + i, count - i);
}

[[gnu::target("avx2,fma")]] void real_spectrum_avx2(const double* lower, std::size_t n, double* re, double* im) {
    const std::size_t half = n / 2;
    std::size_t f = 0;
    // Four interleaved bins, r0 i0 r1 i1 | r2 i2 r3 i3, split into parts
    // and put back in bin order.
    for (; f + lanes <= half + 1; f += lanes) {
        const __m256d a = _mm256_loadu_pd(lower + 2 * f);
        const __m256d b = _mm256_loadu_pd(lower + 2 * f + lanes);
        _mm256_storeu_pd(re + f, _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8));
        _mm256_storeu_pd(im + f, _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8));
    }
    for (; f <= half; ++f) {
        re[f] = lower[2 * f];
        im[f] = lower[2 * f + 1];
    }
}

MRT_AVX2 void deinterleave(const double* z, __m256d& re, __m256d& im) {
    const __m256d a = _mm256_loadu_pd(z), b = _mm256_loadu_pd(z + lanes);
    // The unpacks give values 0, 2, 1, 3; the permutes put them in order.
    re = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);
    im = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8);
}

MRT_AVX2 __m256d reversed(__m256d v) { return _mm256_permute4x64_pd(v, 0x1B); }
MRT_AVX2 __m256d negated(__m256d v) { return _mm256_xor_pd(v, _mm256_set1_pd(-0.0)); }

// Bins k .. k + 3 and, reversed, m - k - 3 .. m - k of the spectrum, as
// split_pair makes them.
struct SplitVectors {
    __m256d low_re, low_im, high_re, high_im;
};

MRT_AVX2 SplitVectors split_vectors(const double* z, const double* cosine, const double* sine, std::size_t m,
                                    std::size_t k) {
    const __m256d one_half = _mm256_set1_pd(0.5);
    __m256d ar, ai, br, bi;
    deinterleave(z + 2 * k, ar, ai);
    deinterleave(z + 2 * (m - k - (lanes - 1)), br, bi);
    br = reversed(br);
    bi = reversed(bi);
    const __m256d er = _mm256_mul_pd(one_half, _mm256_add_pd(ar, br));
    const __m256d ei = _mm256_mul_pd(one_half, _mm256_sub_pd(ai, bi));
    const __m256d dr = _mm256_mul_pd(one_half, _mm256_sub_pd(ar, br));
    const __m256d di = _mm256_mul_pd(one_half, _mm256_add_pd(ai, bi));
    const __m256d c = _mm256_loadu_pd(cosine + k), s = _mm256_loadu_pd(sine + k);
    const __m256d p = _mm256_fmsub_pd(c, di, _mm256_mul_pd(s, dr));
    const __m256d q = _mm256_fmadd_pd(c, dr, _mm256_mul_pd(s, di));
    return {_mm256_add_pd(er, p), _mm256_sub_pd(ei, q), _mm256_sub_pd(er, p), _mm256_sub_pd(negated(ei), q)};
}

// Four pairs of bins at a time, as split_real_spectrum_avx512.
[[gnu::target("avx2,fma")]] void split_real_spectrum_avx2(const double* z, const double* cosine, const double* sine,
                                                          std::size_t n, double* re, double* im) {
    const std::size_t m = n / 2;
    split_pair(z, cosine, sine, n, re, im, 0);
    std::size_t k = 1;
    for (; 2 * (k + lanes - 1) < m; k += lanes) {
        const SplitVectors x = split_vectors(z, cosine, sine, m, k);
        const std::size_t b = m - k - (lanes - 1);
        _mm256_storeu_pd(re + k, x.low_re);
        _mm256_storeu_pd(im + k, x.low_im);
        _mm256_storeu_pd(re + b, reversed(x.high_re));
        _mm256_storeu_pd(im + b, reversed(x.high_im));
    }
    for (; k <= n / 4; ++k) split_pair(z, cosine, sine, n, re, im, k);
}

// The same bins' magnitudes as complex_magnitude_avx2 takes them, one range
// test for each pair of vectors.
[[gnu::target("avx2,fma")]] void real_spectrum_magnitudes_avx2(const double* z, const double* cosine,
                                                               const double* sine, std::size_t n, double* y) {
    const std::size_t m = n / 2;
    magnitude_pair(z, cosine, sine, n, y, 0);
    std::size_t k = 1;
    for (; 2 * (k + lanes - 1) < m; k += lanes) {
        const SplitVectors x = split_vectors(z, cosine, sine, m, k);
        const std::size_t b = m - k - (lanes - 1);
        const __m256d s0 = _mm256_fmadd_pd(x.low_re, x.low_re, _mm256_mul_pd(x.low_im, x.low_im));
        const __m256d s1 = _mm256_fmadd_pd(x.high_re, x.high_re, _mm256_mul_pd(x.high_im, x.high_im));
        const __m256d range0 = in_range(s0), range1 = in_range(s1);
        const __m256d m0 = _mm256_sqrt_pd(s0), m1 = _mm256_sqrt_pd(s1);
        if (_mm256_movemask_pd(_mm256_and_pd(range0, range1)) != 0xF) [[unlikely]] {
            const int exact0 = exact_lanes(x.low_re, x.low_im, range0);
            const int exact1 = exact_lanes(x.high_re, x.high_im, range1);
            if ((exact0 & exact1) != 0xF) {
                double high[lanes];
                careful_lanes(x.low_re, x.low_im, m0, exact0, y + k);
                careful_lanes(x.high_re, x.high_im, m1, exact1, high);
                _mm256_storeu_pd(y + b, reversed(_mm256_loadu_pd(high)));
                continue;
            }
        }
        _mm256_storeu_pd(y + k, m0);
        _mm256_storeu_pd(y + b, reversed(m1));
    }
    for (; k <= n / 4; ++k) magnitude_pair(z, cosine, sine, n, y, k);
}

// Four at a time: the lower half read backwards, each vector reversed.
[[gnu::target("avx2,fma")]] void mirror_upper_half_avx2(double* y, std::size_t n) {
    std::size_t f = n / 2 + 1;
    for (; f + lanes <= n; f += lanes) _mm256_storeu_pd(y + f, reversed(_mm256_loadu_pd(y + n - f - (lanes - 1))));
    for (; f < n; ++f) y[f] = y[n - f];
}

// Four vectors of running sums, as sum_generic's pairs.
[[gnu::target("avx2,fma")]] double sum_avx2(const double* x, std::size_t count) {
    __m256d sums[4];
#pragma GCC unroll 4
    for (std::size_t j = 0; j < 4; ++j) sums[j] = _mm256_setzero_pd();
    std::size_t i = 0;
    for (; i + 4 * lanes <= count; i += 4 * lanes) {
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) sums[j] = _mm256_add_pd(sums[j], _mm256_loadu_pd(x + i + lanes * j));
    }
    double total[lanes];
    _mm256_storeu_pd(total, _mm256_add_pd(_mm256_add_pd(sums[0], sums[1]), _mm256_add_pd(sums[2], sums[3])));
    double result = (total[0] + total[1]) + (total[2] + total[3]);
    for (; i < count; ++i) result += x[i];
    return result;
}

MRT_ARITH_LOOPS(MRT_AVX2, __m256d, lanes, _mm256_loadu_pd, _mm256_storeu_pd, _mm256_set1_pd, _mm256_add_pd,
                _mm256_sub_pd, _mm256_mul_pd, _mm256_div_pd)

[[gnu::target("avx2,fma")]] void arith_real_avx2(ArithOp op, const double* a, bool a_scalar, const double* b,
                                                 bool b_scalar, double* out, std::size_t count) {
    switch (op) {
        case ArithOp::plus: return pick___m256d<ArithOp::plus>(a, a_scalar, b, b_scalar, out, count);
        case ArithOp::minus: return pick___m256d<ArithOp::minus>(a, a_scalar, b, b_scalar, out, count);
        case ArithOp::times: return pick___m256d<ArithOp::times>(a, a_scalar, b, b_scalar, out, count);
        case ArithOp::divide: return pick___m256d<ArithOp::divide>(a, a_scalar, b, b_scalar, out, count);
    }
}

#undef MRT_AVX2

// --- AVX-512 forms ----------------------------------------------------------------
// (AVX-512F, and AVX-512DQ for fpclass, which every processor with AVX-512F
// but the first Xeon Phi has.)

#define MRT_AVX512 [[gnu::target("avx512f,fma"), gnu::always_inline]] inline
#define MRT_AVX512_FUNCTION [[gnu::target("avx512f,fma")]]

constexpr std::size_t wide_lanes = 8;
// 8 sums, 8 forward and 8 mirrored inputs, a tap and a pair: 26 of the 32
// registers. Eight chains of multiply-adds keep both FMA pipes busy.
constexpr std::size_t wide_vectors = 8;
constexpr std::size_t wide_block = wide_lanes * wide_vectors;

MRT_AVX512 void keep_in_register(__m512d& v) { asm("" : "+v"(v)); }

MRT_AVX512 void put_block(const __m512d (&sums)[wide_vectors], double* y, std::size_t n, bool accumulate) {
    BlockOutput<wide_block> out(y, n, accumulate);
    double* target = out.target();
    if (out.adds()) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < wide_vectors; ++j)
            _mm512_storeu_pd(target + wide_lanes * j, _mm512_add_pd(_mm512_loadu_pd(target + wide_lanes * j), sums[j]));
    } else {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < wide_vectors; ++j) _mm512_storeu_pd(target + wide_lanes * j, sums[j]);
    }
    out.finish();
}

// The taps are taken in runs eight apart (r, r + 8, r + 16, ...), as in
// the AVX2 forms, and each run in chunks of at most eight taps. Within a
// chunk the window of inputs slides along one vector per tap; the vectors
// stay in registers, the one that falls out of the window taking the new
// load, so that window vector j at tap q lives in register (j + q) mod 8
// (forward) or (j - q) mod 8 (mirrored). With the chunk fully unrolled
// every register is known at compile time and nothing moves; a chunk
// starts from fresh loads, which costs no more loads than sliding on.
template <std::size_t q, bool symmetric, std::size_t... j>
MRT_AVX512 void wide_tap(std::index_sequence<j...>, const double* h, std::size_t k0,
                         const __m512d (&forward)[wide_vectors], const __m512d (&mirrored)[wide_vectors],
                         __m512d (&sums)[wide_vectors]) {
    constexpr std::size_t v = wide_vectors;
    const __m512d hk = _mm512_set1_pd(h[k0 + wide_lanes * q]);
    if constexpr (symmetric)
        ((sums[j] = _mm512_fmadd_pd(hk, _mm512_add_pd(forward[(j + q) % v], mirrored[(j + v - q % v) % v]), sums[j])),
         ...);
    else ((sums[j] = _mm512_fmadd_pd(hk, forward[(j + q) % v], sums[j])), ...);
}

// After tap q, unless it is the chunk's last: forward vector 0 falls out
// and the new last one takes its register; mirrored vector 7 falls out and
// the new first one takes its register.
template <std::size_t q, std::size_t T, bool symmetric>
MRT_AVX512 void wide_slide(const double* forward_at, const double* mirror_at, __m512d (&forward)[wide_vectors],
                           __m512d (&mirrored)[wide_vectors]) {
    constexpr std::size_t v = wide_vectors;
    if constexpr (q + 1 < T) {
        forward[q % v] = _mm512_loadu_pd(forward_at + wide_lanes * (q + 1) + wide_lanes * (v - 1));
        keep_in_register(forward[q % v]);
        if constexpr (symmetric) {
            mirrored[(2 * v - 1 - q % v) % v] = _mm512_loadu_pd(mirror_at - wide_lanes * (q + 1));
            keep_in_register(mirrored[(2 * v - 1 - q % v) % v]);
        }
    }
}

template <std::size_t... j>
MRT_AVX512 void wide_load(std::index_sequence<j...>, const double* from, __m512d (&window)[wide_vectors]) {
    ((window[j] = _mm512_loadu_pd(from + wide_lanes * j), keep_in_register(window[j])), ...);
}

template <std::size_t T, bool symmetric, std::size_t... q>
MRT_AVX512 void wide_chunk(std::index_sequence<q...>, const double* h, std::size_t k0, std::size_t taps,
                           const double* xi, __m512d (&sums)[wide_vectors]) {
    const double* forward_at = xi + k0;
    const double* mirror_at = xi + taps - 1 - k0;
    __m512d forward[wide_vectors], mirrored[wide_vectors];
    wide_load(std::make_index_sequence<wide_vectors>{}, forward_at, forward);
    if constexpr (symmetric) wide_load(std::make_index_sequence<wide_vectors>{}, mirror_at, mirrored);
    ((wide_tap<q, symmetric>(std::make_index_sequence<wide_vectors>{}, h, k0, forward, mirrored, sums),
      wide_slide<q, T, symmetric>(forward_at, mirror_at, forward, mirrored)),
     ...);
}

template <std::size_t T, bool symmetric>
MRT_AVX512 void wide_chunk(const double* h, std::size_t k0, std::size_t taps, const double* xi,
                           __m512d (&sums)[wide_vectors]) {
    wide_chunk<T, symmetric>(std::make_index_sequence<T>{}, h, k0, taps, xi, sums);
}

// Taps r, r + 8, ... below end, in chunks.
template <bool symmetric>
MRT_AVX512 void wide_run(const double* h, std::size_t r, std::size_t end, std::size_t taps, const double* xi,
                         __m512d (&sums)[wide_vectors]) {
    for (std::size_t k0 = r; k0 < end; k0 += wide_lanes * wide_lanes) {
        const std::size_t left = (end - k0 + wide_lanes - 1) / wide_lanes;
        switch (std::min<std::size_t>(left, wide_lanes)) {
            case 8: wide_chunk<8, symmetric>(h, k0, taps, xi, sums); break;
            case 7: wide_chunk<7, symmetric>(h, k0, taps, xi, sums); break;
            case 6: wide_chunk<6, symmetric>(h, k0, taps, xi, sums); break;
            case 5: wide_chunk<5, symmetric>(h, k0, taps, xi, sums); break;
            case 4: wide_chunk<4, symmetric>(h, k0, taps, xi, sums); break;
            case 3: wide_chunk<3, symmetric>(h, k0, taps, xi, sums); break;
            case 2: wide_chunk<2, symmetric>(h, k0, taps, xi, sums); break;
            default: wide_chunk<1, symmetric>(h, k0, taps, xi, sums); break;
        }
    }
}

// Any kernel: 64 outputs at a time in eight vectors of sums.
MRT_AVX512_FUNCTION void correlate_general_avx512(const double* h, std::size_t taps, const double* x, double* y,
                                                  std::size_t count, bool accumulate) {
    for (std::size_t i = 0; i < count; i += wide_block) {
        __m512d sums[wide_vectors];
#pragma GCC unroll 8
        for (std::size_t j = 0; j < wide_vectors; ++j) sums[j] = _mm512_setzero_pd();
        for (std::size_t r = 0; r < wide_lanes && r < taps; ++r) wide_run<false>(h, r, taps, taps, x + i, sums);
        put_block(sums, y + i, std::min(wide_block, count - i), accumulate);
    }
}

// The symmetric kernel, both windows in registers: along a run the inputs
// x[n + k] shift forward by one vector per tap and the mirrored
// x[n + taps - 1 - k] back by one, so each tap loads one new vector for
// each window, adds the pair and multiplies once.
MRT_AVX512_FUNCTION void correlate_symmetric_avx512(const double* h, std::size_t taps, const double* x, double* y,
                                                    std::size_t count, bool accumulate) {
    const std::size_t pairs = taps / 2;
    const bool middle = taps % 2 == 1;
    for (std::size_t i = 0; i < count; i += wide_block) {
        const double* xi = x + i;
        __m512d sums[wide_vectors];
#pragma GCC unroll 8
        for (std::size_t j = 0; j < wide_vectors; ++j) sums[j] = _mm512_setzero_pd();
        if (middle) {
            const __m512d hm = _mm512_set1_pd(h[pairs]);
#pragma GCC unroll 8
            for (std::size_t j = 0; j < wide_vectors; ++j)
                sums[j] = _mm512_mul_pd(hm, _mm512_loadu_pd(xi + pairs + wide_lanes * j));
        }
        for (std::size_t r = 0; r < wide_lanes && r < pairs; ++r) wide_run<true>(h, r, pairs, taps, xi, sums);
        put_block(sums, y + i, std::min(wide_block, count - i), accumulate);
    }
}

void correlate_avx512(const double* h, std::size_t taps, const double* x, double* y, std::size_t count,
                      bool accumulate) {
    if (is_symmetric(h, taps)) correlate_symmetric_avx512(h, taps, x, y, count, accumulate);
    else correlate_general_avx512(h, taps, x, y, count, accumulate);
}

// The table logarithm (see above), for eight lanes of any value.
struct WideLogTable {
    __m512d inverse_low, inverse_high, offset_low, offset_high;
};

MRT_AVX512 __m512d lookup(__m512d low, __m512d high, __m512d index) {
    return _mm512_permutex2var_pd(low, _mm512_castpd_si512(index), high);
}

MRT_AVX512 __m512d natural_log_avx512(__m512d x, const WideLogTable& t) {
    const __m512d one = _mm512_set1_pd(1.0);
    // getmant and getexp take every value: a subnormal is normalised, zero
    // gives an exponent of -Inf, Inf one of Inf, NaN stays NaN; the sign is
    // dropped (-0 is a zero; a negative x is the caller's to reject).
    const __m512d m = _mm512_getmant_pd(x, _MM_MANT_NORM_p75_1p5, _MM_MANT_SIGN_zero);
    const __m512d raw = _mm512_getexp_pd(x);
    // A mantissa of 1.5 or more was halved into [0.75, 1).
    const __m512d e = _mm512_mask_add_pd(raw, _mm512_cmp_pd_mask(m, one, _CMP_LT_OQ), raw, one);
    // m * 16 + 1.5 * 2^52 rounds m * 16 to the integer j in its low bits.
    const __m512d j = _mm512_fmadd_pd(m, _mm512_set1_pd(16.0), _mm512_set1_pd(0x1.8p52));
    const __m512d r = _mm512_fmadd_pd(m, lookup(t.inverse_low, t.inverse_high, j), _mm512_set1_pd(-1.0));
    __m512d g = _mm512_set1_pd(log1p_g[7]);
#pragma GCC unroll 8
    for (int k = 6; k >= 0; --k) g = _mm512_fmadd_pd(g, r, _mm512_set1_pd(log1p_g[k]));
    const __m512d log1p_r = _mm512_fmadd_pd(_mm512_mul_pd(r, r), _mm512_fmadd_pd(g, r, _mm512_set1_pd(-0.5)), r);
    const __m512d high = _mm512_fmadd_pd(e, _mm512_set1_pd(ln2_high), lookup(t.offset_low, t.offset_high, j));
    return _mm512_add_pd(high, _mm512_fmadd_pd(e, _mm512_set1_pd(ln2_low), log1p_r));
}

MRT_AVX512_FUNCTION bool log10_real_avx512(const double* x, double* y, std::size_t count) {
    const LogTable& table = log_table();
    const WideLogTable t{_mm512_load_pd(table.inverse), _mm512_load_pd(table.inverse + wide_lanes),
                         _mm512_load_pd(table.offset), _mm512_load_pd(table.offset + wide_lanes)};
    const __m512d zero = _mm512_setzero_pd();
    const __m512d to_log10 = _mm512_set1_pd(one_over_ln10);
    __mmask8 negative = 0;
    std::size_t i = 0;
    for (; i + wide_lanes <= count; i += wide_lanes) {
        const __m512d v = _mm512_loadu_pd(x + i);
        negative |= _mm512_cmp_pd_mask(v, zero, _CMP_LT_OQ);
        _mm512_storeu_pd(y + i, _mm512_mul_pd(to_log10, natural_log_avx512(v, t)));
    }
    bool found = negative != 0;
    for (std::size_t k = i; k < count; ++k) found |= x[k] < 0;
    log10_lanes(x + i, y + i, count - i);
    return !found;
}

// Lanes of one vector not all plainly exact (exact has a bit per lane), each
// the careful way where it needs it. a and b are in registers, so y may be
// re or im.
MRT_AVX512 void careful_lanes(__m512d a, __m512d b, __m512d magnitude, unsigned exact, double* y) {
    double m[wide_lanes], pa[wide_lanes], pb[wide_lanes];
    _mm512_storeu_pd(m, magnitude);
    _mm512_storeu_pd(pa, a);
    _mm512_storeu_pd(pb, b);
    for (std::size_t l = 0; l < wide_lanes; ++l)
        if ((exact >> l & 1) == 0) m[l] = careful_magnitude(pa[l], pb[l]);
    std::copy(m, m + wide_lanes, y);
}

// A bit for each lane whose plain magnitude is exact: not odd (see below),
// or both parts zero.
MRT_AVX512 unsigned exact_lanes(__m512d a, __m512d b, __mmask8 odd) {
    const __m512d zero = _mm512_setzero_pd();
    const __mmask8 both_zero = _mm512_cmp_pd_mask(a, zero, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(b, zero, _CMP_EQ_OQ);
    return static_cast<unsigned>(static_cast<__mmask8>(~odd | both_zero));
}

// Sixteen at a time with one test for both vectors: fpclass picks out, in
// one instruction, the sums of squares that are zero, subnormal, infinite or
// NaN; only then are the lanes looked at (a zero sum of two zero parts is
// exact too, so a run of silence stays on the vector path).
[[gnu::target("avx512f,avx512dq,fma")]] void complex_magnitude_avx512(const double* re, const double* im, double* y,
                                                                      std::size_t count) {
    constexpr int unusual = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x80;  // NaN, zeros, infinities, subnormals
    std::size_t i = 0;
    for (; i + 2 * wide_lanes <= count; i += 2 * wide_lanes) {
        const __m512d a0 = _mm512_loadu_pd(re + i), b0 = _mm512_loadu_pd(im + i);
        const __m512d a1 = _mm512_loadu_pd(re + i + wide_lanes), b1 = _mm512_loadu_pd(im + i + wide_lanes);
        const __m512d s0 = _mm512_fmadd_pd(a0, a0, _mm512_mul_pd(b0, b0));
        const __m512d s1 = _mm512_fmadd_pd(a1, a1, _mm512_mul_pd(b1, b1));
        const __mmask8 odd0 = _mm512_fpclass_pd_mask(s0, unusual), odd1 = _mm512_fpclass_pd_mask(s1, unusual);
        const __m512d m0 = _mm512_sqrt_pd(s0), m1 = _mm512_sqrt_pd(s1);
        if ((odd0 | odd1) != 0) [[unlikely]] {
            const unsigned exact0 = exact_lanes(a0, b0, odd0), exact1 = exact_lanes(a1, b1, odd1);
            if ((exact0 & exact1) != 0xFF) {
                careful_lanes(a0, b0, m0, exact0, y + i);
                careful_lanes(a1, b1, m1, exact1, y + i + wide_lanes);
                continue;
            }
        }
        _mm512_storeu_pd(y + i, m0);
        _mm512_storeu_pd(y + i + wide_lanes, m1);
    }
    for (; i + wide_lanes <= count; i += wide_lanes) {
        const __m512d a = _mm512_loadu_pd(re + i), b = _mm512_loadu_pd(im + i);
        const __m512d s = _mm512_fmadd_pd(a, a, _mm512_mul_pd(b, b));
        const unsigned exact = exact_lanes(a, b, _mm512_fpclass_pd_mask(s, unusual));
        const __m512d magnitude = _mm512_sqrt_pd(s);
        if (exact == 0xFF) _mm512_storeu_pd(y + i, magnitude);
        else careful_lanes(a, b, magnitude, exact, y + i);
    }
    complex_magnitude_generic(re + i, im + i, y + i, count - i);
}

// -v, the sign bit flipped (zeros included), with AVX-512F alone.
MRT_AVX512 __m512d negated(__m512d v) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(INT64_MIN)));
}

// Bins k .. k + 7 and, reversed, m - k - 7 .. m - k of the spectrum, as
// split_pair makes them: the complex values split into parts as they are
// loaded and the upper bins reversed.
struct WideSplitVectors {
    __m512d low_re, low_im, high_re, high_im;
};

MRT_AVX512 WideSplitVectors wide_split_vectors(const double* z, const double* cosine, const double* sine, std::size_t m,
                                               std::size_t k) {
    const __m512i even = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14),
                  odd = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    const __m512i reverse = _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512d one_half = _mm512_set1_pd(0.5);
    const __m512d a0 = _mm512_loadu_pd(z + 2 * k), a1 = _mm512_loadu_pd(z + 2 * k + wide_lanes);
    const __m512d ar = _mm512_permutex2var_pd(a0, even, a1), ai = _mm512_permutex2var_pd(a0, odd, a1);
    const std::size_t b = m - k - (wide_lanes - 1);
    const __m512d b0 = _mm512_loadu_pd(z + 2 * b), b1 = _mm512_loadu_pd(z + 2 * b + wide_lanes);
    const __m512d br = _mm512_permutexvar_pd(reverse, _mm512_permutex2var_pd(b0, even, b1));
    const __m512d bi = _mm512_permutexvar_pd(reverse, _mm512_permutex2var_pd(b0, odd, b1));
    const __m512d er = _mm512_mul_pd(one_half, _mm512_add_pd(ar, br));
    const __m512d ei = _mm512_mul_pd(one_half, _mm512_sub_pd(ai, bi));
    const __m512d dr = _mm512_mul_pd(one_half, _mm512_sub_pd(ar, br));
    const __m512d di = _mm512_mul_pd(one_half, _mm512_add_pd(ai, bi));
    const __m512d c = _mm512_loadu_pd(cosine + k), s = _mm512_loadu_pd(sine + k);
    const __m512d p = _mm512_fmsub_pd(c, di, _mm512_mul_pd(s, dr));
    const __m512d q = _mm512_fmadd_pd(c, dr, _mm512_mul_pd(s, di));
    return {_mm512_add_pd(er, p), _mm512_sub_pd(ei, q), _mm512_sub_pd(er, p), _mm512_sub_pd(negated(ei), q)};
}

MRT_AVX512 __m512d reversed(__m512d v) { return _mm512_permutexvar_pd(_mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0), v); }

// Eight pairs of bins at a time.
MRT_AVX512_FUNCTION void split_real_spectrum_avx512(const double* z, const double* cosine, const double* sine,
                                                    std::size_t n, double* re, double* im) {
    const std::size_t m = n / 2;
    split_pair(z, cosine, sine, n, re, im, 0);
    std::size_t k = 1;
    // The low bins stay below the high ones: k + 7 < m - k - 7.
    for (; 2 * (k + wide_lanes - 1) < m; k += wide_lanes) {
        const WideSplitVectors x = wide_split_vectors(z, cosine, sine, m, k);
        const std::size_t b = m - k - (wide_lanes - 1);
        _mm512_storeu_pd(re + k, x.low_re);
        _mm512_storeu_pd(im + k, x.low_im);
        _mm512_storeu_pd(re + b, reversed(x.high_re));
        _mm512_storeu_pd(im + b, reversed(x.high_im));
    }
    for (; k <= n / 4; ++k) split_pair(z, cosine, sine, n, re, im, k);
}

// The bins of split_real_spectrum_avx512 and their magnitudes as
// complex_magnitude_avx512 takes them, in one pass: the low and the high
// vector of each step make the pair one fpclass test covers.
[[gnu::target("avx512f,avx512dq,fma")]] void real_spectrum_magnitudes_avx512(const double* z, const double* cosine,
                                                                             const double* sine, std::size_t n,
                                                                             double* y) {
    constexpr int unusual = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x80;
    const std::size_t m = n / 2;
    magnitude_pair(z, cosine, sine, n, y, 0);
    std::size_t k = 1;
    for (; 2 * (k + wide_lanes - 1) < m; k += wide_lanes) {
        const WideSplitVectors x = wide_split_vectors(z, cosine, sine, m, k);
        const std::size_t b = m - k - (wide_lanes - 1);
        const __m512d s0 = _mm512_fmadd_pd(x.low_re, x.low_re, _mm512_mul_pd(x.low_im, x.low_im));
        const __m512d s1 = _mm512_fmadd_pd(x.high_re, x.high_re, _mm512_mul_pd(x.high_im, x.high_im));
        const __mmask8 odd0 = _mm512_fpclass_pd_mask(s0, unusual), odd1 = _mm512_fpclass_pd_mask(s1, unusual);
        const __m512d m0 = _mm512_sqrt_pd(s0), m1 = _mm512_sqrt_pd(s1);
        if ((odd0 | odd1) != 0) [[unlikely]] {
            const unsigned exact0 = exact_lanes(x.low_re, x.low_im, odd0);
            const unsigned exact1 = exact_lanes(x.high_re, x.high_im, odd1);
            if ((exact0 & exact1) != 0xFF) {
                double high[wide_lanes];
                careful_lanes(x.low_re, x.low_im, m0, exact0, y + k);
                careful_lanes(x.high_re, x.high_im, m1, exact1, high);
                _mm512_storeu_pd(y + b, reversed(_mm512_loadu_pd(high)));
                continue;
            }
        }
        _mm512_storeu_pd(y + k, m0);
        _mm512_storeu_pd(y + b, reversed(m1));
    }
    for (; k <= n / 4; ++k) magnitude_pair(z, cosine, sine, n, y, k);
}
// Eight rows: the eight elements of each of eight columns are loaded as a
// tile, turned, and stored as pieces of the eight rows.
MRT_AVX512_FUNCTION void gather_rows_avx512(const double* matrix, std::size_t rows, std::size_t columns,
                                            std::size_t first, std::size_t count, double* out) {
    if (count != wide_lanes) return gather_rows_generic(matrix, rows, columns, first, count, out);
    const __m512i low_pairs = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i high_pairs = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    std::size_t j = 0;
    for (; j + wide_lanes <= columns; j += wide_lanes) {
        __m512d t[wide_lanes], u[wide_lanes], w[wide_lanes];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < wide_lanes; ++i) t[i] = _mm512_loadu_pd(matrix + (j + i) * rows + first);
            // Pairs of columns interleaved, then pairs of pairs, then the halves.
#pragma GCC unroll 8
        for (std::size_t i = 0; i < wide_lanes; i += 2) {
            u[i] = _mm512_unpacklo_pd(t[i], t[i + 1]);
            u[i + 1] = _mm512_unpackhi_pd(t[i], t[i + 1]);
        }
#pragma GCC unroll 8
        for (std::size_t i = 0; i < wide_lanes; i += 4) {
            w[i] = _mm512_permutex2var_pd(u[i], low_pairs, u[i + 2]);
            w[i + 1] = _mm512_permutex2var_pd(u[i + 1], low_pairs, u[i + 3]);
            w[i + 2] = _mm512_permutex2var_pd(u[i], high_pairs, u[i + 2]);
            w[i + 3] = _mm512_permutex2var_pd(u[i + 1], high_pairs, u[i + 3]);
        }
#pragma GCC unroll 8
        for (std::size_t i = 0; i < 4; ++i) {
            _mm512_storeu_pd(out + i * columns + j, _mm512_shuffle_f64x2(w[i], w[i + 4], 0x44));
            _mm512_storeu_pd(out + (i + 4) * columns + j, _mm512_shuffle_f64x2(w[i], w[i + 4], 0xEE));
        }
    }
    for (; j < columns; ++j)
        for (std::size_t i = 0; i < wide_lanes; ++i) out[i * columns + j] = matrix[j * rows + first + i];
}

// Eight at a time: the lower half read backwards, each vector reversed.
MRT_AVX512_FUNCTION void mirror_upper_half_avx512(double* y, std::size_t n) {
    const __m512i reverse = _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    std::size_t f = n / 2 + 1;
    for (; f + wide_lanes <= n; f += wide_lanes)
        _mm512_storeu_pd(y + f, _mm512_permutexvar_pd(reverse, _mm512_loadu_pd(y + n - f - (wide_lanes - 1))));
    for (; f < n; ++f) y[f] = y[n - f];
}

MRT_AVX512_FUNCTION double sum_avx512(const double* x, std::size_t count) {
    __m512d sums[4];
#pragma GCC unroll 4
    for (std::size_t j = 0; j < 4; ++j) sums[j] = _mm512_setzero_pd();
    std::size_t i = 0;
    for (; i + 4 * wide_lanes <= count; i += 4 * wide_lanes) {
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) sums[j] = _mm512_add_pd(sums[j], _mm512_loadu_pd(x + i + wide_lanes * j));
    }
    double result =
        _mm512_reduce_add_pd(_mm512_add_pd(_mm512_add_pd(sums[0], sums[1]), _mm512_add_pd(sums[2], sums[3])));
    for (; i < count; ++i) result += x[i];
    return result;
}

MRT_ARITH_LOOPS(MRT_AVX512, __m512d, wide_lanes, _mm512_loadu_pd, _mm512_storeu_pd, _mm512_set1_pd, _mm512_add_pd,
                _mm512_sub_pd, _mm512_mul_pd, _mm512_div_pd)

MRT_AVX512_FUNCTION void arith_real_avx512(ArithOp op, const double* a, bool a_scalar, const double* b, bool b_scalar,
                                           double* out, std::size_t count) {
    switch (op) {
        case ArithOp::plus: return pick___m512d<ArithOp::plus>(a, a_scalar, b, b_scalar, out, count);
        case ArithOp::minus: return pick___m512d<ArithOp::minus>(a, a_scalar, b, b_scalar, out, count);
        case ArithOp::times: return pick___m512d<ArithOp::times>(a, a_scalar, b, b_scalar, out, count);
        case ArithOp::divide: return pick___m512d<ArithOp::divide>(a, a_scalar, b, b_scalar, out, count);
    }
}

#undef MRT_ARITH_LOOPS
#undef MRT_AVX512
#undef MRT_AVX512_FUNCTION

// --- the choice ----------------------------------------------------------------------

struct Kernels {
    void (*correlate)(const double*, std::size_t, const double*, double*, std::size_t, bool);
    std::size_t correlation_block;  // the outputs correlate computes at a time
    bool (*log10_real)(const double*, double*, std::size_t);
    void (*complex_magnitude)(const double*, const double*, double*, std::size_t);
    void (*real_spectrum)(const double*, std::size_t, double*, double*);
    void (*split_real_spectrum)(const double*, const double*, const double*, std::size_t, double*, double*);
    void (*real_spectrum_magnitudes)(const double*, const double*, const double*, std::size_t, double*);
    double (*sum)(const double*, std::size_t);
    void (*gather_rows)(const double*, std::size_t, std::size_t, std::size_t, std::size_t, double*);
    void (*arith_real)(ArithOp, const double*, bool, const double*, bool, double*, std::size_t);
    void (*mirror_upper_half)(double*, std::size_t);
};

constexpr Kernels portable_kernels{correlate_generic,
                                   generic_block,
                                   log10_real_generic,
                                   complex_magnitude_generic,
                                   real_spectrum_generic,
                                   split_real_spectrum_generic,
                                   real_spectrum_magnitudes_generic,
                                   sum_generic,
                                   gather_rows_generic,
                                   arith_real_generic,
                                   mirror_upper_half_generic};
constexpr Kernels avx2_kernels{correlate_avx2,
                               avx2_block,
                               log10_real_avx2,
                               complex_magnitude_avx2,
                               real_spectrum_avx2,
                               split_real_spectrum_avx2,
                               real_spectrum_magnitudes_avx2,
                               sum_avx2,
                               gather_rows_generic,
                               arith_real_avx2,
                               mirror_upper_half_avx2};
constexpr Kernels avx512_kernels{correlate_avx512,
                                 wide_block,
                                 log10_real_avx512,
                                 complex_magnitude_avx512,
                                 real_spectrum_avx2,
                                 split_real_spectrum_avx512,
                                 real_spectrum_magnitudes_avx512,
                                 sum_avx512,
                                 gather_rows_avx512,
                                 arith_real_avx512,
                                 mirror_upper_half_avx512};

// The processor and the operating system (which must save the wide
// registers) both have to support the instructions.
bool supported(InstructionSet set) {
    __builtin_cpu_init();
    switch (set) {
        case InstructionSet::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("fma");
        case InstructionSet::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case InstructionSet::sse2: return true;
    }
    return false;
}

InstructionSet widest_supported() {
    for (InstructionSet set : {InstructionSet::avx512, InstructionSet::avx2})
        if (supported(set)) return set;
    return InstructionSet::sse2;
}

const Kernels& kernels_for(InstructionSet set) {
    switch (set) {
        case InstructionSet::avx512: return avx512_kernels;
        case InstructionSet::avx2: return avx2_kernels;
        case InstructionSet::sse2: break;
    }
    return portable_kernels;
}

struct Choice {
    InstructionSet set;
    const Kernels* kernels;
};

Choice& choice() {
    static Choice chosen = [] {
        const InstructionSet set = widest_supported();
        return Choice{set, &kernels_for(set)};
    }();
    return chosen;
}

const Kernels& kernels() { return *choice().kernels; }

}  // namespace

namespace {

// The outputs [first, last) of correlate_zero_extended through a scratch
// copy of the inputs they read, zeros where x has none. The kernel reads
// whole blocks, so the copy is as long as whole blocks of outputs read.
void correlate_through_copy(const Kernels& k, const double* h, std::size_t taps, const double* x, std::size_t length,
                            std::size_t lead, double* y, std::size_t first, std::size_t last, bool accumulate) {
    if (first >= last) return;
    const std::size_t block = k.correlation_block;
    const std::size_t outputs = (last - first + block - 1) / block * block;
    // Kept from call to call: a frame loop allocates nothing here.
    thread_local std::vector<double> window;
    window.resize(outputs + taps - 1);
    // window[t] holds x[first - lead + t]: zeros, the part of x there is, zeros.
    const std::size_t size = window.size();
    const std::size_t begin = std::min(size, lead > first ? lead - first : 0);
    const std::size_t end = std::max(begin, std::min(size, length + lead > first ? length + lead - first : 0));
    std::fill_n(window.data(), begin, 0.0);
    std::copy(x + (first + begin - lead), x + (first + end - lead), window.data() + begin);
    std::fill(window.data() + end, window.data() + size, 0.0);
    k.correlate(h, taps, window.data(), y + first, last - first, accumulate);
}

}  // namespace

void correlate_zero_extended(const double* h, std::size_t taps, const double* x, std::size_t length, std::size_t lead,
                             double* y, std::size_t count, bool accumulate) {
    if (count == 0) return;
    if (taps == 0) {
        if (!accumulate) std::fill_n(y, count, 0.0);
        return;
    }
    const Kernels& k = kernels();
    const std::size_t block = k.correlation_block;
    // Output i reads x[i - lead .. i - lead + taps - 1]: all of it lies in x
    // for lead <= i < inside_end. Whole blocks of those are computed on x
    // where it lies; the outputs before and after (the edges, where the
    // window reaches past x, and a part block) on a short zero-extended copy.
    const std::size_t inside_end = length + lead >= taps ? std::min(count, length + lead - taps + 1) : 0;
    const std::size_t first = std::min(count, (lead + block - 1) / block * block);
    std::size_t last = first;
    if (inside_end > first) last = first + (inside_end - first) / block * block;
    correlate_through_copy(k, h, taps, x, length, lead, y, 0, first, accumulate);
    if (last > first) k.correlate(h, taps, x + (first - lead), y + first, last - first, accumulate);
    correlate_through_copy(k, h, taps, x, length, lead, y, last, count, accumulate);
}

bool log10_real(const double* x, double* y, std::size_t count) { return kernels().log10_real(x, y, count); }

void complex_magnitude(const double* re, const double* im, double* y, std::size_t count) {
    kernels().complex_magnitude(re, im, y, count);
}

void real_spectrum(const double* lower, std::size_t n, double* re, double* im, std::size_t stride) {
    if (stride == 1) kernels().real_spectrum(lower, n, re, im);
    else real_spectrum_strided(lower, n, re, im, stride);
}

void split_real_spectrum(const double* z, const double* cosine, const double* sine, std::size_t n, double* re,
                         double* im) {
    kernels().split_real_spectrum(z, cosine, sine, n, re, im);
}

void real_spectrum_magnitudes(const double* z, const double* cosine, const double* sine, std::size_t n, double* y) {
    kernels().real_spectrum_magnitudes(z, cosine, sine, n, y);
}

double sum(const double* x, std::size_t count) { return kernels().sum(x, count); }

void gather_rows(const double* matrix, std::size_t rows, std::size_t columns, std::size_t first, std::size_t count,
                 double* out) {
    kernels().gather_rows(matrix, rows, columns, first, count, out);
}

void arith_real(ArithOp op, const double* a, bool a_scalar, const double* b, bool b_scalar, double* out,
                std::size_t count) {
    kernels().arith_real(op, a, a_scalar, b, b_scalar, out, count);
}

void mirror_upper_half(double* y, std::size_t n) { kernels().mirror_upper_half(y, n); }

void prefetch_rows_below(const double* matrix, std::size_t rows, std::size_t columns, std::size_t row) {
    const std::size_t ahead = row + rows_per_line;
    if (ahead >= rows) return;
    const std::size_t part = (columns + rows_per_line - 1) / rows_per_line;
    const std::size_t from = row % rows_per_line * part, to = std::min(columns, from + part);
    for (std::size_t j = from; j < to; ++j) __builtin_prefetch(matrix + j * rows + ahead, 0, 2);
}

}  // namespace mrt::detail

namespace mrt {

InstructionSet instruction_set() { return detail::choice().set; }

bool use_instruction_set(InstructionSet set) {
    if (!detail::supported(set)) return false;
    detail::choice() = {set, &detail::kernels_for(set)};
    return true;
}

const char* instruction_set_name(InstructionSet set) {
    switch (set) {
        case InstructionSet::avx512: return "AVX-512";
        case InstructionSet::avx2: return "AVX2";
        case InstructionSet::sse2: break;
    }
    return "SSE2";
}

}  // namespace mrt
