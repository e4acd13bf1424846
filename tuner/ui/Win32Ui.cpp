/*
 * Shared Win32 helpers for the tuner's windows: registering window classes with the module's icon,
 * turning UTF-8 into wide text, building the system message font at a DPI and measuring text with
 * it, creating child controls, and reading frame insets, DPI and the check glyph's width.
 * Functions that only newer user32 versions have are looked up once into a static table, and each
 * caller falls back to the system-wide call when its entry is null. WindowCreationScope is meant
 * to surround window creation: it activates the module's manifest context and raises the thread's
 * DPI awareness, and undoes both when it ends.
 */
#include "Win32Ui.h"

#include "utf16.h"

namespace ui {
namespace {

const int kIconId = 101;

// The screen's device context for measuring text, released on every way out.
class ScreenDc {
public:
    // GetDC(nullptr) can fail and return null; the destructor only releases a DC it actually got.
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc &) = delete;
    ScreenDc &operator=(const ScreenDc &) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// Selects a GDI object into a DC for one scope.
class Selection {
public:
    // Keeps what SelectObject returns and selects it back on destruction, so the DC leaves the
    // scope holding its original object.
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~Selection() { SelectObject(dc_, old_); }
    Selection(const Selection &) = delete;
    Selection &operator=(const Selection &) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// What user32 has only on newer systems, looked up once. Each is null where
// the system lacks it; the callers then do as those systems do.
struct DpiFunctions {
    using SetThreadAwareness = DPI_AWARENESS_CONTEXT(WINAPI *)(DPI_AWARENESS_CONTEXT);
    using ForWindow = UINT(WINAPI *)(HWND);
    using AdjustForDpi = BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD, UINT);
    using ParametersForDpi = BOOL(WINAPI *)(UINT, UINT, void *, UINT, UINT);
    using MetricsForDpi = int(WINAPI *)(int, UINT);

    SetThreadAwareness setThreadAwareness = nullptr;  // Windows 10 1607
    ForWindow dpiForWindow = nullptr;                 // Windows 10 1607
    AdjustForDpi adjustWindowRect = nullptr;          // Windows 10 1607
    ParametersForDpi systemParameters = nullptr;      // Windows 10 1607
    MetricsForDpi systemMetrics = nullptr;            // Windows 10 1607

    // GetModuleHandleA only finds a module that is already loaded; if user32 is not loaded, every
    // entry stays null and every caller uses its fallback.
    DpiFunctions() {
        HMODULE user32 = GetModuleHandleA("user32.dll");
        if (!user32) return;
        setThreadAwareness = lookUp<SetThreadAwareness>(user32, "SetThreadDpiAwarenessContext");
        dpiForWindow = lookUp<ForWindow>(user32, "GetDpiForWindow");
        adjustWindowRect = lookUp<AdjustForDpi>(user32, "AdjustWindowRectExForDpi");
        systemParameters = lookUp<ParametersForDpi>(user32, "SystemParametersInfoForDpi");
        systemMetrics = lookUp<MetricsForDpi>(user32, "GetSystemMetricsForDpi");
    }

