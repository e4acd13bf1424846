// What both hosts keep for the module besides the calls of the runtime
// interface (runtime_api.h): the calling thread's last error, which lastError
// gives, and the guard that lets no exception cross the C interface.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace lumaset {

// What the last failing call of the interface on this thread met.
inline thread_local char lastErrorText[1024];

inline void setLastError(const char *text) { std::snprintf(lastErrorText, sizeof lastErrorText, "%s", text); }
inline void setLastError(const std::string &text) { setLastError(text.c_str()); }

// The interface's lastError.
inline const char *lastError() { return lastErrorText; }

// What the exception being handled says; called inside a handler. Nothing
// here allocates, so that running out of memory can still be told.
inline const char *currentFailure() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc &) {
        return "out of memory";
    } catch (const std::exception &failure) {
        return failure.what();
    } catch (...) {
        return "unexpected failure";
    }
}

// The module gets a failure, never an exception, across the C interface:
// what CALL throws becomes FAILED, with the failure as the last error.
template <typename Result, typename Call>
Result guarded(Result failed, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        setLastError(currentFailure());
        return failed;
    }
}

// F as a function of the C interface, guarded as above: Guarded<F, FAILED>::call.
template <auto F, auto Failed>
struct Guarded;
template <typename Result, typename... Args, Result (*F)(Args...), auto Failed>
struct Guarded<F, Failed> {
    static Result call(Args... args) noexcept {
        return guarded<Result>(Failed, [&] { return F(args...); });
    }
};

}  // namespace lumaset
