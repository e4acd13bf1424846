// A run over two profiles in which the system never returns from the first
// profile's rename, even cancelled (a filter driver, a redirector): that
// profile fails with its line after its deadline, the second is done, and
// the run's last line names the first.
#include "profile_loop.h"

#include "core_test_util.h"

#include "LumasetCore.h"
#include "win32.h"
#include "settings_file_win32.h"
#include "win32_files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <memory>
#include <random>

namespace fs = std::filesystem;
using core_test::ReadBytes;
using core_test::WriteBytes;
using lumaset::SettingsFile;

TEST(ProfileLoop, ACallThatNeverReturnsIsLeftBehindAndTheRunGoesOn) {
    std::random_device random;
    const fs::path root =
        fs::temp_directory_path() / fs::u8path("lumaset-loop " + std::to_string(random()) + std::to_string(random()));
    std::vector<lumaset::cli::Profile> profiles(2);
    for (size_t i = 0; i < profiles.size(); ++i) {
        const fs::path folder = root / ("user" + std::to_string(i));
        fs::create_directories(folder);
        WriteBytes(folder / "deployment.properties", "a=b\r\n");
        profiles[i].folder = folder.u8string();
        profiles[i].file = (folder / "deployment.properties").u8string();
    }
    // Owned by the rename's thread too, which outlives the run's wait for it.
    const auto release = std::make_shared<lumaset::win32::Handle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const auto returned = std::make_shared<lumaset::win32::Handle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    lumaset::platform::Seams seams;
    seams.deadlineMs = 200;
    seams.leaveBehindMs = 300;
    const auto renames = std::make_shared<int>(0);
    seams.rename = [release, returned, renames](void *file, void *folder, const std::wstring &name) -> unsigned long {
        if ((*renames)++ == 0) {  // the first profile's
            // A wait that no cancel ends: CancelSynchronousIo cancels I/O only.
            WaitForSingleObject(release->get(), INFINITE);
            SetEvent(returned->get());
            return ERROR_OPERATION_ABORTED;
        }
        return lumaset::platform::RenameInFolder(file, folder, name);
    };
    std::vector<std::string> lines;
    const ULONGLONG started = GetTickCount64();
    const std::vector<int> statuses = lumaset::cli::EachProfile(
        profiles,
        [&](const lumaset::cli::Profile &profile) {
            const auto file = lumaset::platform::SettingsFileAt(profile.file, SettingsFile::Access::kChange, seams);
            file->Replace(file->Read() + "c=d\r\n");
            return 0;
        },
        [&](const std::string &line) {
            lines.push_back(line);
            return 1;
        });
    const ULONGLONG took = GetTickCount64() - started;
    EXPECT_EQ(statuses, (std::vector<int>{1, 0}));
    EXPECT_EQ(lines, std::vector<std::string>{profiles[0].file +
                                              ": cannot replace with temporary file: the call did not return by its "
                                              "deadline, nor when cancelled, and was left behind"});
    EXPECT_GE(took, 400u);  // its deadline and its cancel window
    EXPECT_LT(took, 5000u);
    EXPECT_EQ(ReadBytes(profiles[0].file), "a=b\r\n");
    EXPECT_EQ(ReadBytes(profiles[1].file), "a=b\r\nc=d\r\n");
    EXPECT_EQ(lumaset::cli::LeftBehindLine(), "calls left behind for \"" + profiles[0].file +
                                                  "\": the process ends only once the system returns from them");

    SetEvent(release->get());
    EXPECT_EQ(WaitForSingleObject(returned->get(), 5000), WAIT_OBJECT_0);
    // The thread closes its handles as it ends; its temporary file is then a
    // leftover, which the next run removes.
    std::error_code ignored;
    for (int i = 0; i < 50 && fs::exists(root); ++i) {
        fs::remove_all(root, ignored);
        if (fs::exists(root)) Sleep(100);
    }
}