    template <class F>
    static F lookUp(HMODULE module, const char *name) {
        // A name this user32 lacks makes GetProcAddress return null, so the entry stays null.
        return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    }
};

// A function-local static, built on the first call; C++ initialises it once even when several
// threads call this at the same time.
const DpiFunctions &dpiFunctions() {
    static const DpiFunctions functions;
    return functions;
}

}  // namespace

HINSTANCE thisModule() {
    HMODULE module = nullptr;
    // FROM_ADDRESS with this function's own address returns the module that holds this code,
    // whether a DLL or the executable. UNCHANGED_REFCOUNT means there is no reference to free.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&thisModule), &module);
    return module;
}

void registerWindowClass(const wchar_t *name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A class this module already registered is kept as it is, so when a second call passes a
    // different procedure, the first one stays in use.
    if (GetClassInfoExW(thisModule(), name, &wc)) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = thisModule();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // The padlock of the module (icon 101): the title bar, the taskbar and
    // Alt+Tab show it. Shared: it lives as long as the module.
    wc.hIcon = static_cast<HICON>(
        LoadImageW(thisModule(), MAKEINTRESOURCEW(kIconId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm =
        static_cast<HICON>(LoadImageW(thisModule(), MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    // A system colour index plus one stands for that colour's brush, which is the Win32 convention
    // for a class background.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

std::wstring wideText(const std::string &text) {
    std::wstring wide;
    // When the text is not valid UTF-8, each byte becomes one UTF-16 unit. For example, byte 0xE9
    // becomes U+00E9.
    if (lumaset::utf16::toWide(text, &wide)) return wide;
    for (const char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

// A DPI of 0 selects the system-wide metrics path in setDpi.
ControlFont::ControlFont() { setDpi(0); }

void ControlFont::setDpi(UINT dpi) {
    // The wide structure: SystemParametersInfoForDpi has no ANSI form.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    const auto forDpi = dpiFunctions().systemParameters;
    // The per-DPI call is used only when the DPI is nonzero and this user32 has the function.
    const BOOL got = dpi && forDpi ? forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)
                                   : SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_.reset(got ? CreateFontIndirectW(&metrics.lfMessageFont) : nullptr);
    ScreenDc dc;
    // This is declared after dc, so it is destroyed first: the old object is selected back before
    // the DC is released.
    Selection selected(dc.get(), get());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc.get(), &tm);
    // For example, a tmHeight of 16 with an external leading of 0 gives rows 16 pixels apart.
    lineHeight_ = tm.tmHeight + tm.tmExternalLeading;
}

int ControlFont::textWidth(const std::string &text) const {
    ScreenDc dc;
    Selection selected(dc.get(), get());
    SIZE size{};
    const std::wstring wide = wideText(text);
    GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

// The frame is created without WS_VISIBLE, so it stays hidden unless someone shows it.
HiddenFrame::HiddenFrame() {
    registerWindowClass(L"LumasetHiddenFrame", DefWindowProcW);
    hwnd_ = CreateWindowExW(0, L"LumasetHiddenFrame", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                            thisModule(), nullptr);
}

HiddenFrame::~HiddenFrame() {
    if (hwnd_) DestroyWindow(hwnd_);
}

HWND createControl(HWND parent, const wchar_t *className, const std::string &text, DWORD style, int id,
                   const RECT &bounds, HFONT font) {
    // WS_CHILD and WS_VISIBLE are always added to STYLE. ID goes through the menu parameter, which
    // a child window uses as its control ID.
    HWND control = CreateWindowExW(0, className, wideText(text).c_str(), WS_CHILD | WS_VISIBLE | style, bounds.left,
                                   bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), thisModule(), nullptr);
    // FALSE: the control is not redrawn now; it draws with the font when it next paints.
    if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

Insets frameInsets(DWORD style, DWORD exStyle, UINT dpi) {
    RECT r{0, 0, 0, 0};
    const auto forDpi = dpiFunctions().adjustWindowRect;
    // Without the per-DPI function, or if it fails, the frame is measured at the system DPI.
    if (!forDpi || !forDpi(&r, style, FALSE, exStyle, dpi)) AdjustWindowRectEx(&r, style, FALSE, exStyle);
    // Adjusting an empty rectangle pushes its edges outward by the frame's size. For example, {-8,
    // -31, 8, 8} yields 31, 8, 8 and 8, in the order -top, -left, bottom, right.
    return Insets{-r.top, -r.left, r.bottom, r.right};
}

UINT windowDpi(HWND window) {
    const auto forWindow = dpiFunctions().dpiForWindow;
    UINT dpi = forWindow && window ? forWindow(window) : 0;
    if (dpi == 0) {
        ScreenDc dc;
        dpi = static_cast<UINT>(GetDeviceCaps(dc.get(), LOGPIXELSY));
    }
    // The order of tries is the window's own DPI, then the screen's LOGPIXELSY, then 96.
    return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int checkGlyphWidth(UINT dpi) {
    const auto forDpi = dpiFunctions().systemMetrics;
    return forDpi ? forDpi(SM_CXMENUCHECK, dpi) : GetSystemMetrics(SM_CXMENUCHECK);
}

WindowCreationScope::WindowCreationScope() {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.hModule = thisModule();
    // Resource 2 is the manifest ID that a DLL's isolation-aware code uses. Activating it makes
    // the controls created in this scope come from the libraries that manifest names.
    request.lpResourceName = MAKEINTRESOURCEW(2);
    context_ = CreateActCtxW(&request);
    if (context_ != INVALID_HANDLE_VALUE) activated_ = ActivateActCtx(context_, &cookie_) != FALSE;

    if (const auto set = dpiFunctions().setThreadAwareness) {
        // Refused where the system does not know a context (Wine 8 knows no v2).
        for (DPI_AWARENESS_CONTEXT wanted :
             {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE,
              DPI_AWARENESS_CONTEXT_SYSTEM_AWARE}) {
            // The setter returns the previous context, or null when it refuses the one asked for.
            // The loop tries the most capable context first and stops at the first one accepted.
            previousAwareness_ = set(wanted);
            if (previousAwareness_) break;
        }
    }
}

WindowCreationScope::~WindowCreationScope() {
    // The steps are undone in reverse order: first the thread's awareness is restored, then the
    // activation context is deactivated and released.
    if (previousAwareness_) dpiFunctions().setThreadAwareness(previousAwareness_);
    if (activated_) DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
}

}  // namespace ui
