// Errors, warnings, the command window, and the runtime's shared state that
// every library sees: the current local function table.
#include <atomic>
#include <cstdio>
#include <utility>

#include "array_impl.hpp"

namespace mrt {

namespace {

void print_stdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void print_warning(std::string_view message) {
    std::fprintf(stderr, "Warning: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

TextSink& output_sink() {
    static TextSink sink = print_stdout;
    return sink;
}

TextSink& warning_sink() {
    static TextSink sink = print_warning;
    return sink;
}

AnsHandler& ans_handler() {
    static AnsHandler handler = [](mxArray* a) { mxDestroyArray(a); };
    return handler;
}

local_function_table* current_table = nullptr;

std::atomic<bool> interrupt_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

void request_interrupt() { interrupt_flag.store(true, std::memory_order_relaxed); }
void clear_interrupt() { interrupt_flag.store(false, std::memory_order_relaxed); }
bool interrupt_requested() { return interrupt_flag.load(std::memory_order_relaxed); }
void check_interrupt() { detail::check_interrupt(); }

void raise_error(const std::string& message) { throw Error(message); }

TextSink set_output_sink(TextSink sink) {
    if (!sink) sink = print_stdout;
    return std::exchange(output_sink(), std::move(sink));
}

TextSink set_warning_sink(TextSink sink) {
    if (!sink) sink = print_warning;
    return std::exchange(warning_sink(), std::move(sink));
}

void write_output(std::string_view text) { output_sink()(text); }
void warn(std::string_view message) { warning_sink()(message); }

AnsHandler set_ans_handler(AnsHandler handler) {
    if (!handler) handler = [](mxArray* a) { mxDestroyArray(a); };
    return std::exchange(ans_handler(), std::move(handler));
}

namespace detail {
void send_to_ans(mxArray* owned) { ans_handler()(owned); }

// The request stands until the host clears it, so the host can still tell,
// once the call has unwound, that the user stopped it.
void check_interrupt() {
    if (interrupt_flag.load(std::memory_order_relaxed)) raise_error("Interrupted by the user.");
}
}  // namespace detail

bool mclUninitWarning(const char* name) {
    warn(std::string("Variable \"") + name +
         "\" is used before it is assigned a value; an empty array stands in for it.");
    return true;
}

void mclValidateError(int kind, const char* name) {
    if (kind == 0) raise_error(std::string("Input argument \"") + name + "\" is undefined.");
    raise_error(std::string("Undefined function or variable \"") + name + "\".");
}

void mclValidateOutputWarning(const char* output, const char* function) {
    warn(std::string("Output argument \"") + output + "\" was not set during the call to \"" + function + "\".");
}

void mlfError(mxArray* message) {
    std::string text = mxIsChar(message) ? mxArrayToUtf8(message) : std::string("Unknown error.");
    detail::consume(message);
    raise_error(text);
}

mxArray* mclVe(mxArray* value) {
    if (value == nullptr || value->kind == detail::Kind::unassigned) {
        detail::consume(value);
        raise_error("A value used in an expression has not been set (a function did not assign its output).");
    }
    return value;
}

local_function_table* mclSetCurrentLocalFunctionTable(local_function_table* table) {
    return std::exchange(current_table, table);
}

local_function_table* current_local_function_table() { return current_table; }

void mclMexLibraryInit() {
    // The runtime needs no per-library set-up; the standard host functions
    // are in the registry from its first use.
}

}  // namespace mrt
