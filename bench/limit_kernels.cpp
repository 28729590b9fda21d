// The limit reference's loops for each instruction set: what limit_kernels.inc
// is written over, defined under that set's target, then the loops
// themselves. Each set gets its own namespace, so nothing compiled for a
// wider set can be linked in where a narrower one runs.
#include "limit_kernels.hpp"

// GCC 12 warns that the AVX-512 intrinsics read the undefined vector they
// start from (its bug 105593); the warning points into the compiler's own
// header, so it is silenced there alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vowel::bench::limit {
namespace {

// --- what every instruction set's logarithm shares ------------------------------------

// log1p(r) = r + r^2 * (-1/2 + r * g(r)) for |r| <= 1/24, where g(r) =
// (log1p(r) - r + r^2 / 2) / r^3 is this degree-7 polynomial: interpolated
// at the Chebyshev nodes of [-0.0417, 0.0417] in quad precision, it gives
// log1p to 1.2e-17 relative (a tenth of an ulp) over that interval.
constexpr double log1p_g[8] = {
    0x1.55555555554ep-2,  -0x1.fffffffffff29p-3, 0x1.9999999db7c62p-3, -0x1.555555591bb22p-3,
    0x1.24921ae701cb1p-3, -0x1.ffffab390d2edp-4, 0x1.c868a2d3c1d1ap-4, -0x1.9aca1df21b556p-4,
};
// Without the table, log1p(f) = 2s + s^3 P(s^2) with s = f / (2 + f), for
// |s| <= 3 - 2 sqrt(2) (m in [sqrt(1/2), sqrt(2))), where P is this degree-6
// polynomial, interpolated the same way: 4.6e-18 relative.
constexpr double log1p_p[7] = {
    0x1.5555555555558p-1, 0x1.99999999952e2p-2, 0x1.2492492df14dfp-2, 0x1.c71c62e579789p-3,
    0x1.7462b4ad0d879p-3, 0x1.39fe60271f67fp-3, 0x1.2b584dae87b55p-3,
};
// ln 2 in two parts; the first has 32 trailing zero bits, so e * ln2_high
// is exact for every exponent.
constexpr double ln2_high = 0x1.62e42feep-1;
constexpr double ln2_low = 0x1.a39ef35793c76p-33;
constexpr double one_over_ln10 = 0x1.bcb7b1526e50ep-2;

// For j = 12 .. 24 (m * 16 rounded, m in [0.75, 1.5)), in slot j mod 16:
// 16 / j rounded to a double, and minus the logarithm of that double, so
// the two stay consistent whatever the rounding. Slots 9 to 11 are unused.
struct LogTable {
    alignas(64) double inverse[16];
    alignas(64) double offset[16];
};

LogTable make_log_table() {
    LogTable t{};
    for (double& v : t.inverse) v = 1;
    for (int j = 12; j <= 24; ++j) {
        const double inverse = 16.0 / j;
        t.inverse[j % 16] = inverse;
        t.offset[j % 16] = static_cast<double>(-std::log(static_cast<long double>(inverse)));
    }
    return t;
}

const LogTable log_table = make_log_table();

}  // namespace

// --- AVX-512 -------------------------------------------------------------------------

#pragma GCC push_options
#pragma GCC target("avx512f,fma")
namespace avx512 {
namespace {

using vec = __m512d;
constexpr const char* name = "AVX-512";
constexpr std::size_t lanes = 8;
// 8 sums, 8 forward and 8 mirrored inputs, a tap and a pair: 26 of the 32
// registers. Eight chains of multiply-adds keep both FMA pipes busy; a
// second set of sums, with fewer vectors to make room, measured slower.
constexpr std::size_t smooth_vectors = 8;
constexpr std::size_t sum_sets = 1;
// getmant and getexp take every value in their stride.
constexpr bool splits_any_value = true;
constexpr bool table_logarithm = true;

inline vec zero() { return _mm512_setzero_pd(); }
inline vec set1(double x) { return _mm512_set1_pd(x); }
inline vec loadu(const double* p) { return _mm512_loadu_pd(p); }
inline void storeu(double* p, vec v) { _mm512_storeu_pd(p, v); }
inline vec add(vec a, vec b) { return _mm512_add_pd(a, b); }
inline vec sub(vec a, vec b) { return _mm512_sub_pd(a, b); }
inline vec mul(vec a, vec b) { return _mm512_mul_pd(a, b); }
inline vec div(vec a, vec b) { return _mm512_div_pd(a, b); }
inline vec fmadd(vec a, vec b, vec c) { return _mm512_fmadd_pd(a, b, c); }
inline vec fnmadd(vec a, vec b, vec c) { return _mm512_fnmadd_pd(a, b, c); }
inline vec root(vec a) { return _mm512_sqrt_pd(a); }
inline double reduce_add(vec a) { return _mm512_reduce_add_pd(a); }
inline void keep_in_register(vec& v) { asm("" : "+v"(v)); }

inline void deinterleave(const double* z, vec& re, vec& im) {
    const vec a = loadu(z), b = loadu(z + lanes);
    re = _mm512_permutex2var_pd(a, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), b);
    im = _mm512_permutex2var_pd(a, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), b);
}

