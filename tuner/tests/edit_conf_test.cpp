// EditConf on real files: the atomic replacement, two replacements at once,
// and every failure leaving the settings file as it was, with no temporary
// file behind.
#include "core_test_util.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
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

std::string ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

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

    // Reads the settings file for its enabled list and rewrites it.
    void ReadAndEdit(const Values &values) {
        LumasetCore core;
        core.ParseFile(settings_.u8string());
        core.m_JREPath = settings_.u8string();
        core.EditConf(values);
    }

    // The failure is reported with the file named (each of NAMED is a piece of
    // the message), the settings file keeps its bytes, and no temporary file
    // is left.
    void ExpectFailureLeavesFileAlone(const std::string &before, std::initializer_list<std::string> named) {
        LumasetCore core;
        core.m_nEnabledJRE = 1;
        core.m_EnabledJRE[0] = "0";
        core.m_JREPath = settings_.u8string();
        try {
            core.EditConf(kSilent);
            ADD_FAILURE() << "EditConf succeeded";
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
TEST_F(EditConfFiles, ExistingTemporaryFileIsOverwrittenAndBecomesTheFile) {
    WriteBytes(settings_, kBefore);
    WriteBytes(temp_, std::string(100000, 'x'));
    ReadAndEdit(kSilent);
    EXPECT_EQ(ReadBytes(settings_).substr(0, 2), "#x");
    EXPECT_FALSE(fs::exists(temp_));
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
// to open while the first is open fails cleanly, and the first goes on.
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
        std::optional<lumaset::platform::ReplacementFile> file;
        bool failed = false;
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
                            EXPECT_THROW(self.file.emplace(settings_.u8string(), temp_.u8string()), lumaset::IoError);
                            self.failed = true;
                        } else {
                            self.file.emplace(settings_.u8string(), temp_.u8string());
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
                        expected = self.content;
                        break;
                    case Drop:
                        self.file.reset();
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
    LumasetCore core;
    EXPECT_THROW(core.EditConf(kSilent), lumaset::IoError);  // no path known
    core.m_JREPath = settings_.u8string();
    try {
        core.EditConf(kSilent);
        ADD_FAILURE() << "EditConf succeeded";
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
    LumasetCore core;
    core.m_JREPath = settings_.u8string();
    EXPECT_THROW(core.EditConf(kSilent), lumaset::IoError);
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
    LumasetCore core;
    core.m_JREPath = settings_.u8string();
    EXPECT_THROW(core.EditConf(kSilent), lumaset::IoError);
    EXPECT_TRUE(fs::is_directory(settings_));
    EXPECT_FALSE(fs::exists(temp_));
}

#ifndef _WIN32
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
        lumaset::platform::ReplacementFile file(settings_.u8string(), temp_.u8string());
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
#endif
