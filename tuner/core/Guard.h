// The guard of every place that must let nothing escape: the module's entry
// and run flow (tuner/app) and the window and key handlers (tuner/ui). No
// core file uses it: it sits here because the core is the one layer below
// both that the native build has too (ui/ and app/ are Windows only), so
// that both reach it and its test runs natively as well. Plain C++.
#pragma once

#include <exception>
#include <string>

namespace lumaset {

// Prints the trace of a failure that reached a guarded place on standard
// error ("TYPE: WHAT\n\tin WHERE"); the user never sees it, and the program
// carries on.
void printTrace(const char *where, const std::exception *failure);
// The failure's own text, for the user: what(), or "unknown failure".
std::string failureText(const std::exception *failure);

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

// As runGuarded, and then hands the failure's text (what(), or "unknown
// failure") to REPORT, so that a user who would otherwise never learn of
// it is told. What REPORT throws is traced as well.
template <class Body, class Report>
bool runGuarded(const char *where, Body &&body, Report &&report) noexcept {
    std::string reason;
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        printTrace(where, &e);
        reason = failureText(&e);
    } catch (...) {
        printTrace(where, nullptr);
        reason = failureText(nullptr);
    }
    runGuarded(where, [&] { report(reason); });
    return false;
}

}  // namespace lumaset
