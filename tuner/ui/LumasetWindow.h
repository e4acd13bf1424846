// The settings window: the window half of the tuner's main class Lumaset
// (tuner/app), a top-level frame titled "Lumaset" with one check box per
// rendering switch, the logo, OK and Cancel. The window handles its own
// button presses and window events; it writes nothing itself: OK hands the
// check boxes' states to the main object (settingsChosen), which writes them.
// Its keys are a dialog's: Tab, Space, Enter for OK, Esc for Cancel.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "Image.h"
#include "LumasetCore.h"
#include "Win32Ui.h"

class LumasetWindow {
public:
    using ParamsValues = lumaset::ParamsValues;

    static constexpr const char *OK_CMD = "OK";
    static constexpr const char *CANCEL_CMD = "CANCEL";

    LumasetWindow() = default;
    LumasetWindow(const LumasetWindow &) = delete;
    LumasetWindow &operator=(const LumasetWindow &) = delete;
    // Closes a window that is still open.
    virtual ~LumasetWindow();

    // Places the window at (150, 150), 310 wide (both at 96 DPI, scaled by the
    // window's DPI), makes it visible (addNotify
    // builds the controls and fixes the height before it is seen) and presets
    // the check boxes from VALUES. LOGO is drawn at the top right; an empty
    // one draws nothing. Returns at once; the window is not modal,
    // and its messages are dispatched by whoever runs the thread's message
    // loop (the runtime host). The object must outlive its window: the
    // destructor closes a window that is still open. Throws
    // std::runtime_error when the window cannot be created.
    void ShowUI(const ParamsValues &values, ui::Image logo);

    // The native window has just been created and is not yet visible: reads
    // the insets and builds the controls.
    void addNotify();
    // Draws the logo at the top right, at its natural size times the DPI's scale.
    void paint(HDC dc);
    // One of the two buttons was pressed: OK_CMD hands the boxes' states to
    // settingsChosen and closes the window, CANCEL_CMD only closes it. A
    // failed write shows the failure box (FailureBox.h) before the window
    // closes, and calls rewriteFailed after.
    void actionPerformed(const std::string &command);

    // Window events; only the close box does anything. The empty ones are
    // the description's: docs/kept-on-purpose.md.
    void windowClosing();
    void windowActivated() {}
    void windowClosed() {}
    void windowDeactivated() {}
    void windowDeiconified() {}
    void windowIconified() {}
    void windowOpened() {}

    // The frame; nullptr before ShowUI and once the window is closed.
    HWND window() const { return m_hWnd; }

protected:
    // OK was pressed (also when nothing changed): the main object writes
    // VALUES and throws when it cannot. The window traces the failure and
    // shows the failure box (FailureBox.h) while it is still open.
    virtual void settingsChosen(const ParamsValues &values) = 0;
    // The window is gone after a failed write: the main object ends the run
    // with a failure code.
    virtual void rewriteFailed() {}

private:
    friend LRESULT CALLBACK ui::windowProc<LumasetWindow>(HWND, UINT, WPARAM, LPARAM);
    LRESULT handleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // Places the frame at (X, Y), or at home, and every control, at DPI.
    void layOut(UINT dpi, int x, int y, bool home);
    int defaultButtonId() const;
    ParamsValues GetCheckboxesState() const;
    void dispose();

    std::optional<ui::Insets> m_Insets;  // taken when the native window is laid out
    UINT m_Dpi = USER_DEFAULT_SCREEN_DPI;
    ui::Image m_LogoImage;   // as ShowUI was given it
    ui::Image m_ScaledLogo;  // the logo at m_Dpi
    HWND m_BtnOK = nullptr;
    HWND m_BtnCancel = nullptr;
    HWND cb0 = nullptr;  // m_bD3D
    HWND cb1 = nullptr;  // m_bNoDDraw
    HWND cb2 = nullptr;  // m_bForceVram

    HWND m_hWnd = nullptr;
    HWND m_hFocus = nullptr;  // the control that gets the focus when the window is activated
    bool m_bIconic = false;
    ui::ControlFont m_Font;
};
