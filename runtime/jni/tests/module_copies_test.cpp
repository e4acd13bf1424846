// The sweep of stale copies of the module (module_copies.h), on files in a
// scratch folder: what goes is exactly the copies older than a minute that
// no process holds.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "files.h"
#include "module_copies.h"
#include "testsupport.h"

namespace {

using namespace testsupport;

// Sets the file's last write time to SECONDS before now.
bool age(const std::string &path, unsigned seconds) {
    HANDLE file = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time;
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart -= static_cast<unsigned long long>(seconds) * 10000000ull;
    FILETIME then{time.LowPart, time.HighPart};
    bool set = SetFileTime(file, nullptr, nullptr, &then) != 0;
    CloseHandle(file);
    return set;
}

std::string stubModule() {
    std::string exe = modulePath();
    return exe.substr(0, exe.find_last_of("\\/") + 1) + "runtime_jni_stub.dll";
}

TEST(ModuleCopies, SweepRemovesOnlyStaleCopiesThatNoProcessHolds) {
    const std::string folder = freshTempFolder("module-copies");
    struct {
        const char *name;
        unsigned ageSeconds;
        bool load;
        bool removed;
    } cases[] = {
        {"lumaset-module-1.dll", 120, false, true},   // stale
        {"lumaset-module-2.dll", 20, false, false},   // a run between its copy and its load
        {"lumaset-module-3.dll", 120, true, false},   // still loaded by a run
        {"lumaset-module-4.so", 120, false, false},   // no module copy of Windows
        {"lumaset-other-5.dll", 120, false, false},   // not a copy at all
        {"lumaset-module-own.dll", 0, false, false},  // this run's own
    };
    HMODULE loaded = nullptr;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = folder + "\\" + row.name;
        ASSERT_TRUE(copyFile(stubModule(), path));
        if (row.load) {
            loaded = LoadLibraryW(wide(path).c_str());
            ASSERT_NE(loaded, nullptr) << "LoadLibraryW: error " << GetLastError();
        }
        ASSERT_TRUE(age(path, row.ageSeconds));
    }

    EXPECT_EQ(lumaset::jni::sweepStaleCopies(wide(folder + "\\lumaset-module-own.dll")), 1);
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exists(folder + "\\" + row.name), !row.removed);
    }
    FreeLibrary(loaded);
    removeTree(folder);
}

TEST(ModuleCopies, AModuleThatIsNoCopyLeavesItsFolderAlone) {
    const std::string folder = freshTempFolder("module-copies-host");
    const std::string stale = folder + "\\lumaset-module-1.dll";
    ASSERT_TRUE(copyFile(stubModule(), stale));
    ASSERT_TRUE(age(stale, 120));

    EXPECT_EQ(lumaset::jni::sweepStaleCopies(wide(folder + "\\1-Lumaset.dll")), 0);
    EXPECT_TRUE(exists(stale));
    removeTree(folder);
}

}  // namespace
