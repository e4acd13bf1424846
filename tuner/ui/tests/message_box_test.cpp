// The message box as a user meets it: real windows of the test host, found,
// read and pressed through the window driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport.h"
#include "FailureBox.h"
#include "MessageBox.h"
#include "ui_test_util.h"

using namespace testsupport;
using uitest::Opened;

namespace {

// Short local names for the box types, which openBox passes as the fourth argument of the host's
// command line.
const int WARNING = MessageBox::WARNING, ERROR_TYPE = MessageBox::ERROR, INFORMATION = MessageBox::INFORMATION,
          CONFIRMATION = MessageBox::CONFIRMATION, DONOTASKAGAIN = MessageBox::DONOTASKAGAIN;
// Button masks, passed as the third argument. They are bits that combine with |, as in RETRY |
// IGNORE_ and OK | MessageBox::DONOTASKAGAIN below.
const int YESALL = MessageBox::YESALL_BUTTON, OK = MessageBox::OK_BUTTON, RETRY = MessageBox::RETRY_BUTTON,
          IGNORE_ = MessageBox::IGNORE_BUTTON, YES_NO_CANCEL = MessageBox::YES_NO_CANCEL_BUTTON,
          OK_CANCEL = MessageBox::OK_CANCEL_BUTTON, RETRY_SKIP_CANCEL = MessageBox::RETRY_SKIP_CANCEL_BUTTON,
          RETRY_SKIP_SKIPALL_CANCEL = MessageBox::RETRY_SKIP_SKIPALL_CANCEL_BUTTON;

// Button captions exactly as the box gives them, leading and trailing blanks included. buttonRow,
// findControl, waitForFocus and pressButton are all given these strings, so a caption that differs
// by one blank no longer matches.
const std::string kYes = "     Yes     ", kNo = "     No     ", kOk = "     OK    ", kRetry = "  Retry  ",
                  kIgnore = "  Ignore  ", kSkip = "   Skip   ", kSkipAll = "  SkipAll   ", kCancel = "  Cancel   ";
// Caption of the check box that the DONOTASKAGAIN mask bit adds to the box.
const std::string kCheckBox = "DoNotAskAgain";

// Starts the test host with "messagebox TITLE MASK TYPE LINE..." and waits for a window titled
// TITLE. Each LINE becomes one text row, and an empty list gives none (see NoLinesGiveNoTextRows).
Opened openBox(const std::string &title, int mask, int type, const std::vector<std::string> &lines = {}) {
    std::vector<std::string> args{"messagebox", title, std::to_string(mask), std::to_string(type)};
    args.insert(args.end(), lines.begin(), lines.end());
    return uitest::openWindow(args, title);
}

// The check box is also of class Button. Masking the style with BS_TYPEMASK keeps only plain and
// default push buttons, so the check box fails this test.
bool isPushButton(const Control &c) {
    LONG type = GetWindowLongA(c.hwnd, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Push-button captions in the order controlsOfClass lists them. Leaving the check box out lets a
// case compare the button row alone, whatever the mask adds.
std::vector<std::string> buttonRow(HWND box) {
    std::vector<std::string> captions;
    for (const Control &c : uitest::controlsOfClass(box, "Button")) {
        if (isPushButton(c)) captions.push_back(c.text);
    }
    return captions;
}

// A control's text read wide, in UTF-8: every character, in any script.
std::string wideText(HWND control) {
    // WM_GETTEXT copies at most 1023 characters plus the terminator into this buffer and returns
    // the count copied. A count of zero or less yields an empty string.
    wchar_t text[1024] = L"";
    const LRESULT length = SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return testsupport::utf8(std::wstring(text, length > 0 ? static_cast<size_t>(length) : 0));
}

int width(const RECT &r) { return r.right - r.left; }
int height(const RECT &r) { return r.bottom - r.top; }

}  // namespace

// Each case gives a mask and type, the push buttons expected, whether the check box appears, the
// button that holds focus when the box opens, the one pressed, and the action the host reports.
// The type alone moves the first focus: YES_NO_CANCEL opens on No for CONFIRMATION but on Yes for
// WARNING. Both mask 0 and YESALL alone give a single OK.
TEST(MessageBox, MaskChoosesButtonsCheckBoxAndFocus) {
    struct {
        const char *name;
        int mask;
        int type;
        std::vector<std::string> row;
        bool checkBox;
        std::string focus;
        std::string press;
        std::string action;
    } cases[] = {
        {"mask 0", 0, WARNING, {kOk}, false, kOk, kOk, "OK"},
        {"YESALL alone", YESALL, WARNING, {kOk}, false, kOk, kOk, "OK"},
        {"Retry with Ignore", RETRY | IGNORE_, INFORMATION, {kOk, kRetry, kIgnore}, false, kOk, kIgnore, "IGNORE"},
        {"Retry Skip Cancel", RETRY_SKIP_CANCEL, ERROR_TYPE, {kRetry, kSkip, kCancel}, false, kRetry, kSkip, "SKIP"},
        {"Retry Skip SkipAll Cancel",
         RETRY_SKIP_SKIPALL_CANCEL,
         WARNING,
         {kRetry, kSkip, kSkipAll, kCancel},
         false,
         kRetry,
         kSkipAll,
         "SKIPALL"},
        {"Retry Skip SkipAll Cancel, Retry pressed",
         RETRY_SKIP_SKIPALL_CANCEL,
         WARNING,
         {kRetry, kSkip, kSkipAll, kCancel},
         false,
         kRetry,
         kRetry,
         "RETRY"},
        {"Yes No Cancel, confirmation", YES_NO_CANCEL, CONFIRMATION, {kYes, kNo, kCancel}, false, kNo, kYes, "YES"},
        {"Yes No Cancel, warning", YES_NO_CANCEL, WARNING, {kYes, kNo, kCancel}, false, kYes, kNo, "NO"},
        {"OK Cancel, confirmation", OK_CANCEL, CONFIRMATION, {kOk, kCancel}, false, kOk, kCancel, "CANCEL"},
        {"OK with the check box bit (1028)", OK | MessageBox::DONOTASKAGAIN, ERROR_TYPE, {kOk}, true, kOk, kOk, "OK"},
        {"OK, type DONOTASKAGAIN", OK, DONOTASKAGAIN, {kOk}, false, kOk, kOk, "OK"},
    };
    // Each case opens and finishes its own box. The check box is never pressed, so dontask stays
    // "0". owner-enabled "1" means the owner is enabled again once the box has closed.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        Opened box = openBox("Mask test", row.mask, row.type, {"Which buttons?"});
        ASSERT_NE(box.window, nullptr);
        EXPECT_EQ(buttonRow(box.window), row.row);
        EXPECT_EQ(findControl(box.window, kCheckBox) != nullptr, row.checkBox);
        EXPECT_TRUE(uitest::waitForFocus(box.window, row.focus));
        ASSERT_TRUE(pressButton(box.window, row.press));
        auto result = uitest::finish(box);
        EXPECT_EQ(result["action"], row.action);
        EXPECT_EQ(result["dontask"], "0");
        EXPECT_EQ(result["owner-enabled"], "1");
    }
}

TEST(MessageBox, SilentRunConfirmationIsCentredWithOneLineAndOneButton) {
    const std::string title = "Java settings changed";
    Opened box = openBox(title, OK, ERROR_TYPE, {"Java plugin settings have been successfully changed"});
    ASSERT_NE(box.window, nullptr);

    auto labels = uitest::controlsOfClass(box.window, "Static");
    ASSERT_EQ(labels.size(), 1u);
    // The row's text is padded with five blanks before and six after. The same padding appears in
    // every row checked below.
    EXPECT_EQ(labels[0].text, "     Java plugin settings have been successfully changed      ");
    auto buttons = uitest::controlsOfClass(box.window, "Button");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].text, kOk);
    EXPECT_TRUE(uitest::waitForFocus(box.window, kOk));

    RECT frame = windowRect(box.window);
    RECT client = clientRectOnScreen(box.window);
    // Centred on the work area: no taskbar hides any of it.
    RECT work{};
    // SPI_GETWORKAREA leaves out the taskbar. Centring uses integer halves: a work area 1024 wide
    // and a frame 401 wide give a left of 0 + 623 / 2 = 311.
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(frame.left, work.left + (width(work) - width(frame)) / 2);
    EXPECT_EQ(frame.top, work.top + (height(work) - height(frame)) / 2);
    LONG style = GetWindowLongA(box.window, GWL_STYLE);
    // Without a thick frame or a maximize box the user cannot resize the box.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);

    // The text row left-aligned 5 pixels in; the button centred below it;
    // the box exactly as wide as the wider of the two with their gaps.
    const RECT &label = labels[0].rect;
    const RECT &button = buttons[0].rect;
    EXPECT_EQ(label.left - client.left, 5);
    EXPECT_EQ(label.top - client.top, 5);
    EXPECT_EQ(button.top - label.bottom, 10);
    EXPECT_LE(std::abs((button.left - client.left) - (client.right - button.right)), 1);
    // A 5-pixel gap on each side of the wider of label and button: label width plus 10.
    EXPECT_EQ(width(client), std::max(width(label), width(button)) + 10);
    // The same 5-pixel gap below the button as above the text row.
    EXPECT_EQ(client.bottom - button.bottom, 5);

    ASSERT_TRUE(pressButton(box.window, kOk));
    EXPECT_EQ(uitest::finish(box)["action"], "OK");
}

