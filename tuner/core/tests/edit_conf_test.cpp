// RewriteSettings (the main class's EditConf) on real files: the atomic
// replacement, two replacements at once, and every failure leaving the
// settings file as it was, with no temporary file behind.
#include "core_test_util.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <random>
#include <set>

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>

#include "win32.h"
#include "settings_file_win32.h"
#include "win32_files.h"

#include <cwchar>
#include <functional>
#include <thread>
#include <vector>
#else
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace core_test;
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const std::string kSep = "\r\n";
#else
const std::string kSep = "\n";
#endif

const std::string kSilentArgs = "-Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true -Dsun.java2d.ddforcevram\\=true";

// The temporary files in FOLDER: regular files named from
// "deployment.properties.temp", one name a line.
std::string TemporaryFilesIn(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().u8string();
        if (entry.is_regular_file() && name.rfind("deployment.properties.temp", 0) == 0) names.insert(name);
    }
    std::string lines;
    for (const std::string &name : names)
        lines += name + "\n";
    return lines;
}

// What WORK fails with, or "no failure".
std::string FailureOf(const std::function<void()> &work) {
    try {
        work();
    } catch (const lumaset::IoError &failure) {
        return failure.what();
    }
    return "no failure";
}

#ifdef _WIN32
// The settings file at PATH, opened to be looked at, with SEAMS.
std::unique_ptr<lumaset::SettingsFile> Target(const fs::path &path, const lumaset::platform::Seams &seams = {}) {
    return lumaset::platform::SettingsFileAt(path.u8string(), lumaset::SettingsFile::Access::kLook, seams);
}
#else
std::unique_ptr<lumaset::SettingsFile> Target(const fs::path &path) {
    return std::make_unique<lumaset::SettingsFile>(path.u8string());
}
#endif

class EditConfFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("lumaset-core-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(folder_);
        settings_ = folder_ / "deployment.properties";
        temp_ = folder_ / "deployment.properties.temp";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Reads the settings file for its enabled list, closes it as the tuner
    // does, and rewrites it.
    void ReadAndEdit(const Values &values) {
        lumaset::Settings read;
        {
            lumaset::SettingsFile file(settings_.u8string());
            read = lumaset::ReadSettings(file);
        }
        lumaset::RewriteSettings(settings_.u8string(), read.m_EnabledJRE, values);
    }

    // The failure is reported with the file named (each of NAMED is a piece of
    // the message), the settings file keeps its bytes, and no temporary file
    // is left.
    void ExpectFailureLeavesFileAlone(const std::string &before, std::initializer_list<std::string> named) {
        try {
            lumaset::RewriteSettings(settings_.u8string(), {"0"}, kSilent);
            ADD_FAILURE() << "RewriteSettings succeeded";
        } catch (const lumaset::IoError &failure) {
            for (const std::string &piece : named)
                EXPECT_NE(std::string(failure.what()).find(piece), std::string::npos) << failure.what();
        }
        EXPECT_EQ(ReadBytes(settings_), before);
        EXPECT_EQ(TemporaryFilesIn(settings_.parent_path()), "");
    }

    fs::path folder_, settings_, temp_;
};

const std::string kBefore = "#x\r\ndeployment.javaws.jre.0.enabled=true\r\ndeployment.javaws.jre.0.args=-Xa\r\n";

}  // namespace

TEST_F(EditConfFiles, ReplacesFileWithPlatformLineEnds) {
    WriteBytes(settings_, kBefore);
    ReadAndEdit(kSilent);
    EXPECT_EQ(ReadBytes(settings_), "#x" + kSep + "deployment.javaws.jre.0.enabled=true" + kSep +
                                        "deployment.javaws.jre.0.args=-Xa " + kSilentArgs + kSep);
    EXPECT_EQ(TemporaryFilesIn(folder_), "");
    // A second pass with the same values changes nothing.
    const std::string once = ReadBytes(settings_);
    ReadAndEdit(kSilent);
    EXPECT_EQ(ReadBytes(settings_), once);
}

TEST_F(EditConfFiles, NoEnabledEntryStillReplacesTheFile) {
    WriteBytes(settings_, "a=b\nc=d");
    ReadAndEdit(kSilent);
    EXPECT_EQ(ReadBytes(settings_), "a=b" + kSep + "c=d" + kSep);
}

