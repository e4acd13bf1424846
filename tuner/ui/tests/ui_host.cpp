// Test host for the tuner's windows. Shows one window with the arguments of
// its command line, waits until it is closed, and prints what the window
// reported on standard output.
//
//   ui_host messagebox TITLE MASK TYPE [LINE...]
//       prints "action=<command or (none)>", "dontask=<0|1>" and whether the
//       owner is enabled again ("owner-enabled=<0|1>")
//   ui_host settings PROPERTIES D3D NODDRAW VRAM
//       builds the main object through a runtime of its own, whose
//       deployment home is the folder of PROPERTIES (a deployment.properties
//       file), reads PROPERTIES (when it exists) as the tuner does, shows the
//       settings window preset from the three 0/1 values, runs until the
//       window is closed and prints "closed=1"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Lumaset.h"
#include "Runtime.h"
#include "ui/MessageBox.h"
#include "utf16.h"

namespace {

// ---- The runtime of the settings window ------------------------------------
// What the tuner asks of its runtime, served by this host: the archive's
// resources are the files of the same name beside the host (the build copies
// lock.gif there), and getUserHome gives the folder of PROPERTIES.

std::string g_userHome;

long getUserHome(char *buffer, size_t size) {
    if (g_userHome.size() < size) std::memcpy(buffer, g_userHome.c_str(), g_userHome.size() + 1);
    return static_cast<long>(g_userHome.size());
}

const char *getProperty(const char *name) {
    if (std::strcmp(name, "java.home") == 0) return ".";
    if (std::strcmp(name, "file.separator") == 0) return "\\";
    return nullptr;
}

int readResource(const char *path, void **data, size_t *size) {
    wchar_t host[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, host, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return -1;
    std::wstring file(host, length);
    std::wstring name;
    const char *base = std::strrchr(path, '/');
    if (!lumaset::utf16::toWide(base ? base + 1 : path, &name)) return -1;
    file = file.substr(0, file.find_last_of(L"\\/") + 1) + name;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(_wfopen(file.c_str(), L"rb"), &std::fclose);
    if (!in) return -1;
    std::string bytes;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in.get())) > 0)
        bytes.append(block, got);
    if (std::ferror(in.get())) return -1;
    *data = new char[bytes.size()];
    std::memcpy(*data, bytes.data(), bytes.size());
    *size = bytes.size();
    return 0;
}

void freeBuffer(void *data) { delete[] static_cast<char *>(data); }

// Only com.sun.deploy.config.Config exists; the object stands for it and is never read.
int g_config;

RuntimeClass *loadClass(const char *, const char *className) {
    if (std::strcmp(className, "com.sun.deploy.config.Config") != 0) return nullptr;
    return reinterpret_cast<RuntimeClass *>(&g_config);
}

void *getMethod(RuntimeClass *, const char *name) {
    return std::strcmp(name, "getUserHome") == 0 ? reinterpret_cast<void *>(&getUserHome) : nullptr;
}

const char *lastError() { return "not served by ui_host"; }

void exitProcess(int code) {
    std::fflush(nullptr);
    std::exit(code);
}

const RuntimeApi kRuntime = {RUNTIME_API_VERSION, getProperty, readResource, freeBuffer,
                             loadClass,           getMethod,   lastError,    exitProcess};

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

int showSettings(int argc, char **argv) {
    if (argc != 6) return 2;
    const std::string properties = argv[2];
    const size_t slash = properties.find_last_of("\\/");
    g_userHome = slash == std::string::npos ? std::string(".") : properties.substr(0, slash);
    lumaset::setRuntime(&kRuntime);
    Lumaset app;
    if (lumaset::File file{lumaset::utf16::openFile(properties, "rb")}) app.ParseFile(file.get());
    Lumaset::ParamsValues values;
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
    std::fprintf(stderr,
                 "usage: ui_host messagebox TITLE MASK TYPE [LINE...]\n"
                 "       ui_host settings PROPERTIES D3D NODDRAW VRAM\n");
    return 2;
}
