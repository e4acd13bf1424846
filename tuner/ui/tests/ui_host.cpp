// Test host for the tuner's windows. Shows one window with the arguments of
// its command line, waits until it is closed, and prints what the window
// reported on standard output.
//
//   ui_host messagebox TITLE MASK TYPE [LINE...]
//       prints "action=<command or (none)>", "dontask=<0|1>" and whether the
//       owner is enabled again ("owner-enabled=<0|1>")
//   ui_host failure REASON
//       the failure box with REASON (any characters); prints "shown=1" once
//       it is closed
//   ui_host settings PROPERTIES D3D NODDRAW VRAM
//       the settings window for the settings file PROPERTIES, with the logo
//       lock.gif beside the host: reads PROPERTIES (when it exists) as the
//       tuner does, shows the window preset from the three 0/1 values, runs
//       until the window is closed and prints "closed=1", after a failed
//       write on OK "rewrite-failed=1" first
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FailureBox.h"
#include "Image.h"
#include "LumasetWindow.h"
#include "MessageBox.h"
#include "utf16.h"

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

// The settings window as the main object shows it, with the logo the main
// object would have loaded and PROPERTIES as the settings file.
class SettingsWindow : public LumasetWindow {
public:
    explicit SettingsWindow(const std::string &properties) {
        m_JREPath = properties;
        m_LogoImage = readLogo();
    }

protected:
    void rewriteFailed() override { std::printf("rewrite-failed=1\n"); }
};

int showMessageBox(int argc, char **argv) {
    if (argc < 5) return 2;
    std::vector<std::string> lines(argv + 5, argv + argc);
    ui::HiddenFrame owner;
    MessageBox box(owner.get(), argv[2], lines, std::atoi(argv[3]), std::atoi(argv[4]));
    box.show();
    auto action = box.getButtonAction();
    std::printf("action=%s\ndontask=%d\n", action ? action->c_str() : "(none)", box.m_bDontAsk ? 1 : 0);
    std::printf("owner-enabled=%d\n", IsWindowEnabled(owner.get()) ? 1 : 0);
    return 0;
}

int showFailure(int argc, char **) {
    if (argc != 3) return 2;
    // Taken wide: a reason may name a folder outside the ANSI code page.
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string reason;
    const bool valid = wide && count == 3 && lumaset::utf16::toUtf8(std::wstring_view(wide[2]), &reason);
    LocalFree(wide);
    if (!valid) return 2;
    ui::showFailure(nullptr, reason);
    std::printf("shown=1\n");
    return 0;
}

int showSettings(int argc, char **argv) {
    if (argc != 6) return 2;
    const std::string properties = argv[2];
    SettingsWindow app(properties);
    if (lumaset::File file{lumaset::utf16::openFile(properties, "rb")}) app.ParseFile(file.get());
    LumasetCore::ParamsValues values;
    values.m_bD3D = std::strcmp(argv[3], "1") == 0;
    values.m_bNoDDraw = std::strcmp(argv[4], "1") == 0;
    values.m_bForceVram = std::strcmp(argv[5], "1") == 0;
    try {
        app.ShowUI(values);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The message loop that the runtime host runs while a window is left.
    MSG msg;
    while (app.window() && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    std::printf("closed=1\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "messagebox") == 0) return showMessageBox(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "settings") == 0) return showSettings(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "failure") == 0) return showFailure(argc, argv);
    std::fprintf(stderr,
                 "usage: ui_host messagebox TITLE MASK TYPE [LINE...]\n"
                 "       ui_host failure REASON\n"
                 "       ui_host settings PROPERTIES D3D NODDRAW VRAM\n");
    return 2;
}
