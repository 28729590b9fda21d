// feature_classifier_complete(M, fmatrix): for every feature row, the index
// of the nearest template row of M by Euclidean distance (the first of
// equal distances).
#include "entries.hpp"
#include "frame.hpp"
#include "modules.hpp"

namespace vowel {

using namespace mrt;
using frame::input;
using frame::Variable;

mxArray* feature_classifier_complete_body(int nargout, mxArray* M_argument, mxArray* fmatrix_argument) {
    frame::BodyFrame body(&frame::feature_classifier_complete_local_functions);
    const auto& pool = frame::feature_classifier_complete_pool;
    Variable labels("labels");
    Variable distances("distances");
    Variable smallest("smallest");  // the minimum distance itself, never used
    Variable M(input, "M", M_argument);
    Variable fmatrix(input, "fmatrix", fmatrix_argument);

    // distances = zeros(size(fmatrix, 1), size(M, 1))
    mlfAssign(distances.slot(), mlfZeros(mlfSize(mclValueVarargout(), fmatrix.read(), pool.row_dim),
                                         mlfSize(mclValueVarargout(), M.read(), pool.row_dim), none));
    // labels = zeros(size(fmatrix, 1), 1)
    mlfAssign(labels.slot(),
              mlfZeros(mlfSize(mclValueVarargout(), fmatrix.read(), pool.row_dim), pool.one_column(), none));

    int rows = mclForIntEnd(mlfSize(mclValueVarargout(), fmatrix.read(), pool.row_dim));
    for (int i = mclForIntStart(1); i <= rows; ++i) {
        int templates = mclForIntEnd(mlfSize(mclValueVarargout(), M.read(), pool.row_dim));
        for (int j = mclForIntStart(1); j <= templates; ++j) {
            // distances(i, j) = sqrt(sum((fmatrix(i, :) - M(j, :)) .^ 2))
            mxArray* difference = mclMinus(mclArrayRef2(fmatrix.read_indexed(), mlfScalar(i), mlfCreateColonIndex()),
                                           mclArrayRef2(M.read_indexed(), mlfScalar(j), mlfCreateColonIndex()));
            mclIntArrayAssign2(distances.slot(), mlfSqrt(mlfSum(mlfPower(difference, pool.exponent), none)), i, j);
        }
        // [smallest, labels(i)] = min(distances(i, :))
        mclFeval(mlfIndexVarargout(smallest.slot(), "", labels.slot(), "(?)", mlfScalar(i), none), mlxMin,
                 mclArrayRef2(distances.read_indexed(), mlfScalar(i), mlfCreateColonIndex()), none);
    }
    return labels.release_output(nargout, "feature_classifier_complete");
}

}  // namespace vowel