#ifdef _WIN32
// No pause between tries: the tests of many orders would wait two seconds each.
lumaset::platform::Seams NoPauses(int *pauses = nullptr) {
    lumaset::platform::Seams seams;
    seams.pause = [pauses](unsigned long) {
        if (pauses) ++*pauses;
    };
    return seams;
}

// A temporary file left by a run that died is removed, whatever its
// attributes (Windows refuses to overwrite a hidden or system file, and to
// delete a read-only one), and the new one is created anew. One that a live
// run holds is that run's lock: waited for, then refused with one line, and
// left as it is.
TEST_F(EditConfFiles, LeftoverTemporaryFileIsRemovedAndALiveOneWaitedFor) {
    const struct {
        const char *name;
        DWORD attributes;
        bool held;
    } cases[] = {
        {"left behind", FILE_ATTRIBUTE_NORMAL, false},
        {"left behind hidden, system and read-only",
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY, false},
        {"held by a live run", FILE_ATTRIBUTE_NORMAL, true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        WriteBytes(settings_, kBefore);
        WriteBytes(temp_, std::string(100000, 'x'));
        ASSERT_TRUE(SetFileAttributesW(temp_.wstring().c_str(), row.attributes));
        lumaset::win32::Handle live;
        if (row.held)
            live.reset(CreateFileW(temp_.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_EQ(live.valid(), row.held);
        int pauses = 0;
        std::string failure;
        try {
            const auto target = Target(settings_, NoPauses(&pauses));
            lumaset::platform::ReplacementLock file(*target);
            file.Write("#new\r\n", 6);
            file.Commit();
        } catch (const lumaset::IoError &e) {
            failure = e.what();
        }
        if (row.held) {
            EXPECT_EQ(failure, "another run is changing " + settings_.u8string());
            EXPECT_EQ(pauses, 8);  // about two seconds
            EXPECT_EQ(ReadBytes(settings_), kBefore);
            live.reset();
            EXPECT_EQ(ReadBytes(temp_), std::string(100000, 'x'));
            SetFileAttributesW(temp_.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
            fs::remove(temp_);
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(pauses, 0);
            EXPECT_EQ(ReadBytes(settings_), "#new\r\n");
        }
        EXPECT_EQ(TemporaryFilesIn(folder_), "");
    }
}
#else
TEST_F(EditConfFiles, TemporaryFilesOfOthersAreLeftAlone) {
    // Another run's file, under the Windows name or one of ours: neither is
    // removed, emptied or renamed.
    WriteBytes(settings_, kBefore);
    const fs::path others[] = {temp_, folder_ / "deployment.properties.temp.Ab3dEf"};
    for (const fs::path &other : others)
        WriteBytes(other, "another run's content");
    ReadAndEdit(kSilent);
    EXPECT_EQ(ReadBytes(settings_).substr(0, 2), "#x");
    for (const fs::path &other : others)
        EXPECT_EQ(ReadBytes(other), "another run's content") << other;
    EXPECT_EQ(TemporaryFilesIn(folder_), "deployment.properties.temp\ndeployment.properties.temp.Ab3dEf\n");
}
#endif

// Two replacements of one target, A and B, interleaved in every order; each
// either commits its whole content or writes half of it and is dropped (a
// run that failed or was abandoned). After every step the target holds one
// complete content: the original or the last committed one. Natively each
// has a temporary file of its own and both succeed; on Windows the second
// to open while the first is open fails cleanly once it has waited (the
// first's temporary file is its lock), and the first goes on.
TEST_F(EditConfFiles, TwoReplacementsInEveryOrderLeaveOneCompleteContent) {
#ifdef _WIN32
    const bool secondOpenFails = true;
#else
    const bool secondOpenFails = false;
#endif
    enum Step { Open, WriteAll, WriteHalf, Commit, Drop };
    const std::vector<Step> commits = {Open, WriteAll, Commit}, fails = {Open, WriteHalf, Drop};
    const std::pair<std::vector<Step>, std::vector<Step>> scripts[] = {
        {commits, commits}, {commits, fails}, {fails, commits}};
    const std::string original = "deployment.javaws.jre.0.args=-Xoriginal\n";
    struct Party {
        Party(char n, std::string c, std::vector<Step> s) : name(n), content(std::move(c)), script(std::move(s)) {}
        char name;
        std::string content;
        std::vector<Step> script;
        size_t next = 0;
        std::unique_ptr<lumaset::SettingsFile> target;
        std::optional<lumaset::platform::ReplacementLock> file;
        bool failed = false;
    };
    // A run that cannot take the lock lets go of the file it opened.
    const auto Start = [&](Party &party) {
#ifdef _WIN32
        party.target = Target(settings_, NoPauses());
#else
        party.target = Target(settings_);
#endif
        try {
            party.file.emplace(*party.target);
        } catch (...) {
            party.target.reset();
            throw;
        }
    };
    for (const auto &[scriptA, scriptB] : scripts) {
        // Every order: the positions of A's three steps among the six.
        for (unsigned mask = 0; mask < 64; ++mask) {
            if (__builtin_popcount(mask) != 3) continue;
            WriteBytes(settings_, original);
            Party parties[2] = {{'A', "#A\nA's complete content\n", scriptA},
                                {'B', "#B\nB's longer complete content\n", scriptB}};
            std::string expected = original, trace;
            for (int i = 0; i < 6; ++i) {
                Party &self = parties[(mask >> i) & 1 ? 0 : 1];
                const Party &other = parties[(mask >> i) & 1 ? 1 : 0];
                const Step step = self.script[self.next++];
                trace += std::string(1, self.name) + "+whcd"[step] + ' ';
                SCOPED_TRACE(trace);
                if (self.failed) continue;
                switch (step) {
                    case Open:
                        if (secondOpenFails && other.file) {
                            EXPECT_THROW(Start(self), lumaset::IoError);
                            self.failed = true;
                        } else {
                            Start(self);
                        }
                        break;
                    case WriteAll:
                    case WriteHalf: {
                        const size_t length = step == WriteAll ? self.content.size() : self.content.size() / 2;
                        self.file->Write(self.content.data(), length);
                        break;
                    }
                    case Commit:
                        self.file->Commit();
                        self.file.reset();
                        self.target.reset();
                        expected = self.content;
                        break;
                    case Drop:
                        self.file.reset();
                        self.target.reset();
                        break;
                }
                ASSERT_EQ(ReadBytes(settings_), expected);
            }
            SCOPED_TRACE(trace);
            EXPECT_EQ(TemporaryFilesIn(folder_), "");
        }
    }
}

TEST_F(EditConfFiles, MissingFileOrPathFailsBeforeAnythingIsWritten) {
    EXPECT_THROW(lumaset::RewriteSettings(std::nullopt, {}, kSilent), lumaset::IoError);  // no path known
    try {
        lumaset::RewriteSettings(settings_.u8string(), {}, kSilent);
        ADD_FAILURE() << "RewriteSettings succeeded";
    } catch (const lumaset::IoError &failure) {
        EXPECT_NE(std::string(failure.what()).find(settings_.u8string() + ": cannot open"), std::string::npos)
            << failure.what();
    }
    EXPECT_FALSE(fs::exists(temp_));
    EXPECT_FALSE(fs::exists(settings_));
}

TEST_F(EditConfFiles, FolderThatIsAFileFails) {
    WriteBytes(folder_ / "plain", "x");
    settings_ = folder_ / "plain" / "deployment.properties";
    temp_ = folder_ / "plain" / "deployment.properties.temp";
    EXPECT_THROW(lumaset::RewriteSettings(settings_.u8string(), {}, kSilent), lumaset::IoError);
    EXPECT_EQ(ReadBytes(folder_ / "plain"), "x");
}

#ifdef _WIN32
// Natively each run names its own temporary file: see UnwritableFolder.
TEST_F(EditConfFiles, TemporaryFileNotCreatable) {
    WriteBytes(settings_, kBefore);
    fs::create_directory(temp_);
    ExpectFailureLeavesFileAlone(kBefore, {temp_.u8string()});
    EXPECT_TRUE(fs::is_directory(temp_));
}
#endif

TEST_F(EditConfFiles, SettingsPathThatCannotBeReadFails) {
    // A folder in place of the settings file: opening or reading it fails.
    fs::create_directory(settings_);
    EXPECT_THROW(lumaset::RewriteSettings(settings_.u8string(), {}, kSilent), lumaset::IoError);
    EXPECT_TRUE(fs::is_directory(settings_));
    EXPECT_FALSE(fs::exists(temp_));
}

// Sets the length of the file at PATH without writing its bytes: a sparse
// file, which takes no room on disk. (On Windows the runtime's resize writes
// every zero, minutes of work for a 32-bit build under an emulator.)
void Resize(const fs::path &path, uint64_t length) {
#ifdef _WIN32
    lumaset::win32::Handle file(
        CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    ASSERT_TRUE(file.valid() && SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
#else
    fs::resize_file(path, length);
#endif
}

TEST_F(EditConfFiles, FileLongerThanTheLimitIsRefused) {
    const std::string path = settings_.u8string();
    const std::string tooLarge = ": cannot read: larger than 256 MiB, more than any settings file";
    WriteBytes(settings_, "");
    Resize(settings_, lumaset::kMaxSettingsLength);
    {
        lumaset::SettingsFile atTheLimit(path);
#ifndef _WIN32
        // One that grows past it while it is read. Natively only: reading
        // 256 MiB takes minutes for a 32-bit build under an emulator.
        Resize(settings_, lumaset::kMaxSettingsLength + 1);
        EXPECT_EQ(FailureOf([&] { atTheLimit.Read(); }), path + tooLarge);
#endif
    }
    Resize(settings_, lumaset::kMaxSettingsLength + 1);
    // One that is past it already fails before anything is read or written.
    EXPECT_EQ(FailureOf([&] {
                  lumaset::SettingsFile file(path);
                  lumaset::ReadSettings(file);
              }),
              path + tooLarge);
    EXPECT_EQ(FailureOf([&] { lumaset::RewriteSettings(path, {"0"}, kSilent); }), path + tooLarge);
    EXPECT_EQ(fs::file_size(settings_), lumaset::kMaxSettingsLength + 1);
    EXPECT_EQ(TemporaryFilesIn(folder_), "");
}

#ifndef _WIN32
TEST_F(EditConfFiles, OnlyARegularFileIsReadAndAFifoFailsAtOnce) {
    const fs::path fifo = folder_ / "fifo", folder = folder_ / "folder";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    struct {
        std::string path, cause;
        bool rewrite;  // not a device: a rewrite gone wrong would replace it
    } cases[] = {
        {fifo.u8string(), "not a regular file", true},
        {"/dev/null", "not a regular file", false},
        {folder.u8string(), "Is a directory", true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.path);
        const std::string refused = row.path + ": cannot read: " + row.cause;
        // In a thread, so that an open waiting for a FIFO's writer fails the
        // test instead of hanging it.
        auto read = std::async(std::launch::async, [&] {
            return FailureOf([&] {
                lumaset::SettingsFile file(row.path);
                lumaset::ReadSettings(file);
            });
        });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ::close(::open(row.path.c_str(), O_WRONLY | O_NONBLOCK));  // a writer comes and goes: the open returns
            ADD_FAILURE() << "the open waited for a writer";
            continue;
        }
        EXPECT_EQ(read.get(), refused);
        if (row.rewrite) {
            EXPECT_EQ(FailureOf([&] { lumaset::RewriteSettings(row.path, {"0"}, kSilent); }), refused);
        }
    }
    EXPECT_EQ(TemporaryFilesIn(folder_), "");
}

TEST_F(EditConfFiles, KeepsPermissionsOfTheReplacedFile) {
    WriteBytes(settings_, kBefore);
    ASSERT_EQ(chmod(settings_.c_str(), 0604), 0);
    ReadAndEdit(kSilent);
    struct stat st;
    ASSERT_EQ(stat(settings_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(EditConfFiles, TemporaryFileIsPrivateUntilItTakesTheTargetsMode) {
    // Without a target to copy from, the new file keeps the creation mode
    // 0600 whatever the umask.
    const mode_t saved = umask(0);
    {
        const auto target = Target(settings_);
        lumaset::platform::ReplacementLock file(*target);
        file.Write("x", 1);
        file.Commit();
    }
    umask(saved);
    struct stat st;
    ASSERT_EQ(stat(settings_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(EditConfFiles, SymbolicLinkStaysAndTheFileItPointsToIsRewritten) {
    const fs::path real = folder_ / "real" / "deployment.properties";
    struct {
        const char *name;
        std::vector<std::pair<fs::path, fs::path>> links;  // link, what it points to; the first is the settings file
    } cases[] = {
        {"absolute", {{settings_, real}}},
        {"relative", {{settings_, "real/deployment.properties"}}},
        {"link to a link", {{settings_, "middle"}, {folder_ / "middle", real}}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        fs::create_directories(real.parent_path());
        WriteBytes(real, kBefore);
        for (const auto &[link, to] : row.links)
            fs::create_symlink(to, link);
        ReadAndEdit(kSilent);
        for (const auto &[link, to] : row.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link), to) << link;
        }
        EXPECT_EQ(ReadBytes(real), "#x" + kSep + "deployment.javaws.jre.0.enabled=true" + kSep +
                                       "deployment.javaws.jre.0.args=-Xa " + kSilentArgs + kSep);
        EXPECT_EQ(TemporaryFilesIn(folder_), "");
        EXPECT_EQ(TemporaryFilesIn(real.parent_path()), "");
        for (const auto &[link, to] : row.links)
            fs::remove(link);
        fs::remove_all(real.parent_path());
    }
}

TEST_F(EditConfFiles, UnwritableFolder) {
    WriteBytes(settings_, kBefore);
    ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
    // Root writes anywhere: act as an ordinary user for this case.
    const uid_t uid = geteuid();
    if (uid == 0) {
        const passwd *nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(seteuid(nobody->pw_uid), 0);
    }
    ExpectFailureLeavesFileAlone(kBefore, {temp_.u8string() + ".XXXXXX: cannot create temporary file"});
    if (uid == 0) {
        ASSERT_EQ(seteuid(0), 0);
    }
    chmod(folder_.c_str(), 0755);
}

TEST_F(EditConfFiles, WriteFailingPartWay) {
    // A file size limit stands in for a full disk: the write stops after
    // some bytes of the new content have reached the temporary file.
    std::string before = "deployment.javaws.jre.0.enabled=true\n";
    while (before.size() < 300000)
        before += "some.key=" + std::string(100, 'v') + "\n";
    WriteBytes(settings_, before);
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit, saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    ExpectFailureLeavesFileAlone(before, {temp_.u8string() + ".", ": cannot write"});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    sigaction(SIGXFSZ, &previous, nullptr);
}
TEST_F(EditConfFiles, ReadOnlyFileIsRefusedAndLeftAsItIs) {
    // No write bit for anyone: refused for root too, as Windows refuses a
    // file with the read-only attribute.
    for (const mode_t mode : {0444, 0400, 0550}) {
        SCOPED_TRACE(mode);
        WriteBytes(settings_, kBefore);
        ASSERT_EQ(chmod(settings_.c_str(), mode), 0);
        ExpectFailureLeavesFileAlone(kBefore, {settings_.u8string() + ": cannot rewrite: the file is read-only"});
        struct stat st;
        ASSERT_EQ(stat(settings_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        ASSERT_EQ(chmod(settings_.c_str(), 0600), 0);
    }
}

// Acts as another user until it goes out of scope, whatever the test's outcome.
struct EffectiveUser {
    explicit EffectiveUser(uid_t uid) { ok = seteuid(uid) == 0; }
    ~EffectiveUser() {
        if (ok) (void)seteuid(0);
    }
    bool ok;
};

TEST_F(EditConfFiles, KeepsOwnerGroupAndModeOfTheReplacedFile) {
    // A run as root over a user's file must leave it the user's.
    if (geteuid() != 0) GTEST_SKIP() << "needs root: only root can give a file to another owner";
    const struct {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    } cases[] = {{1234, 1234, 0640}, {1234, 1235, 0604}, {0, 1235, 02660}, {1236, 0, 0600}};
    for (const auto &row : cases) {
        SCOPED_TRACE(std::to_string(row.uid) + ":" + std::to_string(row.gid) + " " + std::to_string(row.mode));
        WriteBytes(settings_, kBefore);
        ASSERT_EQ(chown(settings_.c_str(), row.uid, row.gid), 0);
        ASSERT_EQ(chmod(settings_.c_str(), row.mode), 0);
        ReadAndEdit(kSilent);
        EXPECT_NE(ReadBytes(settings_), kBefore);
        struct stat st;
        ASSERT_EQ(stat(settings_.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, row.uid);
        EXPECT_EQ(st.st_gid, row.gid);
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        EXPECT_EQ(TemporaryFilesIn(folder_), "");
    }
}

TEST_F(EditConfFiles, RunThatMayNotKeepTheOwnerFailsAndLeavesTheFile) {
    // A user who may write another's file and its folder still may not give
    // the new file away: the rewrite stops, saying so, before the rename.
    if (geteuid() != 0) GTEST_SKIP() << "needs root: only root can make a file of another owner to try it on";
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    WriteBytes(settings_, kBefore);
    ASSERT_EQ(chown(settings_.c_str(), 1234, 1234), 0);
    ASSERT_EQ(chmod(settings_.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    {
        EffectiveUser as(nobody->pw_uid);
        ASSERT_TRUE(as.ok);
        ExpectFailureLeavesFileAlone(
            kBefore, {settings_.u8string() + ": cannot give the new file the owner and group of the original "
                                             "(uid 1234, gid 1234, mode 0666): Operation not permitted"});
    }
    struct stat st;
    ASSERT_EQ(stat(settings_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}
#endif

#ifdef _WIN32
TEST_F(EditConfFiles, HiddenAndOtherAttributesAreKept) {
    // Set by hand on the new file: a rename alone keeps none of them.
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                                   DWORD{FILE_ATTRIBUTE_ARCHIVE}}) {
        SCOPED_TRACE(attributes);
        WriteBytes(settings_, kBefore);
        ASSERT_TRUE(SetFileAttributesW(settings_.wstring().c_str(), attributes));
        const DWORD set = GetFileAttributesW(settings_.wstring().c_str());
        if ((set & attributes) != attributes) GTEST_SKIP() << "this file system keeps no DOS attributes";
        ReadAndEdit(kSilent);
        EXPECT_NE(ReadBytes(settings_), kBefore);
        EXPECT_EQ(GetFileAttributesW(settings_.wstring().c_str()), set);
        EXPECT_EQ(TemporaryFilesIn(folder_), "");
        ASSERT_TRUE(SetFileAttributesW(settings_.wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
    }
}

TEST_F(EditConfFiles, ReadOnlyFileIsRefusedAndLeftAsItIs) {
    // Windows itself refuses to replace a read-only file; Wine would not.
    for (const DWORD attributes :
         {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN}}) {
        SCOPED_TRACE(attributes);
        WriteBytes(settings_, kBefore);
        ASSERT_TRUE(SetFileAttributesW(settings_.wstring().c_str(), attributes));
        const DWORD set = GetFileAttributesW(settings_.wstring().c_str());
        ASSERT_TRUE(set & FILE_ATTRIBUTE_READONLY);
        ExpectFailureLeavesFileAlone(kBefore, {settings_.u8string() + ": cannot rewrite: the file is read-only"});
        EXPECT_EQ(GetFileAttributesW(settings_.wstring().c_str()), set);
        ASSERT_TRUE(SetFileAttributesW(settings_.wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
    }
}

// The rename that puts the new file in place fails: for good at once, or
// because the target stays held for longer than the tries. The original
// stays, and the new file goes.
TEST_F(EditConfFiles, SwapThatFailsLeavesTheOriginalInPlace) {
    const struct {
        const char *name;
        DWORD error;
        int pauses;
    } cases[] = {{"refused", ERROR_NOT_SAME_DEVICE, 0},
                 {"held for longer than the tries", ERROR_SHARING_VIOLATION, 8},
                 {"held, as Wine and Windows say it of a rename", ERROR_ACCESS_DENIED, 8}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        WriteBytes(settings_, kBefore);
        int pauses = 0;
        lumaset::platform::Seams seams = NoPauses(&pauses);
        seams.rename = [&](void *, void *, const std::wstring &) -> unsigned long { return row.error; };
        try {
            const auto target = Target(settings_, seams);
            lumaset::platform::ReplacementLock file(*target);
            file.Write("new content", 11);
            file.Commit();
            ADD_FAILURE() << "Commit succeeded";
        } catch (const lumaset::IoError &failure) {
            EXPECT_NE(std::string(failure.what()).find(settings_.u8string() + ": cannot replace with temporary file"),
                      std::string::npos)
                << failure.what();
        }
        EXPECT_EQ(pauses, row.pauses);
        EXPECT_EQ(ReadBytes(settings_), kBefore);
        EXPECT_EQ(TemporaryFilesIn(folder_), "");
    }
}

// A settings file held open by another program while RewriteSettings runs, as an
// indexer or a scanner holds it: sharing reading and writing but not
// deletion, the read works and the swap waits for the file; without any
// sharing the open waits as long.
TEST_F(EditConfFiles, FileHeldForAMomentIsWaitedFor) {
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
        WriteBytes(settings_, kBefore);
        HANDLE hold = CreateFileW(settings_.wstring().c_str(), GENERIC_READ, row.share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(hold, INVALID_HANDLE_VALUE);
        std::thread release([&] {
            Sleep(row.holdMs);
            CloseHandle(hold);
        });
        std::string failure;
        try {
            ReadAndEdit(kSilent);
        } catch (const lumaset::IoError &e) {
            failure = e.what();
        }
        release.join();
        if (row.failure) {
            EXPECT_NE(failure.find(row.failure), std::string::npos) << failure;
            EXPECT_EQ(ReadBytes(settings_), kBefore);
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(ReadBytes(settings_),
                      "#x\r\ndeployment.javaws.jre.0.enabled=true\r\ndeployment.javaws.jre.0.args=-Xa " + kSilentArgs +
                          "\r\n");
        }
        EXPECT_EQ(TemporaryFilesIn(folder_), "");
    }
}

// Between its last write and its swap, and while the swap waits for a held
// target, this run's temporary file stays open with no sharing: a second
// run, or any writer that takes the file by name, cannot open, empty, refill
// or swap it. (A second writer that took it by name there once put half a
// file in place of the settings, reported as a success.) The settings file
// then holds this run's content, whole.
TEST_F(EditConfFiles, NoSecondWriterCanTouchTheTemporaryFileBeforeItsSwap) {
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
        WriteBytes(settings_, original);
        std::string secondOutcome;
        int tries = 0;
        lumaset::platform::Seams seams = NoPauses();
        seams.rename = [&](void *file, void *folder, const std::wstring &name) -> unsigned long {
            if (tries++ == 0) {
                if (row.second == SecondRun) {
                    try {
                        const auto otherTarget = Target(settings_, NoPauses());
                        lumaset::platform::ReplacementLock other(*otherTarget);
                        other.Write(second.data(), second.size());
                        other.Commit();
                        secondOutcome = "committed";
                    } catch (const lumaset::IoError &e) {
                        secondOutcome = e.what();
                    }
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
        std::string failure;
        try {
            const auto target = Target(settings_, seams);
            lumaset::platform::ReplacementLock file(*target);
            file.Write(first.data(), first.size());
            file.Commit();
        } catch (const lumaset::IoError &e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, "");
        EXPECT_EQ(ReadBytes(settings_), first);
        EXPECT_EQ(tries, row.held ? 2 : 1);
        switch (row.second) {
            case Nothing:
                EXPECT_EQ(secondOutcome, "");
                break;
            case SecondRun:
                EXPECT_EQ(secondOutcome, "another run is changing " + settings_.u8string());
                break;
            case WriterByName:
                EXPECT_EQ(secondOutcome, "error " + std::to_string(ERROR_SHARING_VIOLATION));
                break;
        }
        EXPECT_EQ(TemporaryFilesIn(folder_), "");
    }
}

// The lock is held with no sharing at all: not only a second run, which
// asks for none, but any opener that asks to write or delete it while
// sharing everything is refused.
TEST_F(EditConfFiles, TheLockSharesNothing) {
    WriteBytes(settings_, kBefore);
    const auto target = Target(settings_, NoPauses());
    lumaset::platform::ReplacementLock file(*target);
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

TEST_F(EditConfFiles, SecurityDescriptorAsFarAsWineStoresOne) {
    // An explicit access list that leaves out Everyone, as a user or a policy
    // sets one: only the system and the owner. Wine gives every file the
    // running user as owner and keeps the list as the Unix mode.
    WriteBytes(settings_, kBefore);
    const std::string initial = SecurityOf(settings_);
    ASSERT_EQ(initial.rfind("O:", 0), 0u) << initial;
    const std::string owner = initial.substr(2, initial.find("D:") - 2);
    const std::string sddl = "D:P(A;;FA;;;SY)(A;;FA;;;" + owner + ")";
    PSECURITY_DESCRIPTOR set = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(std::wstring(sddl.begin(), sddl.end()).c_str(),
                                                                     SDDL_REVISION_1, &set, nullptr));
    const BOOL stored = SetFileSecurityW(settings_.wstring().c_str(), DACL_SECURITY_INFORMATION, set);
    LocalFree(set);
    ASSERT_TRUE(stored) << GetLastError();
    const std::string before = SecurityOf(settings_);
    ASSERT_EQ(before.find(";WD)"), std::string::npos) << before;
    ReadAndEdit(kSilent);
    EXPECT_NE(ReadBytes(settings_), kBefore);
    EXPECT_EQ(SecurityOf(settings_), before);
    std::printf("initial: %s\nset:     %s\nkept:    %s\n", initial.c_str(), before.c_str(),
                SecurityOf(settings_).c_str());
}
#endif
