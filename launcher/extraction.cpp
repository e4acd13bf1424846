// Extraction of the payload archive to a temporary file, and its removal.
// Paths are UTF-8 here and wide at every system call, so that a user whose
// folders lie outside the ANSI code page is served too.
#include "launcher.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "c_file.h"
#include "utf16.h"

// Tests replace these to reach failures that Wine cannot produce.
#ifndef LAUNCHER_STRDUP
#define LAUNCHER_STRDUP strdup
#endif
#ifndef LAUNCHER_GET_TEMP_PATH
#define LAUNCHER_GET_TEMP_PATH GetTempPathW
#endif
#ifndef LAUNCHER_FCLOSE
#define LAUNCHER_FCLOSE lumaset::utf16::FileCloser()
#endif
#ifndef LAUNCHER_OPEN_FILE
#define LAUNCHER_OPEN_FILE lumaset::utf16::openFile
#endif

namespace {

// Removes the file named NAME when its scope is left, unless NAME was set to
// NULL to keep it: the only catch stays in WinMain.
struct RemovedUnlessKept {
    const wchar_t *name;
    ~RemovedUnlessKept() {
        if (name != NULL) _wremove(name);
    }
};

void copyBytes(FILE *source, FILE *target, int32_t size) {
    // The description's block, not io_block.h's: docs/kept-on-purpose.md.
    char block[4096];
    while (size > 0) {
        size_t got = fread(block, 1, sizeof block, source);
        // Tested first: bytes read before a failure are not written.
        // The messages, with the function name the copy never had, are kept exactly: docs/kept-on-purpose.md.
        if (ferror(source)) throw "File read error in \"storeJarToTemporaryFile\"";
        if (got == 0) throw "Premature end of file in \"storeMSIToTemporaryFile\"";
        if (got > (size_t)size) got = (size_t)size;
        if (fwrite(block, 1, got, target) != got) throw "File write error in \"storeMSIToTemporaryFile\"";
        size -= (int32_t)got;
    }
}

}  // namespace

char *storeJarToTemporaryFile(FILE *source, int32_t size) {
    const DWORD capacity = 4096;
    wchar_t directory[capacity];
    DWORD length = LAUNCHER_GET_TEMP_PATH(capacity, directory);
    // A longer path comes back as the length it would need, not as a path.
    if (length == 0 || length >= capacity) throw "Unable to obtain path for temporary files";
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(directory, L"jar", 0, name) == 0) throw "Unable to obtain temporary file name";
    // The system created the file: remove it again on any failure below.
    RemovedUnlessKept created = {name};
    {
        lumaset::utf16::File output = LAUNCHER_OPEN_FILE(name, L"wb");
        if (!output) throw "Unable to create temporary file";
        copyBytes(source, output.get(), size);
        // The last block reaches the file only at the close: its failure is a write error too.
        if (LAUNCHER_FCLOSE(output.release()) != 0) throw "File write error in \"storeMSIToTemporaryFile\"";
    }
    // The path leaves in UTF-8 and runJar widens it again, as the
    // description's operations pass char paths: docs/kept-on-purpose.md.
    // Every UTF-16 unit takes at most three bytes in UTF-8.
    char utf8[MAX_PATH * 3];
    char *copy = lumaset::utf16::toUtf8(name, utf8, sizeof utf8) ? LAUNCHER_STRDUP(utf8) : NULL;
    if (copy == NULL) throw "Unable to obtain temporary file name";
    created.name = NULL;
    return copy;
}

void removeTemporaryFile(const char *path) {
    wchar_t name[MAX_PATH];
    if (lumaset::utf16::toWide(path, name, MAX_PATH)) _wremove(name);
}
