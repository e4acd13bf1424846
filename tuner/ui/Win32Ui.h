// Small Win32 pieces that the tuner's two windows share: owners for GDI
// objects, the font of the controls, window-class registration, the one
// conversion of their UTF-8 texts to the wide calls, what a
// window needs from the system while it is created (its manifest and DPI
// awareness), lengths at a window's DPI, and the window procedure glue that
// guards every handler (Guard.h).
#pragma once

#include <windows.h>

#include <string>

#include "Guard.h"

// Sent by Windows 8.1 and later; the headers give it only to builds for them.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace ui {

// The module that holds this code: the tuner's module in the product, the
// test program in tests. Window classes and resources belong to it.
HINSTANCE thisModule();

// Registers a Unicode window class of this module, with the module's icon
// 101, once per process; a second call with the same name is harmless.
void registerWindowClass(const wchar_t *name, WNDPROC proc);

// TEXT (UTF-8) for a wide call. Text that is not UTF-8 is taken byte by byte
// rather than not shown at all.
std::wstring wideText(const std::string &text);

// Owner of one GDI object (font, bitmap).
template <class H>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(H handle) : handle_(handle) {}
    ~GdiObject() { reset(); }
    GdiObject(GdiObject &&other) noexcept : handle_(other.release()) {}
    GdiObject &operator=(GdiObject &&other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    GdiObject(const GdiObject &) = delete;
    GdiObject &operator=(const GdiObject &) = delete;

    H get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    H release() {
        H h = handle_;
        handle_ = nullptr;
        return h;
    }
    void reset(H handle = nullptr) {
        if (handle_) DeleteObject(handle_);
        handle_ = handle;
    }

private:
    H handle_ = nullptr;
};

// The font of every control of both windows: the system's message font
// (lfMessageFont of the non-client metrics; Tahoma 8 pt under Wine, Segoe UI
// 9 pt on current Windows) at a window's DPI, falling back to DEFAULT_GUI_FONT.
class ControlFont {
public:
    // At the DPI that the thread sees, until setDpi.
    ControlFont();
    // The message font made anew for DPI.
    void setDpi(UINT dpi);
    HFONT get() const { return font_ ? font_.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
    // Height of one line of text: tmHeight (ascent + descent) plus tmExternalLeading.
    int lineHeight() const { return lineHeight_; }
    // Width in pixels of TEXT (UTF-8) in this font, blanks included, every
    // character as the system draws it.
    int textWidth(const std::string &text) const;

private:
    GdiObject<HFONT> font_;
    int lineHeight_ = 0;
};

// Creates a child control of PARENT at client coordinates, in FONT, with TEXT (UTF-8).
HWND createControl(HWND parent, const wchar_t *className, const std::string &text, DWORD style, int id,
                   const RECT &bounds, HFONT font);

// Thickness of a frame's title bar and borders, in pixels.
struct Insets {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// The insets of a window with this style, as the system draws its frame at
// DPI (at the DPI that the thread sees where the system cannot be told one).
Insets frameInsets(DWORD style, DWORD exStyle, UINT dpi);

// A top-level frame that is never shown: the owner of a message box when the
// tuner has no window of its own (the silent run). Destroyed with the object.
class HiddenFrame {
public:
    HiddenFrame();
    ~HiddenFrame();
    HiddenFrame(const HiddenFrame &) = delete;
    HiddenFrame &operator=(const HiddenFrame &) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

// While it lives, windows that this thread creates get what the tuner's
// windows need from the system, whatever process hosts the module: the
// module's own manifest (resource 2: common controls 6) is active, and the
// thread is DPI aware where the system lets a thread be (per-monitor v2, else
// per-monitor, else system; looked up at run time, as older systems lack it).
// Either part that the system refuses is left out.
class WindowCreationScope {
public:
    WindowCreationScope();
    ~WindowCreationScope();
    WindowCreationScope(const WindowCreationScope &) = delete;
    WindowCreationScope &operator=(const WindowCreationScope &) = delete;

private:
    HANDLE context_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
    bool activated_ = false;
    DPI_AWARENESS_CONTEXT previousAwareness_ = nullptr;
};

// The DPI of WINDOW: its own where the system tells it, else the screen's.
UINT windowDpi(HWND window);

// A length of the layout, given at 96 DPI, at DPI.
inline int scaled(int length, UINT dpi) { return MulDiv(length, static_cast<int>(dpi), 96); }

// SM_CXMENUCHECK, the width of a check box's glyph, at DPI.
int checkGlyphWidth(UINT dpi);

// Window procedure glue: finds the object of class T that owns HWND, which
// CreateWindowExW was given as lpParam, and runs its handleMessage. Nothing
// thrown gets past it. Unicode: a text set through the wide calls stays whole.
template <class T>
LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    T *self = reinterpret_cast<T *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT result = 0;
    lumaset::runGuarded("window procedure", [&] { result = self->handleMessage(hwnd, msg, wp, lp); });
    return result;
}

}  // namespace ui
