/*
 * Drives another process's user interface from tests. It finds visible top-level windows by exact
 * title, optionally limited to one process id, and polls every 50 ms until a timeout. It reads
 * controls with cross-process window messages and posts or injects clicks and keystrokes.
 * listControls takes the snapshot that findControl, boxText and describeWindows build on, and
 * windowText converts each wide text to UTF-8 for exact comparison. closeErrorBoxes combines these
 * to dismiss at most four "Error" boxes while a process runs.
 */
#include "testsupport.h"

namespace testsupport {
namespace {

// Carries the search criteria into findTopLevel and the result back out; pid 0 matches any
// process, and found stays null when nothing matches.
struct FindArgs {
    const std::string *title;
    DWORD pid;
    HWND found;
};

// Returning FALSE stops EnumWindows at the first match, so among several same-titled windows the
// one earliest in enumeration order wins.
BOOL CALLBACK findTopLevel(HWND hwnd, LPARAM lp) {
    auto *args = reinterpret_cast<FindArgs *>(lp);
    if (!IsWindowVisible(hwnd)) return TRUE;
    if (args->pid != 0) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != args->pid) return TRUE;
    }
    if (windowText(hwnd) != *args->title) return TRUE;
    args->found = hwnd;
    return FALSE;
}

HWND findTopLevelNow(const std::string &title, DWORD pid) {
    FindArgs args{&title, pid, nullptr};
    EnumWindows(findTopLevel, reinterpret_cast<LPARAM>(&args));
    return args.found;
}

BOOL CALLBACK collectChild(HWND hwnd, LPARAM lp) {
    reinterpret_cast<std::vector<HWND> *>(lp)->push_back(hwnd);
    return TRUE;
}

struct DescribeArgs {
    DWORD pid;
    std::string text;
};

// Appends one line per visible window of the process, listing only controls with nonempty text,
// such as window "Error": [OK] [Cancel].
BOOL CALLBACK describeTopLevel(HWND hwnd, LPARAM lp) {
    auto *args = reinterpret_cast<DescribeArgs *>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != args->pid || !IsWindowVisible(hwnd)) return TRUE;
    args->text += "window \"" + windowText(hwnd) + "\":";
    for (const Control &c : listControls(hwnd)) {
        if (!c.text.empty()) args->text += " [" + c.text + "]";
    }
    args->text += "\n";
    return TRUE;
}

}  // namespace

std::string windowText(HWND hwnd) {
    // WM_GETTEXT works across processes, unlike GetWindowText on another's
    // controls; wide, so that a text outside the ANSI code page reads as it is.
    LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return {};
    // WM_GETTEXT counts the terminating null in its buffer size, so a 5-character text needs 6
    // characters here.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT got = SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    // Trims to what was actually copied, which can be shorter if the text changed between the two
    // messages; nothing copied gives an empty string.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return utf8(text);
}

HWND waitForWindow(const std::string &title, DWORD timeoutMs, DWORD pid) {
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND hwnd = findTopLevelNow(title, pid)) return hwnd;
        // Unsigned subtraction keeps the elapsed time right across GetTickCount wraparound, and
        // one search always runs even with a zero timeout.
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(50);
    }
}

bool waitForWindowGone(const std::string &title, DWORD timeoutMs, DWORD pid) {
    DWORD start = GetTickCount();
    while (findTopLevelNow(title, pid)) {
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(50);
    }
    return true;
}

std::string describeWindows(DWORD pid) {
    DescribeArgs args{pid, {}};
    EnumWindows(describeTopLevel, reinterpret_cast<LPARAM>(&args));
    return args.text;
}

RECT windowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