// Lines of 99 characters stay whole. At 100 or more the first 97 characters are kept and "..."
// follows, so line100 loses its "XYZ" and line150 loses all 53 'Z'.
TEST(MessageBox, LinesOfHundredCharactersOrMoreAreCut) {
    std::string line99(99, 'a');
    std::string line100 = std::string(97, 'b') + "XYZ";
    std::string line150 = std::string(97, 'c') + std::string(53, 'Z');
    Opened box = openBox("Long lines", OK, WARNING, {line99, line100, line150});
    ASSERT_NE(box.window, nullptr);

    auto labels = uitest::controlsOfClass(box.window, "Static");
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, "     " + line99 + "      ");
    EXPECT_EQ(labels[1].text, "     " + std::string(97, 'b') + "...      ");
    EXPECT_EQ(labels[2].text, "     " + std::string(97, 'c') + "...      ");
    // One left-aligned column of equal rows, in list order.
    for (size_t i = 1; i < labels.size(); ++i) {
        // Every row starts at the same x and begins where the row above ends, with no gap between
        // rows.
        EXPECT_EQ(labels[i].rect.left, labels[0].rect.left);
        EXPECT_EQ(labels[i].rect.top, labels[i - 1].rect.bottom);
        EXPECT_EQ(height(labels[i].rect), height(labels[0].rect));
    }
    ASSERT_TRUE(pressButton(box.window, kOk));
    uitest::finish(box);
}

