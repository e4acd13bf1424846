// The settings file on Windows on its own, driven through SettingsFile: its
// lock, held from the open of a run that changes it, against a second run
// and any other writer; the swap, which keeps the original's owner, access
// list and attributes, fails with the original in place, and waits for a
// file held for a moment but never without end (one deadline over every
// wait of the file's run); another file under its name at the swap; an
// original that a swap cut off left stranded; and a file that holds more
// than a settings file does, before its first byte and while it is read.
#include "settings_file_test.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include "win32.h"
#include "settings_file_win32.h"
#include "win32_files.h"

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

using namespace core_test;
namespace fs = std::filesystem;
using lumaset::SettingsFile;
using lumaset::platform::Seams;

namespace {

const std::string kTooLarge = ": cannot read: larger than 256 MiB, more than any settings file";
const std::string kBefore = "#x\r\ndeployment.javaws.jre.0.enabled=true\r\ndeployment.javaws.jre.0.args=-Xa\r\n";
const std::string kAfter = "#x\r\ndeployment.javaws.jre.0.enabled=true\r\ndeployment.javaws.jre.0.args=-Xb\r\n";

// No pause between tries: the tests of many orders would wait two seconds
// each. PAUSES, if given, counts them.
Seams NoPauses(int *pauses = nullptr) {
    Seams seams;
    seams.pause = [pauses](unsigned long) {
        if (pauses) ++*pauses;
    };
    return seams;
}

// The settings file at PATH, opened for ACCESS with SEAMS.
std::unique_ptr<SettingsFile> Open(const fs::path &path, SettingsFile::Access access, const Seams &seams = {}) {
    return lumaset::platform::SettingsFileAt(path.u8string(), access, seams);
}

class SettingsFileWin32 : public SettingsFileTest {
protected:
    SettingsFileWin32() : SettingsFileTest("lumaset-settings ") {}
    std::string Path() const { return file_.u8string(); }
    // FILE_ made LENGTH bytes long, sparse: nothing is written.
    void Resize(uint64_t length) const {
        lumaset::win32::Handle file(CreateFileW(file_.wstring().c_str(), GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(length);
        ASSERT_TRUE(file.valid() && SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
    }
    // Opens the file to change it, reads it and replaces it with kAfter.
    void Rewrite(const Seams &seams = {}) const {
        const auto file = Open(file_, SettingsFile::Access::kChange, seams);
        file->Read();
        file->Replace(kAfter);
    }
    void ExpectRewriteFailsAndLeavesFile(const std::string &before, std::initializer_list<std::string> named) const {
        ExpectFailsAndLeavesFile([&] { Rewrite(); }, before, named);
    }
};

// Whether this process may turn on PRIVILEGE (an administrator's, the
// system account's), asked of the system directly.
bool MayEnable(const wchar_t *privilege) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    lumaset::win32::Handle owned(token);
    TOKEN_PRIVILEGES enable = {};
    enable.PrivilegeCount = 1;
    enable.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, privilege, &enable.Privileges[0].Luid)) return false;
    TOKEN_PRIVILEGES previous = {};
    DWORD size = sizeof previous;
    const bool may = AdjustTokenPrivileges(token, FALSE, &enable, sizeof previous, &previous, &size) &&
                     GetLastError() == ERROR_SUCCESS;
    if (may) AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
    return may;
}

}  // namespace

