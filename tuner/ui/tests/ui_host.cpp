// Test host for the tuner's windows. Shows one window with the arguments of
// its command line, waits until it is closed, and prints what the window
// reported on standard output.
//
//   ui_host messagebox TITLE MASK TYPE [LINE...]
//       the message box with TITLE and LINES (any characters); prints
//       "action=<command or (none)>", "dontask=<0|1>" and whether the owner
//       is enabled again ("owner-enabled=<0|1>")
//   ui_host failure REASON
//       the failure box with REASON (any characters); prints "shown=1" once
//       it is closed
//   ui_host settings PROPERTIES D3D NODDRAW VRAM [DPI X Y]
//       the settings window for the settings file PROPERTIES, with the logo
//       lock.gif beside the host: reads PROPERTIES (when it exists) as the
//       tuner does, shows the window preset from the three 0/1 values, runs
//       until the window is closed and prints "closed=1", after a failed
//       write on OK "rewrite-failed=1" first. With DPI X Y the window is then
//       sent WM_DPICHANGED for DPI with a rectangle at (X, Y).
//
// Both windows print how they came out, as the window itself sees it: its DPI
// ("dpi=N") and DPI awareness ("awareness=N", 2 for per monitor), whether its buttons are common controls 6
// ("ideal-size=1": only they answer BCM_GETIDEALSIZE), and for each button and check box N "fit.N=NEEDED WIDTH
// CAPTION": the width its caption needs (a check box's glyph, gap and text; a button's text, in the control's own font)
// and the control's width; and the window class's icons ("icon=WxH", "small-icon=WxH").
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FailureBox.h"
#include "c_file.h"
#include "Image.h"
#include "LumasetWindow.h"
#include "MessageBox.h"
#include "message_pump.h"
#include "utf16.h"
// After <windows.h>, which the headers above bring.
#include <commctrl.h>

namespace {

// The logo: lock.gif beside the host (the build copies it there); an empty
// image when it cannot be read, as the main object goes on without it.
ui::Image readLogo() {
    wchar_t host[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, host, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::wstring file(host, length);
    file = file.substr(0, file.find_last_of(L"\\/") + 1) + L"lock.gif";
    lumaset::utf16::File in = lumaset::utf16::openFile(file.c_str(), L"rb");
    if (!in) return {};
    std::string bytes;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in.get())) > 0)
        bytes.append(block, got);
    if (std::ferror(in.get())) return {};
    return ui::Image::decode(bytes.data(), bytes.size());
}

// A control's caption width in its own font, as it draws it.
int captionWidth(HWND control, const std::string &caption) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

