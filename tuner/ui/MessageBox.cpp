#include "MessageBox.h"

#include "message_pump.h"
#include "utf16.h"

#include <algorithm>
#include <string_view>

namespace {

const wchar_t kWindowClass[] = L"LumasetMessageBox";
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;  // no sizing border: not resizable
// A dialog frame without an icon, and a dialog's keys (IsDialogMessage).
const DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
const UINT kBackToFront = WM_APP + 1;

// Lengths at 96 DPI, scaled by the box's DPI. 5 pixels between the buttons and
// around the contents of each row; the check box keeps 11 to its left and right.
const int kGap = 5;
const int kCheckRowHGap = 11;
// What a control takes beyond its text: labels and the check box a little air
// above and below, push buttons room for their 3D edge.
const int kLabelExtraHeight = 8;
const int kButtonExtraWidth = 14;
const int kButtonExtraHeight = 10;
const int kCheckExtraHeight = 8;
const int kCheckTextGap = 6;  // between the check mark and the caption

const int kFirstButtonId = 100;
const int kCheckBoxId = 200;
const int kFirstLabelId = 300;

// The blanks around every line and in every caption are kept exactly: docs/kept-on-purpose.md.
const char kMessageIndent[] = "     ";    // five blanks before every line
const char kMessageTrailer[] = "      ";  // six blanks after it

// The button row, left to right: bit, caption (with its blanks), command.
struct ButtonRow {
    int bit;
    const char *caption;
    const char *command;
};
const ButtonRow kButtons[] = {
    {MessageBox::YES_BUTTON, "     Yes     ", "YES"},
    {MessageBox::NO_BUTTON, "     No     ", "NO"},
    {MessageBox::OK_BUTTON, "     OK    ", "OK"},
    {MessageBox::RETRY_BUTTON, "  Retry  ", "RETRY"},
    {MessageBox::IGNORE_BUTTON, "  Ignore  ", "IGNORE"},
    {MessageBox::SKIP_BUTTON, "   Skip   ", "SKIP"},
    {MessageBox::SKIPALL_BUTTON, "  SkipAll   ", "SKIPALL"},
    {MessageBox::CANCEL_BUTTON, "  Cancel   ", "CANCEL"},
};
const int kButtonCount = sizeof kButtons / sizeof kButtons[0];

// Callers and the test host pass masks as numbers: the rows keep the values
// they have always had.
static_assert(MessageBox::YES_NO_CANCEL_BUTTON == 2816, "Yes, No, Cancel");
static_assert(MessageBox::OK_CANCEL_BUTTON == 3072, "OK, Cancel");
static_assert(MessageBox::RETRY_IGNORE_CANCEL_BUTTON == 14336, "Retry, Ignore, Cancel");
static_assert(MessageBox::RETRY_SKIP_CANCEL_BUTTON == 22528, "Retry, Skip, Cancel");
static_assert(MessageBox::RETRY_SKIP_SKIPALL_CANCEL_BUTTON == 55296, "Retry, Skip, SkipAll, Cancel");

// A line as shown: whole when shorter than ciMaxMessageLength characters,
// otherwise its first 97 characters and "...". Characters, not bytes, so that
// a character of several bytes is never cut in half; a byte that begins no
// UTF-8 character counts as one.
std::string shownText(const std::string &line) {
    // The rest of a line after an embedded NUL is not shown.
    const std::string_view text(line.c_str());
    size_t cut = 0;
    int count = 0;
    for (size_t at = 0; at < text.size(); ++count) {
        if (count == MessageBox::ciMaxMessageLength - 3) cut = at;
        char32_t code;
        const size_t length = lumaset::utf16::decodeUtf8(text.substr(at), &code);
        at += length ? length : 1;
    }
    if (count < MessageBox::ciMaxMessageLength) return std::string(text);
    return std::string(text.substr(0, cut)) + "...";
}

RECT rectAt(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

bool isMessageBox(HWND window) {
    wchar_t className[sizeof kWindowClass / sizeof kWindowClass[0] + 1] = L"";
    return window && GetClassNameW(window, className, sizeof className / sizeof className[0]) > 0 &&
           std::wstring_view(className) == kWindowClass;
}

}  // namespace

MessageBox::MessageBox(HWND owner, const std::string &title, const std::vector<std::string> &lines, int buttonMask,
                       int messageType)
    : m_hOwner(owner) {
    const ui::WindowCreationScope scope;
    ui::registerWindowClass(kWindowClass, &ui::windowProc<MessageBox>);
    m_hWnd = CreateWindowExW(kExStyle, kWindowClass, ui::wideText(title).c_str(), kStyle, 0, 0, 0, 0, owner, nullptr,
                             ui::thisModule(), this);
    if (!m_hWnd) return;  // show() then returns at once, with no result
    m_Dpi = ui::windowDpi(m_hWnd);
    m_Font.setDpi(m_Dpi);

    // The message lines, the button row and the check box row, one below the
    // other, each as high as it needs and all as wide as the widest.
    const SIZE band = addMessageBand(lines);
    const SIZE buttons = addButtonRow(buttonMask, messageType, band.cy);
    const SIZE checkRow = (buttonMask & DONOTASKAGAIN) ? addCheckBoxRow(band.cy + buttons.cy) : SIZE{0, 0};
    const int width = std::max({band.cx, buttons.cx, checkRow.cx});
    centreButtonRow(width);

    // Fit the contents, frame included, and centre on the work area of the
    // owner's monitor: no taskbar covers the box, and no monitor edge splits it.
    const ui::Insets insets = ui::frameInsets(kStyle, kExStyle, m_Dpi);
    const int outerWidth = insets.left + width + insets.right;
    const int outerHeight = insets.top + band.cy + buttons.cy + checkRow.cy + insets.bottom;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromWindow(owner ? owner : m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor))
        area = monitor.rcWork;
    const int left = area.left + (area.right - area.left - outerWidth) / 2;
    const int top = area.top + (area.bottom - area.top - outerHeight) / 2;
    SetWindowPos(m_hWnd, nullptr, left, top, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE MessageBox::addMessageBand(const std::vector<std::string> &lines) {
    // One left-aligned label per line, in rows of one height and of the
    // widest line's width, with a gap on every side.
    std::vector<std::string> texts;
    int linesWidth = 0;
    for (const std::string &line : lines) {
        texts.push_back(kMessageIndent + shownText(line) + kMessageTrailer);
        linesWidth = std::max(linesWidth, m_Font.textWidth(texts.back()));
    }
    const int gap = scaled(kGap);
    const int rowHeight = m_Font.lineHeight() + scaled(kLabelExtraHeight);
    panelmensaje = rectAt(gap, gap, linesWidth, static_cast<int>(texts.size()) * rowHeight);
    for (size_t i = 0; i < texts.size(); ++i) {
        const int id = kFirstLabelId + static_cast<int>(i);
        const RECT r =
            rectAt(panelmensaje.left, panelmensaje.top + static_cast<int>(i) * rowHeight, linesWidth, rowHeight);
        ui::createControl(m_hWnd, L"STATIC", texts[i], SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, id, r, m_Font.get());
    }
    return SIZE{linesWidth + 2 * gap, panelmensaje.bottom + gap};
}

SIZE MessageBox::addButtonRow(int buttonMask, int messageType, int top) {
    HWND *const fields[kButtonCount] = {&yesButton,    &noButton,   &okButton,      &retryButton,
                                        &ignoreButton, &skipButton, &skipAllButton, &cancelButton};
    // OK stands in when none of Yes, No, OK and Cancel is asked for.
    const int yesNoOkCancel = YES_BUTTON | NO_BUTTON | OK_BUTTON | CANCEL_BUTTON;
    const int gap = scaled(kGap);
    const int height = m_Font.lineHeight() + scaled(kButtonExtraHeight);

    // Placed from the left here; centreButtonRow moves the row once the box's width is known.
    int x = gap;
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonRow &row = kButtons[i];
        bool wanted = (buttonMask & row.bit) != 0 || (row.bit == OK_BUTTON && (buttonMask & yesNoOkCancel) == 0);
        if (!wanted) continue;
        const int width = m_Font.textWidth(row.caption) + scaled(kButtonExtraWidth);
        HWND button = ui::createControl(m_hWnd, L"BUTTON", row.caption, BS_PUSHBUTTON | WS_TABSTOP, kFirstButtonId + i,
                                        rectAt(x, top + gap, width, height), m_Font.get());
        *fields[i] = button;
        if (!m_hFocus) m_hFocus = button;  // a new box starts on the first button
        if (row.bit == NO_BUTTON && messageType == CONFIRMATION) m_bSetFocusToNo = true;
        x += width + gap;
    }
    panelbotones = rectAt(0, top, x, height + 2 * gap);
    return SIZE{x, height + 2 * gap};
}

SIZE MessageBox::addCheckBoxRow(int top) {
    const char caption[] = "DoNotAskAgain";
    const int width = ui::checkGlyphWidth(m_Dpi) + scaled(kCheckTextGap) + m_Font.textWidth(caption);
    const int height = m_Font.lineHeight() + scaled(kCheckExtraHeight);
    doNotAskAgain = ui::createControl(m_hWnd, L"BUTTON", caption, BS_AUTOCHECKBOX | WS_TABSTOP, kCheckBoxId,
                                      rectAt(scaled(kCheckRowHGap), top + scaled(kGap), width, height), m_Font.get());
    return SIZE{width + 2 * scaled(kCheckRowHGap), height + 2 * scaled(kGap)};
}

void MessageBox::centreButtonRow(int width) {
    // What the row leaves free goes half to each side.
    const int shift = (width - (panelbotones.right - panelbotones.left)) / 2;
    panelbotones.right = panelbotones.left + width;
    for (HWND button :
         {yesButton, noButton, okButton, retryButton, ignoreButton, skipButton, skipAllButton, cancelButton}) {
        if (!button) continue;
        RECT r{};
        GetWindowRect(button, &r);
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
        SetWindowPos(button, nullptr, r.left + shift, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

MessageBox::~MessageBox() {
    if (m_hWnd) dispose();
}

void MessageBox::show() {
    if (!m_hWnd) return;
    if (m_hOwner && IsWindowEnabled(m_hOwner)) {
        EnableWindow(m_hOwner, FALSE);
        m_bOwnerDisabledByUs = true;
    }
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    SetForegroundWindow(m_hWnd);
    m_Listener.windowOpened();

    while (m_hWnd) {
        MSG msg;
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The thread is asked to end: close the box and pass the request on.
            dispose();
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got == -1) {
            dispose();
            break;
        }
        // Tab, Space, Enter and Esc as in any dialog.
        lumaset::win32::dispatchMessage(msg);
    }
}

void MessageBox::dispose() {
    // The owner first: otherwise the activation would go to another program.
    if (m_bOwnerDisabledByUs) {
        EnableWindow(m_hOwner, TRUE);
        m_bOwnerDisabledByUs = false;
    }
    if (m_hWnd) DestroyWindow(m_hWnd);
}

const char *MessageBox::commandOf(HWND button) const {
    if (!button || GetParent(button) != m_hWnd) return nullptr;
    int row = GetDlgCtrlID(button) - kFirstButtonId;
    return row >= 0 && row < kButtonCount ? kButtons[row].command : nullptr;
}

void MessageBox::actionPerformed(const std::string &command) {
    thisButtonPressed = command;
    dispose();
}

int MessageBox::defaultButtonId() const {
    const HWND focus = GetFocus();
    if (commandOf(focus)) return GetDlgCtrlID(focus);
    return m_hDefault ? GetDlgCtrlID(m_hDefault) : 0;
}

void MessageBox::itemStateChanged(bool selected) { m_bDontAsk = selected; }

LRESULT MessageBox::handleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            if (HIWORD(wp) == BN_CLICKED) {
                HWND control = reinterpret_cast<HWND>(lp);
                if (control && control == doNotAskAgain) {
                    itemStateChanged(SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
                } else if (const char *command = commandOf(control)) {
                    actionPerformed(command);
                } else if (LOWORD(wp) == IDCANCEL) {
                    m_Listener.windowClosing();  // Esc, as the close box
                }
            }
            return 0;
        case DM_GETDEFID:
            // Enter presses the focused button, else the one the box opened on.
            if (const int id = defaultButtonId()) return MAKELRESULT(id, DC_HASDEFID);
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(hwnd, focus)) m_hFocus = focus;
                m_Listener.windowDeactivated();
            } else if (m_hFocus) {
                SetFocus(m_hFocus);
            }
            return 0;
        case kBackToFront:
            // A box of another run that took the front keeps it: two boxes that
            // each take it back would pass it between them for ever.
            if (IsWindowVisible(hwnd) && !isMessageBox(GetForegroundWindow())) {
                SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                SetForegroundWindow(hwnd);
            }
            return 0;
        case WM_CLOSE:
            m_Listener.windowClosing();
            return 0;
        case WM_NCDESTROY:
            m_hWnd = nullptr;
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void MessageBox::UpHopper::windowOpened() {
    if (box->m_bSetFocusToNo && box->noButton) {
        box->m_hFocus = box->noButton;
        if (GetActiveWindow() == box->m_hWnd) SetFocus(box->noButton);
    }
    // The button the box opens on is its default one.
    box->m_hDefault = box->m_hFocus;
    if (box->m_hDefault) SendMessageW(box->m_hDefault, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void MessageBox::UpHopper::windowDeactivated() {
    // Posted: taking the activation back from inside its loss would fight the switch.
    if (IsWindowVisible(box->m_hWnd)) PostMessageW(box->m_hWnd, kBackToFront, 0, 0);
}

void MessageBox::UpHopper::windowClosing() {
    if (IsWindowVisible(box->m_hWnd)) box->dispose();
}