inline vec reversed(vec v) { return _mm512_permutexvar_pd(_mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0), v); }

inline void transpose(vec (&t)[lanes]) {
    // Pairs of rows interleaved, then pairs of pairs, then the halves.
    vec u[lanes], w[lanes];
    for (std::size_t i = 0; i < lanes; i += 2) {
        u[i] = _mm512_unpacklo_pd(t[i], t[i + 1]);
        u[i + 1] = _mm512_unpackhi_pd(t[i], t[i + 1]);
    }
    const __m512i low_pairs = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i high_pairs = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    for (std::size_t i = 0; i < lanes; i += 4) {
        w[i] = _mm512_permutex2var_pd(u[i], low_pairs, u[i + 2]);
        w[i + 1] = _mm512_permutex2var_pd(u[i + 1], low_pairs, u[i + 3]);
        w[i + 2] = _mm512_permutex2var_pd(u[i], high_pairs, u[i + 2]);
        w[i + 3] = _mm512_permutex2var_pd(u[i + 1], high_pairs, u[i + 3]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        t[i] = _mm512_shuffle_f64x2(w[i], w[i + 4], 0x44);
        t[i + 4] = _mm512_shuffle_f64x2(w[i], w[i + 4], 0xEE);
    }
}

inline vec split(vec x, vec& e) {
    const vec one = set1(1.0);
    const vec m = _mm512_getmant_pd(x, _MM_MANT_NORM_p75_1p5, _MM_MANT_SIGN_nan);
    const vec raw = _mm512_getexp_pd(x);
    // A mantissa of 1.5 or more was halved into [0.75, 1).
    e = _mm512_mask_add_pd(raw, _mm512_cmp_pd_mask(m, one, _CMP_LT_OQ), raw, one);
    return m;
}

// Sixteen entries in two registers, one permute to look up eight.
struct Table {
    vec low, high;
    static Table load(const double* t) { return {loadu(t), loadu(t + lanes)}; }
    vec lookup(vec index) const { return _mm512_permutex2var_pd(low, _mm512_castpd_si512(index), high); }
};
inline bool all_ordinary(vec) { return true; }

#include "limit_kernels.inc"

}  // namespace
}  // namespace avx512
#pragma GCC pop_options

// --- AVX2 with FMA -------------------------------------------------------------------

#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace avx2 {
namespace {

using vec = __m256d;
constexpr const char* name = "AVX2";
constexpr std::size_t lanes = 4;
// Two sets of 3 sums, 3 forward and 3 mirrored inputs, a tap and a pair:
// 14 of the 16 registers. One set of 4 sums leaves only four chains of
// multiply-adds, too few to hide their latency, and measured slower.
constexpr std::size_t smooth_vectors = 3;
constexpr std::size_t sum_sets = 2;
constexpr bool splits_any_value = false;
// A table lookup would take gathers, slower than the division without one.
constexpr bool table_logarithm = false;
struct Table;

inline vec zero() { return _mm256_setzero_pd(); }
inline vec set1(double x) { return _mm256_set1_pd(x); }
inline vec loadu(const double* p) { return _mm256_loadu_pd(p); }
inline void storeu(double* p, vec v) { _mm256_storeu_pd(p, v); }
inline vec add(vec a, vec b) { return _mm256_add_pd(a, b); }
inline vec sub(vec a, vec b) { return _mm256_sub_pd(a, b); }
inline vec mul(vec a, vec b) { return _mm256_mul_pd(a, b); }
inline vec div(vec a, vec b) { return _mm256_div_pd(a, b); }
inline vec fmadd(vec a, vec b, vec c) { return _mm256_fmadd_pd(a, b, c); }
inline vec fnmadd(vec a, vec b, vec c) { return _mm256_fnmadd_pd(a, b, c); }
inline vec root(vec a) { return _mm256_sqrt_pd(a); }
inline double reduce_add(vec a) {
    const __m128d pair = _mm_add_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
    return _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
}
inline void keep_in_register(vec& v) { asm("" : "+x"(v)); }

inline void deinterleave(const double* z, vec& re, vec& im) {
    const vec a = loadu(z), b = loadu(z + lanes);
    // The unpacks give values 0, 2, 1, 3; the permutes put them in order.
    re = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);
    im = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8);
}

inline vec reversed(vec v) { return _mm256_permute4x64_pd(v, 0x1B); }

inline void transpose(vec (&t)[lanes]) {
    const vec u0 = _mm256_unpacklo_pd(t[0], t[1]), u1 = _mm256_unpackhi_pd(t[0], t[1]);
    const vec u2 = _mm256_unpacklo_pd(t[2], t[3]), u3 = _mm256_unpackhi_pd(t[2], t[3]);
    t[0] = _mm256_permute2f128_pd(u0, u2, 0x20);
    t[1] = _mm256_permute2f128_pd(u1, u3, 0x20);
    t[2] = _mm256_permute2f128_pd(u0, u2, 0x31);
    t[3] = _mm256_permute2f128_pd(u1, u3, 0x31);
}

