// What the settings file's tests of either platform share: the file in a
// folder of its own, and the check that a rewrite that failed left it alone.
#pragma once

#include "core_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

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

    TemporaryFolder folder_;
    std::filesystem::path file_ = folder_.path() / "deployment.properties";
    std::filesystem::path temp_ = folder_.path() / "deployment.properties.temp";
};

}  // namespace core_test
