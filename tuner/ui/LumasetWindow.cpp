// The settings window: the window half of the main class Lumaset.
#include "LumasetWindow.h"

#include <stdexcept>
#include <string>

#include "FailureBox.h"

namespace {

const char kWindowClass[] = "LumasetSettings";
const char kTitle[] = "Lumaset";
// A frame without sizing border or maximize box: not resizable.
const DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD kExStyle = 0;

// Outer-frame geometry of the window, in pixels.
const int kFrameX = 150;
const int kFrameY = 150;
const int kFrameWidth = 310;  // W
const int kLogoWidth = 102;   // lw: the logo's width enters the layout
const int kBoxX = 10;
const int kButtonWidth = 60;
const int kButtonHeight = 25;

const int kIdCheckBox0 = 100;
const int kIdCheckBox1 = 101;
const int kIdCheckBox2 = 102;
const int kIdOk = 200;
const int kIdCancel = 201;

// A control's rectangle in client coordinates from its outer-frame position.
RECT clientRect(const ui::Insets &insets, int x, int y, int width, int height) {
    return RECT{x - insets.left, y - insets.top, x - insets.left + width, y - insets.top + height};
}

void setChecked(HWND box, bool checked) { SendMessageA(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }
bool isChecked(HWND box) { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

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

void LumasetWindow::ShowUI(const ParamsValues &values) {
    if (m_hWnd) return;  // shown at most once
    ui::registerWindowClass(kWindowClass, &ui::windowProc<LumasetWindow>);
    // At (150, 150), 310 wide and 1 high: WM_CREATE (addNotify) builds the
    // controls and sets the real height before the window is seen.
    CreateWindowExA(kExStyle, kWindowClass, kTitle, kStyle, kFrameX, kFrameY, kFrameWidth, 1, nullptr, nullptr,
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
    const ui::Insets insets = ui::frameInsets(static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE)),
                                              static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
    m_Insets = insets;
    const int top = insets.top;  // T: title bar and top border
    // h: one line of the controls' font, the system's message font (ui::ControlFont).
    const int lineHeight = m_Font.lineHeight();
    // cw: the boxes end exactly where the logo begins.
    const int boxWidth = kFrameWidth - insets.left - insets.right - kLogoWidth - 10;
    HFONT font = m_Font.get();

    struct {
        HWND *field;
        const char *caption;
        int id;
        int y;
    } boxes[] = {
        {&cb0, "Use Direct3D for Rendering", kIdCheckBox0, top + 6},
        {&cb1, "Do Not Use DirectDraw", kIdCheckBox1, top + 10 + lineHeight},
        {&cb2, "Force VRAM", kIdCheckBox2, top + 14 + 2 * lineHeight},
    };
    for (const auto &box : boxes) {
        *box.field = ui::createControl(m_hWnd, "BUTTON", box.caption, BS_AUTOCHECKBOX | WS_TABSTOP, box.id,
                                       clientRect(insets, kBoxX, box.y, boxWidth, lineHeight), font);
    }

    // The buttons stand symmetrically about the middle, 10 pixels apart.
    const int buttonY = top + 24 + 3 * lineHeight;  // by: the buttons' top
    m_BtnOK = ui::createControl(
        m_hWnd, "BUTTON", "  OK  ", BS_PUSHBUTTON | WS_TABSTOP, kIdOk,
        clientRect(insets, kFrameWidth / 2 - kButtonWidth - 5, buttonY, kButtonWidth, kButtonHeight), font);
    m_BtnCancel =
        ui::createControl(m_hWnd, "BUTTON", "  Cancel  ", BS_PUSHBUTTON | WS_TABSTOP, kIdCancel,
                          clientRect(insets, kFrameWidth / 2 + 5, buttonY, kButtonWidth, kButtonHeight), font);

    for (HWND control : {cb0, cb1, cb2, m_BtnOK, m_BtnCancel}) {
        if (control) ui::listenToKeys(control, this);
    }
    m_hFocus = cb0;

    RECT frame{};
    GetWindowRect(m_hWnd, &frame);
    if (buttonY + kButtonHeight > frame.bottom - frame.top) {
        SetWindowPos(m_hWnd, nullptr, 0, 0, frame.right - frame.left, buttonY + kButtonHeight + 15,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void LumasetWindow::paint(HDC dc) {
    if (!m_Insets) return;
    RECT frame{};
    GetWindowRect(m_hWnd, &frame);
    // Outer x = frame width - lw - L - R, outer y = T + 3; drawn in client coordinates.
    const int logoX = (frame.right - frame.left) - kLogoWidth - m_Insets->left - m_Insets->right;
    const int logoY = m_Insets->top + 3;
    m_LogoImage.draw(dc, logoX - m_Insets->left, logoY - m_Insets->top);
}

LumasetCore::ParamsValues LumasetWindow::GetCheckboxesState() const {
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
            "Lumaset.actionPerformed", [&] { EditConf(GetCheckboxesState()); },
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

bool LumasetWindow::keyPressed(HWND control, UINT virtualKey) {
    // The window has no keys of its own; Tab moves between the controls.
    if (virtualKey != VK_TAB) return false;
    ui::moveFocus(m_hWnd, control, GetKeyState(VK_SHIFT) < 0);
    return true;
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
    return DefWindowProcA(hwnd, msg, wp, lp);
}
