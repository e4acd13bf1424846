// The settings window as a user meets it: the real window of the test host,
// measured against its geometry, read and pressed through the window driver;
// the settings file checked byte for byte afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files.h"
#include "testsupport.h"
#include "ui_test_util.h"
#include "window_captions.h"

using namespace testsupport;
using uitest::kBox0;
using uitest::kBox1;
using uitest::kBox2;
using uitest::kBoxOk;
using uitest::kCancel;
using uitest::kOk;
using uitest::Opened;

namespace {

// One enabled runtime entry with an argument string that carries no switch.
const std::string kSettings =
    "deployment.javaws.jre.0.platform=1.6\r\n"
    "deployment.javaws.jre.0.enabled=true\r\n"
    "deployment.javaws.jre.0.args=-Xmx256m\r\n";

// Builds the args line the window is expected to write: the original -Xmx256m, then the d3d,
// noddraw and ddforcevram switches in that order, each '=' escaped with a backslash. For example,
// argsLine(true, false, true) gives "...=-Xmx256m -Dsun.java2d.d3d\=true
// -Dsun.java2d.noddraw\=false -Dsun.java2d.ddforcevram\=true". Callers append the CRLF.
std::string argsLine(bool d3d, bool noDDraw, bool forceVram) {
    auto text = [](bool on) { return on ? "true" : "false"; };
    return std::string("deployment.javaws.jre.0.args=-Xmx256m") + " -Dsun.java2d.d3d\\=" + text(d3d) +
           " -Dsun.java2d.noddraw\\=" + text(noDDraw) + " -Dsun.java2d.ddforcevram\\=" + text(forceVram);
}

// A folder of its own under the temporary folder, removed with its files.
class TempFolder {
public:
    // The name joins the process id and the tick count, so two test processes, or two folders made
    // at different moments, get distinct folders.
    TempFolder()
        : path_(testsupport::freshTempFolder("lumaset-ui-" + std::to_string(GetCurrentProcessId()) + "-" +
                                             std::to_string(GetTickCount()))) {}
    // The whole tree goes, including files the host wrote. Each loop row builds its own
    // TempFolder, so each row starts from an empty folder.
    ~TempFolder() { testsupport::removeTree(path_); }
    // Only joins the path and creates nothing. For example, "missing\\deployment.properties" names
    // a file in a subfolder that does not exist.
    std::string file(const std::string &name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

using testsupport::readFile;
using testsupport::writeFile;

// The window is the top-level "Lumaset" window of the host's settings mode. The three presets are
// passed as "0" or "1". The returned window is null when none appeared in time, so each caller
// asserts on it first.
Opened openSettings(const std::string &properties, const char *d3d, const char *noDDraw, const char *forceVram) {
    return uitest::openWindow({"settings", properties, d3d, noDDraw, forceVram}, "Lumaset");
}

// Where every keyboard case starts: kSettings written to PROPERTIES, the
// window opened on it with the first box checked, and the focus arrived on
// that box. Call it inside ASSERT_NO_FATAL_FAILURE.
void openForKeys(const std::string &properties, Opened &window) {
    writeFile(properties, kSettings);
    window = openSettings(properties, "1", "0", "0");
    ASSERT_NE(window.window, nullptr);
    // Each keyboard case sends its keys to focusedControl, so the focus must already be on the
    // first box. waitForFocus polls it for up to about two seconds.
    ASSERT_TRUE(uitest::waitForFocus(window.window, kBox0));
}

// Height of one line of the system's message font, the font of the window's controls.
int messageFontLineHeight() {
    NONCLIENTMETRICSA metrics{};
    // SPI_GETNONCLIENTMETRICS needs cbSize set before the call.
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectA(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    // The font is selected into a screen DC so that GetTextMetrics measures it. The old object is
    // put back before the DC is released and the font is deleted.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    // For example, a tmHeight of 15 with an external leading of 1 gives h = 16. The window lays
    // out its rows with this h.
    return tm.tmHeight + tm.tmExternalLeading;
}

int width(const RECT &r) { return r.right - r.left; }
int height(const RECT &r) { return r.bottom - r.top; }

}  // namespace

TEST(SettingsWindow, GeometryFollowsTheFrameInsetsAndLineHeight) {
    TempFolder folder;
    writeFile(folder.file("deployment.properties"), kSettings);
    Opened window = openSettings(folder.file("deployment.properties"), "1", "0", "0");
    ASSERT_NE(window.window, nullptr);

    // Insets from the real frame; h from the controls' font.
    const RECT frame = windowRect(window.window);
    const RECT client = clientRectOnScreen(window.window);
    // T is the title bar plus the top border, and L and R are the side borders. They are measured
    // so the expected numbers hold under any frame style.
    const int T = client.top - frame.top, L = client.left - frame.left, R = frame.right - client.right;
    const int h = messageFontLineHeight();
    // The bottom inset is only logged and not checked.
    std::printf("measured: insets T=%d L=%d R=%d B=%d, line height h=%d\n", T, L, R,
                static_cast<int>(frame.bottom - client.bottom), h);
    // Recorded into the test's XML output alongside the printed line.
    RecordProperty("insets", std::to_string(T) + "," + std::to_string(L) + "," + std::to_string(R));
    RecordProperty("lineHeight", h);

    EXPECT_EQ(frame.left, 150);
    EXPECT_EQ(frame.top, 150);
    EXPECT_EQ(width(frame), 310);
    // For example, T = 31 and h = 16 give a frame 143 high.
    EXPECT_EQ(height(frame), T + 64 + 3 * h);
    // The frame has neither a sizing border nor a maximize box.
    EXPECT_EQ(GetWindowLongA(window.window, GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);

    // Expected positions are relative to the frame's top-left corner. The box rows are h + 4
    // apart, and the buttons sit 10 below the last box. With T = 31 and h = 16, the boxes land at
    // 37, 57 and 77 and the buttons at 103.
    struct {
        std::string caption;
        int x, y, width, height;
    } expected[] = {
        {kBox0, 10, T + 6, 198 - L - R, h},          {kBox1, 10, T + 10 + h, 198 - L - R, h},
        {kBox2, 10, T + 14 + 2 * h, 198 - L - R, h}, {kOk, 90, T + 24 + 3 * h, 60, 25},
        {kCancel, 160, T + 24 + 3 * h, 60, 25},
    };
    auto controls = listControls(window.window);
    // The table assumes listControls returns box0, box1, box2, OK, Cancel in that order. The size
    // check keeps expected[i] in range.
    ASSERT_EQ(controls.size(), 5u);
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(expected[i].caption);
        const Control &c = controls[i];
        EXPECT_EQ(c.text, expected[i].caption);
        EXPECT_EQ(c.rect.left - frame.left, expected[i].x);
        EXPECT_EQ(c.rect.top - frame.top, expected[i].y);
        EXPECT_EQ(width(c.rect), expected[i].width);
        EXPECT_EQ(height(c.rect), expected[i].height);
    }

    // The logo at (W - 102 - L - R, T + 3): its transparent corner shows the
    // window's background, its first and second pills are blue and green.
    const int logoX = frame.left + 310 - 102 - L - R, logoY = frame.top + T + 3;
    // The pixels are read from the screen itself, so the window must be on top and uncovered here.
    // For example, with L = R = 8 the logo starts 192 right of the frame's left edge.
    HDC screen = GetDC(nullptr);
    COLORREF corner = GetPixel(screen, logoX, logoY);
    COLORREF bluePill = GetPixel(screen, logoX + 80, logoY + 6);
    COLORREF greenPill = GetPixel(screen, logoX + 80, logoY + 16);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(corner, GetSysColor(COLOR_BTNFACE));
    // Only the channels are compared, not exact colours, so any shade of blue or green passes.
    EXPECT_GT(GetBValue(bluePill), GetRValue(bluePill));
    EXPECT_GT(GetGValue(greenPill), GetRValue(greenPill));
    EXPECT_GT(GetGValue(greenPill), GetBValue(greenPill));

    ASSERT_TRUE(pressButton(window.window, kCancel));
    // finish fails the test if the host timed out or exited with a code other than 0.
    uitest::finish(window);
}

TEST(SettingsWindow, CheckBoxesShowThePresets) {
    struct {
        const char *d3d, *noDDraw, *forceVram;
    } cases[] = {{"1", "0", "0"}, {"0", "1", "1"}};
    for (const auto &row : cases) {
        SCOPED_TRACE(std::string(row.d3d) + row.noDDraw + row.forceVram);
        TempFolder folder;
        writeFile(folder.file("deployment.properties"), kSettings);
        Opened window = openSettings(folder.file("deployment.properties"), row.d3d, row.noDDraw, row.forceVram);
        ASSERT_NE(window.window, nullptr);
        // The five Buttons are the three check boxes followed by OK and Cancel. Indexes 0 to 2 are
        // the boxes.
        auto boxes = uitest::controlsOfClass(window.window, "Button");
        ASSERT_EQ(boxes.size(), 5u);
        // Only the first character of the preset is compared with '1'.
        EXPECT_EQ(boxes[0].checked, *row.d3d == '1');
        EXPECT_EQ(boxes[1].checked, *row.noDDraw == '1');
        EXPECT_EQ(boxes[2].checked, *row.forceVram == '1');
        ASSERT_TRUE(pressButton(window.window, kCancel));
        uitest::finish(window);
    }
}

TEST(SettingsWindow, OkWritesTheBoxesAsTheyStand) {
    struct {
        const char *name;
        std::vector<std::string> toggled;
        bool d3d, noDDraw, forceVram;
    } cases[] = {
        {"nothing changed", {}, true, false, false},
        {"two boxes changed", {kBox0, kBox2}, false, false, true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string properties = folder.file("deployment.properties");
        writeFile(properties, kSettings);
        Opened window = openSettings(properties, "1", "0", "0");
        ASSERT_NE(window.window, nullptr);
        for (const std::string &box : row.toggled)
            ASSERT_TRUE(pressButton(window.window, box));
        ASSERT_TRUE(pressButton(window.window, kOk));
        auto result = uitest::finish(window);
        // The host prints closed=1 only after its message loop ends. An empty stderr means ShowUI
        // threw nothing.
        EXPECT_EQ(result["closed"], "1");
        EXPECT_EQ(result["stderr"], "");
        // Byte for byte: the first two lines are kept, and only the args line is rewritten, with a
        // CRLF ending.
        EXPECT_EQ(readFile(properties),
                  "deployment.javaws.jre.0.platform=1.6\r\n"
                  "deployment.javaws.jre.0.enabled=true\r\n" +
                      argsLine(row.d3d, row.noDDraw, row.forceVram) + "\r\n");
    }
}

TEST(SettingsWindow, CancelAndTheCloseBoxLeaveTheFileAlone) {
    struct {
        const char *name;
        void (*close)(HWND window);
    } cases[] = {
        {"Cancel", [](HWND window) { pressButton(window, kCancel); }},
        {"close box", [](HWND window) { pressCloseBox(window); }},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string properties = folder.file("deployment.properties");
        writeFile(properties, kSettings);
        Opened window = openSettings(properties, "1", "0", "0");
        ASSERT_NE(window.window, nullptr);
        ASSERT_TRUE(pressButton(window.window, kBox1));  // a change that must not be written
        row.close(window.window);
        auto result = uitest::finish(window);
        EXPECT_EQ(result["closed"], "1");
        // The file must equal what was written, with the same bytes and line endings.
        EXPECT_EQ(readFile(properties), kSettings);
    }
}

TEST(SettingsWindow, FailingRewriteShowsTheFailureBoxBeforeTheWindowCloses) {
    TempFolder folder;
    // A settings file in a folder that does not exist: the rewrite fails.
    const std::string properties = folder.file("missing\\deployment.properties");
    // Nothing is written first, so the host finds the file missing and reads no enabled runtimes
    // before showing the window.
    Opened window = openSettings(properties, "1", "0", "0");
    ASSERT_NE(window.window, nullptr);
    ASSERT_TRUE(pressButton(window.window, kOk));
    // Waits up to 20 seconds for a top-level window with the failure box's title.
    HWND box = waitForWindow("Java settings not changed", 20000);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindow(window.window)) << "the window closed before the box";
    // A disabled settings window shows that the box is modal to it.
    EXPECT_FALSE(IsWindowEnabled(window.window)) << "the box is not modal to the window";
    std::string text;
    // The static labels are joined with '|', so each phrase is found whichever label carries it.
    for (const Control &label : uitest::controlsOfClass(box, "Static"))
        text += label.text + "|";
    EXPECT_NE(text.find("Java plugin settings have not been changed"), std::string::npos) << text;
    EXPECT_NE(text.find("deployment.properties: cannot open"), std::string::npos) << text;
    ASSERT_TRUE(pressButton(box, kBoxOk));
    auto result = uitest::finish(window);
    // rewrite-failed=1 comes from the host's rewriteFailed override and is printed before
    // closed=1.
    EXPECT_EQ(result["rewrite-failed"], "1");
    EXPECT_EQ(result["closed"], "1");
    // Expects the failure to be reported on the host's stderr under this name.
    EXPECT_NE(result["stderr"].find("Lumaset.actionPerformed"), std::string::npos) << result["stderr"];
}

TEST(SettingsWindow, TabAndShiftTabGoRoundTheControlsInOrder) {
    TempFolder folder;
    Opened window;
    ASSERT_NO_FATAL_FAILURE(openForKeys(folder.file("deployment.properties"), window));
    // OK is the default button, drawn as such, while the focus is on a box.
    EXPECT_EQ(GetWindowLongA(findControl(window.window, kOk), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // Tab is sent to the focused control each time. The last step expects the order to wrap from
    // Cancel back to box0.
    for (const std::string &next : {kBox1, kBox2, kOk, kCancel, kBox0}) {
        SCOPED_TRACE(next);
        sendKey(focusedControl(window.window), VK_TAB);
        ASSERT_TRUE(uitest::waitForFocus(window.window, next));
    }
    // From box0, Shift+Tab must wrap backwards to Cancel.
    typeKey(VK_TAB, true);
    ASSERT_TRUE(uitest::waitForFocus(window.window, kCancel));
    ASSERT_TRUE(pressButton(window.window, kCancel));
    uitest::finish(window);
}

TEST(SettingsWindow, SpaceTogglesEnterWritesAndEscapeWritesNothing) {
    // The window opens with the focus on the first box, which is checked.
    struct {
        const char *name;
        int tabs;  // before Space and the last key
        UINT key;
        std::string expected;
    } cases[] = {
        {"Space on the first box, Enter", 0, VK_RETURN,
         "deployment.javaws.jre.0.platform=1.6\r\ndeployment.javaws.jre.0.enabled=true\r\n" +
             argsLine(false, false, false) + "\r\n"},
        {"Space on the third box, Enter", 2, VK_RETURN,
         "deployment.javaws.jre.0.platform=1.6\r\ndeployment.javaws.jre.0.enabled=true\r\n" +
             argsLine(true, false, true) + "\r\n"},
        {"Space on the first box, Escape", 0, VK_ESCAPE, kSettings},
        {"Enter on the focused Cancel", 4, VK_RETURN, kSettings},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string properties = folder.file("deployment.properties");
        Opened window;
        ASSERT_NO_FATAL_FAILURE(openForKeys(properties, window));
        // The Tabs are sent back to back, and only the focus after the last one is awaited.
        for (int i = 0; i < row.tabs; ++i)
            sendKey(focusedControl(window.window), VK_TAB);
        // Rows with 0, 1 or 2 Tabs land on box0, box1 or box2 and press Space there. The row with
        // 4 Tabs (box1, box2, OK, Cancel) lands on Cancel and presses no Space. For example, 2
        // Tabs then Space checks box2, and Enter writes argsLine(true, false, true).
        if (row.tabs < 3) {
            const std::string box = row.tabs == 0 ? kBox0 : row.tabs == 1 ? kBox1 : kBox2;
            ASSERT_TRUE(uitest::waitForFocus(window.window, box));
            sendKey(focusedControl(window.window), VK_SPACE);
        } else {
            ASSERT_TRUE(uitest::waitForFocus(window.window, kCancel));
        }
        // Enter on a box acts through the default OK button and writes the file. Escape, or Enter
        // on the focused Cancel, must leave the file as it was.
        sendKey(focusedControl(window.window), row.key);
        auto result = uitest::finish(window);
        EXPECT_EQ(result["closed"], "1");
        EXPECT_EQ(readFile(properties), row.expected);
    }
}
