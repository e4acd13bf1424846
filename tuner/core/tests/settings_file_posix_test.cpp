// The settings file natively on its own: read through what was opened, and
// replaced by a temporary file of its own that takes the original's owner,
// group and mode, or by nothing at all: every failure leaves the file as it
// was, with no temporary file behind, and no other run's file is touched.
#include "settings_file_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace core_test;
namespace fs = std::filesystem;
using lumaset::SettingsFile;

namespace {

const std::string kBefore = "#x\ndeployment.javaws.jre.0.enabled=true\ndeployment.javaws.jre.0.args=-Xa\n";
const std::string kAfter = "#x\ndeployment.javaws.jre.0.enabled=true\ndeployment.javaws.jre.0.args=-Xb\n";

// The settings file at PATH, opened for ACCESS.
std::unique_ptr<SettingsFile> Open(const fs::path &path, SettingsFile::Access access) {
    return std::make_unique<SettingsFile>(path.u8string(), access);
}

mode_t ModeOf(const fs::path &path) {
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class SettingsFilePosix : public SettingsFileTest {
protected:
    SettingsFilePosix() : SettingsFileTest("lumaset-settings-") {}
    // Opens the file to change it, reads it and replaces it with kAfter.
    void Rewrite() const {
        const auto file = Open(file_, SettingsFile::Access::kChange);
        file->Read();
        file->Replace(kAfter);
    }
    void ExpectRewriteFailsAndLeavesFile(const std::string &before, std::initializer_list<std::string> named) const {
        ExpectFailsAndLeavesFile([&] { Rewrite(); }, before, named);
    }
};

// Acts as another user until it goes out of scope, whatever the test's outcome.
struct EffectiveUser {
    explicit EffectiveUser(uid_t uid) { ok = seteuid(uid) == 0; }
    ~EffectiveUser() {
        if (ok) (void)seteuid(0);
    }
    bool ok;
};

}  // namespace

TEST_F(SettingsFilePosix, TemporaryFilesOfOthersAreLeftAlone) {
    // Another run's file, under the Windows name or one of ours: neither is
    // removed, emptied or renamed.
    WriteBytes(file_, kBefore);
    const fs::path others[] = {temp_, folder_.path() / "deployment.properties.temp.Ab3dEf"};
    for (const fs::path &other : others)
        WriteBytes(other, "another run's content");
    Rewrite();
    EXPECT_EQ(ReadBytes(file_), kAfter);
    for (const fs::path &other : others)
        EXPECT_EQ(ReadBytes(other), "another run's content") << other;
    EXPECT_EQ(TemporaryFilesIn(folder_.path()), "deployment.properties.temp\ndeployment.properties.temp.Ab3dEf\n");
}

// Two runs over one file, A and B, each opening, reading and replacing it,
// interleaved in every order; each either replaces it with its whole
// content or fails at the replacement (a file read-only when that run
// opened it). Natively nothing is locked: each reads what it opened, the
// content there when it opened, and the file holds one complete content
// after every step: the original or the last one replaced.
TEST_F(SettingsFilePosix, TwoRunsInEveryOrderLeaveOneCompleteContent) {
    InEveryOrder("deployment.javaws.jre.0.args=-Xoriginal\n", "\n",
                 [&](Run &self, const Run &, Step step, std::string *expected) {
                     if (step == Step::kOpen) {
                         if (self.fails) {
                             ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
                         }
                         self.file = Open(file_, SettingsFile::Access::kChange);
                         ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
                         self.opened = *expected;
                         return;
                     }
                     if (self.fails) {
                         EXPECT_EQ(FailureOf([&] { self.file->Replace(self.content); }),
                                   file_.u8string() + ": cannot rewrite: the file is read-only");
                     } else {
                         self.file->Replace(self.content);
                         *expected = self.content;
                     }
                     self.file.reset();
                 });
}

TEST_F(SettingsFilePosix, OnlyARegularFileIsReadAndAFifoFailsAtOnce) {
    const fs::path fifo = folder_.path() / "fifo", folder = folder_.path() / "folder";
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
        auto read = std::async(std::launch::async,
                               [&] { return FailureOf([&] { Open(row.path, SettingsFile::Access::kLook)->Read(); }); });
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
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
}

// A file that grows past the cap after it was opened fails when the count
// of the bytes read passes the cap.
TEST_F(SettingsFilePosix, AFileThatGrowsPastTheCapWhileItIsReadIsRefused) {
    WriteBytes(file_, "");
    fs::resize_file(file_, lumaset::kMaxSettingsLength);
    const auto file = Open(file_, SettingsFile::Access::kLook);
    fs::resize_file(file_, lumaset::kMaxSettingsLength + 1);
    EXPECT_EQ(FailureOf([&] { file->Read(); }),
              file_.u8string() + ": cannot read: larger than 256 MiB, more than any settings file");
}

// The new file takes the original's mode; without an original it keeps
// the creation mode 0600, whatever the umask.
TEST_F(SettingsFilePosix, TheNewFileTakesTheOriginalsModeOrStaysPrivate) {
    const struct {
        const char *name;
        bool exists;
        mode_t mode;
    } cases[] = {{"an original of mode 0604", true, 0604}, {"no original", false, 0600}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove(file_);
        if (row.exists) {
            WriteBytes(file_, kBefore);
            ASSERT_EQ(chmod(file_.c_str(), row.mode), 0);
        }
        const mode_t saved = umask(0);
        const std::string failure = FailureOf([&] { Open(file_, SettingsFile::Access::kChange)->Replace(kAfter); });
        umask(saved);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(ReadBytes(file_), kAfter);
        EXPECT_EQ(ModeOf(file_), row.mode);
        EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
    }
}

TEST_F(SettingsFilePosix, SymbolicLinkStaysAndTheFileItPointsToIsReplaced) {
    const fs::path real = folder_.path() / "real" / "deployment.properties";
    struct {
        const char *name;
        std::vector<std::pair<fs::path, fs::path>> links;  // link, what it points to; the first is the settings file
    } cases[] = {
        {"absolute", {{file_, real}}},
        {"relative", {{file_, "real/deployment.properties"}}},
        {"link to a link", {{file_, "middle"}, {folder_.path() / "middle", real}}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        fs::create_directories(real.parent_path());
        WriteBytes(real, kBefore);
        for (const auto &[link, to] : row.links)
            fs::create_symlink(to, link);
        Rewrite();
        for (const auto &[link, to] : row.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link), to) << link;
        }
        EXPECT_EQ(ReadBytes(real), kAfter);
        EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
        EXPECT_EQ(TemporaryFilesIn(real.parent_path()), "");
        for (const auto &[link, to] : row.links)
            fs::remove(link);
        fs::remove_all(real.parent_path());
    }
}

