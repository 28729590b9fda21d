// Indexing: x(i), x(r, c), x{i} on numeric, character and cell arrays, and the
// indexed assignments that create, grow and write variables copy-on-write.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "body_arrays.hpp"
#include "mrt/runtime.hpp"
#include "support/error_of.hpp"
#include "support/no_leftovers.hpp"

namespace {

using mrt::mxArray;
using vowel::testing::error_of;

using namespace vowel::testing::body;

// How many arguments a call receives when given a: a comma list (c{:})
// spreads into one argument per element.
int arguments_from(mxArray* a) {
    int given = -1;
    mrt::register_host_function("count_arguments", [&given](int, mxArray* plhs[], int nrhs, mxArray*[]) {
        given = nrhs;
        plhs[0] = mrt::mxCreateDoubleScalar(nrhs);
    });
    mrt::mclFevalCallHost(mrt::mclValueVarargout(), "count_arguments", a, mrt::none);
    mrt::unregister_host_function("count_arguments");
    return given;
}

// Every case runs in its own context and must give back every array it made.
class IndexTest : public vowel::testing::NoLeftovers {};

// --- reading -----------------------------------------------------------------------------

struct RefCase {
    const char* what;
    std::size_t m, n;                 // x is tens(m, n)
    std::function<mxArray*()> index;  // one subscript
    const char* shape;
    std::vector<double> want;
};

TEST_F(IndexTest, OneSubscriptTakesTheHostsShapes) {
    // clang-format off
    const std::vector<RefCase> cases = {
        {"row by row", 1, 5, [] { return row({2, 4}); }, "1x2", {20, 40}},
        {"row by column", 1, 5, [] { return column({5, 1, 1}); }, "1x3", {50, 10, 10}},
        {"column by row", 5, 1, [] { return row({3, 2}); }, "2x1", {30, 20}},
        {"matrix by row", 3, 4, [] { return row({1, 5, 12}); }, "1x3", {10, 50, 120}},
        {"matrix by column", 3, 4, [] { return column({12, 1}); }, "2x1", {120, 10}},
        {"vector by matrix", 1, 6, [] { return temp(2, 2, {1, 2, 3, 4}); }, "2x2", {10, 20, 30, 40}},
        {"scalar by row", 1, 1, [] { return row({1, 1, 1}); }, "1x3", {10, 10, 10}},
        {"scalar by column", 1, 1, [] { return column({1, 1}); }, "2x1", {10, 10}},
        {"colon", 2, 3, colon, "6x1", {10, 20, 30, 40, 50, 60}},
        {"char colon", 2, 3, [] { return text(":"); }, "6x1", {10, 20, 30, 40, 50, 60}},
        {"scalar", 2, 3, [] { return num(4); }, "1x1", {40}},
        {"empty", 2, 3, [] { return temp(0, 0, {}); }, "0x0", {}},
    };
    // clang-format on
    for (const RefCase& c : cases) {
        {
            mrt::Scope scope;
            Variable x(tens(c.m, c.n));
            mxArray* r = mrt::mclArrayRef1(x, c.index());
            EXPECT_EQ(shape(r), c.shape) << c.what;
            EXPECT_EQ(values(r), c.want) << c.what;
            // The same through the pattern entry, with x a temporary.
            mxArray* p = mrt::mlfIndexRef(mrt::mlfReturnValue(tens(c.m, c.n)), "(?)", c.index());
            EXPECT_EQ(shape(p), c.shape) << c.what;
            EXPECT_EQ(values(p), c.want) << c.what;
        }
        expect_no_leak(c.what);
    }
}

TEST_F(IndexTest, TwoSubscriptsSelectRowsAndColumns) {
    struct Case {
        const char* what;
        std::function<mxArray*()> r, c;
        const char* shape;
        std::vector<double> want;
    };
    // x = tens(3, 4): x(i, j) = 10 * (i + 3 * (j - 1)).
    // clang-format off
    const std::vector<Case> cases = {
        {"one element", [] { return num(2); }, [] { return num(3); }, "1x1", {80}},
        {"a row", [] { return num(2); }, colon, "1x4", {20, 50, 80, 110}},
        {"a column", colon, [] { return num(4); }, "3x1", {100, 110, 120}},
        {"rows and columns", [] { return row({3, 1}); }, [] { return column({2, 4}); }, "2x2", {60, 40, 120, 100}},
        {"everything", colon, colon, "3x4", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},
        {"all rows in order", [] { return row({1, 2, 3}); }, [] { return num(1); }, "3x1", {10, 20, 30}},
        {"no rows", [] { return temp(0, 0, {}); }, colon, "0x4", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        {
            mrt::Scope scope;
            Variable x(tens(3, 4));
            mxArray* r = mrt::mclArrayRef2(x, c.r(), c.c());
            EXPECT_EQ(shape(r), c.shape) << c.what;
            EXPECT_EQ(values(r), c.want) << c.what;
            mxArray* p = mrt::mlfIndexRef(x, "(?,?)", c.r(), c.c());
            EXPECT_EQ(values(p), c.want) << c.what;
            EXPECT_EQ(values(x), values(mrt::mclArrayRef1(x, colon()))) << c.what << ": x changed";
        }
        expect_no_leak(c.what);
    }
}

TEST_F(IndexTest, ComplexElementsKeepTheirImaginaryParts) {
    mrt::Scope scope;
    Variable z(mrt::mxCreateDoubleMatrix(1, 3, mrt::mxCOMPLEX));
    double* pr = mrt::mxGetWritablePr(z);
    double* pi = mrt::mxGetWritablePi(z);
    pr[0] = 1, pr[1] = 2, pr[2] = 3;
    pi[0] = 0.5, pi[2] = -1;
    mxArray* picked = mrt::mclArrayRef1(z, row({3, 1}));
    ASSERT_TRUE(mrt::mxIsComplex(picked));
    EXPECT_EQ(values(picked), (std::vector<double>{3, 1}));
    EXPECT_EQ(mrt::mxGetPi(picked)[0], -1);
    EXPECT_EQ(mrt::mxGetPi(picked)[1], 0.5);
    // An element without an imaginary part comes out real.
    EXPECT_FALSE(mrt::mxIsComplex(mrt::mclArrayRef1(z, num(2))));
}

TEST_F(IndexTest, CharactersAndCells) {
    mrt::Scope scope;
    Variable word(mrt::mxCreateString("hello"));
    mxArray* ho = mrt::mclArrayRef1(word, row({1, 5}));
    EXPECT_TRUE(mrt::mxIsChar(ho));
    EXPECT_EQ(mrt::mxArrayToUtf8(ho), "ho");

    Variable labels(mrt::mxCreateCellMatrix(1, 3));
    mrt::mxSetCell(labels, 0, mrt::mxCreateString("oo"));
    mrt::mxSetCell(labels, 2, mrt::mxCreateString("ee"));
    // Braces give the element itself; parentheses a cell of the elements.
    mxArray* ee = mrt::mlfIndexRef(labels, "{?}", num(3));
    EXPECT_EQ(mrt::mxArrayToUtf8(ee), "ee");
    EXPECT_TRUE(mrt::mxIsTemporary(ee));
    mxArray* empty = mrt::mclCellRef1(labels, num(2));
    EXPECT_TRUE(mrt::mxIsEmpty(empty));
    mxArray* part = mrt::mclArrayRef1(labels, row({3, 1}));
    ASSERT_TRUE(mrt::mxIsCell(part));
    EXPECT_EQ(shape(part), "1x2");
    EXPECT_EQ(mrt::mxArrayToUtf8(mrt::mxGetCell(part, 0)), "ee");
    EXPECT_EQ(mrt::mxArrayToUtf8(mrt::mxGetCell(part, 1)), "oo");
    // Elements outlive the temporary cell they were taken from.
    mxArray* oo = mrt::mclCellRef1(mrt::mclArrayRef1(labels, num(1)), num(1));
    EXPECT_EQ(mrt::mxArrayToUtf8(oo), "oo");

    // labels{:} is a comma list for a call to spread, empty elements as [].
    mxArray* list = mrt::mlfIndexRef(labels, "{?}", colon());
    ASSERT_TRUE(mrt::mxIsCell(list));
    ASSERT_EQ(mrt::mxGetNumberOfElements(list), 3u);
    EXPECT_EQ(mrt::mxArrayToUtf8(mrt::mxGetCell(list, 0)), "oo");
    ASSERT_NE(mrt::mxGetCell(list, 1), nullptr);
    EXPECT_TRUE(mrt::mxIsEmpty(mrt::mxGetCell(list, 1)));
    EXPECT_EQ(mrt::mxArrayToUtf8(mrt::mxGetCell(list, 2)), "ee");
    EXPECT_EQ(arguments_from(list), 3) << "labels{:} spreads";
    EXPECT_EQ(arguments_from(mrt::mclCellRef1(labels, num(1))), 1) << "labels{1} is one value";
    EXPECT_EQ(arguments_from(mrt::mclArrayRef1(labels, colon())), 1) << "labels(:) is one cell";
}

// --- writing ---------------------------------------------------------------------------------

TEST_F(IndexTest, AssignmentCreatesAndGrows) {
    struct Case {
        const char* what;
        std::function<void(mxArray**)> assign;
        const char* shape;
        std::vector<double> want;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"x(3) = 7", [](mxArray** x) { mrt::mclArrayAssign1(x, num(7), num(3)); }, "1x3", {0, 0, 7}},
        {"x(2, :) = [1 2 3]", [](mxArray** x) { mrt::mclArrayAssign2(x, row({1, 2, 3}), num(2), colon()); }, "2x3",
         {0, 1, 0, 2, 0, 3}},
        {"x(:, 2) = [1; 2]", [](mxArray** x) { mrt::mclArrayAssign2(x, column({1, 2}), colon(), num(2)); }, "2x2",
         {0, 0, 1, 2}},
        {"x(2, 3) = 5", [](mxArray** x) { mrt::mclIntArrayAssign2(x, num(5), 2, 3); }, "2x3", {0, 0, 0, 0, 0, 5}},
        {"x([1 3]) = 4", [](mxArray** x) { mrt::mclArrayAssign1(x, num(4), row({1, 3})); }, "1x3", {4, 0, 4}},
        {"column grows down",
         [](mxArray** x) {
             mrt::mclArrayAssign2(x, column({1, 2}), colon(), num(1));
             mrt::mclArrayAssign1(x, num(9), num(4));
         },
         "4x1", {1, 2, 0, 9}},
        {"row grows right",
         [](mxArray** x) {
             mrt::mclArrayAssign1(x, row({1, 2}), row({1, 2}));
             mrt::mclArrayAssign1(x, num(3), num(3));
         },
         "1x3", {1, 2, 3}},
        {"matrix grows both ways",
         [](mxArray** x) {
             mrt::mclArrayAssign2(x, temp(2, 2, {1, 2, 3, 4}), row({1, 2}), row({1, 2}));
             mrt::mclIntArrayAssign2(x, num(9), 3, 4);
         },
         "3x4", {1, 2, 0, 3, 4, 0, 0, 0, 0, 0, 0, 9}},
        {"scalar fills a region",
         [](mxArray** x) {
             mrt::mclArrayAssign2(x, temp(2, 3, {1, 2, 3, 4, 5, 6}), colon(), colon());
             mrt::mclArrayAssign2(x, num(0), colon(), num(2));
         },
         "2x3", {1, 2, 0, 0, 5, 6}},
        {"column into a row region",
         [](mxArray** x) {
             mrt::mclArrayAssign2(x, temp(2, 3, {1, 2, 3, 4, 5, 6}), colon(), colon());
             mrt::mclArrayAssign2(x, column({7, 8, 9}), num(1), colon());
         },
         "2x3", {7, 2, 8, 4, 9, 6}},
        {"x(:) = v keeps the shape",
         [](mxArray** x) {
             mrt::mclArrayAssign2(x, temp(2, 2, {1, 2, 3, 4}), colon(), colon());
             mrt::mclArrayAssign1(x, row({5, 6, 7, 8}), colon());
         },
         "2x2", {5, 6, 7, 8}},
        {"x(i) = x reads the old x",
         [](mxArray** x) {
             mrt::mclArrayAssign1(x, row({1, 2}), row({1, 2}));
             mrt::mclArrayAssign1(x, *x, row({3, 4}));
         },
         "1x4", {1, 2, 1, 2}},
    };
    // clang-format on
    for (const Case& c : cases) {
        {
            mrt::Scope scope;
            Variable x;
            c.assign(x.slot());
            EXPECT_EQ(mrt::mxGetClassID(x), mrt::mxDOUBLE_CLASS) << c.what;
            EXPECT_EQ(shape(x), c.shape) << c.what;
            EXPECT_EQ(values(x), c.want) << c.what;
            EXPECT_FALSE(mrt::mxIsTemporary(x)) << c.what;
        }
        expect_no_leak(c.what);
    }
}

// The feature matrix of a many-frame input is built one row at a time.
TEST_F(IndexTest, RowByRowGrowthBuildsTheMatrix) {
    mrt::Scope scope;
    Variable features;
    const std::size_t rows = 300, columns = 6;
    for (std::size_t i = 1; i <= rows; ++i) {
        mrt::Scope step;
        std::vector<double> v(columns);
        for (std::size_t j = 0; j < columns; ++j) v[j] = double(i * 100 + j);
        mrt::mclArrayAssign2(features.slot(), row(v), num(double(i)), colon());
    }
    ASSERT_EQ(shape(features), "300x6");
    const double* pr = mrt::mxGetPr(features);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < columns; ++j)
            ASSERT_EQ(pr[i + j * rows], double((i + 1) * 100 + j)) << i << "," << j;
}

