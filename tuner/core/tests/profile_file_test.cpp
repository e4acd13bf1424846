// A settings file below a profile folder, as a run over every profile by the
// system account reaches it: the plain profile is read and rewritten through
// its checked handles; what a profile's user could make to lead the run
// elsewhere is refused with one line. Links made on the Unix side are the
// command-line tool's test (Wine's CreateSymbolicLinkW makes nothing); here
// what Wine cannot show goes through the seams. Also what the replacement
// keeps by hand (the owner), and the original put back after a crash.
#include "platform.h"

#include "core_test_util.h"

#include "LumasetCore.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;
using core_test::ReadBytes;
using core_test::WriteBytes;

namespace {

const std::vector<std::string> kBelow = {"AppData", "LocalLow", "Sun", "Java", "Deployment"};
const char kName[] = "deployment.properties";

class ProfileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // A name outside the ANSI code page, with a blank.
        profile_ = fs::temp_directory_path() /
                   fs::u8path("lumaset-profile Блок " + std::to_string(random()) + std::to_string(random()));
        deployment_ = profile_ / "AppData" / "LocalLow" / "Sun" / "Java" / "Deployment";
        fs::create_directories(deployment_);
        file_ = deployment_ / kName;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(profile_, ignored);
    }
    std::string Shown() const { return profile_.u8string() + "\\AppData\\LocalLow\\Sun\\Java\\Deployment\\" + kName; }

    fs::path profile_, deployment_, file_;
};

}  // namespace

TEST_F(ProfileFiles, PlainProfileIsReadAndReplacedThroughItsHandles) {
    WriteBytes(file_, "a=b\r\n");
    lumaset::platform::ProfileFile file(profile_.u8string(), kBelow, kName);
    EXPECT_FALSE(file.Missing());
    EXPECT_EQ(file.Path(), Shown());
    EXPECT_EQ(file.Recovered(), "");
    EXPECT_EQ(file.Read(), "a=b\r\n");
    file.Replace("c=d\r\n");
    EXPECT_EQ(ReadBytes(file_), "c=d\r\n");
    EXPECT_FALSE(fs::exists(deployment_ / "deployment.properties.temp"));
}

TEST_F(ProfileFiles, MissingFolderOrFileIsMissingNotAnError) {
    for (const fs::path &gone : {file_, profile_ / "AppData", profile_}) {
        SCOPED_TRACE(gone.u8string());
        fs::remove_all(gone);
        lumaset::platform::ProfileFile file(profile_.u8string(), kBelow, kName);
        EXPECT_TRUE(file.Missing());
    }
}

// What a handle would report on Windows for a junction, a symbolic link or
// a mount point (under Wine no handle shows one), and a second name of the
// file (a hard link, which Wine makes).
TEST_F(ProfileFiles, WhatTheUserCouldMakeToLeadTheRunElsewhereIsRefused) {
    const struct {
        const char *name;
        const char *linked;  // the entry whose handle reports a reparse point, if any
        bool hardLink;
        std::string line;
    } cases[] = {
        {"AppData a junction", "AppData", false,
         ": refused: AppData is a link (a junction, symbolic link or mount point made in the profile)"},
        {"Deployment a junction", "Deployment", false,
         ": refused: Deployment is a link (a junction, symbolic link or mount point made in the profile)"},
        {"the file a symbolic link", kName, false,
         ": refused: deployment.properties is a link (a junction, symbolic link or mount point made in the "
         "profile)"},
        {"the file a hard link", nullptr, true,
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
            wchar_t path[MAX_PATH * 2];
            const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 2, 0);
            const std::wstring final(path, length);
            if (row.linked) {
                const std::string linked = row.linked;
                const std::wstring suffix = L"\\" + std::wstring(linked.begin(), linked.end());
                if (final.size() > suffix.size() &&
                    final.compare(final.size() - suffix.size(), suffix.size(), suffix) == 0)
                    facts->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            }
            return true;
        };
        std::string failure;
        try {
            lumaset::platform::ProfileFile file(profile_.u8string(), kBelow, kName, seams);
            file.Replace(file.Read());
        } catch (const lumaset::IoError &e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, Shown() + row.line);
        EXPECT_EQ(ReadBytes(file_), "a=b\r\n");
        EXPECT_FALSE(fs::exists(deployment_ / "deployment.properties.temp"));
        fs::remove(second);
    }
}

