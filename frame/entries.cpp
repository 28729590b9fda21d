// The calling layers: the MEX-style entries check the argument counts and
// run a body inside a runtime context; the direct entries run a body for
// exactly one output.
#include "entries.hpp"
#include "modules.hpp"

namespace vowel {

using namespace mrt;
using frame::calc_fbank_pool;
using frame::feature_classifier_complete_pool;
using frame::vowel_recognizer_pool;

namespace {

// The MEX-style entry of a function declared with two inputs and one output.
// The output count is checked before the input count, so a call with too
// many of both reports the outputs.
template <class Pool>
void two_in_one_out(const Pool& pool, mxArray* (*body)(int, mxArray*, mxArray*), int nlhs, mxArray* plhs[], int nrhs,
                    mxArray* prhs[]) {
    if (nlhs > 1) mlfError(pool.outputs_message);
    if (nrhs > 2) mlfError(pool.inputs_message);
    mxArray* a = nrhs >= 1 ? prhs[0] : none;
    mxArray* b = nrhs >= 2 ? prhs[1] : none;
    mlfEnterNewContext(0, 2, a, b);
    mxArray* result = body(nlhs, a, b);
    mlfRestorePreviousContext(0, 2, a, b);
    plhs[0] = result;  // also when no output was asked for
}

mxArray* one_output(mxArray* (*body)(int, mxArray*, mxArray*), mxArray* a, mxArray* b) {
    mlfEnterNewContext(0, 2, a, b);
    mxArray* result = body(1, a, b);
    mlfRestorePreviousContext(0, 2, a, b);
    return mlfReturnValue(result);
}

}  // namespace

void mlxVowel_recognizer(int nlhs, mxArray* /*plhs*/[], int nrhs, mxArray* /*prhs*/[]) {
    if (nlhs > 0) mlfError(vowel_recognizer_pool.outputs_message);
    if (nrhs > 0) mlfError(vowel_recognizer_pool.inputs_message);
    mlfEnterNewContext(0, 0);
    vowel_recognizer_body();
    mlfRestorePreviousContext(0, 0);
}

void mlxFeature_classifier_complete(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
    two_in_one_out(feature_classifier_complete_pool, feature_classifier_complete_body, nlhs, plhs, nrhs, prhs);
}

void mlxCalc_fbank(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
    two_in_one_out(calc_fbank_pool, calc_fbank_body, nlhs, plhs, nrhs, prhs);
}

mxArray* mlfFeature_classifier_complete(mxArray* M, mxArray* fmatrix) {
    return one_output(feature_classifier_complete_body, M, fmatrix);
}

mxArray* mlfCalc_fbank(mxArray* in, mxArray* fs) { return one_output(calc_fbank_body, in, fs); }

}  // namespace vowel
