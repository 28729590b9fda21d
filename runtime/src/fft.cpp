// fft: the n-point discrete Fourier transform along a dimension, by FFTW.
#include <fftw3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "kernels.hpp"

namespace mrt {

namespace {

using detail::fail;
using detail::Numeric;
using detail::Operands;
using detail::RealVector;

[[noreturn]] void out_of_memory(std::size_t n) {
    raise_error("Out of memory: a transform of " + std::to_string(n) + " points needs more memory than is available.");
}

// FFTW gets its working memory from the C library and aborts the process
// when it cannot (its planner has no way to report it), so before it plans
// or runs a large transform the runtime asks for that much itself and gives
// it back: when the system refuses, the transform is refused with a clean
// error instead. A transform of n points keeps a few arrays of n complex
// values (twiddle factors, buffers); four cover every plan FFTW_ESTIMATE
// makes.
void ensure_working_memory(std::size_t n) {
    constexpr std::size_t arrays = 4;
    void* p = std::malloc(arrays * n * sizeof(fftw_complex) + 4096);
    if (p == nullptr) out_of_memory(n);
    std::free(p);
}

// The most values whose pair transforms a result keeps unsplit (see
// RealSpectrum): 8 MiB of them. A larger transform is split as it is made.
constexpr std::size_t kept_pairs_limit = std::size_t{1} << 20;

// Small transforms need too little working memory for the check to be
// worth its cost on every call.
constexpr std::size_t checked_length = std::size_t{1} << 16;

// FFTW's own aligned memory, uninitialised: scratch that every use fills.
struct FftwFree {
    void operator()(double* p) const { fftw_free(p); }
};
using Scratch = std::unique_ptr<double[], FftwFree>;

Scratch scratch(std::size_t count, std::size_t n) {
    auto* p = static_cast<double*>(fftw_malloc(std::max<std::size_t>(count, 1) * sizeof(double)));
    if (p == nullptr) out_of_memory(n);
    return Scratch(p);
}

fftw_complex* as_complex(double* p) { return reinterpret_cast<fftw_complex*>(p); }

// The buffers of a transform: the input (n real samples, or n complex
// values interleaved) and the output (n/2 + 1 complex values for a real
// input, n for a complex one; one more to spare).
Scratch input_buffer(std::size_t n, bool real_input) { return scratch(real_input ? n : 2 * n, n); }
Scratch output_buffer(std::size_t n, bool real_input) { return scratch(real_input ? 2 * (n / 2 + 1) : 2 * n + 2, n); }

// How a transform of n points is computed:
//   complex input:        FFTW's n-point complex transform;
//   real input, n even:   the n/2-point complex transform of the samples
//                         taken in pairs, split into the spectrum with the
//                         twiddle factors (faster than FFTW's own real
//                         transform as FFTW_ESTIMATE plans it);
//   real input, n odd:    FFTW's real-to-complex transform.
struct Plan {
    std::size_t n = 0;
    bool real_input = false;
    fftw_plan plan = nullptr;
    // For the split: cos and sin of 2 pi k / n, k <= n/4, shared with the
    // transforms left unsplit (see RealSpectrum).
    std::shared_ptr<const detail::SplitTable> split;
    // The buffers a transform of fewer than checked_length points runs in,
    // kept with its plan so that a frame loop allocates none; a longer
    // transform's would hold too much memory, and it allocates its own.
    Scratch input, output;
    unsigned long last_use = 0;
    bool paired() const { return real_input && n % 2 == 0; }
};

// The FFTW plans, made once per length and kind and kept while they are
// among the plan_limit used last: a loop over frames asks for one length
// over and over and keeps it, while a run through many lengths cannot make
// the cache grow without bound (FFTW's plans for long or awkward lengths
// hold megabytes). The plans are made on 64-byte aligned buffers and run
// with the new-array execute functions on buffers of the same alignment.
// The planner is used from the host's one thread only, so FFTW's thread
// support stays out.
constexpr std::size_t plan_limit = 16;

class FftPlans {
public:
    FftPlans() = default;
    FftPlans(const FftPlans&) = delete;
    FftPlans& operator=(const FftPlans&) = delete;
    ~FftPlans() {
        for (Plan& p : plans_) fftw_destroy_plan(p.plan);
        fftw_cleanup();  // the planner's own memory, so no leak report at exit
    }

