// The library's entries: the MEX-style entries the host calls, the direct
// entries the main body calls, the bodies, and the forwarders to the host's
// functions.
#pragma once

#include "mrt/runtime.hpp"

namespace vowel {

using mrt::mxArray;

// MEX-style entries: (outputs requested, output slots, inputs given, inputs).
void mlxVowel_recognizer(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]);
void mlxFeature_classifier_complete(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]);
void mlxCalc_fbank(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]);

// Direct entries: one output, none for an absent input.
mxArray* mlfFeature_classifier_complete(mxArray* M, mxArray* fmatrix);
mxArray* mlfCalc_fbank(mxArray* in, mxArray* fs);

// Bodies.
void vowel_recognizer_body();
mxArray* feature_classifier_complete_body(int nargout, mxArray* M, mxArray* fmatrix);
mxArray* calc_fbank_body(int nargout, mxArray* in, mxArray* fs);

// Forwarders to the host's functions, each asking for one result.
mxArray* host_mean(mxArray* x, mxArray* dimension);
mxArray* host_log10(mxArray* x);
mxArray* host_filter2(mxArray* kernel, mxArray* x, mxArray* shape);

namespace detail {
// Runs a host function on the elements of an owned argument cell, which it destroys.
mxArray* forward_varargin(const char* name, mxArray* arguments);
}  // namespace detail

// host_hanning(arguments..., none) and host_wavrecord(arguments..., none).
template <class... A>
mxArray* host_hanning(A... arguments) {
    return detail::forward_varargin("hanning", mrt::mclVarargin(arguments...));
}
template <class... A>
mxArray* host_wavrecord(A... arguments) {
    return detail::forward_varargin("wavrecord", mrt::mclVarargin(arguments...));
}

}  // namespace vowel