TEST(MessageBox, TitleAndLinesOutsideTheAnsiCodePageReadBackWhole) {
    // None of these fits code page 1252: a window or a call that takes ANSI
    // anywhere on the way reads them back as '?'.
    auto repeat = [](const std::string &character, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += character;
        return text;
    };
    const std::string title = "Настройки Java не изменены";
    const std::string names = "C:\\Users\\Мария\\張偉的資料";
    // The cut counts characters, not bytes nor UTF-16 units: 99 of them stay
    // whole (a character beyond the BMP is one), 100 are cut to 97 and "...".
    const std::string whole = repeat("ж", 98) + "𝄞";
    // whole is 98 + 1 = 99 characters, but 98 * 2 + 4 = 200 UTF-8 bytes and 98 + 2 = 100 UTF-16
    // units, so a count in either unit would cut it. cut is 97 + 1 + 2 = 100 characters.
    const std::string cut = repeat("ж", 97) + "𝄞ab";
    struct {
        const char *name;
        std::string expected;
    } lines[] = {
        {"names", "     " + names + "      "},
        {"99 characters", "     " + whole + "      "},
        {"100 characters", "     " + repeat("ж", 97) + "...      "},
    };
    Opened box = openBox(title, OK, WARNING, {names, whole, cut});
    ASSERT_NE(box.window, nullptr) << "no window titled " << title;
    EXPECT_EQ(windowText(box.window), title);
    auto labels = uitest::controlsOfClass(box.window, "Static");
    ASSERT_EQ(labels.size(), 3u);
    // The labels come in the order the lines were given, so lines[i] describes labels[i].
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(lines[i].name);
        EXPECT_EQ(labels[i].text, lines[i].expected);
    }
    ASSERT_TRUE(pressButton(box.window, kOk));
    EXPECT_EQ(uitest::finish(box)["action"], "OK");
}

