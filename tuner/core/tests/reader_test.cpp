// The reader: key recognition, the lexer's character classes and states,
// and the folding of enabled entries.
#include "core_test_util.h"
#include "emulation.h"
#include "files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace core_test;

namespace {

// The three switches with kSilent's values (d3d off, noddraw and forcevram on), each equals sign
// escaped by a backslash as in the settings file. Describe renders these values as "FTT".
const std::string kSilentArgs = "-Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true -Dsun.java2d.ddforcevram\\=true";

// Off Windows this is always true, since kEuro is the three UTF-8 bytes there. On Windows, "\x80"
// is the euro only in code page 1252.
bool AnsiCodePageIs1252() {
#ifdef _WIN32
    return GetACP() == 1252;
#else
    return true;
#endif
}

}  // namespace

// An empty result means the key is not recognised. The rows show that the number returned is the
// key's first run of digits and not the part the pattern matched. In
// "deployment5javaws.jre.0.args" it gives "5". In "deployment.javaws.jre.1234args" the "4" serves
// as the dot, yet "1234" is returned. Case, blanks and trailing text all make the key
// unrecognised.
TEST(Reader, KeyRecognitionMatchesWholeKeyAndTakesFirstDigits) {
    struct {
        std::string key, args, enabled;
    } cases[] = {
        {"deployment.javaws.jre.0.args", "0", ""},
        {"deployment.javaws.jre.12.enabled", "", "12"},
        {"deployment.javaws.jre.07.args", "07", ""},
        {"deploymentXjavawsYjreZ3Wargs", "3", ""},              // the dots match any character
        {"deployment5javaws.jre.0.args", "5", ""},              // the first run of digits
        {"deployment.javaws.jre.1234args", "1234", ""},         // digits give back one for the dot
        {"deployment" + kEuro + "javaws.jre.4.args", "4", ""},  // a dot matches one whole character
        {"deployment.javaws.jre..args", "", ""},
        {"deployment.javaws.jre.0.args ", "", ""},
        {" deployment.javaws.jre.0.args", "", ""},
        {"Deployment.javaws.jre.0.args", "", ""},
        {"deployment.javaws.jre.0.ARGS", "", ""},
        {"deployment.javaws.jre.0.args.x", "", ""},
        {"deployment.javaws.jre.0.enabledx", "", ""},
        {"", "", ""},
    };
    // The skip comes after the table is built, because the kEuro row is a single character only in
    // code page 1252.
    if (!AnsiCodePageIs1252()) GTEST_SKIP() << "expectations written for code page 1252";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(lumaset::IsArgsParameter(c.key), c.args);
        EXPECT_EQ(lumaset::IsEnabledParameter(c.key), c.enabled);
    }
}

