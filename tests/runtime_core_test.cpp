// The runtime's core: ownership of temporaries, copy on write, contexts
// unwound by errors, output lists and calls by name.
#include <gtest/gtest.h>

#include "mrt/runtime.hpp"

using namespace mrt;

namespace {

// Every case runs in its own scope and must leave no array behind.
class Core : public ::testing::Test {
protected:
    void SetUp() override { live_ = live_array_count(); }
    void TearDown() override {
        EXPECT_EQ(temporary_count(), 0u);
        EXPECT_EQ(live_array_count(), live_) << "an array outlived the test";
    }
    std::size_t live_ = 0;
};

TEST_F(Core, CopiesShareUntilWritten) {
    mxArray* original = mxCreateDoubleMatrix(1000, 2048, mxREAL);
    mxGetWritablePr(original)[0] = 1.0;
    mxArray* copy = original;
    mclCopyArray(&copy);
    ASSERT_NE(copy, original);
    EXPECT_EQ(mxGetPr(copy), mxGetPr(original)) << "a copy shares the data";

    mxGetWritablePr(copy)[0] = 2.0;
    EXPECT_NE(mxGetPr(copy), mxGetPr(original)) << "a write unshares it";
    EXPECT_EQ(mxGetPr(original)[0], 1.0);
    EXPECT_EQ(mxGetPr(copy)[0], 2.0);
    mxDestroyArray(copy);
    mxDestroyArray(original);
}

TEST_F(Core, AssignMovesTemporariesAndSharesOwnedValues) {
    Scope scope;
    mxArray* variable = mclGetUninitializedArray();
    EXPECT_EQ(mxGetClassID(variable), mxUNKNOWN_CLASS);

    mxArray* temp = mlfScalar(3);
    EXPECT_TRUE(mxIsTemporary(temp));
    mlfAssign(&variable, temp);
    EXPECT_EQ(variable, temp) << "the variable takes the temporary itself";
    EXPECT_FALSE(mxIsTemporary(variable));
    EXPECT_EQ(temporary_count(), 0u);

    mxArray* constant = mclInitializeDouble(7);
    mlfAssign(&variable, constant);
    EXPECT_NE(variable, constant) << "an owned value is shared, not taken";
    EXPECT_EQ(mxGetScalar(variable), 7);
    mxDestroyArray(constant);
    EXPECT_EQ(mxGetScalar(variable), 7) << "the variable keeps its own reference";

    mlfAssign(&variable, variable);  // assigning a variable to itself changes nothing
    EXPECT_EQ(mxGetScalar(variable), 7);
    mxDestroyArray(variable);
}

TEST_F(Core, ContextsReclaimTheirTemporaries) {
    std::size_t depth = context_depth();
    {
        Scope outer;
        mlfScalar(1);
        mlfEnterNewContext(0, 0);
        mlfScalar(2);
        mlfScalar(3);
        EXPECT_EQ(temporary_count(), 3u);
        mlfRestorePreviousContext(0, 0);
        EXPECT_EQ(temporary_count(), 1u);
    }
    EXPECT_EQ(context_depth(), depth);
}

TEST_F(Core, TemporaryInputsBelongToTheCalleeContext) {
    Scope scope;
    mxArray* owned = mxCreateDoubleScalar(1);
    mxArray* temp = mlfScalar(2);
    mlfEnterNewContext(0, 2, owned, temp);
    mlfRestorePreviousContext(0, 2, owned, temp);
    EXPECT_EQ(temporary_count(), 0u) << "the temporary input went with the callee's context";
    EXPECT_EQ(mxGetScalar(owned), 1) << "an owned input is the caller's";
    mxDestroyArray(owned);
}

TEST_F(Core, ReturnValueBecomesTheCallersTemporary) {
    Scope scope;
    mlfEnterNewContext(0, 0);
    mxArray* result = mclGetUninitializedArray();
    mlfAssign(&result, mlfScalar(5));
    mlfRestorePreviousContext(0, 0);
    mxArray* returned = mlfReturnValue(result);
    EXPECT_TRUE(mxIsTemporary(returned));
    EXPECT_EQ(temporary_count(), 1u);
}

TEST_F(Core, UnwindingAfterAnErrorReclaimsAbandonedContexts) {
    std::size_t depth = context_depth();
    try {
        mlfEnterNewContext(0, 0);
        mlfScalar(1);
        mlfEnterNewContext(0, 0);
        mlfScalar(2);
        mlfError(mlfReturnValue(mxCreateString("deep failure")));
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "deep failure");
        unwind_to(depth);
    }
    EXPECT_EQ(context_depth(), depth);
}

TEST_F(Core, ValidationErrorsAndWarnings) {
    std::vector<std::string> warnings;
    TextSink old = set_warning_sink([&](std::string_view w) { warnings.emplace_back(w); });
    try {
        mclValidateError(0, "fmatrix");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Input argument \"fmatrix\" is undefined.");
    }
    try {
        mclValidateError(1, "feats");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"feats\""), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("Input argument"), std::string::npos);
    }
    EXPECT_TRUE(mclUninitWarning("x"));
    mclValidateOutputWarning("labels", "feature_classifier_complete");
    set_warning_sink(old);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("\"x\""), std::string::npos);
    EXPECT_NE(warnings[1].find("\"labels\""), std::string::npos);
    EXPECT_NE(warnings[1].find("\"feature_classifier_complete\""), std::string::npos);
}

