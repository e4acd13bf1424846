// The privileged walk natively, as root: what it refuses on the way, and that
// the file it reads and replaces is the one in the folders it held, whatever
// happens to their names meanwhile.
#include "path_walk_posix.h"

#include "ByteStreams.h"
#include "account_rights_posix.h"  // Reached holds the rights

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lumaset::cli {
namespace {

namespace fs = std::filesystem;

const char kOriginal[] = "deployment.javaws.jre.0.enabled=true\n";
const char kRewritten[] = "rewritten\n";
const char kPlanted[] = "#planted\n";
constexpr uint32_t kFuse = 0x65735546;

std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Put(const fs::path &path, const char *bytes = kOriginal) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// An access list on FOLDER that lets uid 3101 write: user::rwx,
// user:3101:rwx, group::r-x, mask::rwx, other::r-x, as the kernel keeps it.
bool LetUserWrite(const fs::path &folder) {
    const uint16_t entries[][2] = {{0x01, 7}, {0x02, 7}, {0x04, 5}, {0x10, 7}, {0x20, 5}};
    std::string list = {2, 0, 0, 0};
    for (const auto &entry : entries) {
        const uint32_t id = entry[0] == 0x02 ? 3101 : 0xFFFFFFFF;
        for (int i = 0; i < 2; ++i)
            list += static_cast<char>(entry[0] >> (8 * i));
        for (int i = 0; i < 2; ++i)
            list += static_cast<char>(entry[1] >> (8 * i));
        for (int i = 0; i < 4; ++i)
            list += static_cast<char>(id >> (8 * i));
    }
    return ::setxattr(folder.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
}

struct Case {
    const char *name;
    const char *file;  // below the scratch folder, where every folder is root's (or absolute)
    // Makes the case's folders; may set the walk's seams.
    std::function<void(const fs::path &root, WalkSeams &seams)> arrange;
    const char *refused;  // the line after "FILE: refused: " ({root}: the scratch folder), or null
    const char *changed;  // when done: the file that the replacement changed, below the scratch folder
};

const Case kCases[] = {
    {"a folder of root's whose access list lets a user write", "acl/deployment.properties",
     [](const fs::path &root, WalkSeams &) {
         if (!LetUserWrite(root / "acl")) GTEST_SKIP() << "no access lists on this file system";
     },
     "{root}/acl is a folder of root's that others may write (its access list)", nullptr},
    {"the same folder made sticky", "acl/deployment.properties",
     [](const fs::path &root, WalkSeams &) {
         if (!LetUserWrite(root / "acl")) GTEST_SKIP() << "no access lists on this file system";
         fs::permissions(root / "acl", fs::perms::sticky_bit, fs::perm_options::add);
     },
     nullptr, "acl/deployment.properties"},
    {"a folder swapped for another of its name while it is held", "a/b/deployment.properties",
     [](const fs::path &root, WalkSeams &seams) {
         seams.opened = [root](const std::string &name, int) {
             if (name != "b") return;
             fs::rename(root / "a/b", root / "a/moved");
             Put(root / "a/b/deployment.properties", kPlanted);
         };
     },
     nullptr, "a/moved/deployment.properties"},
    {"a FUSE file system on the way", "a/b/deployment.properties",
     [](const fs::path &root, WalkSeams &seams) {
         struct stat a;
         ASSERT_EQ(::stat((root / "a").c_str(), &a), 0);
         seams.statfs = [a](int fd, struct statfs *info) {
             struct stat seen;
             const int got = ::fstatfs(fd, info);
             if (got == 0 && ::fstat(fd, &seen) == 0 && seen.st_dev == a.st_dev && seen.st_ino == a.st_ino)
                 info->f_type = kFuse;
             return got;
         };
     },
     "{root}/a is on a FUSE file system, whose owners a user may control", nullptr},
    {"/proc's links", "/proc/self/root/etc/passwd", [](const fs::path &, WalkSeams &) {},
     "/proc is on the proc file system, whose links are not followed", nullptr},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class PathWalk : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a privileged walk needs root";
        char pattern[] = "/tmp/path_walk.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }

    // Every file below the scratch folder with its bytes.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> all;
        for (const auto &entry : fs::recursive_directory_iterator(root_)) {
            if (entry.is_regular_file()) all[fs::relative(entry.path(), root_).string()] = ReadAll(entry.path());
        }
        return all;
    }

    fs::path root_;
};

std::string Filled(std::string text, const std::string &root) {
    const std::string key = "{root}";
    for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), root);
    return text;
}

TEST_P(PathWalk, ReadsAndReplacesOnlyWhatItHeld) {
    const Case &c = GetParam();
    const fs::path file = c.file[0] == '/' ? fs::path(c.file) : root_ / c.file;
    Put(root_ / "acl/deployment.properties");
    Put(root_ / "a/b/deployment.properties");
    WalkSeams seams;
    c.arrange(root_, seams);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::map<std::string, std::string> before = Files();
    std::map<std::string, std::string> walked;
    try {
        Reached reached = Walk(file.string(), FilePolicy(), nullptr, SettingsFile::Access::kChange, seams);
        ASSERT_EQ(c.refused, nullptr) << "walked, not refused";
        walked = Files();  // a folder swapped on the way included
        EXPECT_EQ(reached.file->Read(), kOriginal);
        reached.file->Replace(kRewritten);
    } catch (const IoError &refusal) {
        ASSERT_NE(c.refused, nullptr) << refusal.what();
        EXPECT_EQ(refusal.what(), file.string() + ": refused: " + Filled(c.refused, root_.string()));
        EXPECT_EQ(Files(), before) << "nothing changed";
        return;
    }
    // The file in the folders held changed; every other as it was, the one
    // in a folder swapped in on the way too.
    std::map<std::string, std::string> after = Files();
    EXPECT_EQ(after[c.changed], kRewritten);
    after[c.changed] = walked[c.changed];
    EXPECT_EQ(after, walked);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathWalk, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return std::to_string(info.index); });

}  // namespace
}  // namespace lumaset::cli
