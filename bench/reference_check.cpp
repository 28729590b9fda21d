#include "reference_check.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>

#include "loader.hpp"
#include "raw_classifier.hpp"
#include "straightforward.hpp"
#include "workload.hpp"

namespace vowel::bench {
namespace {

constexpr double disagrees = INFINITY;

struct Signal {
    const char* name;
    std::vector<double> samples;  // 2048 of them, or fewer to be zero-padded
};

std::vector<Signal> test_signals() {
    std::vector<Signal> signals;
    signals.push_back({"a speech-like frame", vowel_frame(0)});
    signals.push_back({"another speech-like frame", vowel_frame(1)});
    std::vector<double> noise(fft_size);
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0, 1);
    for (double& v : noise) v = normal(random);
    signals.push_back({"white noise", noise});
    std::vector<double> short_frame = vowel_frame(2);
    short_frame.resize(1000);
    signals.push_back({"1000 samples, zero-padded", short_frame});
    // The features do not depend on the level, but every logarithm does.
    std::vector<double> quiet = vowel_frame(3), loud = vowel_frame(4);
    for (double& v : quiet) v *= 1e-100;
    for (double& v : loud) v *= 1e100;
    signals.push_back({"a frame at 1e-100", quiet});
    signals.push_back({"a frame at 1e+100", loud});
    // Every logarithm is -Inf, the mean too, and every feature NaN.
    signals.push_back({"silence", std::vector<double>(fft_size, 0.0)});
    return signals;
}

std::vector<double> full_frame(const Signal& s) {
    std::vector<double> x = s.samples;
    x.resize(fft_size, 0.0);
    return x;
}

// The largest difference in decibels, NaN matching only NaN.
double difference(const double* a, const double* b, std::size_t count) {
    double largest = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (std::isnan(a[k]) || std::isnan(b[k])) {
            if (std::isnan(a[k]) != std::isnan(b[k])) return disagrees;
            continue;
        }
        double d = std::abs(a[k] - b[k]);
        if (!(d <= largest)) largest = d;  // Inf against a finite value is Inf
    }
    return largest;
}

// The library's result as column-major doubles, frames by 6, or nothing.
std::optional<std::vector<double>> library_features(mrt::mxFunctionPtr calc_fbank, const OwnedArray& input,
                                                    std::size_t frames) {
    std::vector<mrt::mxArray*> args{input.get()};
    OwnedArray result = Library::call(calc_fbank, 1, args);
    if (!result || !mrt::mxIsDouble(result.get()) || mrt::mxGetM(result.get()) != frames ||
        mrt::mxGetN(result.get()) != band_count)
        return std::nullopt;
    const double* p = mrt::mxGetPr(result.get());
    return std::vector<double>(p, p + frames * band_count);
}

// Keeps the largest disagreement seen and says where it was.
class Tally {
public:
    void add(const std::string& what, const std::string& signal, double dB) {
        if (dB > agreement_db) {
            std::fprintf(stderr, "vowel_bench: %s disagrees with the straightforward computation on %s by %g dB\n",
                         what.c_str(), signal.c_str(), dB);
            failed_ = true;
        }
        if (dB > worst_) worst_ = dB;
    }
    bool failed() const { return failed_; }
    double worst() const { return worst_; }

private:
    double worst_ = 0;
    bool failed_ = false;
};

// The frames of signals as rows of a column-major matrix, repeated to
// rows rows, from data[offset] on (an offset moves the rows off the
// cache-line boundaries the gather prefers).
std::vector<double> stacked(const std::vector<std::vector<double>>& frames, std::size_t rows, std::size_t offset) {
    std::vector<double> m(offset + rows * fft_size);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t n = 0; n < fft_size; ++n) m[offset + n * rows + r] = frames[r % frames.size()][n];
    return m;
}