    const Plan& get(std::size_t n, bool real_input) {
        ++clock_;
        // A frame loop asks for one length over and over.
        if (last_ != nullptr && last_->n == n && last_->real_input == real_input) {
            last_->last_use = clock_;
            return *last_;
        }
        for (Plan& p : plans_) {
            if (p.n == n && p.real_input == real_input) {
                p.last_use = clock_;
                last_ = &p;
                return p;
            }
        }
        Plan made = make(n, real_input);
        made.last_use = clock_;
        if (plans_.size() == plan_limit) {
            auto oldest = std::min_element(plans_.begin(), plans_.end(),
                                           [](const Plan& a, const Plan& b) { return a.last_use < b.last_use; });
            fftw_destroy_plan(oldest->plan);
            *oldest = std::move(made);
            last_ = &*oldest;
        } else {
            plans_.push_back(std::move(made));  // reserved: nothing moves
            last_ = &plans_.back();
        }
        return *last_;
    }

    std::size_t count() const { return plans_.size(); }

private:
    static Plan make(std::size_t n, bool real_input) {
        ensure_working_memory(n);
        Plan p;
        p.n = n;
        p.real_input = real_input;
        const std::size_t points = p.paired() ? n / 2 : n;
        if (p.paired()) {
            const std::size_t quarter = n / 4;
            auto split = std::make_shared<detail::SplitTable>();
            split->n = n;
            split->cosine.resize(quarter + 1);
            split->sine.resize(quarter + 1);
            for (std::size_t k = 0; k <= quarter; ++k) {
                const long double angle =
                    2 * std::numbers::pi_v<long double> * static_cast<long double>(k) / static_cast<long double>(n);
                split->cosine[k] = static_cast<double>(std::cos(angle));
                split->sine[k] = static_cast<double>(std::sin(angle));
            }
            p.split = std::move(split);
        }
        // FFTW_ESTIMATE plans without touching the buffers, so these can be
        // any buffers of the right alignment and size.
        Scratch in = input_buffer(n, real_input);
        Scratch out = output_buffer(n, real_input);
        const int length = static_cast<int>(points);
        p.plan =
            p.real_input && !p.paired()
                ? fftw_plan_dft_r2c_1d(length, in.get(), as_complex(out.get()), FFTW_ESTIMATE)
                : fftw_plan_dft_1d(length, as_complex(in.get()), as_complex(out.get()), FFTW_FORWARD, FFTW_ESTIMATE);
        if (p.plan == nullptr) raise_error("fft: FFTW could not plan a transform of length " + std::to_string(n) + ".");
        if (n < checked_length) {
            p.input = std::move(in);
            p.output = std::move(out);
        }
        return p;
    }