TEST_F(IndexTest, GrowthKeepsTheClass) {
    mrt::Scope scope;
    Variable word(mrt::mxCreateString("ab"));
    mrt::mclArrayAssign1(word.slot(), text("d"), num(4));
    ASSERT_TRUE(mrt::mxIsChar(word));
    EXPECT_EQ(mrt::mxGetChars(word), (std::u16string{u'a', u'b', u'\0', u'd'}));
    mrt::mclArrayAssign1(word.slot(), num(99), num(3));  // a number becomes its character
    EXPECT_EQ(mrt::mxArrayToUtf8(mrt::mclArrayRef1(word, row({1, 2, 3}))), "abc");

    Variable c;
    Variable one(mrt::mxCreateCellMatrix(1, 1));
    mrt::mxSetCell(one, 0, mrt::mxCreateString("ah"));
    mrt::mclArrayAssign1(c.slot(), one, num(3));
    ASSERT_TRUE(mrt::mxIsCell(c));
    EXPECT_EQ(shape(c), "1x3");
    EXPECT_EQ(mrt::mxGetCell(c, 0), nullptr);
    EXPECT_EQ(mrt::mxArrayToUtf8(mrt::mxGetCell(c, 2)), "ah");
    mrt::mclIntArrayAssign2(c.slot(), one, 2, 1);
    EXPECT_EQ(shape(c), "2x3");
    EXPECT_EQ(mrt::mxArrayToUtf8(mrt::mxGetCell(c, 1)), "ah");
    EXPECT_EQ(mrt::mxArrayToUtf8(mrt::mxGetCell(c, 4)), "ah");  // (2, 3) moved to its new place

    // An empty numeric variable takes the class of what is put in it.
    Variable e(mrt::mxCreateDoubleMatrix(0, 0, mrt::mxREAL));
    mrt::mclArrayAssign1(e.slot(), one, num(1));
    EXPECT_TRUE(mrt::mxIsCell(e));
}

