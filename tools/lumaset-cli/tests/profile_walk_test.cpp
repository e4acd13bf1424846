// A settings file below a profile folder, as a privileged run reaches it:
// the plain profile is read and rewritten through its checked handles; what
// a profile's user could make to lead the run elsewhere, or to stall it, is
// refused with one line. Links made on the Unix side are the command-line
// tool's test (Wine's CreateSymbolicLinkW makes nothing); here what Wine
// cannot show goes through the seams. Also which FILE of an administrator
// counts as inside a profile, and how the tool's walk of one takes its path.
// What the settings file does on its own, once placed, is the core's test
// (settings_file_win32_test.cpp).
#include "profile_walk_win32.h"

#include "path_walk_win32.h"

#include "core_test_util.h"

#include "LumasetCore.h"
#include "platform.h"
#include "utf16.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using core_test::FailureOf;
using core_test::ReadBytes;
using core_test::WriteBytes;
using lumaset::SettingsFile;

namespace {

const std::vector<std::string> kBelow = {"AppData", "LocalLow", "Sun", "Java", "Deployment"};
const char kName[] = "deployment.properties";
const long kStatusOplockBreakInProgress = 0x00000108;

class ProfileFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(deployment_); }
    std::string Shown() const { return profile_.u8string() + "\\AppData\\LocalLow\\Sun\\Java\\Deployment\\" + kName; }
    std::unique_ptr<SettingsFile> Walk(SettingsFile::Access access = SettingsFile::Access::kLook,
                                       const lumaset::platform::Seams &seams = {}) const {
        return lumaset::cli::WalkToFile(profile_.u8string(), kBelow, kName, Shown(), access, seams);
    }

    // A name outside the ANSI code page, with a blank.
    core_test::TemporaryFolder folder_{"lumaset-profile Блок "};
    fs::path profile_ = folder_.path();
    fs::path deployment_ = profile_ / "AppData" / "LocalLow" / "Sun" / "Java" / "Deployment";
    fs::path file_ = deployment_ / kName;
};

}  // namespace

TEST_F(ProfileFiles, PlainProfileIsReadAndReplacedThroughItsHandles) {
    WriteBytes(file_, "a=b\r\n");
    const auto file = Walk(SettingsFile::Access::kChange);
    EXPECT_FALSE(file->Missing());
    EXPECT_EQ(file->Path(), Shown());
    EXPECT_EQ(file->BackupNote(), "");
    EXPECT_EQ(file->Read(), "a=b\r\n");
    file->Replace("c=d\r\n");
    EXPECT_EQ(ReadBytes(file_), "c=d\r\n");
    EXPECT_FALSE(fs::exists(deployment_ / "deployment.properties.temp"));
}

TEST_F(ProfileFiles, MissingFolderOrFileIsMissingNotAnError) {
    for (const fs::path &gone : {file_, profile_ / "AppData", profile_}) {
        SCOPED_TRACE(gone.u8string());
        fs::remove_all(gone);
        EXPECT_TRUE(Walk()->Missing());
        EXPECT_TRUE(Walk(SettingsFile::Access::kChange)->Missing());
        EXPECT_FALSE(fs::exists(deployment_ / "deployment.properties.temp"));
    }
}

