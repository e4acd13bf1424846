// The rule by which both hosts of the tuner's module end its run: the
// stand-in javaw.exe after the entry returns, and the module's own JNI
// method under a real runtime. Windows only.
#pragma once

#ifndef _WIN32
#error "message_pump.h is for the Windows builds"
#endif

#include <windows.h>

namespace lumaset::win32 {

// Dispatches window messages while a visible top-level window of this
// process exists (one never shown, such as a message box's owner, does not
// count, as an undisplayed frame does not in Java), or until WM_QUIT.
void dispatchWhileWindowsExist();

// Dispatches MSG, as every loop that serves the tuner's windows does: a
// message for a window that asks for a dialog's keys (WS_EX_CONTROLPARENT)
// goes through IsDialogMessage first, for Tab, Space, Enter and Esc. Wide,
// as the tuner's windows are: a typed character reaches them whole. MSG is
// best taken with the wide calls (GetMessageW, PeekMessageW) too.
void dispatchMessage(MSG &msg);

// Destroys the calling thread's windows, while their window procedures are
// still loaded.
void destroyThreadWindows();

}  // namespace lumaset::win32
