// The three modules' constant pools and local function tables. Each pool is
// built by its module's initialiser before the first call and destroyed by
// its terminator; the bodies only read it. A constant is named by its role;
// where one value serves in several roles (a module has one constant 1), a
// function names each further role.
#pragma once

#include <array>

#include "mrt/runtime.hpp"

namespace vowel::frame {

using mrt::mxArray;

struct VowelRecognizerPool {
    mxArray* outputs_message = nullptr;
    mxArray* inputs_message = nullptr;
    std::array<mxArray*, 5> label_strings{};  // "oo", "oh", "ah", "ae", "ee"
    mxArray* labels = nullptr;                // 1-by-5 cell of the strings
    mxArray* templates = nullptr;             // 5-by-6, one vowel a row
    mxArray* recording_length = nullptr;      // 2048
    mxArray* recording_rate = nullptr;        // 8129
};

struct FeatureClassifierPool {
    mxArray* outputs_message = nullptr;
    mxArray* inputs_message = nullptr;
    mxArray* row_dim = nullptr;                      // 1: size(x, 1) counts rows
    mxArray* exponent = nullptr;                     // 2: the differences are squared
    mxArray* one_column() const { return row_dim; }  // zeros(rows, 1)
};

struct CalcFbankPool {
    mxArray* outputs_message = nullptr;
    mxArray* inputs_message = nullptr;
    mxArray* default_rate = nullptr;                       // 8192
    mxArray* fft_size = nullptr;                           // 2048
    mxArray* bin_offset = nullptr;                         // 1: the bins count from 1
    mxArray* window_length = nullptr;                      // 100
    mxArray* window_exponent = nullptr;                    // 2
    mxArray* bands = nullptr;                              // 600 1200 1800 2400 3000 3600 Hz
    mxArray* decibel_factor = nullptr;                     // 20
    mxArray* row_dim() const { return bin_offset; }        // size(in, 1) counts rows
    mxArray* vector_extent() const { return bin_offset; }  // a size of 1 makes in a vector
};

extern VowelRecognizerPool vowel_recognizer_pool;
extern FeatureClassifierPool feature_classifier_complete_pool;
extern CalcFbankPool calc_fbank_pool;

extern mrt::local_function_table vowel_recognizer_local_functions;
extern mrt::local_function_table feature_classifier_complete_local_functions;
extern mrt::local_function_table calc_fbank_local_functions;

}  // namespace vowel::frame

namespace vowel {

void init_module_vowel_recognizer();
void term_module_vowel_recognizer();
void init_module_feature_classifier_complete();
void term_module_feature_classifier_complete();
void init_module_calc_fbank();
void term_module_calc_fbank();

}  // namespace vowel
