// RewriteSettings (the main class's EditConf) on real files: the file read
// and replaced with the platform's line ends, and every failure leaving the
// settings file as it was, with no temporary file behind. What the settings
// file does on its own is tested per platform (settings_file_*_test.cpp).
#include "core_test_util.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace core_test;
namespace fs = std::filesystem;

namespace {

const std::string kSep = lumaset::platform::LineSeparator();
const std::string kSilentArgs = "-Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true -Dsun.java2d.ddforcevram\\=true";

class EditConfFiles : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = folder_.path() / "deployment.properties";
        temp_ = folder_.path() / "deployment.properties.temp";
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

    TemporaryFolder folder_{"lumaset-core-"};
    fs::path settings_, temp_;
};

const std::string kBefore = "#x\r\ndeployment.javaws.jre.0.enabled=true\r\ndeployment.javaws.jre.0.args=-Xa\r\n";

// Sets the length of the file at PATH by writing its last byte only: the
// test writes none of the bytes before it, which the file system leaves as
// a hole (natively, and under Wine) instead of 256 MiB written by hand.
void Lengthen(const fs::path &path, uint64_t length) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(length - 1));
    file.put('\0');
    ASSERT_TRUE(file.good());
}

}  // namespace

TEST_F(EditConfFiles, ReplacesFileWithPlatformLineEnds) {
    WriteBytes(settings_, kBefore);
    ReadAndEdit(kSilent);
    EXPECT_EQ(ReadBytes(settings_), "#x" + kSep + "deployment.javaws.jre.0.enabled=true" + kSep +
                                        "deployment.javaws.jre.0.args=-Xa " + kSilentArgs + kSep);
    EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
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
    WriteBytes(folder_.path() / "plain", "x");
    settings_ = folder_.path() / "plain" / "deployment.properties";
    temp_ = folder_.path() / "plain" / "deployment.properties.temp";
    EXPECT_THROW(lumaset::RewriteSettings(settings_.u8string(), {}, kSilent), lumaset::IoError);
    EXPECT_EQ(ReadBytes(folder_.path() / "plain"), "x");
}

TEST_F(EditConfFiles, SettingsPathThatCannotBeReadFails) {
    // A folder in place of the settings file: opening or reading it fails.
    fs::create_directory(settings_);
    EXPECT_THROW(lumaset::RewriteSettings(settings_.u8string(), {}, kSilent), lumaset::IoError);
    EXPECT_TRUE(fs::is_directory(settings_));
    EXPECT_FALSE(fs::exists(temp_));
}

// A file at the cap is opened; one past it is refused before anything is
// read or written, by the reader and by the rewrite.
TEST_F(EditConfFiles, FileLongerThanTheLimitIsRefused) {
    const std::string path = settings_.u8string();
    const std::string tooLarge = ": cannot read: larger than 256 MiB, more than any settings file";
    WriteBytes(settings_, "");
    Lengthen(settings_, lumaset::kMaxSettingsLength);
    EXPECT_EQ(FailureOf([&] { lumaset::SettingsFile atTheLimit(path); }), "");
    Lengthen(settings_, lumaset::kMaxSettingsLength + 1);
    EXPECT_EQ(FailureOf([&] {
                  lumaset::SettingsFile file(path);
                  lumaset::ReadSettings(file);
              }),
              path + tooLarge);
    EXPECT_EQ(FailureOf([&] { lumaset::RewriteSettings(path, {"0"}, kSilent); }), path + tooLarge);
    EXPECT_EQ(fs::file_size(settings_), lumaset::kMaxSettingsLength + 1);
    EXPECT_EQ(TemporaryFilesIn(folder_.path()), "");
}