TEST(MessageBox, NoLinesGiveNoTextRows) {
    Opened box = openBox("No lines", OK, WARNING);
    ASSERT_NE(box.window, nullptr);
    EXPECT_TRUE(uitest::controlsOfClass(box.window, "Static").empty());
    auto buttons = uitest::controlsOfClass(box.window, "Button");
    ASSERT_EQ(buttons.size(), 1u);
    // Only the empty band's gaps above the button row's own gap.
    EXPECT_EQ(buttons[0].rect.top - clientRectOnScreen(box.window).top, 15);
    ASSERT_TRUE(pressButton(box.window, kOk));
    EXPECT_EQ(uitest::finish(box)["action"], "OK");
}

TEST(MessageBox, EscapeAndTheCloseBoxGiveNoCommand) {
    struct {
        const char *name;
        void (*close)(HWND box);
    } cases[] = {
        {"Escape on the focused button", [](HWND box) { sendKey(focusedControl(box), VK_ESCAPE); }},
        {"close box", [](HWND box) { pressCloseBox(box); }},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // A YES_NO_CANCEL confirmation has a Cancel button, yet closing it either way must report
        // no command at all, not CANCEL.
        Opened box = openBox("Closing", YES_NO_CANCEL, CONFIRMATION, {"Close me"});
        ASSERT_NE(box.window, nullptr);
        // Waiting for focus on No makes sure the Escape goes to a focused button of a box that is
        // already live.
        ASSERT_TRUE(uitest::waitForFocus(box.window, kNo));
        row.close(box.window);
        auto result = uitest::finish(box);
        EXPECT_EQ(result["action"], "(none)");
        EXPECT_EQ(result["owner-enabled"], "1");
    }
}

TEST(MessageBox, EnterGivesTheCommandOfTheFocusedButton) {
    Opened box = openBox("Enter", OK_CANCEL, WARNING, {"Tab to Cancel, then Enter"});
    ASSERT_NE(box.window, nullptr);
    ASSERT_TRUE(uitest::waitForFocus(box.window, kOk));
    // Tab moves focus from OK to Cancel. Enter then gives CANCEL, the focused button's command,
    // not the OK the box opened on.
    sendKey(focusedControl(box.window), VK_TAB);
    ASSERT_TRUE(uitest::waitForFocus(box.window, kCancel));
    sendKey(focusedControl(box.window), VK_RETURN);
    EXPECT_EQ(uitest::finish(box)["action"], "CANCEL");
}

TEST(MessageBox, KeysOnTheCheckBoxAreADialogs) {
    // Space toggles the check box; Enter there presses the button the box
    // opened on, Esc closes it as the close box does.
    struct {
        const char *name;
        UINT key;
        const char *action;
    } cases[] = {{"Enter", VK_RETURN, "NO"}, {"Escape", VK_ESCAPE, "(none)"}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        Opened box = openBox("Check box keys", YES_NO_CANCEL | MessageBox::DONOTASKAGAIN, CONFIRMATION,
                             {"Keys on the check box"});
        ASSERT_NE(box.window, nullptr);
        ASSERT_TRUE(uitest::waitForFocus(box.window, kNo));
        // From No, two Tabs pass Cancel and reach the check box, which comes after the buttons in
        // tab order.
        sendKey(focusedControl(box.window), VK_TAB);
        sendKey(focusedControl(box.window), VK_TAB);
        ASSERT_TRUE(uitest::waitForFocus(box.window, kCheckBox));
        HWND checkBox = focusedControl(box.window);
        // Space checks the box, so dontask is "1" in both cases. With Enter the action is NO, the
        // button focus opened on; with Escape it is "(none)", and the check still counts.
        sendKey(checkBox, VK_SPACE);
        sendKey(checkBox, row.key);
        auto result = uitest::finish(box);
        EXPECT_EQ(result["action"], row.action);
        EXPECT_EQ(result["dontask"], "1");
        EXPECT_EQ(result["owner-enabled"], "1");
    }
}

