// What differs between Windows and the native build: how bytes decode into
// characters for classification, the line separator, and the atomic
// replacement of a settings file. One implementation file per platform; the
// Windows by-handle file layer is win32_files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SettingsFile.h"

namespace lumaset::platform {

// One character decoded in the platform's default encoding (the ANSI code
// page on Windows, UTF-8 natively), used only to classify it. An undecodable
// byte is one character of its own with a code above 255.
struct DecodedChar {
    uint32_t code;
    size_t length;  // bytes, at least 1
};

constexpr size_t kMaxCharLength = 4;
constexpr uint32_t kUndecodable = 0xFFFD;

// Decodes the character at bytes[0]; available >= 1. The caller passes at
// least kMaxCharLength bytes unless the input ends sooner.
DecodedChar DecodeChar(const unsigned char *bytes, size_t available);

// "\r\n" on Windows, "\n" natively.
const std::string &LineSeparator();

// The lock of one run's change of a settings file, and the new file it
// becomes: it holds the new content beside the target, commits it in the
// target's place in one step, or rolls back. The constructor creates the
// temporary file; Commit flushes it to disk and puts it in the target's
// place. Until Commit has succeeded the destructor removes the temporary
// file, so the target never changes on failure. Every failure throws IoError
// naming the file and the cause.
//
// The new file keeps what the target was, as the handle it was read through
// gives it: no name is opened again for it. A read-only target (the Windows
// attribute; natively a mode without any write bit) is refused at Commit.
//
// Its protocol, told here only. Windows: the temporary file is NAME.temp
// itself, the lock: created only as new in the held folder and held with no
// sharing until it has taken the target's place, by a rename through its own
// handle, so that no second run can open, empty or swap it meanwhile. A
// second run that finds it held waits about two seconds, then fails with
// "another run is changing TARGET"; a leftover that no run holds (a run that
// died) is removed, attributes cleared first. The new file takes the
// target's owner, access list, attributes and creation time by hand before
// the rename. A target held for a moment (an indexer, antivirus) is waited
// for as long.
// Natively it locks nothing: each object creates a file of its own in the
// held folder, named NAME.temp and a unique suffix, exclusively and with
// mode 0600 until it takes the target's owner, group and mode (when the run
// may not set them, Commit fails and the target stays); it never removes a
// file it did not create.
class ReplacementLock {
public:
    explicit ReplacementLock(SettingsFile::Place &target);
    ~ReplacementLock();
    ReplacementLock(const ReplacementLock &) = delete;
    ReplacementLock &operator=(const ReplacementLock &) = delete;

    void Write(const char *data, size_t length);
    void Commit();

private:
    struct Open;  // the platform's owner of the open temporary file

    SettingsFile::Place &place_;
    std::string temp_;
    std::unique_ptr<Open> open_;  // empty once closed
    bool committed_ = false;
};

}  // namespace lumaset::platform