// log10 of the kernels against the C library's, in units of the last
// place (of the larger of the result and 1, so that a result near zero is
// held to an absolute 2^-52); Inf when a special value comes out wrong.
double log10_error(const limit::Kernels& k) {
    std::vector<double> x;
    std::mt19937_64 random(11);
    for (int e = -1074; e <= 1023; ++e)
        for (int i = 0; i < 8; ++i) x.push_back(std::ldexp(1 + static_cast<double>(random() >> 11) * 0x1p-53, e));
    for (int i = -64; i <= 64; ++i) x.push_back(1 + i * 0x1p-52);
    for (int j = 12; j <= 24; ++j)
        for (double d : {-0x1p-30, 0.0, 0x1p-30}) x.push_back(j / 16.0 + d);
    const double specials[] = {0.0, DBL_TRUE_MIN, DBL_MIN, DBL_MAX, INFINITY, NAN, -1.0, -INFINITY};
    for (double v : specials) x.push_back(v);
    while (x.size() % 8 != 0) x.push_back(1);

    std::vector<double> y(x.size());
    k.log10(x.data(), y.data(), x.size());
    double worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double want = std::log10(x[i]);
        if (std::isnan(want) || std::isinf(want)) {
            if (!(std::isnan(want) ? std::isnan(y[i]) : y[i] == want)) return disagrees;
            continue;
        }
        const double scale = std::max(std::abs(want), 1.0);
        worst = std::max(worst, std::abs(y[i] - want) / (std::nextafter(scale, INFINITY) - scale));
    }
    return worst;
}

}  // namespace

