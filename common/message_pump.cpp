#include "message_pump.h"

#include <windows.h>

#include <vector>

namespace lumaset::win32 {

namespace {

BOOL CALLBACK collectWindow(HWND window, LPARAM list) {
    // No exception may pass through the system's frames.
    try {
        reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL CALLBACK findVisibleWindow(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window)) {
        *reinterpret_cast<bool *>(found) = true;
        return FALSE;
    }
    return TRUE;
}

bool applicationHasWindow() {
    bool found = false;
    EnumWindows(findVisibleWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

void dispatchWhileWindowsExist() {
    MSG msg;
    while (applicationHasWindow()) {
        // Wakes up now and then for windows that another thread owns.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            dispatchMessage(msg);
        }
    }
}

void dispatchMessage(MSG &msg) {
    const HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root && (GetWindowLongW(root, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && IsDialogMessageW(root, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void destroyThreadWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), collectWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        if (IsWindow(window)) DestroyWindow(window);
    }
}

}  // namespace lumaset::win32
