// The settings file's place on Windows, shared by its two units only
// (settings_file_win32.cpp, replacement_win32.cpp): every other caller
// reaches the file through SettingsFile and settings_file_win32.h.
#pragma once

#ifndef _WIN32
#error "settings_place_win32.h is for the Windows builds"
#endif

#include <memory>
#include <string>

#include "SettingsFile.h"
#include "platform.h"
#include "win32.h"
#include "win32_files.h"

namespace lumaset {

// The settings file on Windows: NAME in a held folder, opened once.
struct SettingsFile::Place {
    std::string path;                                    // as lines name it
    std::shared_ptr<const platform::HeldFolder> folder;  // empty when a folder on the way is missing
    std::wstring name;
    platform::Seams seams;
    lumaset::win32::Handle file;                      // the file, checked, open since; invalid when missing
    bool stranded = false;                            // no file, and NAME.temp.backup there
    bool backupBeside = false;                        // a file, and NAME.temp.backup beside it
    std::string unreadable;                           // why the file opened is none to read, said when it is read
    unsigned long long id = 0;                        // the file's number, as the handle opened gives it
    std::unique_ptr<platform::ReplacementLock> lock;  // a changing run's, taken before the file opens
    std::string lockFailure;       // why the lock could not be taken, said when the file is to be replaced
    bool securityUnknown = false;  // its owner and access list could not be read: it is not to be replaced
    platform::Deadline deadline;   // of every wait of this file's run, from when the place is made
};

}  // namespace lumaset
