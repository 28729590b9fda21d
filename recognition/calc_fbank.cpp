// calc_fbank(in, fs): six filter-bank features per frame.
//
// Each row of in is one frame. Its 2048-point magnitude spectrum is smoothed
// with the squared 100-point Hann window, turned into decibels, set relative
// to its own mean over all 2048 bins, and read at 600, 1200, 1800, 2400,
// 3000 and 3600 Hz.
#include "entries.hpp"
#include "frame.hpp"
#include "modules.hpp"

namespace vowel {

using namespace mrt;
using frame::input;
using frame::Variable;

mxArray* calc_fbank_body(int nargout, mxArray* in_argument, mxArray* fs_argument) {
    frame::BodyFrame body(&frame::calc_fbank_local_functions);
    const auto& pool = frame::calc_fbank_pool;
    int nargin = mclNargin(2, in_argument, fs_argument, none);
    Variable fbank_features("fbank_features");
    Variable sm_spec("sm_spec");
    Variable spec("spec");
    Variable fbank("fbank");
    Variable h1("h1");
    Variable fft_size("fft_size");
    Variable in(input, "in", in_argument);
    Variable fs(input, "fs", fs_argument);

    // The rate defaults by the number of inputs given, not by fs's value.
    if (nargin < 2) mlfAssign(fs.slot(), pool.default_rate);
    mlfAssign(fft_size.slot(), pool.fft_size);

    // h1 = hanning(100)' .^ 2
    mlfAssign(h1.slot(), mlfPower(mlfCtranspose(host_hanning(pool.window_length, none)), pool.window_exponent));

    // fbank = round(fbank / fs * fft_size + 1): the bins of the six bands
    mlfAssign(fbank.slot(), pool.bands);
    mlfAssign(fbank.slot(),
              mlfRound(mclPlus(mclMtimes(mclMrdivide(fbank.read(), fs.read()), fft_size.read()), pool.bin_offset)));

    // A vector is one frame: in = in(:)'
    if (mlfTobool(mlfAny(mclEq(mlfSize(mclValueVarargout(), in.read(), none), pool.vector_extent()), none)))
        mlfAssign(in.slot(), mlfCtranspose(mclArrayRef1(in.read_indexed(), mlfCreateColonIndex())));

    int frames = mclForIntEnd(mlfSize(mclValueVarargout(), in.read(), pool.row_dim()));
    for (int i = mclForIntStart(1); i <= frames; ++i) {
        // spec = abs(fft(in(i, :), fft_size))
        mlfAssign(spec.slot(), mlfAbs(mlfFft(mclArrayRef2(in.read_indexed(), mlfScalar(i), mlfCreateColonIndex()),
                                             fft_size.read(), none)));
        // sm_spec = 20 * log10(filter2(h1, spec))
        mlfAssign(sm_spec.slot(),
                  mclMtimes(pool.decibel_factor, host_log10(host_filter2(h1.read(), spec.read(), none))));
        // sm_spec = sm_spec - mean(sm_spec)
        mlfAssign(sm_spec.slot(), mclMinus(sm_spec.read(), host_mean(sm_spec.read(), none)));
        // fbank_features(i, :) = sm_spec(fbank)
        mclArrayAssign2(fbank_features.slot(), mclArrayRef1(sm_spec.read_indexed(), fbank.read_indexed()), mlfScalar(i),
                        mlfCreateColonIndex());
    }
    return fbank_features.release_output(nargout, "calc_fbank");
}

}  // namespace vowel