// A number put among characters becomes the character of its code. The
// host drops the fraction when it concatenates ([65.7 'b']) and rounds it
// when it assigns into a character array (s(1) = 65.7); both keep to codes
// 0 to 65535.
TEST_F(IndexTest, NumbersBecomeCharactersTruncatedByConcatenationRoundedByAssignment) {
    struct {
        double number;
        char16_t concatenated, assigned;
    } const cases[] = {
        {65.0, u'A', u'A'},          {65.2, u'A', u'A'},  {65.5, u'A', u'B'},
        {65.7, u'A', u'B'},          {0.4, u'\0', u'\0'}, {0.6, u'\0', u'\1'},
        {-3.0, u'\0', u'\0'},        {NAN, u'\0', u'\0'}, {65534.7, u'\xFFFE', u'\xFFFF'},
        {1e6, u'\xFFFF', u'\xFFFF'},
    };
    for (const auto& c : cases) {
        mrt::Scope scope;
        mxArray* parts[] = {num(c.number), text("b")};
        EXPECT_EQ(mrt::mxGetChars(mrt::mclHorzcat(parts)), (std::u16string{c.concatenated, u'b'})) << c.number;
        Variable word(mrt::mxCreateString("xyz"));
        mrt::mclArrayAssign1(word.slot(), num(c.number), num(1));
        EXPECT_EQ(mrt::mxGetChars(word), (std::u16string{c.assigned, u'y', u'z'})) << c.number;
    }
    expect_no_leak("characters from numbers");
}