    std::vector<Plan> plans_ = [] {
        std::vector<Plan> v;
        v.reserve(plan_limit);
        return v;
    }();
    Plan* last_ = nullptr;
    unsigned long clock_ = 0;
};

FftPlans& fft_plans() {
    static FftPlans plans;
    return plans;
}

// Transforms every vector of x along dim into the n-point vectors of y.
void fft_lines(const mxArray* x, mxArray* y, std::size_t dim, std::size_t n) {
    const Numeric& in = *x->num;
    Numeric& out = *y->num;
    detail::Lines from = detail::lines_along(x->m, x->n, dim);
    detail::Lines to = detail::lines_along(y->m, y->n, dim);
    std::size_t used = std::min(from.length, n);
    bool real_input = !in.is_complex();
    if (n >= checked_length) ensure_working_memory(n);
    const Plan& plan = fft_plans().get(n, real_input);
    Scratch own_input = plan.input ? nullptr : input_buffer(n, real_input);
    Scratch own_output = plan.output ? nullptr : output_buffer(n, real_input);
    double* buffer = plan.input ? plan.input.get() : own_input.get();
    double* spectrum = plan.output ? plan.output.get() : own_output.get();
    // A strided line of the result is made in contiguous parts first.
    Scratch parts = real_input && plan.paired() && to.stride != 1 ? scratch(2 * (n / 2 + 1), n) : nullptr;
    // Zero-padding: the tail of the buffer is zeroed once and never written.
    std::fill(buffer + (real_input ? used : 2 * used), buffer + (real_input ? n : 2 * n), 0.0);

    // The spectrum of a real input is written as its lower halves,
    // f <= n/2; the upper halves are their conjugate mirrors, which the
    // array makes only for a reader that needs them (see Numeric). Where
    // the lines lie contiguous and n is even, even the split is left to the
    // reader: the array keeps the transforms of the sample pairs, which abs
    // turns into magnitudes in one pass.
    const std::size_t half = n / 2;
    // The pairs take memory of their own beside the result, so only a
    // transform of up to kept_pairs_limit values keeps them.
    const bool keep_pairs = plan.paired() && to.stride == 1 && to.count * n <= kept_pairs_limit;
    if (real_input) {
        out.spectrum = std::make_unique<detail::RealSpectrum>();
        out.spectrum->lines = {to.count, to.length, to.stride, to.step};
    }
    double* pairs = keep_pairs ? out.spectrum->hold_pairs() : nullptr;
    for (std::size_t k = 0; k < from.count; ++k) {
        const std::size_t src = from.start(k);
        const std::size_t dst = to.start(k);
        if (real_input) {
            // A whole contiguous vector with the plan's alignment is
            // transformed where it lies (out of place, FFTW leaves its input
            // alone).
            auto* line = const_cast<double*>(in.re.data() + src);
            if (from.stride != 1 || used != n || fftw_alignment_of(line) != 0) {
                for (std::size_t i = 0; i < used; ++i) buffer[i] = in.re[src + i * from.stride];
                line = buffer;
            }
            if (keep_pairs) {
                // Straight into the array's pairs when they have the plan's alignment.
                double* z = pairs + k * n;
                const bool direct = fftw_alignment_of(z) == fftw_alignment_of(spectrum);
                fftw_execute_dft(plan.plan, as_complex(line), as_complex(direct ? z : spectrum));
                if (!direct) std::copy_n(spectrum, n, z);
            } else if (plan.paired()) {
                fftw_execute_dft(plan.plan, as_complex(line), as_complex(spectrum));
                double* re = parts ? parts.get() : out.re.data() + dst;
                double* im = parts ? parts.get() + half + 1 : out.im.data() + dst;
                detail::split_real_spectrum(spectrum, plan.split->cosine.data(), plan.split->sine.data(), n, re, im);
                if (parts) {
                    for (std::size_t f = 0; f <= half; ++f) {
                        out.re[dst + f * to.stride] = re[f];
                        out.im[dst + f * to.stride] = im[f];
                    }
                }
            } else {
                fftw_execute_dft_r2c(plan.plan, line, as_complex(spectrum));
                detail::real_spectrum(spectrum, n, out.re.data() + dst, out.im.data() + dst, to.stride);
            }
            continue;
        }
        for (std::size_t i = 0; i < used; ++i) {
            buffer[2 * i] = in.re[src + i * from.stride];
            buffer[2 * i + 1] = in.im[src + i * from.stride];
        }
        fftw_execute_dft(plan.plan, as_complex(buffer), as_complex(spectrum));
        for (std::size_t f = 0; f < n; ++f) {
            out.re[dst + f * to.stride] = spectrum[2 * f];
            out.im[dst + f * to.stride] = spectrum[2 * f + 1];
        }
    }
    // The spectrum of a real input is conjugate-symmetric along each line.
    if (real_input) {
        using Held = detail::RealSpectrum::Held;
        detail::RealSpectrum& sp = *out.spectrum;
        sp.held = keep_pairs ? Held::pairs : half + 1 < n ? Held::lower_halves : Held::whole;
        if (keep_pairs) sp.split_table = plan.split;
        out.layout_pending = sp.held != Held::whole;
    }
}

}  // namespace

mxArray* mlfFft(mxArray* x, mxArray* n_arg, mxArray* dim_arg) {
    Operands operands{x, n_arg, dim_arg};
    detail::numeric(x, "fft");
    std::size_t dim = detail::dimension_argument(dim_arg, x, "fft");
    if (dim > 2)
        fail("fft", "arrays have two dimensions; cannot transform along dimension " + std::to_string(dim) + ".");
    std::size_t length = dim == 1 ? x->m : x->n;
    std::size_t n = length;
    if (n_arg != nullptr && !detail::empty_numeric(n_arg, "fft"))
        n = detail::count_argument(n_arg, "fft", "the transform length");
    // FFTW takes the length as an int.
    if (n > static_cast<std::size_t>(INT_MAX)) fail("fft", "the transform length is too large.");

    // Every line of the result is written by its transform.
    mxArray* y = dim == 1 ? detail::new_result(n, x->n, true, "fft", detail::Elements::unset)
                          : detail::new_result(x->m, n, true, "fft", detail::Elements::unset);
    if (y->numel() != 0) fft_lines(x, y, dim, n);
    return y;
}

std::size_t fft_plan_count() { return fft_plans().count(); }
std::size_t fft_plan_limit() { return plan_limit; }

}  // namespace mrt
