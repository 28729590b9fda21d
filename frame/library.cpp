// The library record and the modules' constant pools.
#include <string>
#include <string_view>

#include "builtin_templates.hpp"
#include "entries.hpp"
#include "modules.hpp"

namespace vowel::frame {

using namespace mrt;

VowelRecognizerPool vowel_recognizer_pool;
FeatureClassifierPool feature_classifier_complete_pool;
CalcFbankPool calc_fbank_pool;

local_function_table vowel_recognizer_local_functions{0, nullptr};
local_function_table feature_classifier_complete_local_functions{0, nullptr};
local_function_table calc_fbank_local_functions{0, nullptr};

namespace {

mxArray* message(std::u16string_view text) { return mclInitializeString(static_cast<int>(text.size()), text.data()); }

// A function's two count messages, from its name and declared counts:
// "Run-time Error: File: NAME Line: 1 Column: 1 The function "NAME" was
// called with more than the declared number of outputs (N)." and the same
// for its inputs.
template <class Pool>
void make_count_messages(Pool& p, std::u16string_view name, std::u16string_view outputs, std::u16string_view inputs) {
    auto text = [name](std::u16string_view what, std::u16string_view declared) {
        std::u16string n(name);
        return u"Run-time Error: File: " + n + u" Line: 1 Column: 1 The function \"" + n +
               u"\" was called with more than the declared number of " + std::u16string(what) + u" (" +
               std::u16string(declared) + u").";
    };
    p.outputs_message = message(text(u"outputs", outputs));
    p.inputs_message = message(text(u"inputs", inputs));
}

// Each pool's constants in creation order; terminators walk it backwards.
auto constants(VowelRecognizerPool& p) {
    auto& s = p.label_strings;
    return std::array{
        &p.outputs_message,  &p.inputs_message, &s[0], &s[1], &s[2], &s[3], &s[4], &p.labels, &p.templates,
        &p.recording_length, &p.recording_rate};
}

auto constants(FeatureClassifierPool& p) {
    return std::array{&p.outputs_message, &p.inputs_message, &p.row_dim, &p.exponent};
}

auto constants(CalcFbankPool& p) {
    return std::array{&p.outputs_message, &p.inputs_message,  &p.default_rate, &p.fft_size,      &p.bin_offset,
                      &p.window_length,   &p.window_exponent, &p.bands,        &p.decibel_factor};
}

template <class Pool>
void destroy(Pool& pool) {
    auto all = constants(pool);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        mxDestroyArray(**it);
        **it = nullptr;
    }
}

// The five vowel templates and their labels come from
// recognition/builtin_templates.tsv, their one home (the host reads the same
// file): one row per vowel in label order and one column per band, in dB
// relative to the frame's mean smoothed level, stored column by column.
static_assert(builtin_template_count == 5 && builtin_template_width == 6, "the pool holds five templates of six bands");

constexpr double band_frequencies[6] = {600, 1200, 1800, 2400, 3000, 3600};

}  // namespace
}  // namespace vowel::frame

namespace vowel {

using namespace mrt;
using namespace frame;

void init_module_vowel_recognizer() {
    auto& p = vowel_recognizer_pool;
    destroy(p);  // a second initialisation must not leak the first pool
    make_count_messages(p, u"vowel_recognizer", u"0", u"0");
    for (int k = 0; k < 5; ++k) {
        const std::u16string_view label = builtin_template_labels[k];
        p.label_strings[k] = mclInitializeString(static_cast<int>(label.size()), label.data());
    }
    p.labels = mclInitializeCellVector(1, 5, p.label_strings.data());
    p.templates = mclInitializeDoubleVector(5, 6, builtin_template_values);
    p.recording_length = mclInitializeDouble(2048);
    p.recording_rate = mclInitializeDouble(8129);
}

void term_module_vowel_recognizer() { destroy(vowel_recognizer_pool); }

void init_module_feature_classifier_complete() {
    auto& p = feature_classifier_complete_pool;
    destroy(p);
    make_count_messages(p, u"feature_classifier_complete", u"1", u"2");
    p.row_dim = mclInitializeDouble(1);
    p.exponent = mclInitializeDouble(2);
}

void term_module_feature_classifier_complete() { destroy(feature_classifier_complete_pool); }

void init_module_calc_fbank() {
    auto& p = calc_fbank_pool;
    destroy(p);
    make_count_messages(p, u"calc_fbank", u"1", u"2");
    p.default_rate = mclInitializeDouble(8192);
    p.fft_size = mclInitializeDouble(2048);
    p.bin_offset = mclInitializeDouble(1);
    p.window_length = mclInitializeDouble(100);
    p.window_exponent = mclInitializeDouble(2);
    p.bands = mclInitializeDoubleVector(1, 6, band_frequencies);
    p.decibel_factor = mclInitializeDouble(20);
}

void term_module_calc_fbank() { destroy(calc_fbank_pool); }

namespace {

// clang-format off
function_entry function_table[] = {
    {"vowel_recognizer", mlxVowel_recognizer, 0, 0, &vowel_recognizer_local_functions},
    {"feature_classifier_complete", mlxFeature_classifier_complete, 2, 1,
     &feature_classifier_complete_local_functions},
    {"calc_fbank", mlxCalc_fbank, 2, 1, &calc_fbank_local_functions},
};
// clang-format on

module_entry module_table[] = {
    {init_module_vowel_recognizer, term_module_vowel_recognizer},
    {init_module_feature_classifier_complete, term_module_feature_classifier_complete},
    {init_module_calc_fbank, term_module_calc_fbank},
};

library_info record = {1, 3, function_table, 0, nullptr, 0, nullptr, 3, module_table};

}  // namespace
}  // namespace vowel

extern "C" __attribute__((visibility("default"))) mrt::library_info* mexLibrary() {
    mrt::mclMexLibraryInit();
    return &vowel::record;
}
