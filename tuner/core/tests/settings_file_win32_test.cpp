// The settings file on Windows on its own: what keeps a run from waiting
// without end (one deadline over every wait of the file's run), from losing
// the file's owner and access list, and from reading more than a settings
// file holds, before its first byte and while it is read.
#include "core_test_util.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "win32.h"
#include "settings_file_win32.h"
#include "win32_files.h"

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using core_test::ReadBytes;
using core_test::WriteBytes;
using lumaset::SettingsFile;

namespace {

const std::string kTooLarge = ": cannot read: larger than 256 MiB, more than any settings file";

class SettingsFileWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() /
                  fs::u8path("lumaset-settings " + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(folder_);
        file_ = folder_ / "deployment.properties";
        temp_ = folder_ / "deployment.properties.temp";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Path() const { return file_.u8string(); }
    std::unique_ptr<SettingsFile> Open(SettingsFile::Access access, const lumaset::platform::Seams &seams) const {
        return lumaset::platform::SettingsFileAt(Path(), access, seams);
    }
    // What running WORK fails with, or "".
    static std::string FailureOf(const std::function<void()> &work) {
        try {
            work();
        } catch (const lumaset::IoError &e) {
            return e.what();
        }
        return "";
    }
    // FILE_ made LENGTH bytes long, sparse: nothing is written.
    void Resize(uint64_t length) const {
        lumaset::win32::Handle file(CreateFileW(file_.wstring().c_str(), GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(length);
        ASSERT_TRUE(file.valid() && SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
    }

    fs::path folder_, file_, temp_;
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
        lumaset::platform::Seams seams;
        seams.readControlDenied = [&](const std::wstring &name, bool backup) {
            opens.push_back(backup ? "backup" : "plain");
            return name == L"deployment.properties" && (!backup || row.deniedWithBackup);
        };
        seams.setSecurity = [&](void *handle, unsigned long what, void *descriptor) {
            handedOn.push_back(what == OWNER_SECURITY_INFORMATION ? "owner" : "access list");
            return SetKernelObjectSecurity(handle, what, descriptor) != 0;
        };
        EXPECT_EQ(Open(SettingsFile::Access::kLook, seams)->Read(), "a=b\r\n");
        const bool kept = backupHeld && !row.deniedWithBackup;
        opens.clear();
        const std::string failure = FailureOf([&] {
            const auto file = Open(SettingsFile::Access::kChange, seams);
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
    const auto file = Open(SettingsFile::Access::kLook, {});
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
    lumaset::platform::Seams seams;
    seams.maxLength = 100 * 1024;  // more than one block of a read
    WriteBytes(file_, std::string(seams.maxLength, 'x'));
    const auto file = Open(SettingsFile::Access::kLook, seams);
    Resize(seams.maxLength + 1);
    EXPECT_EQ(FailureOf([&] { file->Read(); }), Path() + kTooLarge);
}

// One deadline covers every wait of a file's run: once it has passed, a
// step that meets a held file tries no more, and fails with the line it
// gives after its tries. With the usual deadline the same steps pause eight
// times (EditConfFiles).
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
        lumaset::platform::Seams seams;
        seams.placeDeadlineMs = 0;
        seams.pause = [&](unsigned long) { ++pauses; };
        seams.rename = [](void *, void *, const std::wstring &) -> unsigned long { return ERROR_SHARING_VIOLATION; };
        EXPECT_EQ(FailureOf([&] { Open(SettingsFile::Access::kChange, seams)->Replace("c=d\r\n"); }), row.failure);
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
