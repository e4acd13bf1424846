// The guard of every place that must let nothing escape: the module's entry
// and run flow (tuner/app) and the window and key handlers (tuner/ui). It
// lives below both, and is plain C++, so that the native build tests it too.
#pragma once

#include <exception>

namespace lumaset {

// Prints the trace of a failure that reached a guarded place on standard
// error ("TYPE: WHAT\n\tin WHERE"); the user never sees it, and the program
// carries on.
void printTrace(const char *where, const std::exception *failure);

// Runs BODY and traces whatever it throws (printTrace, naming WHERE). True
// when BODY returned normally.
template <class Body>
bool runGuarded(const char *where, Body &&body) noexcept {
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        printTrace(where, &e);
    } catch (...) {
        printTrace(where, nullptr);
    }
    return false;
}

}  // namespace lumaset
