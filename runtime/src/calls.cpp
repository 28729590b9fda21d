// Calls: output lists, mclFeval, host functions run by name, and the
// argument helpers of the calling layers.
#include <algorithm>
#include <map>
#include <utility>

#include "array_impl.hpp"

namespace mrt {

namespace {

using Registry = std::map<std::string, HostFunction, std::less<>>;

Registry& registered() {
    static Registry functions;
    return functions;
}

// The standard host functions join the registry before anyone looks in it.
Registry& registry() {
    static bool standard_registered = [] {
        detail::register_standard_host_functions();
        return true;
    }();
    (void)standard_registered;
    return registered();
}

// Arguments up to the terminating none, with comma lists (c{:}) spread out.
std::vector<mxArray*> argument_list(std::initializer_list<mxArray*> args) {
    std::vector<mxArray*> list;
    for (mxArray* a : args) {
        if (a == nullptr) break;
        if (a->comma_list) {
            for (mxArray* e : a->cells->elements) list.push_back(e);
        } else {
            list.push_back(a);
        }
    }
    return list;
}

// The results of a call until they are handed on: whatever is still held
// when the call unwinds is destroyed.
struct Results {
    std::vector<mxArray*> slots;
    explicit Results(int n) : slots(static_cast<std::size_t>(std::max(n, 1)), nullptr) {}
    ~Results() {
        for (mxArray* a : slots) mxDestroyArray(a);
    }
    mxArray* take(std::size_t k) { return std::exchange(slots[k], nullptr); }
};

template <class Call>
mxArray* call_with_outputs(mclOutputList& outputs, std::string_view name, std::initializer_list<mxArray*> args,
                           Call&& call) {
    detail::check_interrupt();
    std::vector<mxArray*> prhs = argument_list(args);
    // Temporary arguments (the comma lists included) are this call's to reclaim.
    detail::Operands operands(args);
    int nlhs = outputs.requested();
    Results results(nlhs);
    call(nlhs, results.slots.data(), static_cast<int>(prhs.size()), prhs.data());

    auto missing = [&](std::size_t k) {
        raise_error("Output " + std::to_string(k + 1) + " of \"" + std::string(name) + "\" was not set.");
    };
    switch (outputs.kind()) {
        case mclOutputList::Kind::value:
            if (results.slots[0] == nullptr) missing(0);
            return detail::make_temporary(results.take(0));
        case mclOutputList::Kind::ans:
            if (results.slots[0] != nullptr) detail::send_to_ans(results.take(0));
            return none;
        case mclOutputList::Kind::targets:
            for (std::size_t k = 0; k < outputs.targets().size(); ++k) {
                auto& target = outputs.targets()[k];
                if (results.slots[k] == nullptr) missing(k);
                mxArray* value = detail::make_temporary(results.take(k));
                if (target.pattern.empty()) mlfAssign(target.variable, value);
                else if (target.pattern == "(?)") mclArrayAssign1(target.variable, value, target.indices.at(0));
                else if (target.pattern == "(?,?)")
                    mclArrayAssign2(target.variable, value, target.indices.at(0), target.indices.at(1));
                else raise_error("Unsupported output index pattern \"" + target.pattern + "\".");
            }
            return none;
    }
    return none;
}

}  // namespace

int mclOutputList::requested() const {
    switch (kind_) {
        case Kind::value: return 1;
        case Kind::ans: return 0;
        case Kind::targets: return static_cast<int>(targets_.size());
    }
    return 0;
}

mclOutputList mclValueVarargout() { return mclOutputList(mclOutputList::Kind::value); }
mclOutputList mclAnsVarargout() { return mclOutputList(mclOutputList::Kind::ans); }

mxArray* mlfScalar(double value) { return detail::temp_scalar(value); }

void register_host_function(const std::string& name, HostFunction fn) { registered()[name] = std::move(fn); }

void unregister_host_function(const std::string& name) { registry().erase(name); }

bool has_host_function(const std::string& name) { return registry().count(name) != 0; }

std::vector<std::string> host_function_names() {
    std::vector<std::string> names;
    for (const auto& [name, fn] : registry()) names.push_back(name);
    return names;
}

namespace detail {

mclOutputList n_varargout(int n, std::initializer_list<mxArray**> targets) {
    mclOutputList list(mclOutputList::Kind::targets);
    for (mxArray** t : targets) {
        if (t == nullptr || static_cast<int>(list.targets().size()) >= n) break;
        list.targets().push_back({t, "", {}});
    }
    return list;
}

mclOutputList index_varargout(std::initializer_list<IndexTargetArg> args) {
    mclOutputList list(mclOutputList::Kind::targets);
    auto it = args.begin();
    while (it != args.end() && it->variable != nullptr) {
        mclOutputList::Target target{it->variable, "", {}};
        ++it;
        if (it == args.end() || it->pattern == nullptr) raise_error("mlfIndexVarargout: a target needs an index pattern.");
        target.pattern = it->pattern;
        ++it;
        auto wanted = std::count(target.pattern.begin(), target.pattern.end(), '?');
        for (long k = 0; k < wanted; ++k, ++it) {
            if (it == args.end() || !it->is_index || it->index == nullptr)
                raise_error("mlfIndexVarargout: pattern \"" + target.pattern + "\" needs " + std::to_string(wanted) +
                            " index values.");
            target.indices.push_back(it->index);
        }
        list.targets().push_back(std::move(target));
    }
    return list;
}

mxArray* feval(mclOutputList& outputs, mxFunctionPtr fn, std::initializer_list<mxArray*> args) {
    if (fn == nullptr) raise_error("mclFeval: no function to call.");
    return call_with_outputs(outputs, "function", args,
                             [fn](int nlhs, mxArray** plhs, int nrhs, mxArray** prhs) { fn(nlhs, plhs, nrhs, prhs); });
}

mxArray* feval_host(mclOutputList& outputs, std::string_view name, std::initializer_list<mxArray*> args) {
    auto& functions = registry();
    auto found = functions.find(name);
    if (found == functions.end())
        raise_error("Undefined function \"" + std::string(name) + "\": no host function of that name is available.");
    HostFunction fn = found->second;  // the call may change the registry
    return call_with_outputs(outputs, name, args, fn);
}

mxArray* varargin(std::initializer_list<mxArray*> args) {
    std::vector<mxArray*> list = argument_list(args);
    mxArray* cell = mxCreateCellMatrix(1, list.size());
    for (std::size_t k = 0; k < list.size(); ++k) cell->cells->elements[k] = share(list[k]);
    return cell;
}

int nargin(int maximum, std::initializer_list<mxArray*> args) {
    int given = 0;
    int k = 0;
    for (mxArray* a : args) {
        ++k;
        if (a != nullptr) given = k;
    }
    return std::min(given, maximum);
}

}  // namespace detail
}  // namespace mrt
