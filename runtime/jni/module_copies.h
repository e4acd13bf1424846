// The copies of the tuner's module that the archive's main class makes in
// the temporary folder before a real runtime loads them, named
// lumaset-module-<digits>.dll (.so natively). A runtime never unloads a
// module loaded with System.load, and Windows deletes no loaded image, so a
// copy outlives its run there: each run removes the stale copies of earlier
// ones. Natively a loaded library needs no file, so a run removes its own.
#pragma once

#include <string>

namespace lumaset::jni {

// The start of a copy's file name.
extern const char kCopyPrefix[];

#ifdef _WIN32
// Removes, beside the copy at OWN_PATH, every copy older than a minute (a
// younger one may belong to a run between its copy and its load) that no
// process holds (the deletion of a loaded image fails). Nothing when
// OWN_PATH is no copy: a module loaded by another host leaves its folder
// alone. Gives the number of copies removed.
int sweepStaleCopies(const std::wstring &ownPath);
#else
// Removes the file at OWN_PATH when it is a copy.
void removeCopy(const std::string &ownPath);
#endif

}  // namespace lumaset::jni
