// The owner of an open C file, and fopen for a path in UTF-8 (or, on
// Windows, as the system gave it in UTF-16). Paths are converted by utf16.h.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace lumaset::utf16 {

// Closes a stream for its owner, giving fclose's result.
struct FileCloser {
    int operator()(std::FILE *stream) const { return std::fclose(stream); }
};
// An open C file, closed with its owner.
using File = std::unique_ptr<std::FILE, FileCloser>;

// fopen for a UTF-8 path: on Windows by its wide name, so that a path the
// ANSI code page cannot hold opens too. A path that is not well-formed opens
// nothing (errno EINVAL).
File openFile(const std::string &utf8Path, const char *mode);

// Closes *FILE now and says whether the close succeeded: the last buffered
// block of a written file reaches it only here. Empty afterwards either way.
bool closeFile(File *file);

#ifdef _WIN32
// _wfopen, for a path the system gave in UTF-16: taken as it is, so that a
// name UTF-8 cannot carry (an unpaired surrogate) opens too.
File openFile(const wchar_t *path, const wchar_t *mode);
#endif

}  // namespace lumaset::utf16
