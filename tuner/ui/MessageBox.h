// The tuner's general-purpose modal box: a title, lines of text, a row of
// buttons chosen by a bit mask and, on request, a "do not ask again" check
// box. It reports the command of the button that closed it.
#pragma once

#include <windows.h>
// <windows.h> maps MessageBox to MessageBoxA/W and defines ERROR (wingdi.h);
// both are names of this class. This header is the one place that takes them
// back; tuner code that wants the system's box calls MessageBoxA by name.
#undef MessageBox
#undef ERROR

#include <optional>
#include <string>
#include <vector>

#include "Win32Ui.h"

class MessageBox {
public:
    // Message types; only CONFIRMATION has an effect (focus to No).
    static constexpr int WARNING = 0;
    static constexpr int ERROR = 1;
    static constexpr int INFORMATION = 2;
    static constexpr int CONFIRMATION = 3;
    // Declared with the types; as a bit of the button mask it asks for the check box row.
    static constexpr int DONOTASKAGAIN = 4;

    // Button bits. YESALL_BUTTON makes no button.
    static constexpr int YESALL_BUTTON = 128;
    static constexpr int YES_BUTTON = 256;
    static constexpr int NO_BUTTON = 512;
    static constexpr int OK_BUTTON = 1024;
    static constexpr int CANCEL_BUTTON = 2048;
    static constexpr int RETRY_BUTTON = 4096;
    static constexpr int IGNORE_BUTTON = 8192;
    static constexpr int SKIP_BUTTON = 16384;
    static constexpr int SKIPALL_BUTTON = 32768;
    // Rows that callers ask for together.
    static constexpr int YES_NO_CANCEL_BUTTON = YES_BUTTON | NO_BUTTON | CANCEL_BUTTON;
    static constexpr int OK_CANCEL_BUTTON = OK_BUTTON | CANCEL_BUTTON;
    static constexpr int RETRY_IGNORE_CANCEL_BUTTON = RETRY_BUTTON | IGNORE_BUTTON | CANCEL_BUTTON;
    static constexpr int RETRY_SKIP_CANCEL_BUTTON = RETRY_BUTTON | SKIP_BUTTON | CANCEL_BUTTON;
    static constexpr int RETRY_SKIP_SKIPALL_CANCEL_BUTTON = RETRY_BUTTON | SKIP_BUTTON | SKIPALL_BUTTON | CANCEL_BUTTON;

    // A message line of this many characters (not bytes) or more is cut to 97 and "...".
    // The cut is kept exactly: docs/kept-on-purpose.md.
    static constexpr int ciMaxMessageLength = 100;

    // Icon numbers for callers; the box draws no icon, and nobody passes
    // one. Names from the description: docs/kept-on-purpose.md.
    static constexpr int ICON_CONFIRM_DELETE = 0;
    static constexpr int ICON_STOP = 1;
    static constexpr int ICON_FILE_REPLACE = 2;
    static constexpr int ICON_EXCLAMATION = 3;

    // Builds the box, lays it out at its DPI and centres it on the work area
    // of the owner's monitor; does not show
    // it. OWNER is a top-level window (it may never have been shown); it is
    // disabled while the box is open. TITLE and LINES are UTF-8: a name in
    // any script is shown as it is.
    MessageBox(HWND owner, const std::string &title, const std::vector<std::string> &lines, int buttonMask,
               int messageType);
    ~MessageBox();
    MessageBox(const MessageBox &) = delete;
    MessageBox &operator=(const MessageBox &) = delete;

    // Shows the box and returns once it has been closed, in whatever way.
    // A WM_QUIT met meanwhile closes the box and is posted again.
    void show();

    // The command of the button that closed the box ("YES", "NO", "OK",
    // "RETRY", "IGNORE", "SKIP", "SKIPALL", "CANCEL"); none after Esc or the
    // close box. Keys are a dialog's: Tab, Space, Enter presses the focused
    // button or else the one the box opened on.
    std::optional<std::string> getButtonAction() const { return thisButtonPressed; }

    // The last state of the check box; false when there is none.
    bool m_bDontAsk = false;

    // The top-level window of the box; nullptr once it has been closed.
    HWND window() const { return m_hWnd; }

private:
    // Watches the box's window events: focus on opening, back to the front
    // when deactivated while open, the close box. Named as in the
    // description: docs/kept-on-purpose.md.
    class UpHopper {
    public:
        explicit UpHopper(MessageBox *watched) : box(watched) {}
        void windowOpened();
        void windowDeactivated();
        void windowClosing();

    private:
        MessageBox *box;
    };

    friend LRESULT CALLBACK ui::windowProc<MessageBox>(HWND, UINT, WPARAM, LPARAM);
    LRESULT handleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    // Construction steps, top to bottom; each returns the width and height
    // its rows take, gaps included.
    SIZE addMessageBand(const std::vector<std::string> &lines);
    SIZE addButtonRow(int buttonMask, int messageType, int top);
    SIZE addCheckBoxRow(int top);
    void centreButtonRow(int width);

    void actionPerformed(const std::string &command);
    int defaultButtonId() const;
    int scaled(int length) const { return ui::scaled(length, m_Dpi); }
    void itemStateChanged(bool selected);
    void dispose();
    const char *commandOf(HWND button) const;

    // Rectangles in the client area: the message lines without their gaps,
    // and the button row with them (as wide as the box once centred). The
    // controls are children of the box itself, so that their notifications
    // reach it.
    // Names from the description: docs/kept-on-purpose.md.
    RECT panelmensaje{};
    RECT panelbotones{};
    HWND yesButton = nullptr;
    HWND noButton = nullptr;
    HWND okButton = nullptr;
    HWND cancelButton = nullptr;
    HWND retryButton = nullptr;
    HWND ignoreButton = nullptr;
    HWND skipButton = nullptr;
    HWND skipAllButton = nullptr;
    HWND doNotAskAgain = nullptr;
    std::optional<std::string> thisButtonPressed;
    bool m_bSetFocusToNo = false;

    HWND m_hWnd = nullptr;
    HWND m_hOwner = nullptr;
    bool m_bOwnerDisabledByUs = false;
    HWND m_hFocus = nullptr;    // the control that gets the focus when the box is activated
    HWND m_hDefault = nullptr;  // the button that Enter presses when no button has the focus
    UINT m_Dpi = USER_DEFAULT_SCREEN_DPI;
    ui::ControlFont m_Font;
    UpHopper m_Listener{this};
};