TEST_F(SettingsFilePosix, UnwritableFolder) {
    WriteBytes(file_, kBefore);
    ASSERT_EQ(chmod(folder_.path().c_str(), 0555), 0);
    {
        // Root writes anywhere: act as an ordinary user for this case.
        std::unique_ptr<EffectiveUser> as;
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            as = std::make_unique<EffectiveUser>(nobody->pw_uid);
            ASSERT_TRUE(as->ok);
        }
        ExpectRewriteFailsAndLeavesFile(kBefore, {temp_.u8string() + ".XXXXXX: cannot create temporary file"});
    }
    chmod(folder_.path().c_str(), 0755);
}

TEST_F(SettingsFilePosix, WriteFailingPartWay) {
    // A file size limit stands in for a full disk: the write stops after
    // some bytes of the new content have reached the temporary file.
    std::string before = "deployment.javaws.jre.0.enabled=true\n";
    while (before.size() < 300000)
        before += "some.key=" + std::string(100, 'v') + "\n";
    WriteBytes(file_, before);
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit, saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string failure = FailureOf([&] {
        const auto file = Open(file_, SettingsFile::Access::kChange);
        file->Replace(file->Read() + "one.more=line\n");
    });
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(failure.rfind(temp_.u8string() + ".", 0), 0u) << failure;
    EXPECT_NE(failure.find(": cannot write"), std::string::npos) << failure;
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
}

TEST_F(SettingsFilePosix, ReadOnlyFileIsRefusedAndLeftAsItIs) {
    // No write bit for anyone: refused for root too, as Windows refuses a
    // file with the read-only attribute.
    for (const mode_t mode : {0444, 0400, 0550}) {
        SCOPED_TRACE(mode);
        WriteBytes(file_, kBefore);
        ASSERT_EQ(chmod(file_.c_str(), mode), 0);
        ExpectRewriteFailsAndLeavesFile(kBefore, {file_.u8string() + ": cannot rewrite: the file is read-only"});
        EXPECT_EQ(ModeOf(file_), mode);
        ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
    }
}

TEST_F(SettingsFilePosix, KeepsOwnerGroupAndModeOfTheReplacedFile) {
    // A run as root over a user's file must leave it the user's.
    if (geteuid() != 0) GTEST_SKIP() << "needs root: only root can give a file to another owner";
    const struct {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    } cases[] = {{1234, 1234, 0640}, {1234, 1235, 0604}, {0, 1235, 02660}, {1236, 0, 0600}};
    for (const auto &row : cases) {
        SCOPED_TRACE(std::to_string(row.uid) + ":" + std::to_string(row.gid) + " " + std::to_string(row.mode));
        WriteBytes(file_, kBefore);
        ASSERT_EQ(chown(file_.c_str(), row.uid, row.gid), 0);
        ASSERT_EQ(chmod(file_.c_str(), row.mode), 0);
        Rewrite();
        EXPECT_EQ(ReadBytes(file_), kAfter);
        struct stat st;
        ASSERT_EQ(stat(file_.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, row.uid);
        EXPECT_EQ(st.st_gid, row.gid);
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
    }
}

TEST_F(SettingsFilePosix, RunThatMayNotKeepTheOwnerFailsAndLeavesTheFile) {
    // A user who may write another's file and its folder still may not give
    // the new file away: the replacement stops, saying so, before the rename.
    if (geteuid() != 0) GTEST_SKIP() << "needs root: only root can make a file of another owner to try it on";
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    WriteBytes(file_, kBefore);
    ASSERT_EQ(chown(file_.c_str(), 1234, 1234), 0);
    ASSERT_EQ(chmod(file_.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);
    {
        EffectiveUser as(nobody->pw_uid);
        ASSERT_TRUE(as.ok);
        ExpectRewriteFailsAndLeavesFile(
            kBefore, {file_.u8string() + ": cannot give the new file the owner and group of the original "
                                         "(uid 1234, gid 1234, mode 0666): Operation not permitted"});
    }
    struct stat st;
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}
