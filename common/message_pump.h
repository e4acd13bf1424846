// The rule by which both hosts of the tuner's module end its run: the
// stand-in javaw.exe after the entry returns, and the module's own JNI
// method under a real runtime. Windows only.
#pragma once

#ifndef _WIN32
#error "message_pump.h is for the Windows builds"
#endif

namespace lumaset::win32 {

// Dispatches window messages while a visible top-level window of this
// process exists (one never shown, such as a message box's owner, does not
// count, as an undisplayed frame does not in Java), or until WM_QUIT.
void dispatchWhileWindowsExist();

// Destroys the calling thread's windows, while their window procedures are
// still loaded.
void destroyThreadWindows();

}  // namespace lumaset::win32
