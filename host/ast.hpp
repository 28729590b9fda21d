// The statement language's syntax tree: what the parser builds and the
// evaluator walks.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vowel::host {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
    number,   // value
    string,   // text (UTF-8)
    name,     // text: a variable or a function
    colon,    // a bare ':' subscript
    end,      // 'end' inside a subscript
    matrix,   // rows: [a b; c d]
    cell,     // rows: {a b; c d}
    range,    // operands: start, stop or start, step, stop
    unary,    // op, operands: the operand
    binary,   // op, operands: left, right
    postfix,  // op (a transpose), operands: the operand
    paren,    // operands: target, then the subscripts or arguments: x(1, :), f(a)
    brace,    // operands: target, then the subscripts: c{2}
};

enum class Op {
    none,
    plus,        // +
    minus,       // -
    mtimes,      // *
    mrdivide,    // /
    times,       // .*
    rdivide,     // ./
    mpower,      // ^
    power,       // .^
    negate,      // unary -
    unary_plus,  // unary +
    ctranspose,  // '
    transpose,   // .'
    eq,          // ==
};

struct Expr {
    ExprKind kind;
    int line = 1;    // where the expression starts, 1-based
    int column = 1;
    int height = 1;  // of the subtree: the parser limits it (see parser.hpp)
    Op op = Op::none;
    double value = 0.0;
    std::string text;
    std::vector<ExprPtr> operands;
    std::vector<std::vector<ExprPtr>> rows;
};

enum class StatementKind {
    expression,    // value; shown as ans
    assign,        // targets[0] = value
    index_assign,  // target(subscripts...) = value: target is a paren expression
    multi_assign,  // [targets...] = value ("~" discards an output)
    command,       // command syntax: text is the name, words its arguments (format long)
};

struct Statement {
    StatementKind kind;
    int line = 1;
    int column = 1;
    bool quiet = false;  // ended in ';'
    ExprPtr value;
    ExprPtr target;
    std::vector<std::string> targets;
    std::string text;
    std::vector<std::string> words;
};

struct Program {
    std::vector<Statement> statements;
};

// A small s-expression form for tests and debugging:
//   1 + 2*3        (+ 1 (* 2 3))
//   x(end, :)      (paren x end :)
//   [1 2; 3]       (matrix (row 1 2) (row 3))
//   y = -x';       (assign y (neg (' x)));
std::string to_sexpr(const Expr& e);
std::string to_sexpr(const Statement& s);
std::string to_sexpr(const Program& p);  // statements separated by a space

}  // namespace vowel::host
