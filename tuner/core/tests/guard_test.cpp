// The guard of the places that must let nothing escape: what it lets through
// and what it traces on standard error.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Guard.h"

namespace {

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
        testing::internal::CaptureStderr();
        const bool finished = lumaset::runGuarded("Lumaset.Tune", row.body);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.trace);
        EXPECT_EQ(finished, row.finished);
    }
}

}  // namespace