RECT clientRectOnScreen(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    // Treats the RECT as two POINTs so both corners move from client to screen coordinates.
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

HWND focusedControl(HWND top) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Focus is tracked per GUI thread, so the owner thread of the window is asked; on failure no
    // control reports as focused.
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

std::vector<Control> listControls(HWND top) {
    std::vector<HWND> children;
    EnumChildWindows(top, collectChild, reinterpret_cast<LPARAM>(&children));
    HWND focus = focusedControl(top);
    std::vector<Control> controls;
    for (HWND hwnd : children) {
        Control c;
        c.hwnd = hwnd;
        c.id = GetDlgCtrlID(hwnd);
        char cls[256] = "";
        GetClassNameA(hwnd, cls, sizeof cls);
        c.className = cls;
        c.text = windowText(hwnd);
        c.rect = windowRect(hwnd);
        c.visible = IsWindowVisible(hwnd) != FALSE;
        c.enabled = IsWindowEnabled(hwnd) != FALSE;
        // BM_GETCHECK is sent to every child whatever its class; only a BST_CHECKED reply counts
        // as checked.
        c.checked = SendMessageA(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
        c.focused = hwnd == focus;
        controls.push_back(c);
    }
    return controls;
}

// Returns the first control in enumeration order whose text matches exactly, or null.
HWND findControl(HWND top, const std::string &text) {
    for (const Control &c : listControls(top)) {
        if (c.text == text) return c.hwnd;
    }
    return nullptr;
}

bool pressButton(HWND top, const std::string &caption) {
    HWND button = findControl(top, caption);
    if (!button) return false;
    // Posted, not sent: a button that opens a modal loop must not block the test.
    PostMessageA(button, BM_CLICK, 0, 0);
    return true;
}

void sendKey(HWND target, UINT virtualKey) {
    UINT scan = MapVirtualKeyA(virtualKey, 0 /* MAPVK_VK_TO_VSC */);
    // The repeat count of 1 sits in bits 0-15 and the scan code in bits 16-23; the key-up value
    // adds bit 30 (previously down) and bit 31 (being released).
    LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    LPARAM up = down | (1L << 30) | (1L << 31);
    PostMessageA(target, WM_KEYDOWN, virtualKey, down);
    // WM_CHAR is posted only for keys that map to a character; a result of 0, as for arrow keys,
    // posts none.
    UINT ch = MapVirtualKeyA(virtualKey, 2 /* MAPVK_VK_TO_CHAR */);
    if (ch != 0) PostMessageA(target, WM_CHAR, ch, down);
    PostMessageA(target, WM_KEYUP, virtualKey, up);
}

// SendInput injects into the system input stream, so unlike sendKey the key reaches whichever
// window has keyboard focus.
void typeKey(UINT virtualKey, bool shift) {
    auto key = [](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, 0 /* MAPVK_VK_TO_VSC */));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        return input;
    };
    std::vector<INPUT> inputs;
    // Shift goes down before the key and up after it, so it modifies that key only.
    if (shift) inputs.push_back(key(VK_SHIFT, false));
    inputs.push_back(key(static_cast<WORD>(virtualKey), false));
    inputs.push_back(key(static_cast<WORD>(virtualKey), true));
    if (shift) inputs.push_back(key(VK_SHIFT, true));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void pressCloseBox(HWND top) { PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0); }

// Joins the Static controls' texts with no separator.
std::string boxText(HWND box) {
    std::string text;
    for (const Control &control : listControls(box))
        if (control.className == "Static") text += control.text;
    return text;
}

ErrorBoxes closeErrorBoxes(Process &process, const std::function<void()> &whileShown) {
    ErrorBoxes boxes;
    // Stops once the process exits or four boxes have been seen; the 100 ms wait per round keeps
    // the exit check frequent.
    while (!process.wait(0) && boxes.texts.size() < 4) {
        HWND box = waitForWindow("Error", 100, process.pid());
        if (box == nullptr) continue;
        boxes.texts.push_back(boxText(box));
        if (whileShown) whileShown();
        // A box without an OK button is recorded as not closed, yet the loop still waits up to 5 s
        // for it to go before searching again.
        if (!pressButton(box, "OK")) boxes.allClosed = false;
        waitForWindowGone("Error", 5000, process.pid());
    }
    return boxes;
}

}  // namespace testsupport