// What a handle would report on Windows for a junction, a symbolic link or
// a mount point (under Wine no handle shows one), and a second name of the
// file (a hard link, which Wine makes). The profile folder itself is its
// user's too: emptied while the profile is not loaded, it can be made a
// junction to another profile.
TEST_F(ProfileFiles, WhatTheUserCouldMakeToLeadTheRunElsewhereIsRefused) {
    const std::string profileName = profile_.filename().u8string();
    const struct {
        const char *name;
        std::string linked;  // the entry whose handle reports a reparse point, if any
        bool hardLink;
        std::string line;
    } cases[] = {
        {"the profile folder a junction", profileName, false,
         ": refused: " + profileName + " is a link (a junction, symbolic link or mount point made in the profile)"},
        {"AppData a junction", "AppData", false,
         ": refused: AppData is a link (a junction, symbolic link or mount point made in the profile)"},
        {"Deployment a junction", "Deployment", false,
         ": refused: Deployment is a link (a junction, symbolic link or mount point made in the profile)"},
        {"the file a symbolic link", kName, false,
         ": refused: deployment.properties is a link (a junction, symbolic link or mount point made in the "
         "profile)"},
        {"the file a hard link", "", true,
         ": refused: deployment.properties has 2 names (a hard link made in the profile)"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        WriteBytes(file_, "a=b\r\n");
        const fs::path second = profile_ / "second name";
        if (row.hardLink) ASSERT_TRUE(CreateHardLinkW(second.wstring().c_str(), file_.wstring().c_str(), nullptr));
        lumaset::platform::Seams seams;
        seams.fileInformation = [&](void *handle, lumaset::platform::HandleFacts *facts) {
            if (!lumaset::platform::FactsOf(handle, facts)) return false;
            std::wstring final;
            lumaset::platform::FinalPath(handle, &final);
            if (!row.linked.empty()) {
                const std::wstring suffix = L"\\" + fs::u8path(row.linked).wstring();
                if (final.size() > suffix.size() &&
                    final.compare(final.size() - suffix.size(), suffix.size(), suffix) == 0)
                    facts->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            }
            return true;
        };
        for (const SettingsFile::Access access : {SettingsFile::Access::kLook, SettingsFile::Access::kChange}) {
            EXPECT_EQ(FailureOf([&] {
                          const auto file = Walk(access, seams);
                          file->Replace(file->Read());
                      }),
                      Shown() + row.line);
        }
        EXPECT_EQ(ReadBytes(file_), "a=b\r\n");
        EXPECT_FALSE(fs::exists(deployment_ / "deployment.properties.temp"));
        fs::remove(second);
    }
}

// A user who holds an oplock on their file and never lets go of it would
// make an open wait with no end: the open answers at once, and the profile
// fails with its line. Wine grants no oplocks, so the seam says what
// Windows would answer, for the file and for a folder on the way.
TEST_F(ProfileFiles, AnOplockedEntryFailsAtOnceInsteadOfWaiting) {
    WriteBytes(file_, "a=b\r\n");
    for (const std::wstring held : {std::wstring(L"deployment.properties"), std::wstring(L"Java")}) {
        SCOPED_TRACE(lumaset::utf16::Utf8(held));
        lumaset::platform::Seams seams;
        seams.opened = [&](const std::wstring &name, long status) {
            return name == held && status >= 0 ? kStatusOplockBreakInProgress : status;
        };
        const std::string what = held == L"Java" ? ": cannot open Java" : ": cannot open";
        EXPECT_EQ(FailureOf([&] { Walk(SettingsFile::Access::kChange, seams)->Read(); }),
                  Shown() + what + ": held by another program, which was not waited for");
        EXPECT_EQ(ReadBytes(file_), "a=b\r\n");
        EXPECT_FALSE(fs::exists(deployment_ / "deployment.properties.temp"));
    }
}

// The walk's open of a profile's file holds the cap too: a sparse file one
// byte past it is refused.
TEST_F(ProfileFiles, AFileLongerThanTheCapIsRefused) {
    WriteBytes(file_, "");
    {
        lumaset::win32::Handle file(CreateFileW(file_.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(lumaset::kMaxSettingsLength + 1);
        ASSERT_TRUE(file.valid() && SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
    }
    EXPECT_EQ(FailureOf([&] { Walk()->Read(); }),
              Shown() + ": cannot read: larger than 256 MiB, more than any settings file");
}

// An administrator's FILE is inside a profile however it is spelt.
TEST_F(ProfileFiles, AFileIsInsideItsProfileHoweverItIsSpelt) {
    WriteBytes(file_, "a=b\r\n");
    const std::string profile = profile_.u8string();
    const std::string below = "\\AppData\\LocalLow\\Sun\\Java\\Deployment\\deployment.properties";
    std::string upper = profile + below;
    for (char &c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string slashes = profile + below;
    for (char &c : slashes)
        if (c == '\\') c = '/';
    wchar_t shortName[MAX_PATH];
    const DWORD shortLength = GetShortPathNameW(profile_.wstring().c_str(), shortName, MAX_PATH);
    ASSERT_GT(shortLength, 0u);
    const std::string shortProfile = lumaset::utf16::Utf8(std::wstring(shortName, shortLength));
    const struct {
        const char *name;
        std::string path;
        bool inside;
    } cases[] = {
        {"as it is", profile + below, true},
        {"another case", upper, true},
        {"forward slashes", slashes, true},
        {"dots", profile + "\\AppData\\..\\AppData\\.\\LocalLow\\Sun\\Java\\Deployment\\deployment.properties", true},
        {"\\\\?\\", "\\\\?\\" + profile + below, true},
        {"a short name", shortProfile + below, true},
        {"the profile folder itself", profile, false},
        {"a folder whose name begins like it", profile + "x" + below, false},
        {"dots that lead out", profile + "\\..\\elsewhere\\deployment.properties", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.path);
        std::vector<std::string> steps;
        std::string name;
        ASSERT_EQ(lumaset::cli::InsideProfile(row.path, profile, &steps, &name), row.inside);
        if (!row.inside) continue;
        // Spelt as given where nothing of it shows the long name's case: the
        // walk opens names without case.
        steps.push_back(name);
        std::vector<std::string> expected = kBelow;
        expected.push_back(kName);
        ASSERT_EQ(steps.size(), expected.size());
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(CompareStringOrdinal(lumaset::utf16::Wide<lumaset::IoError>(steps[i]).c_str(), -1,
                                           lumaset::utf16::Wide<lumaset::IoError>(expected[i]).c_str(), -1, TRUE),
                      CSTR_EQUAL)
                << steps[i];
    }
}

TEST(RedirectionTrust, IsAskedForWhereTheSystemHasIt) {
    int policy = -1;
    DWORD flags = 0;
    EXPECT_TRUE(lumaset::cli::RefuseRedirectionsOfStandardUsers([&](int p, void *buffer, size_t length) {
        policy = p;
        if (length == sizeof flags) std::memcpy(&flags, buffer, length);
        return true;
    }));
    EXPECT_EQ(policy, 16);  // ProcessRedirectionTrustPolicy
    EXPECT_EQ(flags, 1u);   // EnforceRedirectionTrust
    // Wine has the call and accepts it, or has none: either way no failure.
    lumaset::cli::RefuseRedirectionsOfStandardUsers();
}

namespace {

using lumaset::cli::PathPrefix;

// The walk of a privileged FILE (no profile known unless given).
lumaset::cli::HandleWalkPolicy FilePolicy(std::vector<lumaset::cli::FileIdentity> confining = {}) {
    lumaset::cli::HandleWalkPolicy policy;
    policy.mayFollow = lumaset::cli::TrustedOwner;
    policy.confining = std::move(confining);
    return policy;
}

}  // namespace

// Wine opens neither \\?\Volume{...}\ nor UNC paths: how each prefix is
// taken is shown here instead.
TEST(PathPrefixes, EachNamesAVolumeOrIsRefused) {
    using Kind = PathPrefix::Kind;
    wchar_t current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 2u);
    const std::wstring drive(current, 2);  // the current folder's drive, as C: relative takes it
    const struct {
        std::wstring path;
        Kind kind;
        std::wstring root;
        std::vector<std::wstring> names;  // for C: relative only the last is known
    } cases[] = {
        {L"C:\\Users\\ann\\x.properties", Kind::kVolume, L"\\??\\C:\\", {L"Users", L"ann", L"x.properties"}},
        {L"c:/Users//ann/./../ann/x", Kind::kVolume, L"\\??\\c:\\", {L"Users", L"ann", L"x"}},
        {L"\\\\?\\C:\\Users\\ann", Kind::kVolume, L"\\??\\C:\\", {L"Users", L"ann"}},
        {L"\\\\.\\D:\\a\\b", Kind::kVolume, L"\\??\\D:\\", {L"a", L"b"}},
        {L"\\\\?\\Volume{0b6c21b9-5f8e-4b8f-9d1e-2a7c3e4f5a6b}\\Users\\ann",
         Kind::kVolume,
         L"\\??\\Volume{0b6c21b9-5f8e-4b8f-9d1e-2a7c3e4f5a6b}\\",
         {L"Users", L"ann"}},
        {L"\\\\server\\share\\x", Kind::kRemote, L"", {}},
        {L"//server/share/x", Kind::kRemote, L"", {}},
        {L"\\\\?\\UNC\\server\\share\\x", Kind::kRemote, L"", {}},
        {L"\\\\.\\pipe\\lumaset", Kind::kDevice, L"", {}},
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x", Kind::kDevice, L"", {}},
        {L"\\\\?\\C:\\Users\\..\\Windows", Kind::kDots, L"", {}},
        {drive + L"x.properties", Kind::kVolume, L"\\??\\" + drive + L"\\", {L"x.properties"}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(lumaset::utf16::Utf8(row.path));
        const PathPrefix parsed = lumaset::cli::ParsePath(row.path);
        EXPECT_EQ(parsed.kind, row.kind);
        if (row.kind != Kind::kVolume) continue;
        EXPECT_TRUE(lumaset::platform::SamePath(parsed.root, row.root)) << lumaset::utf16::Utf8(parsed.root);
        if (row.path[1] == L':' && row.path[2] != L'\\' && row.path[2] != L'/') {
            ASSERT_FALSE(parsed.names.empty());
            EXPECT_EQ(parsed.names.back(), row.names.back());
        } else {
            EXPECT_EQ(parsed.names, row.names);
        }
    }
}

// Outside every profile a link is followed only when an administrator, the
// system or the run's own account made it. Under Wine no link has its own
// owner, so the seam stands for one link, a folder or the file itself.
TEST_F(ProfileFiles, ALinkOutsideEveryProfileIsFollowedOnlyWhenATrustedAccountMadeIt) {
    const fs::path real = profile_ / "real";
    fs::create_directories(real);
    const fs::path target = real / "target.properties";
    WriteBytes(target, "a=b\r\n");
    const struct {
        const char *owner;
        const wchar_t *link;  // the folder on the way, or the file
        bool followed;
    } cases[] = {
        {"S-1-5-21-1004336348-1177238915-682003330-1001", L"hop", false},
        {"S-1-5-21-1004336348-1177238915-682003330-1001", L"deployment.properties", false},
        {"S-1-5-7", L"hop", false},  // another Unix account under Wine
        {"S-1-5-32-544", L"hop", true},
        {"S-1-5-18", L"hop", true},
        {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", L"deployment.properties", true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(std::string(row.owner) + " " + lumaset::utf16::Utf8(row.link));
        lumaset::platform::Seams seams;
        seams.link.name = row.link;
        seams.link.owner = row.owner;
        const bool folder = std::wstring(row.link) == L"hop";
        seams.link.target = folder ? real.wstring() : target.wstring();
        const fs::path named = folder ? profile_ / "hop" / "target.properties" : profile_ / kName;
        const std::string failure = FailureOf([&] {
            const auto file = lumaset::cli::WalkToFileAt(named.u8string(), "FILE", FilePolicy(),
                                                             SettingsFile::Access::kChange, seams);
            EXPECT_EQ(file->Read(), "a=b\r\n");
            file->Replace("c=d\r\n");
        });
        if (row.followed) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(ReadBytes(target), "c=d\r\n");
        } else {
            EXPECT_EQ(failure, "FILE: refused: " + lumaset::utf16::Utf8(row.link) + " is a link that " + row.owner +
                                   " made, not an administrator, the system or this run's account");
            EXPECT_EQ(ReadBytes(target), "a=b\r\n");
        }
        WriteBytes(target, "a=b\r\n");
        EXPECT_FALSE(fs::exists(real / "target.properties.temp"));
    }
}

// An administrator's link that leads into a profile: from the profile folder
// on, known by its identity, nothing is followed, as for --all-users.
TEST_F(ProfileFiles, AWalkThatReachesAProfileFolderIsConfinedFromThere) {
    WriteBytes(file_, "a=b\r\n");
    lumaset::platform::Seams seams;
    seams.link = {L"admins-link", "S-1-5-32-544", profile_.wstring()};
    const std::string named =
        (fs::temp_directory_path() / "admins-link").u8string() + "\\AppData\\LocalLow\\Sun\\Java\\Deployment\\" + kName;
    // Unknown as a profile, the folder is the administrator's to follow.
    EXPECT_EQ(lumaset::cli::WalkToFileAt(named, "FILE", FilePolicy(), SettingsFile::Access::kLook, seams)->Read(),
              "a=b\r\n");
    // A link that Deployment would be, as a handle shows it on Windows.
    seams.fileInformation = [&](void *handle, lumaset::platform::HandleFacts *facts) {
        if (!lumaset::platform::FactsOf(handle, facts)) return false;
        std::wstring final;
        lumaset::platform::FinalPath(handle, &final);
        if (final.size() > 11 && final.compare(final.size() - 11, 11, L"\\Deployment") == 0)
            facts->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        return true;
    };
    const auto identities = lumaset::cli::ProfileIdentities(profile_.u8string(), kBelow, FilePolicy());
    EXPECT_EQ(identities.size(), kBelow.size() + 1);
    for (const auto &confining : {identities, std::vector<lumaset::cli::FileIdentity>{identities.front()}}) {
        EXPECT_EQ(FailureOf([&] {
                      lumaset::cli::WalkToFileAt(named, "FILE", FilePolicy(confining), SettingsFile::Access::kChange,
                                                seams);
                  }),
                  "FILE: refused: Deployment is a link (a junction, symbolic link or mount point made in the profile)");
    }
    EXPECT_EQ(ReadBytes(file_), "a=b\r\n");
}

// Wine grants no oplocks: the seam sees what every open of a walk and of
// the replacement asks for, from the volume's root to the lock.
TEST_F(ProfileFiles, EveryOpenCompletesWhenTheFileIsOplocked) {
    WriteBytes(file_, "a=b\r\n");
    std::vector<std::wstring> opened;
    lumaset::platform::Seams seams;
    seams.opening = [&](const std::wstring &name, unsigned long options) {
        EXPECT_NE(options & 0x00000100, 0u) << lumaset::utf16::Utf8(name);  // FILE_COMPLETE_IF_OPLOCKED
        opened.push_back(name);
    };
    const auto contains = [&](const std::wstring &name) {
        return std::find(opened.begin(), opened.end(), name) != opened.end();
    };
    Walk(SettingsFile::Access::kChange, seams)->Replace("c=d\r\n");
    EXPECT_EQ(ReadBytes(file_), "c=d\r\n");
    for (const std::wstring name : {L"Deployment", L"deployment.properties", L"deployment.properties.temp"})
        EXPECT_TRUE(contains(name)) << lumaset::utf16::Utf8(name);
    opened.clear();
    const auto file =
        lumaset::cli::WalkToFileAt(file_.u8string(), "FILE", FilePolicy(), SettingsFile::Access::kChange, seams);
    file->Replace("e=f\r\n");
    EXPECT_EQ(ReadBytes(file_), "e=f\r\n");
    // Each name from the volume's root on.
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.front().compare(0, 4, L"\\??\\"), 0);
    for (const fs::path &name : file_)
        if (name != file_.root_name() && name != file_.root_directory())
            EXPECT_TRUE(contains(name.wstring())) << name.u8string();
}

// A second name of the file in a folder that others may write may be
// anyone's, to any file: refused there, outside every profile, and kept
// elsewhere. Whether others may write is the folder's access list (under
// Wine, its mode bits).
TEST_F(ProfileFiles, AHardLinkInAFolderOthersMayWriteIsRefused) {
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "others may write" : "only trusted accounts may write");
        const fs::path folder = profile_ / (shared ? "shared" : "own");
        fs::create_directories(folder);
        if (shared) {
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                                             &descriptor, nullptr));
            BOOL present = FALSE, defaulted = FALSE;
            PACL list = nullptr;
            ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted));
            std::wstring name = folder.wstring();
            EXPECT_EQ(SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list,
                                            nullptr),
                      static_cast<DWORD>(ERROR_SUCCESS));
            LocalFree(descriptor);
        }
        lumaset::win32::Handle handle(CreateFileW(folder.wstring().c_str(), READ_CONTROL, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(handle.valid());
        EXPECT_EQ(lumaset::cli::OthersMayWrite(handle.get()), shared);
        WriteBytes(folder / kName, "a=b\r\n");
        ASSERT_TRUE(
            CreateHardLinkW((profile_ / "second name").wstring().c_str(), (folder / kName).wstring().c_str(), nullptr));
        const std::string failure = FailureOf([&] {
            lumaset::cli::WalkToFileAt((folder / kName).u8string(), "FILE", lumaset::cli::PrivilegedPolicy(),
                                           SettingsFile::Access::kLook)
                ->Read();
        });
        EXPECT_EQ(failure, shared ? "FILE: refused: deployment.properties has 2 names (a hard link in a folder "
                                    "others may write)"
                                  : "");
        fs::remove(profile_ / "second name");
    }
}