std::optional<CheckedReferences> check_references(const CheckInputs& in) {
    const std::vector<Signal> signals = test_signals();
    std::vector<std::vector<double>> frames;
    for (const Signal& s : signals) frames.push_back(full_frame(s));
    std::vector<Features> expected;
    for (const Signal& s : signals) expected.push_back(straightforward_features(s.samples.data(), s.samples.size()));
    constexpr std::size_t stacked_rows = 21;  // a group of rows, part of a group, with an offset
    std::vector<double> want_stacked(stacked_rows * band_count);
    for (std::size_t r = 0; r < stacked_rows; ++r)
        for (std::size_t b = 0; b < band_count; ++b)
            want_stacked[b * stacked_rows + r] = expected[r % signals.size()][b];
    Tally tally;

    // The library first: each signal as a column (the short one as the row
    // it is, which the library pads), then all of them as one matrix.
    for (std::size_t s = 0; s < signals.size(); ++s) {
        const auto& x = signals[s].samples;
        OwnedArray input = x.size() == fft_size ? make_matrix(fft_size, 1, x) : make_matrix(1, x.size(), x);
        auto got = library_features(in.calc_fbank, input, 1);
        tally.add("calc_fbank", signals[s].name,
                  got ? difference(got->data(), expected[s].data(), band_count) : disagrees);
    }
    OwnedArray library_matrix = make_matrix(stacked_rows, fft_size, stacked(frames, stacked_rows, 0));
    auto library_stacked = library_features(in.calc_fbank, library_matrix, stacked_rows);
    tally.add(
        "calc_fbank", "a 21-by-2048 matrix of them",
        library_stacked ? difference(library_stacked->data(), want_stacked.data(), want_stacked.size()) : disagrees);
    OwnedArray bench_matrix = make_matrix(in.matrix_frames, fft_size, *in.matrix);
    auto library_bench = library_features(in.calc_fbank, bench_matrix, in.matrix_frames);

    // The limit reference, in every instruction set this processor has.
    CheckedReferences out;
    const std::vector<double> offset_stacked = stacked(frames, stacked_rows, 1);
    std::vector<double> got(stacked_rows * band_count);
    std::string checked_sets;
    double log10_ulps = 0;
    for (limit::InstructionSet set :
         {limit::InstructionSet::avx512, limit::InstructionSet::avx2, limit::InstructionSet::sse2}) {
        if (!limit::supported(set)) continue;
        auto limit = std::make_unique<LimitFeatures>(set);
        const std::string name = std::string("the limit reference (") + limit->instruction_set() + ")";
        for (std::size_t s = 0; s < signals.size(); ++s) {
            Features f = limit->frame(frames[s].data());
            tally.add(name, signals[s].name, difference(f.data(), expected[s].data(), band_count));
        }
        limit->matrix(offset_stacked.data() + 1, stacked_rows, got.data());
        tally.add(name, "a 21-by-2048 matrix of them", difference(got.data(), want_stacked.data(), got.size()));
        double ulps = log10_error(limit::kernels(set));
        if (ulps > 4) {
            std::fprintf(stderr, "vowel_bench: the limit reference's log10 (%s) is off by %g ulps\n",
                         limit->instruction_set(), ulps);
            tally.add(name + "'s log10", "its test values", disagrees);
        }
        log10_ulps = std::max(log10_ulps, ulps);
        checked_sets += (checked_sets.empty() ? "" : ", ") + std::string(limit->instruction_set());
        if (set == in.limit_set) out.limit = std::move(limit);
    }
    if (!out.limit) {
        std::fprintf(stderr, "vowel_bench: this processor cannot run the limit reference's %s loops\n",
                     limit::kernels(in.limit_set).name);
        return std::nullopt;
    }

    out.hand_tuned = std::make_unique<HandTunedFeatures>();
    for (std::size_t s = 0; s < signals.size(); ++s) {
        Features f = out.hand_tuned->frame(frames[s].data());
        tally.add("the hand-tuned reference", signals[s].name, difference(f.data(), expected[s].data(), band_count));
    }
    hand_tuned_matrix_features(*out.hand_tuned, offset_stacked.data() + 1, stacked_rows, got.data());
    tally.add("the hand-tuned reference", "a 21-by-2048 matrix of them",
              difference(got.data(), want_stacked.data(), got.size()));

    // The benchmark's own matrix, too large for the straightforward
    // computation: the library and the limit reference against each other.
    std::vector<double> limit_bench(in.matrix_frames * band_count);
    out.limit->matrix(in.matrix->data(), in.matrix_frames, limit_bench.data());
    tally.add("calc_fbank against the limit reference", "the benchmark's 1000-by-2048 matrix",
              library_bench ? difference(library_bench->data(), limit_bench.data(), limit_bench.size()) : disagrees);

    // The classifier against its raw loop, label for label.
    OwnedArray templates = make_matrix(template_count, band_count, *in.templates);
    OwnedArray rows = make_matrix(in.row_count, band_count, *in.rows);
    std::vector<mrt::mxArray*> args{templates.get(), rows.get()};
    OwnedArray labels = Library::call(in.classifier, 1, args);
    std::vector<double> raw_labels(in.row_count);
    raw_classifier(in.templates->data(), template_count, in.rows->data(), in.row_count, band_count, raw_labels.data());
    bool same = labels && mrt::mxGetNumberOfElements(labels.get()) == in.row_count;
    for (std::size_t i = 0; same && i < in.row_count; ++i) same = mrt::mxGetPr(labels.get())[i] == raw_labels[i];
    if (!same) {
        std::fprintf(stderr, "vowel_bench: feature_classifier_complete and its raw loop give different labels\n");
        return std::nullopt;
    }

    if (tally.failed()) {
        std::fprintf(stderr, "vowel_bench: at most %g dB is allowed, so the comparison would not be honest\n",
                     agreement_db);
        return std::nullopt;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "checked against the straightforward computation on %zu signals: calc_fbank, the hand-tuned "
                  "reference and the limit reference (%s) agree within %.1e dB; its log10 within %.1f ulp",
                  signals.size(), checked_sets.c_str(), tally.worst(), log10_ulps);
    out.summary = line;
    return out;
}

}  // namespace vowel::bench