TEST_F(IndexTest, WritesAreCopyOnWrite) {
    mrt::Scope scope;
    Variable x(tens(1, 3));
    Variable y;
    mrt::mlfAssign(y.slot(), x);  // y shares x's data
    mrt::mclArrayAssign1(y.slot(), num(-1), num(2));
    EXPECT_EQ(values(x), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(values(y), (std::vector<double>{10, -1, 30}));
    mrt::mclIntArrayAssign2(x.slot(), num(5), 2, 1);  // growing the original leaves the copy alone
    EXPECT_EQ(values(y), (std::vector<double>{10, -1, 30}));
    EXPECT_EQ(shape(x), "2x3");

    Variable cell(mrt::mxCreateCellMatrix(1, 2));
    mrt::mxSetCell(cell, 0, mrt::mxCreateString("oo"));
    Variable copy;
    mrt::mlfAssign(copy.slot(), cell);
    Variable replacement(mrt::mxCreateCellMatrix(1, 1));
    mrt::mxSetCell(replacement, 0, mrt::mxCreateString("ee"));
    mrt::mclArrayAssign1(copy.slot(), replacement, num(1));
    EXPECT_EQ(mrt::mxArrayToUtf8(mrt::mxGetCell(cell, 0)), "oo");
    EXPECT_EQ(mrt::mxArrayToUtf8(mrt::mxGetCell(copy, 0)), "ee");
}

// --- errors ----------------------------------------------------------------------------------

TEST_F(IndexTest, BadSubscriptsAndMismatchesAreClearErrors) {
    struct Case {
        const char* what;
        std::function<void(mxArray**)> run;  // on x = tens(1, 5), the variable
        std::vector<std::string> fragments;
    };
    auto ref1 = [](std::function<mxArray*()> i) { return [i](mxArray** x) { mrt::mclArrayRef1(*x, i()); }; };
    const char* positive = "Subscript indices must either be real positive integers or logicals";
    // clang-format off
    const std::vector<Case> cases = {
        {"zero", ref1([] { return num(0); }), {positive, "0"}},
        {"negative", ref1([] { return row({1, -2}); }), {positive, "-2"}},
        {"fraction", ref1([] { return num(1.5); }), {positive, "1.5"}},
        {"NaN", ref1([] { return num(NAN); }), {positive, "NaN"}},
        {"complex", ref1([] {
             mxArray* i = mrt::mxCreateDoubleMatrix(1, 1, mrt::mxCOMPLEX);
             mrt::mxGetWritablePr(i)[0] = mrt::mxGetWritablePi(i)[0] = 1;  // 1 + 1i
             return mrt::mlfReturnValue(i);
         }),
         {positive, "complex"}},
        {"cell subscript", ref1([] { return mrt::mlfReturnValue(mrt::mxCreateCellMatrix(1, 1)); }),
         {"Subscript", "cell array"}},
        {"past the end", ref1([] { return row({1, 6}); }), {"Index exceeds matrix dimensions", "6", "1x5"}},
        {"huge", ref1([] { return num(1e300); }), {"1e+300"}},
        {"row past the end", [](mxArray** x) { mrt::mclArrayRef2(*x, num(2), num(1)); },
         {"Index exceeds matrix dimensions", "row index 2", "1x5"}},
        {"column past the end", [](mxArray** x) { mrt::mclArrayRef2(*x, colon(), num(9)); },
         {"Index exceeds matrix dimensions", "column index 9", "1x5"}},
        {"index the unassigned value",
         [](mxArray**) { mrt::mclArrayRef1(mrt::mlfReturnValue(mrt::mclGetUninitializedArray()), num(1)); },
         {"unassigned"}},
        {"brace on numbers", [](mxArray** x) { mrt::mclCellRef1(*x, num(1)); }, {"{}", "cell", "numeric array"}},
        {"brace list past the end",
         [](mxArray**) { mrt::mclCellRef1(mrt::mlfReturnValue(mrt::mxCreateCellMatrix(1, 3)), row({1, 5})); },
         {"Index exceeds matrix dimensions", "5", "1x3"}},
        {"assign a comma list",
         [](mxArray** x) {
             mrt::mclArrayAssign1(x, mrt::mclCellRef1(mrt::mlfReturnValue(mrt::mxCreateCellMatrix(1, 2)), colon()),
                                  row({1, 2}));
         },
         {"list of 2", "{}"}},
        {"brace past the end", [](mxArray**) { mrt::mclCellRef1(mrt::mlfReturnValue(mrt::mxCreateCellMatrix(1, 3)), num(4)); },
         {"Index exceeds matrix dimensions", "4", "1x3"}},
        {"unknown pattern", [](mxArray** x) { mrt::mlfIndexRef(*x, "(?,?,?)", num(1), num(1), num(1)); },
         {"(?,?,?)"}},
        {"assign too many", [](mxArray** x) { mrt::mclArrayAssign2(x, row({1, 2, 3, 4, 5, 6}), num(1), colon()); },
         {"Subscripted assignment dimension mismatch", "1x6 into 1x5"}},
        {"assign wrong shape", [](mxArray** x) { mrt::mclArrayAssign1(x, row({1, 2}), row({1, 2, 3})); },
         {"Subscripted assignment dimension mismatch", "1x2 into 1x3"}},
        {"assign bad subscript", [](mxArray** x) { mrt::mclArrayAssign1(x, num(1), num(0)); }, {positive, "0"}},
        {"assign int subscript", [](mxArray** x) { mrt::mclIntArrayAssign2(x, num(1), 1, -3); }, {positive, "-3"}},
        {"assign a cell into numbers",
         [](mxArray** x) { mrt::mclArrayAssign1(x, mrt::mlfReturnValue(mrt::mxCreateCellMatrix(1, 1)), num(1)); },
         {"cell array", "numeric array"}},
        {"assign the unassigned value",
         [](mxArray** x) { mrt::mclArrayAssign1(x, mrt::mlfReturnValue(mrt::mclGetUninitializedArray()), num(1)); },
         {"unassigned"}},
        {"assign no value", [](mxArray** x) { mrt::mclArrayAssign1(x, mrt::none, num(1)); }, {"value"}},
        {"assign []", [](mxArray** x) { mrt::mclArrayAssign1(x, temp(0, 0, {}), num(1)); },
         {"[]", "Unable to perform assignment: the left side has 1 element, the right side is empty (0x0)"}},
        {"assign an empty row to two", [](mxArray** x) { mrt::mclArrayAssign2(x, temp(1, 0, {}), num(1), row({2, 3})); },
         {"the left side has 2 elements, the right side is empty (1x0)"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string message;
        {
            mrt::Scope scope;
            Variable x(tens(1, 5));
            std::size_t before = mrt::temporary_count();
            message = error_of([&] { c.run(x.slot()); });
            EXPECT_LE(mrt::temporary_count(), before) << c.what << ": operands not reclaimed";
            // A failed assignment leaves the variable as it was.
            EXPECT_EQ(shape(x), "1x5") << c.what;
            EXPECT_EQ(values(x), (std::vector<double>{10, 20, 30, 40, 50})) << c.what;
        }
        for (const std::string& f : c.fragments)
            EXPECT_NE(message.find(f), std::string::npos) << c.what << ": " << message;
        expect_no_leak(c.what);
    }
}

TEST_F(IndexTest, CellAndNumberDoNotMixUnderParentheses) {
    mrt::Scope scope;
    Variable c(mrt::mxCreateCellMatrix(1, 2));
    std::string message = error_of([&] { mrt::mclArrayAssign1(c.slot(), num(1), num(1)); });
    EXPECT_NE(message.find("cell array"), std::string::npos) << message;
    EXPECT_NE(message.find("{}"), std::string::npos) << message;

    Variable m(tens(2, 3));
    message = error_of([&] { mrt::mclArrayAssign1(m.slot(), num(1), num(7)); });
    EXPECT_NE(message.find("2x3"), std::string::npos) << message;
    EXPECT_EQ(shape(m), "2x3");
}

}  // namespace