TEST(MessageBox, ShiftTabGoesBackAndWrapsAround) {
    Opened box = openBox("Shift Tab", YES_NO_CANCEL, WARNING, {"Backwards"});
    ASSERT_NE(box.window, nullptr);
    ASSERT_TRUE(uitest::waitForFocus(box.window, kYes));
    // Going back from Yes, the first button, wraps around to Cancel, the last. Space on Cancel
    // then presses it.
    typeKey(VK_TAB, true);
    ASSERT_TRUE(uitest::waitForFocus(box.window, kCancel));
    sendKey(focusedControl(box.window), VK_SPACE);
    EXPECT_EQ(uitest::finish(box)["action"], "CANCEL");
}

TEST(MessageBox, CheckBoxDrivesDontAsk) {
    struct {
        int clicks;
        const char *dontAsk;
    } cases[] = {{1, "1"}, {2, "0"}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.clicks);
        Opened box = openBox("Do not ask", OK | MessageBox::DONOTASKAGAIN, CONFIRMATION, {"Ask again?"});
        ASSERT_NE(box.window, nullptr);
        // One click checks the box and a second unchecks it. dontask reports the state when OK is
        // pressed, not the number of clicks.
        for (int i = 0; i < row.clicks; ++i)
            ASSERT_TRUE(pressButton(box.window, kCheckBox));
        ASSERT_TRUE(pressButton(box.window, kOk));
        auto result = uitest::finish(box);
        EXPECT_EQ(result["action"], "OK");
        EXPECT_EQ(result["dontask"], row.dontAsk);
    }
}