// For positive normal x only (all_ordinary): adding 1 less sqrt(1/2) to
// the bits carries into the exponent exactly when the mantissa is sqrt(2)
// or more, leaving m in [sqrt(1/2), sqrt(2)).
constexpr long long carry_at_sqrt2 = 0x3ff0000000000000 - 0x3fe6a09e667f3bcd;

inline vec split(vec x, vec& e) {
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i biased = _mm256_srli_epi64(_mm256_add_epi64(bits, _mm256_set1_epi64x(carry_at_sqrt2)), 52);
    const __m256i m = _mm256_sub_epi64(bits, _mm256_slli_epi64(_mm256_sub_epi64(biased, _mm256_set1_epi64x(1023)), 52));
    e = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(biased, _mm256_set1_epi64x(0x4330000000000000))),
                      set1(0x1p52 + 1023));
    return _mm256_castsi256_pd(m);
}

inline bool all_ordinary(vec x) {
    const vec in_range =
        _mm256_and_pd(_mm256_cmp_pd(x, set1(DBL_MIN), _CMP_GE_OQ), _mm256_cmp_pd(x, set1(DBL_MAX), _CMP_LE_OQ));
    return _mm256_movemask_pd(in_range) == 0xF;
}

#include "limit_kernels.inc"

}  // namespace
}  // namespace avx2
#pragma GCC pop_options

// --- SSE2 ----------------------------------------------------------------------------

namespace sse2 {
namespace {

using vec = __m128d;
constexpr const char* name = "SSE2";
constexpr std::size_t lanes = 2;
constexpr std::size_t smooth_vectors = 4;
constexpr std::size_t sum_sets = 1;
constexpr bool splits_any_value = false;
constexpr bool table_logarithm = false;
struct Table;

inline vec zero() { return _mm_setzero_pd(); }
inline vec set1(double x) { return _mm_set1_pd(x); }
inline vec loadu(const double* p) { return _mm_loadu_pd(p); }
inline void storeu(double* p, vec v) { _mm_storeu_pd(p, v); }
inline vec add(vec a, vec b) { return _mm_add_pd(a, b); }
inline vec sub(vec a, vec b) { return _mm_sub_pd(a, b); }
inline vec mul(vec a, vec b) { return _mm_mul_pd(a, b); }
inline vec div(vec a, vec b) { return _mm_div_pd(a, b); }
// No fused multiply-add: the product is rounded first.
inline vec fmadd(vec a, vec b, vec c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
inline vec fnmadd(vec a, vec b, vec c) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
inline vec root(vec a) { return _mm_sqrt_pd(a); }
inline double reduce_add(vec a) { return _mm_cvtsd_f64(_mm_add_sd(a, _mm_unpackhi_pd(a, a))); }
inline void keep_in_register(vec& v) { asm("" : "+x"(v)); }

inline void deinterleave(const double* z, vec& re, vec& im) {
    const vec a = loadu(z), b = loadu(z + lanes);
    re = _mm_unpacklo_pd(a, b);
    im = _mm_unpackhi_pd(a, b);
}

inline vec reversed(vec v) { return _mm_shuffle_pd(v, v, 1); }

inline void transpose(vec (&t)[lanes]) {
    const vec u0 = _mm_unpacklo_pd(t[0], t[1]), u1 = _mm_unpackhi_pd(t[0], t[1]);
    t[0] = u0;
    t[1] = u1;
}

constexpr long long carry_at_sqrt2 = 0x3ff0000000000000 - 0x3fe6a09e667f3bcd;

inline vec split(vec x, vec& e) {
    const __m128i bits = _mm_castpd_si128(x);
    const __m128i biased = _mm_srli_epi64(_mm_add_epi64(bits, _mm_set1_epi64x(carry_at_sqrt2)), 52);
    const __m128i m = _mm_sub_epi64(bits, _mm_slli_epi64(_mm_sub_epi64(biased, _mm_set1_epi64x(1023)), 52));
    e = _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(biased, _mm_set1_epi64x(0x4330000000000000))), set1(0x1p52 + 1023));
    return _mm_castsi128_pd(m);
}

inline bool all_ordinary(vec x) {
    const vec in_range = _mm_and_pd(_mm_cmpge_pd(x, set1(DBL_MIN)), _mm_cmple_pd(x, set1(DBL_MAX)));
    return _mm_movemask_pd(in_range) == 0x3;
}

#include "limit_kernels.inc"

}  // namespace
}  // namespace sse2

// --- the choice ----------------------------------------------------------------------

bool supported(InstructionSet set) {
    __builtin_cpu_init();
    switch (set) {
        case InstructionSet::avx512: return __builtin_cpu_supports("avx512f");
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

const Kernels& kernels(InstructionSet set) {
    switch (set) {
        case InstructionSet::avx512: return avx512::table;
        case InstructionSet::avx2: return avx2::table;
        case InstructionSet::sse2: break;
    }
    return sse2::table;
}

}  // namespace vowel::bench::limit
