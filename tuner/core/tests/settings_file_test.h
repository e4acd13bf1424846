// What the settings file's tests of either platform share: the file in a
// folder of its own, and the check that a rewrite that failed left it alone.
#pragma once

#include "core_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "SettingsFile.h"

namespace core_test {

class SettingsFileTest : public ::testing::Test {
protected:
    explicit SettingsFileTest(const std::string &prefix) : folder_(prefix) {}

    // REWRITE fails with the file named (each of NAMED is a piece of the
    // line), the file keeps BEFORE, and no temporary file is left.
    void ExpectFailsAndLeavesFile(const std::function<void()> &rewrite, const std::string &before,
                                  std::initializer_list<std::string> named) const {
        const std::string failure = FailureOf(rewrite);
        EXPECT_NE(failure, "");
        for (const std::string &piece : named)
            EXPECT_NE(failure.find(piece), std::string::npos) << failure;
        EXPECT_EQ(ReadBytes(file_), before);
        EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
    }

    // One of two runs over the file, A and B, each of which opens it to
    // change it, reads it and replaces it with CONTENT.
    struct Run {
        Run(char n, std::string c, bool f) : name(n), content(std::move(c)), fails(f) {}
        char name;
        std::string content;
        bool fails;  // its replacement is to fail
        std::unique_ptr<lumaset::SettingsFile> file;
        std::string opened;    // the content when it opened
        bool refused = false;  // its open was: it takes no further step
    };
    enum class Step { kOpen, kRead, kReplace };

    // The steps of two runs in every order (the positions of A's three among
    // the six), with neither, B or A failing: the file holds ORIGINAL at
    // the start, and after every step *EXPECTED, one complete content; no
    // temporary file is left at the end. Each read must give what the run
    // opened; STEP takes the open and the replacement, and sets opened,
    // refused and *EXPECTED as its platform has them.
    void InEveryOrder(const std::string &original, const std::string &separator,
                      const std::function<void(Run &self, const Run &other, Step step, std::string *expected)> &step) {
        const std::pair<bool, bool> failing[] = {{false, false}, {false, true}, {true, false}};
        for (const auto &[aFails, bFails] : failing) {
            for (unsigned mask = 0; mask < 64; ++mask) {
                if (__builtin_popcount(mask) != 3) continue;
                WriteBytes(file_, original);
                Run runs[2] = {{'A', "#A" + separator + "A's complete content" + separator, aFails},
                               {'B', "#B" + separator + "B's longer complete content" + separator, bFails}};
                int next[2] = {0, 0};
                std::string expected = original, trace;
                for (int i = 0; i < 6; ++i) {
                    const int me = (mask >> i) & 1 ? 0 : 1;
                    Run &self = runs[me];
                    const Step now = static_cast<Step>(next[me]++);
                    trace += std::string(1, self.name) + "orw"[static_cast<int>(now)] + ' ';
                    SCOPED_TRACE(trace);
                    if (self.refused) continue;
                    if (now == Step::kRead)
                        EXPECT_EQ(self.file->Read(), self.opened);
                    else
                        step(self, runs[1 - me], now, &expected);
                    ASSERT_EQ(ReadBytes(file_), expected);
                }
                SCOPED_TRACE(trace);
                EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
            }
        }
    }

    TemporaryFolder folder_;
    std::filesystem::path file_ = folder_.path() / "deployment.properties";
    std::filesystem::path temp_ = folder_.path() / "deployment.properties.temp";
};

}  // namespace core_test
