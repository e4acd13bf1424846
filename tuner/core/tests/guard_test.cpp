// The guard of the places that must let nothing escape: what it lets through
// and what it traces on standard error.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Guard.h"

namespace {

// Each row runs its body under runGuarded and compares the whole of standard error with the
// expected trace. A standard failure is traced as its type, a colon and its text; any other thrown
// value is traced as "unknown failure". Both end with a tab line naming the place. A body that
// returns traces nothing. The result is true only for the row whose body returns.
TEST(RunGuarded, TracesWhatEscapesAndSaysWhetherTheBodyFinished) {
    struct {
        const char *name;
        void (*body)();
        bool finished;
        const char *trace;
    } cases[] = {
        {"returns", [] {}, true, ""},
        {"standard failure", [] { throw std::runtime_error("no settings file"); }, false,
         "std::runtime_error: no settings file\n\tin Lumaset.Tune\n"},
        {"anything else", [] { throw 42; }, false, "unknown failure\n\tin Lumaset.Tune\n"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Capture starts before the call, so an empty capture in the "returns" row shows that
        // nothing at all went to standard error.
        testing::internal::CaptureStderr();
        const bool finished = lumaset::runGuarded("Lumaset.Tune", row.body);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.trace);
        EXPECT_EQ(finished, row.finished);
    }
}

// The report callback gets the failure's text once per failure and is never called when the body
// returns. An empty text and a value that is not a standard exception both reach it as "unknown
// failure".
TEST(RunGuarded, ReportsTheFailureTextAfterTheTraceAndOnlyOnFailure) {
    struct {
        const char *name;
        void (*body)();
        std::vector<std::string> reports;
    } cases[] = {
        {"returns", [] {}, {}},
        {"standard failure",
         [] { throw std::runtime_error("C:\\x\\deployment.properties: read-only"); },
         {"C:\\x\\deployment.properties: read-only"}},
        {"empty text", [] { throw std::runtime_error(""); }, {"unknown failure"}},
        {"anything else", [] { throw 42; }, {"unknown failure"}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> reports;
        testing::internal::CaptureStderr();
        lumaset::runGuarded("Lumaset.Tune", row.body, [&](const std::string &reason) { reports.push_back(reason); });
        // The trace is captured here only to keep it off the test output; only the reports are
        // checked.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(reports, row.reports);
    }
    // The expected capture holds the body's trace first, then the throwing report's own trace
    // under the same name, and runGuarded still returns false instead of letting the report's
    // failure out.
    SCOPED_TRACE("a report that throws is traced, never let through");
    testing::internal::CaptureStderr();
    const bool finished = lumaset::runGuarded(
        "Lumaset.Tune", [] { throw 1; }, [](const std::string &) { throw std::runtime_error("no box"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unknown failure\n\tin Lumaset.Tune\nstd::runtime_error: no box\n\tin Lumaset.Tune\n");
    EXPECT_FALSE(finished);
}

}  // namespace
