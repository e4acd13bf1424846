#include "FailureBox.h"

#include <memory>

#include "MessageBox.h"
#include "utf16.h"

namespace ui {

namespace {

// The box's controls take text in the ANSI code page; a character outside it
// shows as '?', so the rest of the reason stays readable.
std::string toAnsi(const std::string &utf8) {
    std::wstring wide;
    if (!lumaset::utf16::toWide(utf8, &wide)) return utf8;
    if (wide.empty()) return std::string();
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
    if (length <= 0) return utf8;
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), &ansi[0], length, "?", nullptr);
    return ansi;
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
            const char *next = CharNextA(end);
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
    ControlFont font;
    std::vector<std::string> lines{kFailureLine};
    for (const std::string &line :
         wrapReason(toAnsi(reason), kReasonWidth, [&](const std::string &text) { return font.textWidth(text); }))
        lines.push_back(line);
    MessageBox box(owner, kFailureTitle, lines, MessageBox::OK_BUTTON, MessageBox::ERROR);
    box.show();
}

}  // namespace ui