// A file whose owner and access list the run may not read: once more with
// backup intent, where the run may turn the backup privilege on, and then
// rewritten keeping both. When neither open may read them, apply refuses
// the file, which stays as it was with nothing beside it; a look still
// reads it. Wine grants every opener READ_CONTROL, so the seam denies it.
TEST_F(SettingsFileWin32, AFileWhoseSecurityCannotBeReadIsNeverRewrittenWithoutIt) {
    const bool backupHeld = MayEnable(L"SeBackupPrivilege");
    const struct {
        const char *name;
        bool deniedWithBackup;
    } cases[] = {{"denied to the plain open only", false}, {"denied to the backup open too", true}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        WriteBytes(file_, "a=b\r\n");
        std::vector<std::string> opens, handedOn;
        Seams seams;
        seams.readControlDenied = [&](const std::wstring &name, bool backup) {
            opens.push_back(backup ? "backup" : "plain");
            return name == L"deployment.properties" && (!backup || row.deniedWithBackup);
        };
        seams.setSecurity = [&](void *handle, unsigned long what, void *descriptor) {
            handedOn.push_back(what == OWNER_SECURITY_INFORMATION ? "owner" : "access list");
            return SetKernelObjectSecurity(handle, what, descriptor) != 0;
        };
        EXPECT_EQ(Open(file_, SettingsFile::Access::kLook, seams)->Read(), "a=b\r\n");
        const bool kept = backupHeld && !row.deniedWithBackup;
        opens.clear();
        const std::string failure = FailureOf([&] {
            const auto file = Open(file_, SettingsFile::Access::kChange, seams);
            EXPECT_EQ(file->Read(), "a=b\r\n");
            file->Replace("c=d\r\n");
        });
        EXPECT_EQ(opens,
                  backupHeld ? (std::vector<std::string>{"plain", "backup"}) : std::vector<std::string>{"plain"});
        if (kept) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(handedOn, (std::vector<std::string>{"access list", "owner"}));
            EXPECT_EQ(ReadBytes(file_), "c=d\r\n");
        } else {
            EXPECT_EQ(failure,
                      Path() + ": refused: cannot read its owner and access list, which the new file would lose");
            EXPECT_EQ(handedOn, std::vector<std::string>{});
            EXPECT_EQ(ReadBytes(file_), "a=b\r\n");
        }
        EXPECT_FALSE(fs::exists(temp_));
    }
}

