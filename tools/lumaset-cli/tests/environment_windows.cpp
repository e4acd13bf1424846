// Windows in a process of their own for the broadcast tests of
// lumaset-cli --openwebstart.
//   environment_windows listen READY  one window; on WM_SETTINGCHANGE
//       "Environment" prints "Environment <HKCU JAVAWS_VM_ARGS as it then is>"
//       and ends with 0.
//   environment_windows stall READY STOP  one window whose thread has just
//       stopped answering, and ten, each on its own thread, that take 0.9 s
//       over WM_SETTINGCHANGE; once STOP is set, prints how many of the ten
//       it reached.
// READY and STOP name events of the test's, set when the windows are up.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "win32.h"

namespace {

LONG g_reached = 0;

bool IsEnvironmentChange(UINT message, LPARAM lParam) {
    return message == WM_SETTINGCHANGE && lParam != 0 &&
           std::wcscmp(reinterpret_cast<const wchar_t *>(lParam), L"Environment") == 0;
}

std::wstring UserValue() {
    wchar_t data[4096] = L"";
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"JAVAWS_VM_ARGS",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, data, &size) != ERROR_SUCCESS)
        return L"(none)";
    return data;
}

LRESULT CALLBACK Listen(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsEnvironmentChange(message, lParam)) {
        std::fwprintf(stdout, L"Environment %ls\n", UserValue().c_str());
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Slow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsEnvironmentChange(message, lParam)) {
        InterlockedIncrement(&g_reached);
        Sleep(900);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Hidden: a broadcast reaches every top-level window, shown or not.
HWND MakeWindow(const wchar_t *className, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);  // a second thread's register fails: the class is there
    return CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, wc.hInstance,
                           nullptr);
}

void Pump() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
}

struct Start {
    HANDLE up;  // set once the thread's window is there (and, stalled, no longer answered)
};

DWORD WINAPI Stalled(void *arg) {
    if (!MakeWindow(L"lumaset-stalled", DefWindowProcW)) return 1;
    // It has answered: its queue was read a moment ago, as a program that
    // just got busy, so the system does not call it hung yet.
    MSG msg;
    const DWORD until = GetTickCount() + 200;
    while (GetTickCount() < until) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(10);
    }
    SetEvent(static_cast<Start *>(arg)->up);
    Sleep(INFINITE);
    return 0;
}

DWORD WINAPI Answering(void *arg) {
    if (!MakeWindow(L"lumaset-slow", Slow)) return 1;
    SetEvent(static_cast<Start *>(arg)->up);
    Pump();
    return 0;
}

lumaset::win32::Handle OpenEvent(const wchar_t *name) {
    return lumaset::win32::Handle(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name));
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc >= 3 && std::wcscmp(argv[1], L"listen") == 0) {
        lumaset::win32::Handle ready = OpenEvent(argv[2]);
        if (!ready.valid() || !MakeWindow(L"lumaset-listen", Listen)) return 2;
        SetEvent(ready.get());
        Pump();
        return 0;
    }
    if (argc >= 4 && std::wcscmp(argv[1], L"stall") == 0) {
        lumaset::win32::Handle ready = OpenEvent(argv[2]), stop = OpenEvent(argv[3]);
        if (!ready.valid() || !stop.valid()) return 2;
        // The ten first, so that the stalled one has only just stopped.
        lumaset::win32::Handle threads[11], up[11];
        Start starts[11];
        for (int i = 0; i < 11; ++i) {
            up[i].reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            starts[i].up = up[i].get();
            threads[i].reset(CreateThread(nullptr, 0, i < 10 ? Answering : Stalled, &starts[i], 0, nullptr));
            if (!threads[i].valid() || WaitForSingleObject(up[i].get(), 10000) != WAIT_OBJECT_0) return 2;
        }
        SetEvent(ready.get());
        WaitForSingleObject(stop.get(), 60000);
        std::printf("%ld\n", InterlockedCompareExchange(&g_reached, 0, 0));
        std::fflush(stdout);
        ExitProcess(0);  // the stalled thread never returns
    }
    return 2;
}
