/*
 * Tests of the runner and the window driver against testsupport_child.exe, found by its bare name
 * from the current folder. The first test checks the exit code, both captured streams, an
 * environment change and the working folder. The second checks that a message box outliving the
 * time-out names itself in windowsAtTimeout. The third presses each button of a box and checks the
 * exit code that results.
 */
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

std::string childPath() { return "testsupport_child.exe"; }

}  // namespace

TEST(Runner, CapturesOutputExitCodeEnvironmentAndFolder) {
    const std::string temp = tempFolder();
    wchar_t full[MAX_PATH];
    // The path is made absolute and passed through quoteArg, so that a folder with blanks stays
    // one argument.
    GetFullPathNameW(wide(childPath()).c_str(), MAX_PATH, full, nullptr);
    RunOptions options;
    options.workingDirectory = temp;
    options.environment = {{"TESTSUPPORT_VAR", "set by test"}};
    RunResult r = runProcess(quoteArg(utf8(full)) + " exit -1", options);
    EXPECT_FALSE(r.timedOut);
    // The child returns strtol("-1"), which reads as 0xFFFFFFFF in a DWORD.
    EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
    std::string dir(temp);
    // tempFolder ends in a backslash, which the child's current folder does not print.
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    EXPECT_EQ(r.out, "dir=" + dir + " var=set by test\r\n");
    EXPECT_EQ(r.err, "to stderr\r\n");  // text mode
}

TEST(Runner, TimeOutKillsAndNamesTheWindowThatBlocked) {
    RunOptions options;
    options.timeoutMs = 3000;
    RunResult r = runProcess(childPath() + " box Surprise \"Something went wrong\"", options);
    EXPECT_TRUE(r.timedOut);
    EXPECT_NE(r.windowsAtTimeout.find("Surprise"), std::string::npos) << r.windowsAtTimeout;
    EXPECT_NE(r.windowsAtTimeout.find("Something went wrong"), std::string::npos) << r.windowsAtTimeout;
}

TEST(Driver, FindsAWindowReadsItAndPressesItsButtons) {
    struct {
        const char *button;
        DWORD expectedExit;
    } cases[] = {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.button);
        Process child(childPath() + " box \"Driver box\" \"Press a button\"");
        HWND box = waitForWindow("Driver box", 15000, child.pid());
        ASSERT_NE(box, nullptr);
        EXPECT_NE(findControl(box, "Press a button"), nullptr);
        ASSERT_TRUE(pressButton(box, row.button));
        RunResult r = child.finish();
        EXPECT_FALSE(r.timedOut) << r.windowsAtTimeout;
        EXPECT_EQ(r.exitCode, row.expectedExit);
        EXPECT_TRUE(waitForWindowGone("Driver box", 5000, child.pid()));
    }
}
