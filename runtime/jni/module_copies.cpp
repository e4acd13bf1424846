/*
 * Removes the module's copies from the temporary folder. On Windows, sweepStaleCopies lists the
 * prefixed .dll files beside the running copy and deletes those written at least a minute ago.
 * Natively, removeCopy unlinks the running copy's own file. Both leave a path alone when its file
 * name lacks the prefix.
 */
#include "module_copies.h"

#include <cstring>
#include <memory>

#ifdef _WIN32
#include <windows.h>

#include "utf16.h"
#else
#include <unistd.h>
#endif

namespace lumaset::jni {

const char kCopyPrefix[] = "lumaset-module-";

#ifdef _WIN32
namespace {

unsigned long long ticks(const FILETIME &time) {
    // Joins the two 32-bit halves into one count: high 1 and low 5 give 4294967301.
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Closes a search handle for its owner.
struct SearchCloser {
    void operator()(HANDLE search) const { FindClose(search); }
};

}  // namespace

int sweepStaleCopies(const std::wstring &ownPath) {
    const size_t slash = ownPath.find_last_of(L"\\/");
    std::wstring prefix;
    // No folder part, a prefix that cannot be widened, or a name without the prefix: nothing is
    // swept and 0 is given.
    if (slash == std::wstring::npos || !lumaset::utf16::toWide(kCopyPrefix, &prefix) ||
        ownPath.compare(slash + 1, prefix.size(), prefix) != 0)
        return 0;
    const std::wstring folder = ownPath.substr(0, slash + 1);

    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long minute = 60ull * 10000000ull;  // FILETIME counts 100 ns
    WIN32_FIND_DATAW found;
    HANDLE first = FindFirstFileW((folder + prefix + L"*.dll").c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) return 0;
    // Closes the search on every way out, including an exception thrown while building a path in
    // the loop.
    std::unique_ptr<void, SearchCloser> search(first);
    int removed = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const unsigned long long written = ticks(found.ftLastWriteTime);
        // A write time ahead of now, or less than 600,000,000 ticks back, is kept; a copy written
        // 30 seconds ago (300,000,000 ticks) stays.
        if (written > ticks(now) || ticks(now) - written < minute) continue;
        if (DeleteFileW((folder + found.cFileName).c_str())) ++removed;  // fails for a copy still loaded
    } while (FindNextFileW(first, &found));
    return removed;
}
#else
void removeCopy(const std::string &ownPath) {
    const size_t slash = ownPath.rfind('/');
    // With no slash, the whole path is the file name.
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (ownPath.compare(name, std::strlen(kCopyPrefix), kCopyPrefix) == 0) unlink(ownPath.c_str());
}
#endif

}  // namespace lumaset::jni
