// Contexts and temporaries, and the lifetime operations built on them.
//
// A context keeps its temporaries in an intrusive doubly linked list, so a
// temporary leaves its context in constant time when an operation consumes
// it or a variable takes it.
#include <algorithm>
#include <memory>
#include <vector>

#include "array_impl.hpp"

namespace mrt::detail {

void note_destroyed();

struct Context {
    mxArray* head = nullptr;
    std::size_t count = 0;

    void add(mxArray* a) {
        a->context = this;
        a->prev = nullptr;
        a->next = head;
        if (head != nullptr) head->prev = a;
        head = a;
        ++count;
    }
    void remove(mxArray* a) {
        if (a->prev != nullptr) a->prev->next = a->next;
        else head = a->next;
        if (a->next != nullptr) a->next->prev = a->prev;
        a->context = nullptr;
        a->prev = a->next = nullptr;
        --count;
    }
    void reclaim() {
        while (head != nullptr) mxDestroyArray(head);
    }
};

namespace {

// The context stack; the base context at the bottom never closes.
std::vector<std::unique_ptr<Context>>& stack() {
    static std::vector<std::unique_ptr<Context>> contexts = [] {
        std::vector<std::unique_ptr<Context>> v;
        v.push_back(std::make_unique<Context>());
        return v;
    }();
    return contexts;
}

Context& current() { return *stack().back(); }

void push_context() { stack().push_back(std::make_unique<Context>()); }

void pop_context() {
    auto& s = stack();
    if (s.size() <= 1) return;  // the base context stays
    s.back()->reclaim();
    s.pop_back();
}

}  // namespace

mxArray* make_temporary(mxArray* a) {
    if (a == nullptr) return a;
    if (a->context != nullptr) a->context->remove(a);
    current().add(a);
    return a;
}

void consume(mxArray* a) {
    if (is_temporary(a)) mxDestroyArray(a);
}

Operands::~Operands() {
    for (std::size_t i = 0; i < operands_.size(); ++i) {
        mxArray* a = operands_[i];
        if (a == nullptr) continue;
        // The same temporary may stand twice (x + x): destroy it once.
        bool seen = std::find(operands_.begin(), operands_.begin() + static_cast<long>(i), a) !=
                    operands_.begin() + static_cast<long>(i);
        if (!seen) consume(a);
    }
}

void Operands::keep(mxArray* a) {
    for (mxArray*& o : operands_)
        if (o == a) o = nullptr;
}

void enter_context(std::initializer_list<mxArray*> inputs) {
    // Every body and forwarder passes through here, so a long call notices
    // Ctrl-C within one frame's work.
    check_interrupt();
    push_context();
    // Temporary inputs become the callee's, reclaimed when its context closes.
    for (mxArray* a : inputs)
        if (is_temporary(a)) make_temporary(a);
}

void restore_context() { pop_context(); }

}  // namespace mrt::detail

namespace mrt {

using detail::Kind;

void mxDestroyArray(mxArray* a) {
    if (a == nullptr) return;
    if (a->context != nullptr) a->context->remove(a);
    delete a;
    detail::note_destroyed();
}

std::size_t context_depth() { return detail::stack().size(); }

void unwind_to(std::size_t depth) {
    while (detail::stack().size() > std::max<std::size_t>(depth, 1)) detail::pop_context();
}

std::size_t temporary_count() {
    std::size_t total = 0;
    for (const auto& c : detail::stack()) total += c->count;
    return total;
}

Scope::Scope() : depth_(context_depth()) { detail::push_context(); }
Scope::~Scope() { unwind_to(depth_); }

mxArray* mclInitializeDouble(double value) { return mxCreateDoubleScalar(value); }

mxArray* mclInitializeDoubleVector(int m, int n, const double* data) {
    if (m < 0 || n < 0) raise_error("mclInitializeDoubleVector: negative size.");
    mxArray* a = detail::new_owned_real(static_cast<std::size_t>(m), static_cast<std::size_t>(n));
    std::copy_n(data, a->numel(), a->num->re.begin());
    return a;
}

mxArray* mclInitializeString(int count, const char16_t* units) {
    if (count < 0) raise_error("mclInitializeString: negative length.");
    return mxCreateCharArray16(std::u16string_view(units, static_cast<std::size_t>(count)));
}

mxArray* mclInitializeCellVector(int m, int n, mxArray** arrays) {
    if (m < 0 || n < 0) raise_error("mclInitializeCellVector: negative size.");
    mxArray* cell = mxCreateCellMatrix(static_cast<std::size_t>(m), static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < cell->numel(); ++k) cell->cells->elements[k] = mxDuplicateArray(arrays[k]);
    return cell;
}

void mlfAssign(mxArray** variable, mxArray* value) {
    if (*variable == value) {
        release_temporary(value);
        return;
    }
    mxArray* old = *variable;
    if (value == nullptr) *variable = nullptr;
    else if (detail::is_temporary(value)) *variable = release_temporary(value);
    else *variable = detail::share(value);
    mxDestroyArray(old);
}

void mclCopyArray(mxArray** argument) {
    if (*argument != nullptr) *argument = detail::share(*argument);
}

mxArray* mclGetUninitializedArray() { return detail::new_owned(Kind::unassigned, 0, 0); }

mxArray* mclCreateEmptyArray() { return detail::make_temporary(detail::new_owned_real(0, 0)); }

mxArray* mlfReturnValue(mxArray* result) { return detail::make_temporary(result); }

mxArray* release_temporary(mxArray* a) {
    if (detail::is_temporary(a)) a->context->remove(a);
    return a;
}

}  // namespace mrt