// Results read as "args N XYZ", where the letters are d3d, noddraw and forcevram. An args entry
// with no switches in its value reads TFF, as for "args 1" with an empty value. An empty value on
// an unterminated last line yields no entry at all. A lone CR makes the next line the value, so
// its enabled key is never seen.
TEST(Reader, WorkedLinesAndLexicalEdgeCases) {
    struct {
        const char *name;
        std::string content;
        std::string expected;
    } cases[] = {
        {"worked lines",
         "#deployment.properties\r\n"
         "deployment.javaws.jre.0.args=" +
             kSilentArgs +
             "\r\n"
             "deployment.javaws.jre.0.enabled=true\r\n"
             "deployment.javaws.jre.1.args=\r\n",
         "args 0 FTT; args 1 TFF; enabled 0; "},
        {"blank before equals joins the key", "deployment.javaws.jre.0.args =-Dsun.java2d.d3d\\=false\n", ""},
        {"leading spaces join the key", "  deployment.javaws.jre.0.enabled=true\n", ""},
        {"leading tab is passed over", "\tdeployment.javaws.jre.0.enabled=true\n", "enabled 0; "},
        {"blank after equals belongs to the value", "deployment.javaws.jre.0.enabled= true\n", ""},
        {"blank after equals dropped by argument split", "deployment.javaws.jre.0.args= -Dsun.java2d.d3d\\=false\n",
         "args 0 FFF; "},
        {"upper case TRUE", "deployment.javaws.jre.0.enabled=TRUE\n", ""},
        {"true with trailing blank", "deployment.javaws.jre.0.enabled=true \n", ""},
        {"colon joins key and value", "deployment.javaws.jre.0.enabled:true\n", ""},
        {"double equals", "deployment.javaws.jre.0.args==-Dsun.java2d.d3d\\=false\n", "args 0 FFF; "},
        {"empty value then LF", "deployment.javaws.jre.0.args=\n", "args 0 TFF; "},
        {"args key alone on its line", "deployment.javaws.jre.0.args\n", "args 0 TFF; "},
        {"args key then comment", "deployment.javaws.jre.0.args#note\n", "args 0 TFF; "},
        {"empty value on last line without end", "deployment.javaws.jre.0.args=", ""},
        {"CR alone takes the next line as value",
         "deployment.javaws.jre.0.args=\rdeployment.javaws.jre.0.enabled=true\r", "args 0 TFF; "},
        {"hash ends the value", "deployment.javaws.jre.0.args=-Dsun.java2d.d3d\\=false#x -Dsun.java2d.noddraw\\=true\n",
         "args 0 FFF; "},
        {"tab ends the value", "deployment.javaws.jre.0.args=-Dsun.java2d.d3d\\=false\t-Dsun.java2d.noddraw\\=true\n",
         "args 0 FFF; "},
        {"asterisk ends the value", "deployment.javaws.jre.0.args=-Xa*-Dsun.java2d.d3d\\=false\n", "args 0 TFF; "},
        {"quote after equals is passed over", "deployment.javaws.jre.0.args=\"-Dsun.java2d.d3d\\=false\n",
         "args 0 FFF; "},
        {"no line breaks needed", "foo=bar\tdeployment.javaws.jre.0.enabled=true", "enabled 0; "},
        {"enabled twice", "deployment.javaws.jre.3.enabled=true\ndeployment.javaws.jre.3.enabled=true\n",
         "enabled 3; enabled 3; "},
        {"later args key decides",
         "deployment.javaws.jre.0.args=-Dsun.java2d.d3d\\=false\ndeployment.javaws.jre.0.args=-Xmx1m\n",
         "args 0 TFF; "},
        {"enabled before args", "deployment.javaws.jre.0.enabled=true\ndeployment.javaws.jre.0.args=" + kSilentArgs,
         "args 0 FTT; enabled 0; "},
        {"numbers are text", "deployment.javaws.jre.00.args=x\ndeployment.javaws.jre.0.enabled=true\n",
         "args 00 TFF; enabled 0; "},
        {"empty file", "", ""},
        {"comments only", "# a\r\n#b=c\n", ""},
        {"code above 255 is a word character",
         "deployment.javaws.jre.0.args=-Xa" + kEuro + " -Dsun.java2d.d3d\\=false\n", "args 0 FFF; "},
    };
    if (!AnsiCodePageIs1252()) GTEST_SKIP() << "expectations written for code page 1252";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(Parse(c.content)), c.expected);
    }
}

// The é is byte E9 in code page 1252 and C3 A9 in UTF-8. It ends the value, so the d3d switch
// after it is not read, and d3d keeps its default: TFF.
TEST(Reader, CharacterFrom128To255EndsTheValue) {
#ifdef _WIN32
    if (GetACP() != 1252) GTEST_SKIP() << "expectations written for code page 1252";
    const std::string eAcute = "\xE9";
#else
    const std::string eAcute = "\xC3\xA9";
#endif
    const auto core = Parse("deployment.javaws.jre.0.args=-Xa" + eAcute + " -Dsun.java2d.d3d\\=false\n");
    EXPECT_EQ(Describe(core), "args 0 TFF; ");
}

// On other platforms, these two bytes are not valid UTF-8. They count as word characters, so the
// value goes on past them and the d3d switch after the blank is read: FFF.
TEST(Reader, UndecodableByteIsAWordCharacter) {
#ifdef _WIN32
    // Under the i386 emulator a skip ends the process: gtest reports it through
    // OutputDebugStringA, an exception, and Wine's return from it reloads %fs,
    // whose descriptor qemu-user (7.2) shares between threads: the thread then
    // runs on the TEB of gtest's watcher thread ("wine client error ... Bad
    // file descriptor"). There the test says so itself and ends.
    const char *why = "every byte decodes in code page 1252";
    // The test ends here as passed, with its own "Skipped" line printed; GTEST_SKIP below is not
    // reached.
    if (testsupport::underI386Emulator()) {
        std::printf("Skipped: %s\n", why);
        return;
    }
    GTEST_SKIP() << why;
#endif
    const auto core = Parse("deployment.javaws.jre.0.args=-Xa\x81\xC3 -Dsun.java2d.d3d\\=false\n");
    EXPECT_EQ(Describe(core), "args 0 FFF; ");
}

