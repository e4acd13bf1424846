// Windows: where a test stands in for the system in the by-handle file
// layer (win32_files.h), and the facts of a handle's file that the checks
// of a profile's files deal in.
#pragma once

#ifndef _WIN32
#error "win32_seams.h is for the Windows builds"
#endif

#include <windows.h>

#include <functional>
#include <string>

#include "ByteStreams.h"

namespace lumaset::platform {

// What a handle's file is, as far as the checks of a profile's files need.
struct HandleFacts {
    unsigned long attributes = 0;  // FILE_ATTRIBUTE_* bits
    unsigned long links = 0;       // the names the file has
    unsigned long long id = 0;     // the file's number in its volume (its index)
};

// Where a test stands in for the system. Each empty member means the
// system's own call.
struct Seams {
    // The rename of the open FILE to NAME in the open FOLDER, replacing what
    // is there (NtSetInformationFile): 0 or a Windows error code.
    std::function<unsigned long(void *file, void *folder, const std::wstring &name)> rename;
    // SetKernelObjectSecurity of the new file: the original's owner and access list.
    std::function<bool(void *file, unsigned long what, void *descriptor)> setSecurity;
    // What the file open as HANDLE is, where a link would show (a reparse
    // attribute) and a second name (a hard link).
    std::function<bool(void *handle, HandleFacts *facts)> fileInformation;
    // The pause between two tries, in milliseconds.
    std::function<void(unsigned long)> pause;
    // The status an open of NAME answered with (an NTSTATUS), in place of
    // the system's STATUS: Wine grants no oplocks, so only this shows one.
    std::function<long(const std::wstring &name, long status)> opened;
    // Each open's name and options as they go to NtCreateFile, before it.
    std::function<void(const std::wstring &name, unsigned long options)> opening;
    // What Wine cannot show of a link outside a profile (under Wine an open
    // of it follows it, and no owner is an administrator): an entry NAME of a
    // walk stands for a link that OWNER (a SID) made, leading to TARGET (a
    // full path). The entry itself is then not opened.
    struct Link {
        std::wstring name;  // empty: none
        std::string owner;
        std::wstring target;
    } link;
    // How long a rename or a delete may wait before it is cancelled, and the
    // cancel of the thread that waits (CancelSynchronousIo).
    unsigned long deadlineMs = 10000;
    std::function<void(void *thread)> cancel;
    // How long all the waits of one file's run may take together, from when
    // its place is made: the tries of the lock and of the open, and every
    // rename and delete, each of which takes at most what is left.
    unsigned long placeDeadlineMs = 15000;
    // How long a cancelled call may take to return before it is left
    // behind, still running on its own thread.
    unsigned long leaveBehindMs = 1000;
    // Whether the open of NAME that asks to read its owner and access list
    // (READ_CONTROL; BACKUP: the second try, with backup intent) is denied,
    // in place of the system's answer: Wine grants it to every opener.
    std::function<bool(const std::wstring &name, bool backup)> readControlDenied;
    // The most a settings file may hold: smaller in a test of a file that
    // grows past it while it is read, which would read 256 MiB otherwise.
    unsigned long long maxLength = kMaxSettingsLength;
};

// The system's rename that Seams::rename stands in for, for a test that
// wraps it: FILE (a handle) becomes NAME in FOLDER (a handle), replacing it.
unsigned long RenameInFolder(void *file, void *folder, const std::wstring &name);
// The system's answer that Seams::fileInformation stands in for.
bool FactsOf(void *handle, HandleFacts *facts);
// FactsOf, or the seams' stand-in for it.
bool FactsOf(const Seams &seams, HANDLE handle, HandleFacts *facts);

}  // namespace lumaset::platform
