#include "FailureBox.h"

#include <memory>
#include <string_view>

#include "MessageBox.h"
#include "utf16.h"

namespace ui {

namespace {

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
            char32_t code;
            const size_t length = lumaset::utf16::decodeUtf8(std::string_view(end), &code);
            // A byte that begins no character goes on its own.
            const char *next = end + (length ? length : 1);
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
    std::vector<std::string> lines{kFailureLine};
    for (std::string &line :
         wrapReason(reason, scaled(kReasonWidth, dpi), [&](const std::string &text) { return font.textWidth(text); }))
        lines.push_back(std::move(line));
    MessageBox box(owner, kFailureTitle, lines, MessageBox::OK_BUTTON, MessageBox::ERROR);
    box.show();
}

}  // namespace ui