void reportLayout(HWND top) {
    // Measured as the tuner's windows are made: DPI aware.
    const ui::WindowCreationScope scope;
    const UINT dpi = ui::windowDpi(top);
    std::printf("dpi=%u\n", dpi);
    // The window's DPI awareness: 0 unaware, 1 system, 2 per monitor (v1 or v2).
    using WindowContext = DPI_AWARENESS_CONTEXT(WINAPI *)(HWND);
    using Awareness = int(WINAPI *)(DPI_AWARENESS_CONTEXT);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    auto windowContext = reinterpret_cast<WindowContext>(
        reinterpret_cast<void *>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    auto awareness = reinterpret_cast<Awareness>(
        reinterpret_cast<void *>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (windowContext && awareness) std::printf("awareness=%d\n", awareness(windowContext(top)));
    int index = 0;
    bool idealSize = false;
    for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[16] = "";
        GetClassNameA(child, className, sizeof className);
        if (_stricmp(className, "Button") != 0) continue;
        char text[256] = "";
        GetWindowTextA(child, text, sizeof text);
        const LONG type = GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK;
        int needed = captionWidth(child, text);
        if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
            needed += ui::checkGlyphWidth(dpi) + ui::scaled(6, dpi);
        } else {
            SIZE ideal{};
            idealSize = idealSize || SendMessageA(child, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
        }
        RECT r{};
        GetWindowRect(child, &r);
        std::printf("fit.%d=%d %ld %s\n", index++, needed, static_cast<long>(r.right - r.left), text);
    }
    std::printf("ideal-size=%d\n", idealSize ? 1 : 0);
    // The class's icons, big and small, as "WIDTHxHEIGHT" (0x0: none).
    for (int which : {GCLP_HICON, GCLP_HICONSM}) {
        ICONINFO info{};
        BITMAP bitmap{};
        HICON icon = reinterpret_cast<HICON>(GetClassLongPtrA(top, which));
        if (icon && GetIconInfo(icon, &info)) {
            GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            if (info.hbmMask) DeleteObject(info.hbmMask);
        }
        std::printf("%s=%ldx%ld\n", which == GCLP_HICON ? "icon" : "small-icon", static_cast<long>(bitmap.bmWidth),
                    static_cast<long>(bitmap.bmHeight));
    }
    std::fflush(stdout);
}

// The settings window as the main object shows it, with the logo the main
// object would have loaded and PROPERTIES as the settings file, read (when it
// exists) and written on OK through the core, as the main object does.
class SettingsWindow : public LumasetWindow {
public:
    explicit SettingsWindow(const std::string &properties) : properties_(properties) {
        lumaset::SettingsFile file(properties);
        if (!file.Missing()) enabled_ = lumaset::ReadSettings(file).m_EnabledJRE;
    }

protected:
    void settingsChosen(const ParamsValues &values) override {
        lumaset::RewriteSettings(properties_, enabled_, values);
    }
    void rewriteFailed() override { std::printf("rewrite-failed=1\n"); }

private:
    std::string properties_;
    std::vector<std::string> enabled_;
};

// The arguments, taken wide and given in UTF-8: a title, a line or a reason
// may be outside the ANSI code page. Empty when they cannot be.
std::vector<std::string> utf8Arguments() {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i) {
        std::string arg;
        if (!lumaset::utf16::toUtf8(std::wstring_view(wide[i]), &arg)) {
            args.clear();
            break;
        }
        args.push_back(arg);
    }
    LocalFree(wide);
    return args;
}

int showMessageBox(int argc, char **argv) {
    const std::vector<std::string> args = utf8Arguments();
    if (argc < 5 || args.size() != static_cast<size_t>(argc)) return 2;
    const std::vector<std::string> lines(args.begin() + 5, args.end());
    ui::HiddenFrame owner;
    MessageBox box(owner.get(), args[2], lines, std::atoi(argv[3]), std::atoi(argv[4]));
    if (box.window()) reportLayout(box.window());
    box.show();
    auto action = box.getButtonAction();
    std::printf("action=%s\ndontask=%d\n", action ? action->c_str() : "(none)", box.m_bDontAsk ? 1 : 0);
    std::printf("owner-enabled=%d\n", IsWindowEnabled(owner.get()) ? 1 : 0);
    return 0;
}

int showFailure(int argc) {
    const std::vector<std::string> args = utf8Arguments();
    if (argc != 3 || args.size() != 3) return 2;
    ui::showFailure(nullptr, args[2]);
    std::printf("shown=1\n");
    return 0;
}

int showSettings(int argc, char **argv) {
    if (argc != 6 && argc != 9) return 2;
    const std::string properties = argv[2];
    SettingsWindow app(properties);
    lumaset::ParamsValues values;
    values.m_bD3D = std::strcmp(argv[3], "1") == 0;
    values.m_bNoDDraw = std::strcmp(argv[4], "1") == 0;
    values.m_bForceVram = std::strcmp(argv[5], "1") == 0;
    try {
        app.ShowUI(values, readLogo());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (argc == 9) {
        const int dpi = std::atoi(argv[6]), x = std::atoi(argv[7]), y = std::atoi(argv[8]);
        RECT suggested{x, y, x + 400, y + 300};
        SendMessageA(app.window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }
    reportLayout(app.window());
    // The message loop that the runtime host runs while a window is left.
    MSG msg;
    while (app.window() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        lumaset::win32::dispatchMessage(msg);
    }
    std::printf("closed=1\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "messagebox") == 0) return showMessageBox(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "settings") == 0) return showSettings(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "failure") == 0) return showFailure(argc);
    std::fprintf(stderr,
                 "usage: ui_host messagebox TITLE MASK TYPE [LINE...]\n"
                 "       ui_host failure REASON\n"
                 "       ui_host settings PROPERTIES D3D NODDRAW VRAM [DPI X Y]\n");
    return 2;
}
