// The tuner's windows at 96, 120, 144 and 192 DPI (Wine's LogPixels), shown
// by the test host, which has no process manifest and a DPI-unaware thread:
// whatever the windows get, they get from the module's own manifest and the
// DPI awareness that they set for their thread. The DPI is the whole
// prefix's: these tests change it only while they hold the desktop (as every
// test that shows a window does) and put it back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "testsupport.h"
#include "ui_test_util.h"
#include "window_captions.h"

using namespace testsupport;
using uitest::kBoxOk;
using uitest::kCancel;
using uitest::Opened;

namespace {

// The system DPI of every Wine process started while it lives. Wine reads it
// at a process's start: from HKCU\Control Panel\Desktop, and the fonts' from
// HKCU\Software\Wine\Fonts.
class SystemDpi {
public:
    explicit SystemDpi(DWORD dpi) {
        for (Value &value : values_) {
            DWORD size = sizeof value.old;
            value.had = RegGetValueA(HKEY_CURRENT_USER, value.key, "LogPixels", RRF_RT_REG_DWORD, nullptr, &value.old,
                                     &size) == ERROR_SUCCESS;
            set(value.key, dpi);
        }
    }
    ~SystemDpi() {
        for (const Value &value : values_) {
            if (value.had) {
                set(value.key, value.old);
            } else {
                RegDeleteKeyValueA(HKEY_CURRENT_USER, value.key, "LogPixels");
            }
        }
    }
    SystemDpi(const SystemDpi &) = delete;
    SystemDpi &operator=(const SystemDpi &) = delete;

private:
    struct Value {
        const char *key;
        bool had = false;
        DWORD old = 0;
    };
    static void set(const char *key, DWORD dpi) {
        RegSetKeyValueA(HKEY_CURRENT_USER, key, "LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }
    Value values_[2] = {{"Control Panel\\Desktop"}, {"Software\\Wine\\Fonts"}};
};

// Rectangles as the windows have them, unscaled: this thread is made
// per-monitor aware (an unaware one would see every rectangle of a
// DPI-aware window mapped to 96 DPI).
void measureInPhysicalPixels() {
    using Set = DPI_AWARENESS_CONTEXT(WINAPI *)(DPI_AWARENESS_CONTEXT);
    auto set = reinterpret_cast<Set>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE), nullptr);
}

int width(const RECT &r) { return r.right - r.left; }
int height(const RECT &r) { return r.bottom - r.top; }

// What the host reported of the window: each "fit.N" value, as needed and width.
void expectCaptionsFit(std::map<std::string, std::string> &report, size_t controls) {
    for (size_t i = 0; i < controls; ++i) {
        const std::string key = "fit." + std::to_string(i);
        SCOPED_TRACE(key + "=" + report[key]);
        std::istringstream in(report[key]);
        int needed = -1, available = -1;
        in >> needed >> available;
        ASSERT_GT(needed, 0);
        EXPECT_LE(needed, available);
    }
}

// A length given at 96 DPI, at SCALE, within a pixel.
#define EXPECT_SCALED(actual, length96, scale) EXPECT_LE(std::abs((actual) - (length96) * (scale)), 1.0)

}  // namespace

TEST(HighDpi, SettingsWindowScalesItsLayoutAndItsCaptionsFit) {
    measureInPhysicalPixels();
    for (DWORD dpi : {96u, 120u, 144u, 192u}) {
        SCOPED_TRACE("LogPixels " + std::to_string(dpi));
        const double k = dpi / 96.0;
        const std::string properties = tempFolder() + "lumaset-dpi-" + std::to_string(GetCurrentProcessId());
        Opened window;
        {
            SystemDpi systemDpi(dpi);
            window = uitest::openWindow({"settings", properties, "1", "0", "0"}, "Lumaset");
        }
        ASSERT_NE(window.window, nullptr);

        // T, L, R as the system draws the frame; h as the boxes have it.
        const RECT frame = windowRect(window.window);
        const RECT client = clientRectOnScreen(window.window);
        const int T = client.top - frame.top, L = client.left - frame.left, R = frame.right - client.right;
        auto controls = listControls(window.window);
        ASSERT_EQ(controls.size(), 5u);
        const int h = height(controls[0].rect);
        std::printf("LogPixels %lu: insets T=%d L=%d R=%d, line height h=%d\n", static_cast<unsigned long>(dpi), T, L,
                    R, h);

        EXPECT_SCALED(frame.left, 150, k);
        EXPECT_SCALED(frame.top, 150, k);
        EXPECT_SCALED(width(frame), 310, k);
        EXPECT_SCALED(height(frame) - T - 3 * h, 64, k);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(controls[i].text);
            EXPECT_SCALED(controls[i].rect.left - frame.left, 10, k);
            EXPECT_SCALED(controls[i].rect.top - frame.top - T - i * h, 6 + 4 * i, k);
            EXPECT_SCALED(width(controls[i].rect) + L + R, 310 - 102 - 10, k);
            EXPECT_EQ(height(controls[i].rect), h);
        }
        for (int i = 3; i < 5; ++i) {
            SCOPED_TRACE(controls[i].text);
            EXPECT_SCALED(controls[i].rect.left - frame.left, i == 3 ? 90 : 160, k);
            EXPECT_SCALED(controls[i].rect.top - frame.top - T - 3 * h, 24, k);
            EXPECT_SCALED(width(controls[i].rect), 60, k);
            EXPECT_SCALED(height(controls[i].rect), 25, k);
        }

        // The logo at its natural size times the scale: its transparent
        // corner shows the background, its first two pills are blue and green.
        const int logoX = frame.left + width(frame) - static_cast<int>(std::lround(102 * k)) - L - R;
        const int logoY = frame.top + T + static_cast<int>(std::lround(3 * k));
        HDC screen = GetDC(nullptr);
        const COLORREF corner = GetPixel(screen, logoX + 1, logoY + 1);
        const COLORREF bluePill = GetPixel(screen, logoX + static_cast<int>(80 * k), logoY + static_cast<int>(6 * k));
        const COLORREF greenPill = GetPixel(screen, logoX + static_cast<int>(80 * k), logoY + static_cast<int>(16 * k));
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(corner, GetSysColor(COLOR_BTNFACE));
        EXPECT_GT(GetBValue(bluePill), GetRValue(bluePill));
        EXPECT_GT(GetGValue(greenPill), GetRValue(greenPill));

        ASSERT_TRUE(pressButton(window.window, kCancel));
        auto report = uitest::finish(window);
        // The window's own DPI, though the host's thread is unaware; and its
        // buttons are common controls 6, though the host has no manifest.
        EXPECT_EQ(report["dpi"], std::to_string(dpi));
        // Per monitor: Wine 8 refuses v2, and the window falls back to v1.
        EXPECT_EQ(report["awareness"], "2");
        EXPECT_EQ(report["ideal-size"], "1");
        expectCaptionsFit(report, 5);
        // The padlock, in the sizes of the system's icons at this DPI.
        const int big = static_cast<int>(std::lround(32 * k)), small = static_cast<int>(std::lround(16 * k));
        EXPECT_EQ(report["icon"], std::to_string(big) + "x" + std::to_string(big));
        EXPECT_EQ(report["small-icon"], std::to_string(small) + "x" + std::to_string(small));
    }
}