TEST(MessageBox, ComesBackToTheFrontWhenAnotherWindowIsActivated) {
    Opened box = openBox("Stay in front", OK, WARNING, {"Still here"});
    ASSERT_NE(box.window, nullptr);
    ASSERT_TRUE(uitest::waitForFocus(box.window, kOk));

    // Another top-level window of the test's own process takes the foreground away from the box.
    HWND other = CreateWindowExA(0, "STATIC", "Another window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    EXPECT_NE(GetForegroundWindow(), box.window);
    bool back = false;
    // Pumps this thread's messages, so the new window keeps working, up to 100 times 30 ms apart
    // (about 3 s), stopping as soon as the box is in front again.
    for (int i = 0; i < 100 && !back; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        back = GetForegroundWindow() == box.window;
        Sleep(30);
    }
    EXPECT_TRUE(back);
    DestroyWindow(other);
    ASSERT_TRUE(pressButton(box.window, kOk));
    uitest::finish(box);
}

namespace {

// CPU time (kernel and user) of the thread that runs WINDOW, in 100 ns units.
ULONGLONG cpuTimeOfWindowThread(HWND window) {
    // The thread id comes from the window. If the thread cannot be opened the result is 0, which
    // the caller treats as a failure.
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, GetWindowThreadProcessId(window, nullptr));
    if (!thread) return 0;
    FILETIME created, exited, kernel, user;
    ULONGLONG total = 0;
    if (GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        // Each FILETIME joins its high and low halves into one 64-bit count of 100 ns units;
        // kernel and user time are then added.
        total = (static_cast<ULONGLONG>(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
                (static_cast<ULONGLONG>(user.dwHighDateTime) << 32 | user.dwLowDateTime);
    }
    CloseHandle(thread);
    return total;
}

}  // namespace

TEST(MessageBox, TwoBoxesOfTwoProcessesSettleAndStayPressable) {
    // Two silent runs at once: neither box may keep taking the front from
    // the other.
    Opened boxes[2] = {openBox("First of two boxes", OK, ERROR_TYPE, {"One"}),
                       openBox("Second of two boxes", OK, ERROR_TYPE, {"Two"})};
    ASSERT_NE(boxes[0].window, nullptr);
    ASSERT_NE(boxes[1].window, nullptr);
    // One second for both boxes to settle before the CPU time is measured.
    Sleep(1000);
    ULONGLONG before[2], after[2];
    for (int i = 0; i < 2; ++i) {
        before[i] = cpuTimeOfWindowThread(boxes[i].window);
        ASSERT_GT(before[i], 0u) << "no thread times for box " << i;
    }
    Sleep(3000);
    for (int i = 0; i < 2; ++i)
        after[i] = cpuTimeOfWindowThread(boxes[i].window);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Waiting boxes use next to nothing; two fighting ones used about a
        // quarter of a core each.
        EXPECT_LT((after[i] - before[i]) / 10000, 50u) << "ms of CPU in 3 s";
    }
    const HWND front = GetForegroundWindow();
    // One of the two boxes ends up in front and keeps it.
    EXPECT_TRUE(front == boxes[0].window || front == boxes[1].window);
    for (Opened &box : boxes) {
        ASSERT_TRUE(pressButton(box.window, kOk));
        EXPECT_EQ(uitest::finish(box)["action"], "OK");
    }
}

TEST(FailureBox, ReasonBreaksAfterABlankOrSeparatorElseBetweenCharacters) {
    // Every character 10 pixels wide.
    auto widthOf = [](const std::string &text) { return 10 * static_cast<int>(text.size()); };
    struct {
        const char *name;
        std::string reason;
        int maxWidth;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits", "disk full", 90, {"disk full"}},
        {"after a blank, which goes", "no such file", 80, {"no such", "file"}},
        {"after a backslash, which stays", "C:\\Users\\Ann", 90, {"C:\\Users\\", "Ann"}},
        {"after the last separator that fits", "C:\\Users\\Ann", 80, {"C:\\", "Users\\", "Ann"}},
        {"a word longer than a line", "abcdefghijklmnopq", 80, {"abcdefgh", "ijklmnop", "q"}},
        {"a character wider than a line still goes", "ab", 5, {"a", "b"}},
        {"empty", "", 80, {""}},
        // A line shorter than the box's cut whatever its width.
        {"the cut counts characters",
         std::string(250, 'w'),
         100000,
         {std::string(99, 'w'), std::string(99, 'w'), std::string(52, 'w')}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // An empty reason still gives one empty line. 250 characters at an unlimited width are cut
        // by count into rows of 99, 99 and 52.
        EXPECT_EQ(ui::wrapReason(row.reason, row.maxWidth, widthOf), row.lines);
    }
}

TEST(FailureBox, ShowsTheWholeReasonAndGrowsToHoldIt) {
    const std::string folder = "C:\\users\\" + std::string(140, 'u') + "\\AppData\\LocalLow\\Sun\\Java\\Deployment";
    struct {
        const char *name;
        std::string reason;
    } cases[] = {
        {"short", "disk full"},
        {"long profile path", folder + "\\deployment.properties: cannot rewrite: the file is read-only"},
        {"one word wider than the screen", std::string(400, 'W')},
        {"names outside the ANSI code page",
         "C:\\Users\\Мария Иванова-Петренко\\AppData\\LocalLow\\張偉的資料\\Sun\\Java\\Deployment\\"
         "deployment.properties: cannot rewrite: the file is read-only"},
    };
    int shortHeight = 0;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The first Static label is the fixed heading, and the labels after it hold the wrapped
        // reason.
        Opened box = uitest::openWindow({"failure", row.reason}, ui::kFailureTitle);
        ASSERT_NE(box.window, nullptr);
        auto labels = uitest::controlsOfClass(box.window, "Static");
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(labels[0].text, "     Java plugin settings have not been changed      ");
        // The reason read back: nothing cut, nothing but blanks lost at the breaks.
        std::string shown, whole;
        // Blanks are stripped from both sides because a break may drop one. Any other lost or
        // changed character makes the texts differ.
        for (size_t i = 1; i < labels.size(); ++i)
            for (char c : wideText(labels[i].hwnd))
                if (c != ' ') shown += c;
        for (char c : row.reason)
            if (c != ' ') whole += c;
        EXPECT_EQ(shown, whole);
        RECT frame = windowRect(box.window);
        // The box stays within the screen's width and starts at or below the top of the screen,
        // and its client area holds the last row of the reason.
        EXPECT_LE(width(frame), GetSystemMetrics(SM_CXSCREEN));
        EXPECT_GE(frame.top, 0);
        EXPECT_GE(clientRectOnScreen(box.window).bottom, labels.back().rect.bottom);
        // The first case, "short", sets the reference height and has exactly one reason row. Every
        // longer reason must give a taller frame.
        if (shortHeight == 0) {
            EXPECT_EQ(labels.size(), 2u);
            shortHeight = height(frame);
        } else {
            EXPECT_GT(height(frame), shortHeight);
        }
        ASSERT_TRUE(pressButton(box.window, kOk));
        // The host reports "shown" as "1" for each failure box in this test.
        EXPECT_EQ(uitest::finish(box)["shown"], "1");
    }
}
