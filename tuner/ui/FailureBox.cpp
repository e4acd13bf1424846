#include "FailureBox.h"

#include <memory>

#include "MessageBox.h"
#include "utf16.h"

namespace ui {

namespace {

std::wstring toWide(const std::string &utf8) {
    std::wstring wide;
    if (lumaset::utf16::toWide(utf8, &wide)) return wide;
    // Not UTF-8: shown byte by byte rather than not at all.
    return std::wstring(utf8.begin(), utf8.end());
}

// TEXT in the ANSI code page, a character outside it as '?'.
std::string toAnsi(const std::wstring &text) {
    if (text.empty()) return std::string();
    const int length =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
    if (length <= 0) return std::string(text.size(), '?');
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &ansi[0], length, "?", nullptr);
    return ansi;
}

// Width of TEXT in FONT, every character as the system draws it.
int wideTextWidth(HFONT font, const std::wstring &text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

// The bytes of the UTF-8 character at P (1 for a byte that begins none).
size_t characterLength(const char *p) {
    const unsigned char lead = static_cast<unsigned char>(*p);
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
    return length;
}

bool breaksAfter(char c) { return c == ' ' || c == '\\' || c == '/'; }

}  // namespace

std::vector<std::string> wrapReason(const std::string &reason, int maxWidth,
                                    const std::function<int(const std::string &)> &widthOf) {
    // Below the box's own cut (MessageBox::ciMaxMessageLength characters).
    const int maxCount = MessageBox::ciMaxMessageLength - 1;
    std::vector<std::string> lines;
    const char *p = reason.c_str();
    while (*p) {
        // The longest run of whole characters from P that fits, and the last
        // break opportunity in it.
        const char *end = p;
        const char *lastBreak = nullptr;
        int count = 0;
        while (*end) {
            const char *next = end + characterLength(end);
            if (count + 1 > maxCount || (end != p && widthOf(std::string(p, next)) > maxWidth)) break;
            if (breaksAfter(*end)) lastBreak = next;
            end = next;
            ++count;
        }
        if (*end && lastBreak) end = lastBreak;
        std::string line(p, end);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
        p = end;
        while (*p == ' ')
            ++p;
    }
    if (lines.empty()) lines.push_back(std::string());
    return lines;
}

void showFailure(HWND owner, const std::string &reason) {
    std::unique_ptr<HiddenFrame> frame;
    if (!owner) {
        frame.reset(new HiddenFrame);
        owner = frame->get();
    }
    // Measured in the font the box will have: at the DPI its thread sees
    // while the box is made.
    ControlFont font;
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    {
        const WindowCreationScope scope;
        dpi = windowDpi(nullptr);
        font.setDpi(dpi);
    }
    const std::vector<std::string> reasonLines =
        wrapReason(reason, scaled(kReasonWidth, dpi),
                   [&](const std::string &text) { return wideTextWidth(font.get(), toWide(text)); });
    // The box lays its lines out in the ANSI code page. A line with a
    // character outside it is laid out as wide as it will be drawn ('W'
    // where the '?' fall short) and then given its real text, wide, so that
    // a name in any script is shown as it is.
    std::vector<std::string> lines{kFailureLine};
    for (const std::string &line : reasonLines) {
        const std::wstring wide = toWide(line);
        std::string ansi = toAnsi(wide);
        while (font.textWidth(ansi) < wideTextWidth(font.get(), wide))
            ansi += 'W';
        lines.push_back(ansi);
    }
    MessageBox box(owner, kFailureTitle, lines, MessageBox::OK_BUTTON, MessageBox::ERROR);
    if (!box.window()) return;
    // Every line of the reason in its real text, after the failure line.
    for (size_t i = 0; i < reasonLines.size(); ++i)
        box.setLineText(i + 1, toWide(reasonLines[i]));
    box.show();
}

}  // namespace ui