TEST(HighDpi, MessageBoxScalesItsGapsCentresOnTheWorkAreaAndItsCaptionsFit) {
    measureInPhysicalPixels();
    for (DWORD dpi : {96u, 144u}) {
        SCOPED_TRACE("LogPixels " + std::to_string(dpi));
        const double k = dpi / 96.0;
        Opened box;
        {
            SystemDpi systemDpi(dpi);
            box = uitest::openWindow({"messagebox", "Java settings changed", "1028", "1",
                                      "Java plugin settings have been successfully changed"},
                                     "Java settings changed");
        }
        ASSERT_NE(box.window, nullptr);
        const RECT frame = windowRect(box.window);
        const RECT client = clientRectOnScreen(box.window);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(box.window, MONITOR_DEFAULTTOPRIMARY), &monitor));
        const RECT &work = monitor.rcWork;
        EXPECT_LE(std::abs(frame.left - (work.left + (width(work) - width(frame)) / 2)), 1);
        EXPECT_LE(std::abs(frame.top - (work.top + (height(work) - height(frame)) / 2)), 1);

        auto labels = uitest::controlsOfClass(box.window, "Static");
        auto buttons = uitest::controlsOfClass(box.window, "Button");
        ASSERT_EQ(labels.size(), 1u);
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_SCALED(labels[0].rect.left - client.left, 5, k);
        EXPECT_SCALED(labels[0].rect.top - client.top, 5, k);
        EXPECT_SCALED(buttons[0].rect.top - labels[0].rect.bottom, 10, k);
        EXPECT_SCALED(buttons[1].rect.left - client.left, 11, k);

        ASSERT_TRUE(pressButton(box.window, kBoxOk));
        auto report = uitest::finish(box);
        EXPECT_EQ(report["action"], "OK");
        EXPECT_EQ(report["dpi"], std::to_string(dpi));
        EXPECT_EQ(report["ideal-size"], "1");
        expectCaptionsFit(report, 2);
    }
}

TEST(HighDpi, DpiChangedMovesTheWindowAndLaysItOutAgain) {
    // Wine never sends WM_DPICHANGED: the host sends it for 144 DPI and a
    // rectangle at (300, 200) to a window made at 96.
    measureInPhysicalPixels();
    const std::string properties = tempFolder() + "lumaset-dpi-" + std::to_string(GetCurrentProcessId());
    Opened window;
    {
        SystemDpi systemDpi(96);
        window = uitest::openWindow({"settings", properties, "1", "0", "0", "144", "300", "200"}, "Lumaset");
    }
    ASSERT_NE(window.window, nullptr);
    const RECT frame = windowRect(window.window);
    EXPECT_EQ(frame.left, 300);
    EXPECT_EQ(frame.top, 200);
    EXPECT_EQ(width(frame), 465);
    auto controls = listControls(window.window);
    ASSERT_EQ(controls.size(), 5u);
    EXPECT_EQ(controls[0].rect.left - frame.left, 15);
    for (int i = 3; i < 5; ++i) {
        SCOPED_TRACE(controls[i].text);
        EXPECT_SCALED(controls[i].rect.left - frame.left, i == 3 ? 90 : 160, 1.5);
        EXPECT_SCALED(width(controls[i].rect), 60, 1.5);
        EXPECT_SCALED(height(controls[i].rect), 25, 1.5);
    }
    ASSERT_TRUE(pressButton(window.window, kCancel));
    auto report = uitest::finish(window);
    expectCaptionsFit(report, 5);
}
