// The settings window: the window half of the main class Lumaset.
#include "LumasetWindow.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "FailureBox.h"
#include "Guard.h"

namespace {

const wchar_t kWindowClass[] = L"LumasetSettings";
// The title, the check boxes' texts and the padded captions are kept exactly: docs/kept-on-purpose.md.
const wchar_t kTitle[] = L"Lumaset";
// A frame without sizing border or maximize box: not resizable. Its keys are
// a dialog's (WS_EX_CONTROLPARENT: the message loop hands them to IsDialogMessage).
const DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD kExStyle = WS_EX_CONTROLPARENT;

// Outer-frame geometry of the window, in pixels at 96 DPI (ui::scaled gives
// them at the window's DPI).
const int kFrameX = 150;
const int kFrameY = 150;
const int kFrameWidth = 310;  // W
const int kLogoWidth = 102;   // lw: the logo's width enters the layout
const int kBoxX = 10;
const int kButtonWidth = 60;
const int kButtonHeight = 25;
const int kBottomMargin = 15;

const int kIdCheckBox0 = 100;
const int kIdCheckBox1 = 101;
const int kIdCheckBox2 = 102;
// Enter and Esc reach the window as these two commands (IsDialogMessage).
const int kIdOk = IDOK;
const int kIdCancel = IDCANCEL;

// A control's rectangle in client coordinates from its outer-frame position.
void placeControl(HWND control, const ui::Insets &insets, int x, int y, int width, int height) {
    SetWindowPos(control, nullptr, x - insets.left, y - insets.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void setChecked(HWND box, bool checked) { SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }
bool isChecked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// BeginPaint and EndPaint around one WM_PAINT.
class PaintScope {
public:
    explicit PaintScope(HWND hwnd) : hwnd_(hwnd) { dc_ = BeginPaint(hwnd, &ps_); }
    ~PaintScope() { EndPaint(hwnd_, &ps_); }
    PaintScope(const PaintScope &) = delete;
    PaintScope &operator=(const PaintScope &) = delete;
    HDC dc() const { return dc_; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

}  // namespace

LumasetWindow::~LumasetWindow() {
    if (m_hWnd) DestroyWindow(m_hWnd);
}

void LumasetWindow::ShowUI(const ParamsValues &values, ui::Image logo) {
    if (m_hWnd) return;  // shown at most once
    // Before the window exists: its first layout scales the logo.
    m_LogoImage = std::move(logo);
    // The class too: its icons are loaded at the thread's DPI.
    const ui::WindowCreationScope scope;
    ui::registerWindowClass(kWindowClass, &ui::windowProc<LumasetWindow>);
    // At (150, 150), 310 wide and 1 high: WM_CREATE (addNotify) builds the
    // controls and sets the real place and size at the window's DPI before
    // the window is seen.
    CreateWindowExW(kExStyle, kWindowClass, kTitle, kStyle, kFrameX, kFrameY, kFrameWidth, 1, nullptr, nullptr,
                    ui::thisModule(), this);
    if (!m_hWnd) throw std::runtime_error("the settings window cannot be created");
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    UpdateWindow(m_hWnd);
    windowOpened();
    // The check boxes exist only now.
    const HWND boxes[] = {cb0, cb1, cb2};
    for (size_t i = 0; i < 3; ++i)
        setChecked(boxes[i], values.*lumaset::kSwitches[i].field);
}

void LumasetWindow::addNotify() {
    HFONT font = m_Font.get();
    struct {
        HWND *field;
        const char *caption;
        int id;
    } boxes[] = {
        {&cb0, "Use Direct3D for Rendering", kIdCheckBox0},
        {&cb1, "Do Not Use DirectDraw", kIdCheckBox1},
        {&cb2, "Force VRAM", kIdCheckBox2},
    };
    for (const auto &box : boxes)
        *box.field =
            ui::createControl(m_hWnd, L"BUTTON", box.caption, BS_AUTOCHECKBOX | WS_TABSTOP, box.id, RECT{}, font);
    // OK is the default button: Enter presses it.
    m_BtnOK = ui::createControl(m_hWnd, L"BUTTON", "  OK  ", BS_DEFPUSHBUTTON | WS_TABSTOP, kIdOk, RECT{}, font);
    m_BtnCancel =
        ui::createControl(m_hWnd, L"BUTTON", "  Cancel  ", BS_PUSHBUTTON | WS_TABSTOP, kIdCancel, RECT{}, font);
    m_hFocus = cb0;

    RECT frame{};
    GetWindowRect(m_hWnd, &frame);
    layOut(ui::windowDpi(m_hWnd), frame.left, frame.top, true);
}

void LumasetWindow::layOut(UINT dpi, int x, int y, bool home) {
    auto scaled = [dpi](int length) { return ui::scaled(length, dpi); };
    m_Font.setDpi(dpi);
    HFONT font = m_Font.get();
    for (HWND control : {cb0, cb1, cb2, m_BtnOK, m_BtnCancel})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // T, L, R and h come from the system at the window's DPI: never scaled again.
    const ui::Insets insets = ui::frameInsets(kStyle, kExStyle, dpi);
    m_Insets = insets;
    m_Dpi = dpi;
    const int top = insets.top;  // T: title bar and top border
    // h: one line of the controls' font, the system's message font (ui::ControlFont).
    const int lineHeight = m_Font.lineHeight();
    const int frameWidth = scaled(kFrameWidth);
    // cw: the boxes end exactly where the logo begins.
    const int boxWidth = frameWidth - insets.left - insets.right - scaled(kLogoWidth) - scaled(10);
    const HWND boxes[] = {cb0, cb1, cb2};
    for (int i = 0; i < 3; ++i)
        placeControl(boxes[i], insets, scaled(kBoxX), top + scaled(6 + 4 * i) + i * lineHeight, boxWidth, lineHeight);

    // The buttons stand symmetrically about the middle, 10 pixels apart.
    const int buttonY = top + scaled(24) + 3 * lineHeight;  // by: the buttons' top
    const int buttonWidth = scaled(kButtonWidth), buttonHeight = scaled(kButtonHeight);
    placeControl(m_BtnOK, insets, frameWidth / 2 - buttonWidth - scaled(5), buttonY, buttonWidth, buttonHeight);
    placeControl(m_BtnCancel, insets, frameWidth / 2 + scaled(5), buttonY, buttonWidth, buttonHeight);

    // At home the frame stands at (150, 150) of a 96-DPI desktop, wherever
    // that is on this one.
    if (home) {
        x = scaled(kFrameX);
        y = scaled(kFrameY);
    }
    SetWindowPos(m_hWnd, nullptr, x, y, frameWidth, buttonY + buttonHeight + scaled(kBottomMargin),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    m_ScaledLogo = m_LogoImage.scaledTo(scaled(m_LogoImage.width()), scaled(m_LogoImage.height()));
    // The controls too: their new font was set without a redraw.
    RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void LumasetWindow::paint(HDC dc) {
    if (!m_Insets) return;
    RECT frame{};
    GetWindowRect(m_hWnd, &frame);
    // Outer x = frame width - lw - L - R, outer y = T + 3; drawn in client coordinates.
    const int logoX = (frame.right - frame.left) - ui::scaled(kLogoWidth, m_Dpi) - m_Insets->left - m_Insets->right;
    const int logoY = m_Insets->top + ui::scaled(3, m_Dpi);
    m_ScaledLogo.draw(dc, logoX - m_Insets->left, logoY - m_Insets->top);
}

int LumasetWindow::defaultButtonId() const {
    const HWND focus = GetFocus();
    if (focus == m_BtnOK || focus == m_BtnCancel) return GetDlgCtrlID(focus);
    return kIdOk;
}

LumasetWindow::ParamsValues LumasetWindow::GetCheckboxesState() const {
    ParamsValues values;
    const HWND boxes[] = {cb0, cb1, cb2};
    for (size_t i = 0; i < 3; ++i)
        values.*lumaset::kSwitches[i].field = isChecked(boxes[i]);
    return values;
}

void LumasetWindow::actionPerformed(const std::string &command) {
    if (command == OK_CMD) {
        // Also when nothing changed. A failure is traced and shown in a box
        // owned by the window, before the window closes.
        const bool written = lumaset::runGuarded(
            "Lumaset.actionPerformed", [&] { settingsChosen(GetCheckboxesState()); },
            [&](const std::string &reason) { ui::showFailure(m_hWnd, reason); });
        dispose();
        if (!written) rewriteFailed();
    } else if (command == CANCEL_CMD) {
        dispose();
    }
}

void LumasetWindow::windowClosing() { dispose(); }

void LumasetWindow::dispose() {
    if (m_hWnd) DestroyWindow(m_hWnd);
}

LRESULT LumasetWindow::handleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE:
            m_hWnd = hwnd;
            break;
        case WM_CREATE:
            addNotify();
            return 0;
        case WM_PAINT: {
            PaintScope scope(hwnd);
            paint(scope.dc());
            return 0;
        }
        case WM_COMMAND:
            if (HIWORD(wp) == BN_CLICKED) {
                if (LOWORD(wp) == kIdOk)
                    actionPerformed(OK_CMD);
                else if (LOWORD(wp) == kIdCancel)
                    actionPerformed(CANCEL_CMD);
            }
            return 0;
        case DM_GETDEFID:
            // Enter presses the focused push button, else OK.
            return MAKELRESULT(defaultButtonId(), DC_HASDEFID);
        case WM_DPICHANGED: {
            // The new DPI from the message itself: the system may not tell it yet.
            const RECT *suggested = reinterpret_cast<const RECT *>(lp);
            layOut(HIWORD(wp), suggested->left, suggested->top, false);
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(hwnd, focus)) m_hFocus = focus;
                windowDeactivated();
            } else {
                if (m_hFocus && !HIWORD(wp)) SetFocus(m_hFocus);
                windowActivated();
                return 0;
            }
            break;
        case WM_SIZE:
            if (wp == SIZE_MINIMIZED) {
                m_bIconic = true;
                windowIconified();
            } else if (m_bIconic) {
                m_bIconic = false;
                windowDeiconified();
            }
            break;
        case WM_CLOSE:
            windowClosing();
            return 0;
        case WM_NCDESTROY:
            m_hWnd = nullptr;
            cb0 = cb1 = cb2 = m_BtnOK = m_BtnCancel = m_hFocus = nullptr;
            windowClosed();
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
