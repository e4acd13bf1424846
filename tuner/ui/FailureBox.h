// The box that ends a run whose failure the user would otherwise never learn
// of: beside the confirmation's "Java settings changed", it says that the
// settings were not changed and why. The reason is never cut off: it wraps,
// and the box grows to hold it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {

// Kept exactly: docs/kept-on-purpose.md.
constexpr const char *kFailureTitle = "Java settings not changed";
constexpr const char *kFailureLine = "Java plugin settings have not been changed";
// The widest a line of the reason gets, in pixels of the box's font at 96 DPI.
constexpr int kReasonWidth = 420;

// REASON (UTF-8) as lines no wider
// than MAXWIDTH by WIDTHOF, each short enough that the box shows it whole. A
// line breaks after a blank or a path separator where one fits, else between
// two characters, never inside one.
std::vector<std::string> wrapReason(const std::string &reason, int maxWidth,
                                    const std::function<int(const std::string &)> &widthOf);

// Shows the failure box with REASON (UTF-8; a name in any script is shown as
// it is), owned by OWNER, or by a hidden frame of its own when OWNER is
// null, and returns once it is closed.
void showFailure(HWND owner, const std::string &reason);

}  // namespace ui