TEST_F(Core, InitialisedConstants) {
    const double data[] = {1, 2, 3, 4, 5, 6};
    mxArray* m = mclInitializeDoubleVector(2, 3, data);
    EXPECT_EQ(mxGetM(m), 2u);
    EXPECT_EQ(mxGetN(m), 3u);
    EXPECT_EQ(mxGetPr(m)[3], 4);
    mxArray* empty = mclInitializeDoubleVector(0, 0, nullptr);
    EXPECT_TRUE(mxIsEmpty(empty));

    mxArray* strings[2] = {mclInitializeString(2, u"oo"), mclInitializeString(2, u"ee")};
    mxArray* cell = mclInitializeCellVector(1, 2, strings);
    mxDestroyArray(strings[0]);  // the cell holds its own references
    mxDestroyArray(strings[1]);
    EXPECT_EQ(mxArrayToUtf8(mxGetCell(cell, 0)), "oo");
    EXPECT_EQ(mxArrayToUtf8(mxGetCell(cell, 1)), "ee");
    for (mxArray* a : {m, empty, cell}) mxDestroyArray(a);
}

TEST_F(Core, NarginCountsUpToTheLastInputGiven) {
    mxArray* a = mxCreateDoubleScalar(1);
    EXPECT_EQ(mclNargin(2, a, a, none), 2);
    EXPECT_EQ(mclNargin(2, a, none, none), 1);
    EXPECT_EQ(mclNargin(2, none, none, none), 0);
    EXPECT_EQ(mclNargin(2, none, a, none), 2);
    mxDestroyArray(a);
}

// A MEX-style function with two outputs for the output-list tests.
void two_results(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
    ASSERT_EQ(nrhs, 1);
    plhs[0] = mxCreateDoubleScalar(mxGetScalar(prhs[0]) + 1);
    if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(mxGetScalar(prhs[0]) + 2);
}

TEST_F(Core, OutputListsRouteResults) {
    Scope scope;
    mxArray* a = mclGetUninitializedArray();
    mxArray* b = mclGetUninitializedArray();

    mxArray* value = mclFeval(mclValueVarargout(), two_results, mlfScalar(10), none);
    EXPECT_EQ(mxGetScalar(value), 11);

    mclFeval(mclNVarargout(2, 0, &a, &b, none), two_results, mlfScalar(20), none);
    EXPECT_EQ(mxGetScalar(a), 21);
    EXPECT_EQ(mxGetScalar(b), 22);

    // The second result into b(3): b grows to hold it.
    mclFeval(mlfIndexVarargout(&a, "", &b, "(?)", mlfScalar(3), none), two_results, mlfScalar(30), none);
    EXPECT_EQ(mxGetScalar(a), 31);
    ASSERT_EQ(mxGetNumberOfElements(b), 3u);
    EXPECT_EQ(mxGetPr(b)[2], 32);

    mxArray* ans = nullptr;
    AnsHandler old = set_ans_handler([&](mxArray* v) { ans = v; });
    mclFeval(mclAnsVarargout(), two_results, mlfScalar(40), none);
    set_ans_handler(old);
    ASSERT_NE(ans, nullptr);
    EXPECT_EQ(mxGetScalar(ans), 41);
    for (mxArray* x : {a, b, ans}) mxDestroyArray(x);
}

TEST_F(Core, HostFunctionsByName) {
    Scope scope;
    register_host_function("twice", [](int, mxArray* plhs[], int, mxArray* prhs[]) {
        plhs[0] = mxCreateDoubleScalar(2 * mxGetScalar(prhs[0]));
    });
    mxArray* r = mclGetUninitializedArray();
    mclFevalCallMATLAB(mclNVarargout(1, 0, &r, none), "twice", mlfScalar(4), none);
    EXPECT_EQ(mxGetScalar(r), 8);
    unregister_host_function("twice");
    mxDestroyArray(r);

    try {
        mclFevalCallMATLAB(mclValueVarargout(), "wavrecord", mlfScalar(2048), none);
        ADD_FAILURE() << "an unknown host function ran";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"wavrecord\""), std::string::npos) << e.what();
    }
    for (const char* name : {"hanning", "filter2", "log10", "mean", "disp"})
        EXPECT_TRUE(has_host_function(name)) << name;
}

TEST_F(Core, VararginSpreadsIntoTheCall) {
    Scope scope;
    int seen = 0;
    register_host_function("count", [&](int, mxArray* plhs[], int nrhs, mxArray*[]) {
        seen = nrhs;
        plhs[0] = mxCreateDoubleScalar(nrhs);
    });
    mxArray* two = mxCreateDoubleScalar(2);
    mxArray* cell = mclVarargin(two, two, none);
    EXPECT_EQ(mxGetN(cell), 2u);
    mclFevalCallMATLAB(mclValueVarargout(), "count", mlfIndexRef(cell, "{?}", mlfCreateColonIndex()), none);
    EXPECT_EQ(seen, 2);
    unregister_host_function("count");
    mxDestroyArray(cell);
    mxDestroyArray(two);
}

TEST_F(Core, TextRoundTripsThroughSixteenBitCharacters) {
    for (std::string s : {"", "ah", "F\xC3\xBC\x72 Elise", "\xF0\x9F\x8E\xA4 mic"}) {
        mxArray* a = mxCreateString(s);
        EXPECT_EQ(mxArrayToUtf8(a), s);
        mxDestroyArray(a);
    }
}

}  // namespace
