// Captions the window tests find controls by, as the windows show them,
// blanks included.
#pragma once

#include <string>

namespace uitest {

// The settings window: its three boxes, top to bottom, and its two buttons.
inline const std::string kBox0 = "Use Direct3D for Rendering";
inline const std::string kBox1 = "Do Not Use DirectDraw";
inline const std::string kBox2 = "Force VRAM";
inline const std::string kOk = "  OK  ";
inline const std::string kCancel = "  Cancel  ";

// The message box's OK button.
inline const std::string kBoxOk = "     OK    ";

}  // namespace uitest