// Entries 0 to 26 are written in file order. Only the first 25 are kept, so the last one kept is
// "24", and 25 and 26 are dropped.
TEST(Reader, KeepsFirst25EnabledEntries) {
    std::string content;
    for (int i = 0; i < 27; ++i)
        content += "deployment.javaws.jre." + std::to_string(i) + ".enabled=true\n";
    const auto read = Parse(content);
    ASSERT_EQ(read.m_EnabledJRE.size(), 25u);
    EXPECT_EQ(read.m_EnabledJRE[24], "24");
}

// Each read yields one byte, so the euro (three bytes off Windows) is split across reads. It must
// still count as one character: in the key it stands for the dot, and in the value it is a word
// character, so the following switch is read: FFF.
TEST(Reader, CharacterSplitAcrossReadsIsDecodedWhole) {
    if (!AnsiCodePageIs1252()) GTEST_SKIP();
    TrickleSource in("deployment" + kEuro + "javaws.jre.0.args=-Xa" + kEuro + " -Dsun.java2d.d3d\\=false\n");
    EXPECT_EQ(Describe(lumaset::ReadSettings(in)), "args 0 FFF; ");
}

// The reader must let a source's IoError through even after bytes have been read. A path under a
// folder that does not exist must fail with the path followed by ": cannot open".
TEST(Reader, ReadFailureIsReported) {
    class Broken : public lumaset::ByteSource {
    public:
        size_t Read(char *buffer, size_t) override {
            // The first call hands out one byte and every later call throws, so the failure comes
            // mid-stream rather than on the first read.
            if (calls_++ == 0) {
                buffer[0] = 'a';
                return 1;
            }
            throw lumaset::IoError("settings: cannot read: broken");
        }

    private:
        int calls_ = 0;
    };
    Broken in;
    EXPECT_THROW(lumaset::ReadSettings(in), lumaset::IoError);
    try {
        lumaset::SettingsFile missing("no-such-folder/deployment.properties");
        lumaset::ReadSettings(missing);
        FAIL() << "no exception";
    } catch (const std::exception &failure) {
        EXPECT_NE(std::string(failure.what()).find("no-such-folder/deployment.properties: cannot open"),
                  std::string::npos);
    }
}

TEST(Reader, ReadsASettingsFile) {
    std::random_device random;
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("lumaset-reader-" + std::to_string(random()) + std::to_string(random()));
    ASSERT_TRUE(testsupport::writeFile(path.u8string(), "deployment.javaws.jre.2.enabled=true\r\n"));
    std::string described;
    {
        // The description is taken inside the block, so the SettingsFile is closed before the file
        // is removed below.
        lumaset::SettingsFile file(path.u8string());
        described = Describe(lumaset::ReadSettings(file));
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    EXPECT_EQ(described, "enabled 2; ");
}

// Each box is on only when it is on in every enabled entry. An enabled entry with no args counts
// as TFF, and with no enabled entry every box is on. In "one d3d off", entry 0 reads TTT and entry
// 1 reads FTT, so the result is FTT. The args of entry 1 in the last row are ignored because that
// entry is not enabled.
TEST(Reader, CheckboxValuesFoldEnabledEntries) {
    struct {
        const char *name;
        std::string content;
        const char *expected;
    } cases[] = {
        {"no enabled entry", "deployment.javaws.jre.0.args=-Dsun.java2d.d3d\\=false\n", "TTT"},
        {"entry without args counts as defaults",
         "deployment.javaws.jre.0.enabled=true\ndeployment.javaws.jre.1.enabled=true\n"
         "deployment.javaws.jre.0.args=-Dsun.java2d.d3d\\=true -Dsun.java2d.noddraw\\=true "
         "-Dsun.java2d.ddforcevram\\=true\n",
         "TFF"},
        {"all on",
         "deployment.javaws.jre.0.enabled=true\ndeployment.javaws.jre.0.args=-Dsun.java2d.noddraw\\=true "
         "-Dsun.java2d.ddforcevram\\=true\n",
         "TTT"},
        {"one d3d off",
         "deployment.javaws.jre.0.enabled=true\ndeployment.javaws.jre.1.enabled=true\n"
         "deployment.javaws.jre.0.args=-Dsun.java2d.noddraw\\=true -Dsun.java2d.ddforcevram\\=true\n"
         "deployment.javaws.jre.1.args=" +
             kSilentArgs + "\n",
         "FTT"},
        {"args of a disabled entry ignored",
         "deployment.javaws.jre.0.enabled=true\ndeployment.javaws.jre.0.args=" + kSilentArgs +
             "\ndeployment.javaws.jre.1.args=-Dsun.java2d.noddraw\\=false\n",
         "FTT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(Parse(c.content).GetCheckboxValues()), c.expected);
    }
}
