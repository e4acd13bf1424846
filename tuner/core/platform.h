// What differs between Windows and the native build: how bytes decode into
// characters for classification, the line separator, how a path opens, and
// the atomic replacement of a file. One implementation file per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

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

#ifdef _WIN32
// ReplaceFileW's signature, so that a test can stand in for it.
using ReplaceFunction = int(__stdcall *)(const wchar_t *, const wchar_t *, const wchar_t *, unsigned long, void *,
                                         void *);
#endif

// A new file written beside a target and then put in its place in one step.
// The constructor creates the temporary file; Commit flushes it to disk and
// puts it in the target's place. Until Commit has succeeded the destructor
// closes and removes the temporary file, so the target never changes on
// failure. Every failure throws IoError naming the file and the cause.
//
// The new file keeps what the target was. A read-only target (the Windows
// attribute; natively a mode without any write bit) is refused before
// anything is created, with an error that says it is read-only.
//
// Windows: the temporary file is tempPath itself, created or emptied and
// held with no sharing, so a second run at once fails to create it. An
// existing target is replaced by ReplaceFileW, which keeps its owner, access
// list, attributes and streams; the target goes to tempPath + ".backup" for
// the moment of the swap and is put back when the swap fails half-way. A
// target held for a moment (an indexer, antivirus) is waited for, about two
// seconds (SwapIn); a temporary file that no longer holds what was written
// (a second run took it meanwhile) is never swapped in, nor removed.
// Natively: each object creates a file of its own, named by tempPath's last
// component and a unique suffix, exclusively and with mode 0600 until it
// takes the target's owner, group and mode (when the run may not set them,
// the constructor fails and the target stays); it never removes a file it
// did not create. When targetPath is a symbolic link, the file it points to
// is replaced and the temporary file goes beside that file; the link stays.
class ReplacementFile {
public:
    ReplacementFile(const std::string &targetPath, const std::string &tempPath);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    void Write(const char *data, size_t length);
    void Commit();
#ifdef _WIN32
    // What Commit replaces the target with; ReplaceFileW unless a test says otherwise.
    void UseReplaceFunction(ReplaceFunction replace) { replace_ = replace; }
#endif

private:
    struct Open;  // the platform's owner of the open temporary file

    std::string target_;
    std::string temp_;
    std::unique_ptr<Open> open_;  // empty once closed (natively; on Windows its file handle is)
    bool committed_ = false;
#ifdef _WIN32
    ReplaceFunction replace_ = nullptr;  // none: ReplaceFileW
#endif
};

#ifdef _WIN32
// The last step of Commit on Windows, with ReplaceFileW as a parameter so
// that a test can make it fail half-way: TEMP takes TARGET's place through
// REPLACE, TEMP + ".backup" holding the original meanwhile; on failure the
// original is back under its name (or the error says where it is).
// A try that meets a file held for a moment (a sharing or lock violation,
// ERROR_UNABLE_TO_REMOVE_REPLACED, each of which leaves both files as they
// were) is repeated after a short pause, about two seconds in all, and then
// fails with that error. Before each repeat STILL_OURS (when given) must
// confirm that TEMP still holds what was written; when it does not, the swap
// fails at once and the original stays.
void SwapIn(const std::string &targetPath, const std::string &tempPath, ReplaceFunction replace,
            const std::function<bool()> &stillOurs = {});
#endif

// Whether nothing is at PATH, or its folder is missing: a profile without a
// settings file. False for anything else, an unreadable folder included.
bool IsMissing(const std::string &path);

// Standard output passes bytes through unchanged (no LF to CR LF on Windows).
void SetBinaryStdout();

}  // namespace lumaset::platform