// A file past the cap is refused when it is opened, before any byte of it
// is read. Were it read: its first byte is locked by another handle, which
// fails a read on Windows with another line; and it is cut to one line of
// settings once opened, which a read under Wine, which locks nothing
// against a read, would return.
TEST_F(SettingsFileWin32, AFilePastTheCapIsRefusedBeforeAnyByteIsRead) {
    WriteBytes(file_, "");
    Resize(lumaset::kMaxSettingsLength + 1);
    lumaset::win32::Handle holder(CreateFileW(file_.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    OVERLAPPED first = {};
    ASSERT_TRUE(LockFileEx(holder.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first));
    const auto file = Open(file_, SettingsFile::Access::kLook, {});
    const std::string line = "a=b\r\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(holder.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                SetEndOfFile(holder.get()));
    EXPECT_EQ(FailureOf([&] { file->Read(); }), Path() + kTooLarge);
    UnlockFileEx(holder.get(), 0, 1, 0, &first);
}

// A file within the cap when it is opened that grows past it while it is
// held fails when the count of the bytes read passes the cap. A small cap
// through the seams: reading 256 MiB takes minutes under an emulator.
TEST_F(SettingsFileWin32, AFileThatGrowsPastTheCapWhileItIsReadIsRefused) {
    Seams seams;
    seams.maxLength = 100 * 1024;  // more than one block of a read
    WriteBytes(file_, std::string(seams.maxLength, 'x'));
    const auto file = Open(file_, SettingsFile::Access::kLook, seams);
    Resize(seams.maxLength + 1);
    EXPECT_EQ(FailureOf([&] { file->Read(); }), Path() + kTooLarge);
}

// One deadline covers every wait of a file's run: once it has passed, a
// step that meets a held file tries no more, and fails with the line it
// gives after its tries. With the usual deadline the same steps pause eight
// times (the tests below).
TEST_F(SettingsFileWin32, NoStepTriesAgainOnceTheFilesDeadlineHasPassed) {
    enum Held { kLock, kFileWithoutSharing, kRename };
    const struct {
        const char *name;
        Held held;
        std::string failure;
    } cases[] = {
        {"the lock of a live run", kLock, "another run is changing " + Path()},
        {"the file held with no sharing", kFileWithoutSharing,
         Path() + ": cannot open: " + lumaset::win32::errorText(ERROR_SHARING_VIOLATION)},
        {"the file held at the rename", kRename,
         Path() + ": cannot replace with temporary file: " + lumaset::win32::errorText(ERROR_SHARING_VIOLATION)},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        WriteBytes(file_, "a=b\r\n");
        lumaset::win32::Handle holder;
        if (row.held != kRename)
            holder.reset(CreateFileW((row.held == kLock ? temp_ : file_).wstring().c_str(), GENERIC_READ, 0, nullptr,
                                     row.held == kLock ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(row.held == kRename || holder.valid());
        int pauses = 0;
        Seams seams;
        seams.placeDeadlineMs = 0;
        seams.pause = [&](unsigned long) { ++pauses; };
        seams.rename = [](void *, void *, const std::wstring &) -> unsigned long { return ERROR_SHARING_VIOLATION; };
        EXPECT_EQ(FailureOf([&] { Open(file_, SettingsFile::Access::kChange, seams)->Replace("c=d\r\n"); }),
                  row.failure);
        EXPECT_EQ(pauses, 0);
        holder.reset();
        EXPECT_EQ(ReadBytes(file_), "a=b\r\n");
        // The run's own temporary file is removed, its deletion past the deadline too.
        if (row.held == kLock)
            fs::remove(temp_);
        else
            EXPECT_FALSE(fs::exists(temp_));
    }
}

// A temporary file left by a run that died is removed, whatever its
// attributes (Windows refuses to overwrite a hidden or system file, and to
// delete a read-only one), and the new one is created anew. The lock of a
// live run (a run that opened the file to change it and has not replaced it
// yet) is waited for, then refused with one line, and left to its run,
// which goes on.
TEST_F(SettingsFileWin32, LeftoverTemporaryFileIsRemovedAndALiveOneWaitedFor) {
    const struct {
        const char *name;
        DWORD attributes;  // of a leftover; 0: a live run instead
    } cases[] = {
        {"left behind", FILE_ATTRIBUTE_NORMAL},
        {"left behind hidden, system and read-only",
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
        {"held by a live run", 0},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        WriteBytes(file_, kBefore);
        std::unique_ptr<SettingsFile> live;
        if (row.attributes) {
            WriteBytes(temp_, std::string(100000, 'x'));
            ASSERT_TRUE(SetFileAttributesW(temp_.wstring().c_str(), row.attributes));
        } else {
            live = Open(file_, SettingsFile::Access::kChange, NoPauses());
        }
        int pauses = 0;
        const std::string failure = FailureOf([&] { Rewrite(NoPauses(&pauses)); });
        if (live) {
            EXPECT_EQ(failure, "another run is changing " + Path());
            EXPECT_EQ(pauses, 8);  // about two seconds
            EXPECT_EQ(ReadBytes(file_), kBefore);
            EXPECT_EQ(FailureOf([&] { live->Replace("#live\r\n"); }), "");
            EXPECT_EQ(ReadBytes(file_), "#live\r\n");
            live.reset();
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(pauses, 0);
            EXPECT_EQ(ReadBytes(file_), kAfter);
        }
        EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
    }
}

// Two runs over one file, A and B, each opening it to change it, reading
// and replacing it, interleaved in every order; each either replaces it
// with its whole content or fails at the swap. A run holds the lock from
// its open until its replacement: the second to open while the first holds
// it fails cleanly once it has waited, and the first goes on. After every
// step the file holds one complete content: the original or the last one
// replaced.
TEST_F(SettingsFileWin32, TwoRunsInEveryOrderLeaveOneCompleteContent) {
    InEveryOrder("deployment.javaws.jre.0.args=-Xoriginal\r\n", "\r\n",
                 [&](Run &self, const Run &other, Step step, std::string *expected) {
                     if (step == Step::kOpen) {
                         Seams seams = NoPauses();
                         if (self.fails)
                             seams.rename = [](void *, void *, const std::wstring &) -> unsigned long {
                                 return ERROR_NOT_SAME_DEVICE;
                             };
                         const std::string failure =
                             FailureOf([&] { self.file = Open(file_, SettingsFile::Access::kChange, seams); });
                         if (other.file) {
                             EXPECT_EQ(failure, "another run is changing " + Path());
                             self.refused = true;
                         } else {
                             EXPECT_EQ(failure, "");
                             self.opened = *expected;
                         }
                         return;
                     }
                     const std::string failure = FailureOf([&] { self.file->Replace(self.content); });
                     if (self.fails) {
                         EXPECT_EQ(failure, Path() + ": cannot replace with temporary file: " +
                                                lumaset::win32::errorText(ERROR_NOT_SAME_DEVICE));
                     } else {
                         EXPECT_EQ(failure, "");
                         *expected = self.content;
                     }
                     self.file.reset();
                 });
}

// The lock's name taken by a folder: a look still reads the file; a change
// fails when it comes to replace it, naming the temporary file.
TEST_F(SettingsFileWin32, TemporaryFileNotCreatable) {
    WriteBytes(file_, kBefore);
    fs::create_directory(temp_);
    EXPECT_EQ(Open(file_, SettingsFile::Access::kLook)->Read(), kBefore);
    ExpectRewriteFailsAndLeavesFile(kBefore, {temp_.u8string() + ": cannot create temporary file"});
    EXPECT_TRUE(fs::is_directory(temp_));
}

TEST_F(SettingsFileWin32, HiddenAndOtherAttributesAreKept) {
    // Set by hand on the new file: a rename alone keeps none of them.
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                                   DWORD{FILE_ATTRIBUTE_ARCHIVE}}) {
        SCOPED_TRACE(attributes);
        WriteBytes(file_, kBefore);
        ASSERT_TRUE(SetFileAttributesW(file_.wstring().c_str(), attributes));
        const DWORD set = GetFileAttributesW(file_.wstring().c_str());
        if ((set & attributes) != attributes) GTEST_SKIP() << "this file system keeps no DOS attributes";
        Rewrite();
        EXPECT_EQ(ReadBytes(file_), kAfter);
        EXPECT_EQ(GetFileAttributesW(file_.wstring().c_str()), set);
        EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
        ASSERT_TRUE(SetFileAttributesW(file_.wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
    }
}

TEST_F(SettingsFileWin32, ReadOnlyFileIsRefusedAndLeftAsItIs) {
    // Windows itself refuses to replace a read-only file; Wine would not.
    for (const DWORD attributes :
         {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN}}) {
        SCOPED_TRACE(attributes);
        WriteBytes(file_, kBefore);
        ASSERT_TRUE(SetFileAttributesW(file_.wstring().c_str(), attributes));
        const DWORD set = GetFileAttributesW(file_.wstring().c_str());
        ASSERT_TRUE(set & FILE_ATTRIBUTE_READONLY);
        ExpectRewriteFailsAndLeavesFile(kBefore, {Path() + ": cannot rewrite: the file is read-only"});
        EXPECT_EQ(GetFileAttributesW(file_.wstring().c_str()), set);
        ASSERT_TRUE(SetFileAttributesW(file_.wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
    }
}

// The rename that puts the new file in place fails: for good at once, or
// because the target stays held for longer than the tries. The original
// stays, and the new file goes.
TEST_F(SettingsFileWin32, SwapThatFailsLeavesTheOriginalInPlace) {
    const struct {
        const char *name;
        DWORD error;
        int pauses;
    } cases[] = {{"refused", ERROR_NOT_SAME_DEVICE, 0},
                 {"held for longer than the tries", ERROR_SHARING_VIOLATION, 8},
                 {"held, as Wine and Windows say it of a rename", ERROR_ACCESS_DENIED, 8}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        WriteBytes(file_, kBefore);
        int pauses = 0;
        Seams seams = NoPauses(&pauses);
        seams.rename = [&](void *, void *, const std::wstring &) -> unsigned long { return row.error; };
        EXPECT_EQ(FailureOf([&] { Rewrite(seams); }),
                  Path() + ": cannot replace with temporary file: " + lumaset::win32::errorText(row.error));
        EXPECT_EQ(pauses, row.pauses);
        EXPECT_EQ(ReadBytes(file_), kBefore);
        EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
    }
}

// A settings file held open by another program while it is rewritten, as an
// indexer or a scanner holds it: sharing reading and writing but not
// deletion, the read works and the swap waits for the file; without any
// sharing the open waits as long.
TEST_F(SettingsFileWin32, FileHeldForAMomentIsWaitedFor) {
    const struct {
        const char *name;
        DWORD share;
        DWORD holdMs;
        const char *failure;  // nullptr: the rewrite succeeds
    } cases[] = {
        {"held for 300 ms", FILE_SHARE_READ | FILE_SHARE_WRITE, 300, nullptr},
        {"held for longer than the retries", FILE_SHARE_READ | FILE_SHARE_WRITE, 4000,
         ": cannot replace with temporary file"},
        {"held without any sharing for 300 ms", 0, 300, nullptr},
        {"held without any sharing for longer than the retries", 0, 4000, "deployment.properties: cannot open"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        WriteBytes(file_, kBefore);
        HANDLE hold = CreateFileW(file_.wstring().c_str(), GENERIC_READ, row.share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(hold, INVALID_HANDLE_VALUE);
        std::thread release([&] {
            Sleep(row.holdMs);
            CloseHandle(hold);
        });
        const std::string failure = FailureOf([&] { Rewrite(); });
        release.join();
        if (row.failure) {
            EXPECT_NE(failure.find(row.failure), std::string::npos) << failure;
            EXPECT_EQ(ReadBytes(file_), kBefore);
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(ReadBytes(file_), kAfter);
        }
        EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
    }
}

// Between its last write and its swap, and while the swap waits for a held
// target, this run's temporary file stays open with no sharing: a second
// run, or any writer that takes the file by name, cannot open, empty, refill
// or swap it. (A second writer that took it by name there once put half a
// file in place of the settings, reported as a success.) The settings file
// then holds this run's content, whole.
TEST_F(SettingsFileWin32, NoSecondWriterCanTouchTheTemporaryFileBeforeItsSwap) {
    const std::string original = "deployment.javaws.jre.0.args=-Xoriginal\n", first = "#A\nA's complete content\n",
                      second = "#B\nB's longer complete content\n";
    enum Second { Nothing, SecondRun, WriterByName };
    const struct {
        const char *name;
        Second second;
        bool held;  // the target is held at the first try, so that the swap waits
    } cases[] = {
        {"no second writer", Nothing, true},
        {"a second run, just before the swap", SecondRun, false},
        {"a second run, while the swap waits", SecondRun, true},
        {"a writer by name, just before the swap", WriterByName, false},
        {"a writer by name, while the swap waits", WriterByName, true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        WriteBytes(file_, original);
        std::string secondOutcome;
        int tries = 0;
        Seams seams = NoPauses();
        seams.rename = [&](void *file, void *folder, const std::wstring &name) -> unsigned long {
            if (tries++ == 0) {
                if (row.second == SecondRun) {
                    const std::string failure =
                        FailureOf([&] { Open(file_, SettingsFile::Access::kChange, NoPauses())->Replace(second); });
                    secondOutcome = failure.empty() ? "replaced" : failure;
                } else if (row.second == WriterByName) {
                    // Takes the name, writes half, dies: if it could.
                    lumaset::win32::Handle other(CreateFileW(temp_.wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
                    secondOutcome = other.valid() ? "opened" : "error " + std::to_string(GetLastError());
                    DWORD written = 0;
                    if (other.valid()) WriteFile(other.get(), second.data(), second.size() / 2, &written, nullptr);
                }
                if (row.held) return ERROR_SHARING_VIOLATION;
            }
            return lumaset::platform::RenameInFolder(file, folder, name);
        };
        EXPECT_EQ(FailureOf([&] { Open(file_, SettingsFile::Access::kChange, seams)->Replace(first); }), "");
        EXPECT_EQ(ReadBytes(file_), first);
        EXPECT_EQ(tries, row.held ? 2 : 1);
        switch (row.second) {
            case Nothing:
                EXPECT_EQ(secondOutcome, "");
                break;
            case SecondRun:
                EXPECT_EQ(secondOutcome, "another run is changing " + Path());
                break;
            case WriterByName:
                EXPECT_EQ(secondOutcome, "error " + std::to_string(ERROR_SHARING_VIOLATION));
                break;
        }
        EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
    }
}

// The lock, held from the open of a run that changes the file, is held
// with no sharing at all: not only a second run, which asks for none, but
// any opener that asks to write or delete it while sharing everything is
// refused.
TEST_F(SettingsFileWin32, TheLockSharesNothing) {
    WriteBytes(file_, kBefore);
    const auto file = Open(file_, SettingsFile::Access::kChange, NoPauses());
    for (const DWORD access : {DWORD{GENERIC_WRITE}, DWORD{DELETE}, DWORD{GENERIC_READ}}) {
        SCOPED_TRACE(access);
        lumaset::win32::Handle other(CreateFileW(temp_.wstring().c_str(), access,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_FALSE(other.valid());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
}

// The owner SID and the access list of PATH, as text (SDDL).
std::string SecurityOf(const fs::path &path) {
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityW(path.wstring().c_str(), what, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size == 0 || !GetFileSecurityW(path.wstring().c_str(), what, buffer.data(), size, &size))
        return "error " + std::to_string(GetLastError());
    wchar_t *text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer.data(), SDDL_REVISION_1, what, &text, nullptr))
        return "error " + std::to_string(GetLastError());
    std::string result(text, text + wcslen(text));  // SDDL is ASCII
    LocalFree(text);
    return result;
}

TEST_F(SettingsFileWin32, SecurityDescriptorAsFarAsWineStoresOne) {
    // An explicit access list that leaves out Everyone, as a user or a policy
    // sets one: only the system and the owner. Wine gives every file the
    // running user as owner and keeps the list as the Unix mode.
    WriteBytes(file_, kBefore);
    const std::string initial = SecurityOf(file_);
    ASSERT_EQ(initial.rfind("O:", 0), 0u) << initial;
    const std::string owner = initial.substr(2, initial.find("D:") - 2);
    const std::string sddl = "D:P(A;;FA;;;SY)(A;;FA;;;" + owner + ")";
    PSECURITY_DESCRIPTOR set = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(std::wstring(sddl.begin(), sddl.end()).c_str(),
                                                                     SDDL_REVISION_1, &set, nullptr));
    const BOOL stored = SetFileSecurityW(file_.wstring().c_str(), DACL_SECURITY_INFORMATION, set);
    LocalFree(set);
    ASSERT_TRUE(stored) << GetLastError();
    const std::string before = SecurityOf(file_);
    ASSERT_EQ(before.find(";WD)"), std::string::npos) << before;
    Rewrite();
    EXPECT_EQ(ReadBytes(file_), kAfter);
    EXPECT_EQ(SecurityOf(file_), before);
    std::printf("initial: %s\nset:     %s\nkept:    %s\n", initial.c_str(), before.c_str(), SecurityOf(file_).c_str());
}

// The rename that puts the new file in place waits for an oplock's holder
// to let go, and no flag says not to: past its deadline the wait is
// cancelled, and the run fails with the original in place.
TEST_F(SettingsFileWin32, ARenameThatWaitsForAnotherProgramIsCancelledAtItsDeadline) {
    WriteBytes(file_, "a=b\r\n");
    lumaset::win32::Handle cancelled(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Seams seams;
    seams.deadlineMs = 200;
    seams.rename = [&](void *, void *, const std::wstring &) -> unsigned long {
        // As a rename waits for a break: until the wait is cancelled.
        WaitForSingleObject(cancelled.get(), INFINITE);
        return ERROR_OPERATION_ABORTED;
    };
    int cancels = 0;
    seams.cancel = [&](void *) {
        ++cancels;
        SetEvent(cancelled.get());
    };
    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(FailureOf([&] {
                  const auto file = Open(file_, SettingsFile::Access::kChange, seams);
                  file->Replace("c=d\r\n");
              }),
              Path() + ": cannot replace with temporary file: held by another program, which was not waited for");
    EXPECT_GE(cancels, 1);
    EXPECT_LT(GetTickCount64() - started, 5000u);
    EXPECT_EQ(ReadBytes(file_), "a=b\r\n");
    EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
}

// The file is held from its open until the replacement takes its security,
// so its name cannot pass to another file meanwhile; one that takes it in
// the moment after (another file's number under the name) is refused, and
// nothing is created.
TEST_F(SettingsFileWin32, AnotherFileUnderTheNameAtTheReplacementIsRefused) {
    WriteBytes(file_, "a=b\r\n");
    bool swapped = false;
    Seams seams;
    seams.setSecurity = [&](void *handle, unsigned long what, void *descriptor) {
        swapped = true;  // from here on the name is another file's
        return SetKernelObjectSecurity(handle, what, descriptor) != 0;
    };
    seams.fileInformation = [&](void *handle, lumaset::platform::HandleFacts *facts) {
        if (!lumaset::platform::FactsOf(handle, facts)) return false;
        if (swapped) facts->id += 1;
        return true;
    };
    EXPECT_EQ(FailureOf([&] { Open(file_, SettingsFile::Access::kChange, seams)->Replace("c=d\r\n"); }),
              Path() + ": refused: another file took its name while it was being replaced");
    EXPECT_EQ(ReadBytes(file_), "a=b\r\n");
    EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
}

// A swap that an earlier version's ReplaceFileW, or a crash, cut off
// between its two renames left the original only under the backup name. A
// look reports it and leaves it; a change puts it back first. Beside a
// file, a backup is only noted.
TEST_F(SettingsFileWin32, StrandedOriginalIsReportedByALookAndPutBackByAChange) {
    const fs::path backup = folder_.path() / "deployment.properties.temp.backup";
    WriteBytes(backup, "the settings\r\n");
    {
        const auto file = Open(file_, SettingsFile::Access::kLook);
        EXPECT_TRUE(file->Stranded());
        EXPECT_TRUE(file->Missing());
        EXPECT_EQ(file->BackupNote(), Path() + ": missing, and " + Path() +
                                          ".temp.backup holds the original that an earlier run cut off in its swap "
                                          "left: apply puts it back");
    }
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(ReadBytes(backup), "the settings\r\n");
    {
        const auto file = Open(file_, SettingsFile::Access::kChange);
        EXPECT_EQ(file->PutBack(), Path() + ": put back from " + Path() +
                                       ".temp.backup, where an earlier run cut off in its swap had left it");
        EXPECT_FALSE(file->Missing());
        EXPECT_EQ(file->Read(), "the settings\r\n");
    }
    EXPECT_FALSE(fs::exists(backup));
    WriteBytes(backup, "older settings\r\n");
    {
        const auto file = Open(file_, SettingsFile::Access::kLook);
        EXPECT_FALSE(file->Stranded());
        EXPECT_EQ(file->BackupNote(),
                  Path() + ".temp.backup: left as it is: an earlier run's copy of the settings, beside the file");
    }
    EXPECT_EQ(ReadBytes(backup), "older settings\r\n");
    EXPECT_EQ(ReadBytes(file_), "the settings\r\n");
}

// The owner of the replaced file goes to the new one, which a run as the
// system account would otherwise give to the administrators. Wine keeps no
// owner, so the call that hands it on is what is checked; it comes from the
// handle the file was read through. A run that may set owners and cannot
// stops, with the original in place.
TEST_F(SettingsFileWin32, OwnerAndAccessListOfTheOriginalAreHandedOn) {
    WriteBytes(file_, "a=b\r\n");
    std::vector<char> expected(4096);
    DWORD size = 0;
    ASSERT_TRUE(GetFileSecurityW(file_.wstring().c_str(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                 expected.data(), static_cast<DWORD>(expected.size()), &size));
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(expected.data(), &owner, &defaulted));
    std::vector<std::string> calls;
    bool ownerFails = false;
    Seams seams;
    seams.setSecurity = [&](void *handle, unsigned long what, void *descriptor) {
        PSID given = nullptr;
        BOOL givenDefaulted = FALSE;
        std::string call = what == OWNER_SECURITY_INFORMATION  ? "owner"
                           : what == DACL_SECURITY_INFORMATION ? "access list"
                                                               : "other";
        if (what == OWNER_SECURITY_INFORMATION)
            call += GetSecurityDescriptorOwner(descriptor, &given, &givenDefaulted) && given && EqualSid(given, owner)
                        ? " of the original"
                        : " of someone else";
        calls.push_back(call);
        if (what == OWNER_SECURITY_INFORMATION && ownerFails) {
            SetLastError(ERROR_INVALID_OWNER);
            return false;
        }
        return SetKernelObjectSecurity(handle, what, descriptor) != 0;
    };
    Open(file_, SettingsFile::Access::kChange, seams)->Replace("c=d\r\n");
    EXPECT_EQ(calls, (std::vector<std::string>{"access list", "owner of the original"}));
    EXPECT_EQ(ReadBytes(file_), "c=d\r\n");

    // Whether this run may give files away decides what a failed owner means.
    const bool mayGiveAway = MayEnable(L"SeRestorePrivilege");
    ownerFails = true;
    const std::string failure =
        FailureOf([&] { Open(file_, SettingsFile::Access::kChange, seams)->Replace("e=f\r\n"); });
    if (mayGiveAway) {
        EXPECT_NE(failure.find(": cannot give the new file the owner of the original"), std::string::npos) << failure;
        EXPECT_EQ(ReadBytes(file_), "c=d\r\n");
    } else {
        EXPECT_EQ(failure, "");
        EXPECT_EQ(ReadBytes(file_), "e=f\r\n");
    }
    EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
}