// A swap that an earlier version's ReplaceFileW, or a crash, cut off
// between its two renames left the original only under the backup name:
// it is put back before anything else. Beside a file, a backup is left.
TEST_F(ProfileFiles, StrandedOriginalIsPutBackAndABackupBesideTheFileKept) {
    const fs::path backup = deployment_ / "deployment.properties.temp.backup";
    WriteBytes(backup, "the settings\r\n");
    {
        lumaset::platform::ProfileFile file(profile_.u8string(), kBelow, kName);
        EXPECT_EQ(file.Recovered(), Shown() + ": put back from " + Shown() +
                                        ".temp.backup, where an earlier run cut off in its swap had left it");
        EXPECT_FALSE(file.Missing());
        EXPECT_EQ(file.Read(), "the settings\r\n");
    }
    EXPECT_FALSE(fs::exists(backup));
    WriteBytes(backup, "older settings\r\n");
    {
        lumaset::platform::ProfileFile file(profile_.u8string(), kBelow, kName);
        EXPECT_EQ(file.Recovered(),
                  Shown() + ".temp.backup: left as it is: an earlier run's copy of the settings, beside the file");
    }
    EXPECT_EQ(ReadBytes(backup), "older settings\r\n");
    EXPECT_EQ(ReadBytes(file_), "the settings\r\n");

    // The same for a file the caller names.
    fs::remove(file_);
    WriteBytes(backup, "the settings\r\n");
    EXPECT_EQ(lumaset::platform::RecoverStrandedOriginal(file_.u8string()),
              file_.u8string() + ": put back from " + file_.u8string() +
                  ".temp.backup, where an earlier run cut off in its swap had left it");
    EXPECT_EQ(ReadBytes(file_), "the settings\r\n");
    EXPECT_EQ(lumaset::platform::RecoverStrandedOriginal(file_.u8string()), "");
}

// The owner of the replaced file goes to the new one, which a run as the
// system account would otherwise give to the administrators. Wine keeps no
// owner, so the call that hands it on is what is checked.
TEST_F(ProfileFiles, OwnerAndAccessListOfTheOriginalAreHandedOn) {
    WriteBytes(file_, "a=b\r\n");
    std::vector<char> expected(4096);
    DWORD size = 0;
    ASSERT_TRUE(GetFileSecurityW(file_.wstring().c_str(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                 expected.data(), static_cast<DWORD>(expected.size()), &size));
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(expected.data(), &owner, &defaulted));
    std::vector<std::string> calls;
    lumaset::platform::Seams seams;
    seams.setSecurity = [&](void *handle, unsigned long what, void *descriptor) {
        PSID given = nullptr;
        BOOL given_defaulted = FALSE;
        std::string call = what == OWNER_SECURITY_INFORMATION  ? "owner"
                           : what == DACL_SECURITY_INFORMATION ? "access list"
                                                               : "other";
        if (what == OWNER_SECURITY_INFORMATION)
            call += GetSecurityDescriptorOwner(descriptor, &given, &given_defaulted) && given && EqualSid(given, owner)
                        ? " of the original"
                        : " of someone else";
        calls.push_back(call);
        return SetKernelObjectSecurity(handle, what, descriptor) != 0;
    };
    lumaset::platform::ProfileFile file(profile_.u8string(), kBelow, kName, seams);
    file.Replace("c=d\r\n");
    EXPECT_EQ(calls, (std::vector<std::string>{"access list", "owner of the original"}));
    EXPECT_EQ(ReadBytes(file_), "c=d\r\n");
}

TEST(RedirectionTrust, IsAskedForWhereTheSystemHasIt) {
    int policy = -1;
    DWORD flags = 0;
    EXPECT_TRUE(lumaset::platform::RefuseRedirectionsOfStandardUsers([&](int p, void *buffer, size_t length) {
        policy = p;
        if (length == sizeof flags) std::memcpy(&flags, buffer, length);
        return true;
    }));
    EXPECT_EQ(policy, 16);  // ProcessRedirectionTrustPolicy
    EXPECT_EQ(flags, 1u);   // EnforceRedirectionTrust
    // Wine has the call and accepts it, or has none: either way no failure.
    lumaset::platform::RefuseRedirectionsOfStandardUsers();
}
