// The delivered executables run under Wine on the runtime tree of this build,
// registered as the 1.6 runtime, against the Wine user's deployment.properties.
// Windows are found and pressed with the driver; every run gets a TEMP of its
// own, which must be empty again afterwards. Paths are UTF-8 throughout, so
// that the same tests run for a user whose folders lie outside the ANSI code
// page (run-in-profile.sh runs them in such a user's prefix).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "files.h"
#include "testsupport.h"

namespace {

using testsupport::copyFile;
using testsupport::exists;
using testsupport::filesIn;
using testsupport::makeFolder;
using testsupport::removeFile;
using testsupport::removeTree;
using testsupport::wide;

const char *const runtimeKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.6";
// The registry views of the runtime's key: the launcher's own (its bitness is this test's) and the other.
const REGSAM ownView = sizeof(void *) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
const REGSAM otherView = sizeof(void *) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
const char *const boxTitle = "Java settings changed";
const char *const boxLine = "Java plugin settings have been successfully changed";
const char *const windowTitle = "Lumaset";
const char *const failureTitle = "Java settings not changed";
const char *const failureLine = "Java plugin settings have not been changed";
const DWORD waitMs = 20000;

// FOLDERID_LocalAppDataLow, where the deployment library keeps the user's folder.
const GUID localAppDataLow = {0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};

std::string testDirectory() {
    std::string self = testsupport::modulePath();
    return self.substr(0, self.rfind('\\'));
}

// The top of the build tree: lumaset.exe, lumaset-interactive.exe, lumaset.jar, runtime-home.
std::string buildDirectory() { return testDirectory() + "\\..\\.."; }

std::string readFile(const std::string &path) { return testsupport::readFile(path, "<missing>"); }

void writeFile(const std::string &path, const std::string &bytes) {
    ASSERT_TRUE(testsupport::writeFile(path, bytes)) << path;
}

// The known folder ID of the current user, in UTF-8; "" when there is none.
std::string knownFolder(const GUID &id) {
    PWSTR path = NULL;
    std::string folder;
    if (SHGetKnownFolderPath(id, 0, NULL, &path) == S_OK) folder = testsupport::utf8(path);
    CoTaskMemFree(path);
    return folder;
}

// FOLDER/Sun/Java/Deployment made as far as missing; the settings file's path in it.
std::string deploymentFile(const std::string &folder) {
    std::string path = folder;
    for (const char *part : {"\\Sun", "\\Java", "\\Deployment"}) {
        path += part;
        makeFolder(path);
    }
    return path + "\\deployment.properties";
}

// JavaHome in one registry view, as a runtime installer of that bitness writes it.
void registerHome(REGSAM view, const std::string &home) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, 0, NULL, 0, KEY_SET_VALUE | view, NULL, &key, NULL));
    std::wstring value = wide(home);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"JavaHome", 0, REG_SZ, (const BYTE *)value.c_str(),
                                            (DWORD)((value.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(key);
}

std::string trim(const std::string &text) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// The control of TOP whose caption reads LABEL once its framing blanks are gone.
testsupport::Control controlLabelled(HWND top, const std::string &label) {
    for (const auto &control : testsupport::listControls(top))
        if (trim(control.text) == label) return control;
    return testsupport::Control();
}

bool press(HWND top, const std::string &label) {
    testsupport::Control control = controlLabelled(top, label);
    return control.hwnd != NULL && testsupport::pressButton(top, control.text);
}

// TEXT without its blanks: how a wrapped box text is compared.
std::string withoutBlanks(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// Sets or clears the read-only attribute of PATH.
bool setReadOnly(const std::string &path, bool readOnly) {
    return SetFileAttributesW(wide(path).c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
}

std::string crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Two enabled entries, one with other arguments and a stale switch, one
// without an args line, and a disabled one that must stay as it is.
const std::string sample =
    "#deployment.properties\n"
    "deployment.javaws.jre.0.enabled=true\n"
    "deployment.javaws.jre.0.args=-Xmx64m -Dsun.java2d.d3d\\=true\n"
    "deployment.javaws.jre.1.enabled=true\n"
    "deployment.javaws.jre.2.enabled=false\n"
    "deployment.javaws.jre.2.args=-Dsun.java2d.d3d\\=true\n"
    "deployment.user.cachedir=C\\:\\\\cache\n";

// The sample after a silent run.
const std::string sampleAfterSilentRun = crlf(
    "#deployment.properties\n"
    "deployment.javaws.jre.0.enabled=true\n"
    "deployment.javaws.jre.0.args=-Xmx64m -Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true "
    "-Dsun.java2d.ddforcevram\\=true\n"
    "deployment.javaws.jre.1.enabled=true\n"
    "deployment.javaws.jre.2.enabled=false\n"
    "deployment.javaws.jre.2.args=-Dsun.java2d.d3d\\=true\n"
    "deployment.user.cachedir=C\\:\\\\cache\n"
    // A missing args line is appended at the end.
    "deployment.javaws.jre.1.args=-Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true "
    "-Dsun.java2d.ddforcevram\\=true \n");

void deleteRuntimeKeys() {
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, ownView, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, otherView, 0);
}

// True when the process of WINDOW is a 32-bit one (under WoW64).
bool ownedBy32BitProcess(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    BOOL wow64 = FALSE;
    if (process != NULL) {
        IsWow64Process(process, &wow64);
        CloseHandle(process);
    }
    return wow64 != FALSE;
}

class Chain : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::freshTempFolder(std::string("lumaset_e2e_") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(dir_.empty());
        temp_ = dir_ + "\\tmp";
        makeFolder(temp_);
        home_ = dir_ + "\\jre";

        std::string low = knownFolder(localAppDataLow);
        ASSERT_FALSE(low.empty());
        // run-in-profile.sh names the user whose folder these runs must use.
        wchar_t user[256];
        DWORD length = GetEnvironmentVariableW(L"LUMASET_EXPECTED_USER", user, 256);
        if (length > 0 && length < 256) {
            ASSERT_NE(std::string::npos, low.find("\\" + testsupport::utf8(user) + "\\")) << low;
        }
        settings_ = deploymentFile(low);
        removeFile(settings_);
        removeFile(settings_ + ".temp");
        deleteRuntimeKeys();
        installRuntime("JAVA_VERSION=\"1.6.0_45\"\r\n", true);
    }

    void TearDown() override {
        deleteRuntimeKeys();
        setReadOnly(settings_, false);
        removeFile(settings_);
        removeTree(dir_);
    }

    // The runtime tree of this build copied to the test's folder and
    // registered; RELEASE empty leaves the release file out.
    void installRuntime(const std::string &release, bool deployJar) {
        installTree(home_, true, release, deployJar);
        registerHome(ownView, home_);
    }

    // A runtime tree in HOME: this build's bitness (OWN) or the other's
    // (runtime-home-x86 or -x64 of this build: the same tree, the other javaw.exe).
    void installTree(const std::string &home, bool own, const std::string &release, bool deployJar) {
        const std::string from = buildDirectory() + "\\runtime-home" +
                                 (own                   ? ""
                                  : sizeof(void *) == 8 ? "-x86"
                                                        : "-x64");
        makeFolder(home);
        makeFolder(home + "\\bin");
        makeFolder(home + "\\lib");
        ASSERT_TRUE(copyFile(from + "\\bin\\javaw.exe", home + "\\bin\\javaw.exe"));
        removeFile(home + "\\lib\\deploy.jar");
        if (deployJar) {
            ASSERT_TRUE(copyFile(from + "\\lib\\deploy.jar", home + "\\lib\\deploy.jar"));
        }
        removeFile(home + "\\release");
        if (!release.empty()) writeFile(home + "\\release", release);
    }

    testsupport::RunOptions options() const {
        testsupport::RunOptions options;
        options.workingDirectory = dir_;
        options.timeoutMs = waitMs;
        options.environment = {{"TMP", temp_}, {"TEMP", temp_}};
        return options;
    }

    static std::string container(bool silent) {
        return testsupport::quoteArg(buildDirectory() + (silent ? "\\lumaset.exe" : "\\lumaset-interactive.exe"));
    }

    // The command line that starts the test's runtime on the payload archive
    // by hand, as the launcher would, followed by ARGUMENTS (" silent").
    std::string javawOnArchive(const std::string &arguments) const {
        return testsupport::quoteArg(home_ + "\\bin\\javaw.exe") + " -jar " +
               testsupport::quoteArg(buildDirectory() + "\\lumaset.jar") + arguments;
    }

    // javaw started by hand, to see what the tuner writes on its standard streams.
    testsupport::RunResult runDirect(bool silent) {
        return testsupport::runProcess(javawOnArchive(silent ? " silent" : ""), options());
    }

    // A run of COMMAND that ends in the failure box: the box is read, its
    // text checked to begin with the failure line and to hold each of
    // PARTS (compared without blanks, as it wraps), and closed with OK.
    testsupport::RunResult runToFailureBox(const std::string &command, const testsupport::RunOptions &options,
                                           const std::vector<std::string> &parts) {
        testsupport::Process process(command, options);
        HWND box = testsupport::waitForWindow(failureTitle, waitMs);
        EXPECT_TRUE(box != NULL) << "no failure box";
        if (box != NULL) {
            const std::string text = withoutBlanks(testsupport::boxText(box));
            EXPECT_EQ(0u, text.find(withoutBlanks(failureLine))) << text;
            for (const std::string &part : parts)
                EXPECT_NE(std::string::npos, text.find(withoutBlanks(part))) << text;
            EXPECT_TRUE(press(box, "OK"));
        }
        testsupport::RunResult result = process.finish();
        EXPECT_FALSE(result.timedOut) << result.windowsAtTimeout;
        return result;
    }

    // A failed run through the launcher and then by hand: each ends in the
    // failure box with PARTS; the launcher, which does not read the
    // runtime's code, ends with 0, the runtime with 1. The direct run's result.
    testsupport::RunResult expectFailedRun(bool silent, const std::vector<std::string> &parts) {
        testsupport::RunResult launched = runToFailureBox(container(silent), options(), parts);
        EXPECT_EQ(0u, launched.exitCode);
        EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
        testsupport::RunResult direct = runToFailureBox(javawOnArchive(silent ? " silent" : ""), options(), parts);
        EXPECT_EQ(1u, direct.exitCode);
        return direct;
    }

    // A silent run of COMMAND that confirms, rewrites SETTINGS from the
    // sample and leaves nothing in TEMP_FOLDER.
    void expectSilentRewrite(const std::string &command, const testsupport::RunOptions &options,
                             const std::string &settings, const std::string &tempFolder) {
        writeFile(settings, sample);
        testsupport::Process process(command, options);
        HWND box = testsupport::waitForWindow(boxTitle, waitMs, 0);
        ASSERT_TRUE(box != NULL) << "no confirmation box";
        ASSERT_TRUE(press(box, "OK"));
        testsupport::RunResult result = process.finish();
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        EXPECT_EQ(0u, result.exitCode);
        EXPECT_EQ(sampleAfterSilentRun, readFile(settings));
        EXPECT_FALSE(exists(settings + ".temp"));
        EXPECT_TRUE(filesIn(tempFolder).empty()) << "left in TEMP: " << filesIn(tempFolder).front();
    }

    std::string dir_, temp_, home_, settings_;
};

// A value of HKCU's User Shell Folders, set for the test's time and put back.
class ShellFolderValue {
public:
    ShellFolderValue(const wchar_t *name, const std::string &folder) : name_(name) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, NULL, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, NULL, &key_, NULL) !=
            ERROR_SUCCESS) {
            key_ = NULL;
            return;
        }
        wchar_t old[1024];
        DWORD size = sizeof old - sizeof(wchar_t);
        had_ = RegQueryValueExW(key_, name, NULL, &type_, (BYTE *)old, &size) == ERROR_SUCCESS;
        if (had_) old_.assign(old, size / sizeof(wchar_t));
        std::wstring value = wide(folder);
        RegSetValueExW(key_, name, 0, REG_EXPAND_SZ, (const BYTE *)value.c_str(),
                       (DWORD)((value.size() + 1) * sizeof(wchar_t)));
    }
    ~ShellFolderValue() {
        if (key_ == NULL) return;
        if (had_) {
            RegSetValueExW(key_, name_, 0, type_, (const BYTE *)old_.data(), (DWORD)(old_.size() * sizeof(wchar_t)));
        } else {
            RegDeleteValueW(key_, name_);
        }
        RegCloseKey(key_);
    }

private:
    static constexpr const wchar_t *kKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const wchar_t *name_;
    HKEY key_ = NULL;
    bool had_ = false;
    DWORD type_ = REG_EXPAND_SZ;
    std::wstring old_;
};

TEST_F(Chain, SilentRunRewritesEveryEnabledEntryAndConfirms) {
    struct {
        const char *name;
        std::string before;
        std::string after;
    } cases[] = {
        {"two enabled entries", sample, sampleAfterSilentRun},
        {"no enabled entry: line ends only", "a=b\n#c\r\ndeployment.javaws.jre.0.enabled=false\n",
         "a=b\r\n#c\r\ndeployment.javaws.jre.0.enabled=false\r\n"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        writeFile(settings_, row.before);
        testsupport::Process process(container(true), options());
        HWND box = testsupport::waitForWindow(boxTitle, waitMs);
        ASSERT_TRUE(box != NULL) << "no confirmation box";
        EXPECT_EQ(boxLine, trim(controlLabelled(box, boxLine).text));
        // Written before the box asks anything; the launcher waits meanwhile.
        EXPECT_EQ(row.after, readFile(settings_));
        EXPECT_FALSE(process.wait(0)) << "the launcher did not wait for the runtime";
        ASSERT_TRUE(press(box, "OK"));
        testsupport::RunResult result = process.finish();
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        EXPECT_EQ(0u, result.exitCode);
        EXPECT_FALSE(exists(settings_ + ".temp"));
        EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
    }
}

// The runtime starts in its own bin folder, not in the launcher's current
// folder (the user's Downloads, from which a runtime of that age loads
// libraries): the stand-in reports where it was started.
TEST_F(Chain, RuntimeStartsInItsOwnBinFolder) {
    const std::string report = dir_ + "\\host.txt";
    testsupport::RunOptions options = this->options();
    options.environment.push_back({"LUMASET_HOST_REPORT", report});
    expectSilentRewrite(container(true), options, settings_, temp_);
    EXPECT_EQ("cwd=" + home_ + "\\bin\n", readFile(report));
}

// The delivered launcher (this build's bitness) on a runtime of either
// bitness registered in either view: the payload carries the tuner's module
// for both, and the launcher reads its own view first, then the other one.
// The scripts/test run of the other build covers the other launcher bitness.
TEST_F(Chain, EitherRuntimeBitnessInEitherRegistryViewRunsThePayload) {
    const bool launcher32 = sizeof(void *) == 4;
    const std::string second = dir_ + "\\jre-second";
    struct {
        const char *name;
        bool ownBitness;  // of the runtime that is to run
        REGSAM view;
        bool refusingRuntimeInTheOtherView;  // a 1.5 runtime registered in the other view too
    } cases[] = {
        {"runtime of the launcher's bitness, in its view", true, ownView, false},
        {"runtime of the launcher's bitness, in the other view only", true, otherView, false},
        {"runtime of the other bitness, in its view only", false, otherView, false},
        {"runtime of the other bitness, in the launcher's view", false, ownView, false},
        {"both views with different homes: the launcher's own view wins", false, ownView, true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        deleteRuntimeKeys();
        installTree(home_, row.ownBitness, "JAVA_VERSION=\"1.6.0_45\"\r\n", true);
        registerHome(row.view, home_);
        if (row.refusingRuntimeInTheOtherView) {
            installTree(second, !row.ownBitness, "JAVA_VERSION=\"1.5.0_22\"\r\n", true);
            registerHome(otherView, second);
        }
        writeFile(settings_, sample);
        testsupport::Process process(container(true), options());
        HWND box = testsupport::waitForWindow(boxTitle, waitMs);
        ASSERT_TRUE(box != NULL) << "no confirmation box";
        EXPECT_EQ(row.ownBitness ? launcher32 : !launcher32, ownedBy32BitProcess(box))
            << "runtime of the wrong bitness";
        EXPECT_EQ(sampleAfterSilentRun, readFile(settings_));
        ASSERT_TRUE(press(box, "OK"));
        testsupport::RunResult result = process.finish();
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        EXPECT_EQ(0u, result.exitCode);
        EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
    }
}

TEST_F(Chain, SilentRuntimeEndsWithCodeZeroAfterTheBox) {
    writeFile(settings_, sample);
    testsupport::RunOptions options = this->options();
    testsupport::Process process(javawOnArchive(" silent"), options);
    HWND box = testsupport::waitForWindow(boxTitle, waitMs);
    ASSERT_TRUE(box != NULL);
    ASSERT_TRUE(press(box, "OK"));
    testsupport::RunResult result = process.finish();
    ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("", result.err);
}

TEST_F(Chain, InteractiveRunShowsTheFoldAndWritesOnlyOnOk) {
    // Folded over both enabled entries: Direct3D off, DirectDraw off, VRAM not forced.
    const std::string before =
        "deployment.javaws.jre.0.enabled=true\n"
        "deployment.javaws.jre.0.args=-Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true "
        "-Dsun.java2d.ddforcevram\\=true\n"
        "deployment.javaws.jre.1.enabled=true\n"
        "deployment.javaws.jre.1.args=-Xms8m -Dsun.java2d.noddraw\\=true\n";
    struct {
        const char *name;
        std::vector<std::string> toggles;
        // "OK" or "Cancel" pressed, "" for the close box, or the key "Enter"
        // or "Esc" on the focused control: the runtime's message loop gives
        // the window a dialog's keys.
        std::string close;
        std::string after;
    } cases[] = {
        {"OK writes the boxes' states",
         {"Use Direct3D for Rendering", "Force VRAM"},
         "OK",
         crlf("deployment.javaws.jre.0.enabled=true\n"
              "deployment.javaws.jre.0.args=-Dsun.java2d.d3d\\=true -Dsun.java2d.noddraw\\=true "
              "-Dsun.java2d.ddforcevram\\=true\n"
              "deployment.javaws.jre.1.enabled=true\n"
              "deployment.javaws.jre.1.args=-Xms8m -Dsun.java2d.noddraw\\=true -Dsun.java2d.d3d\\=true "
              "-Dsun.java2d.ddforcevram\\=true\n")},
        {"Enter writes as OK does",
         {"Use Direct3D for Rendering"},
         "Enter",
         crlf("deployment.javaws.jre.0.enabled=true\n"
              "deployment.javaws.jre.0.args=-Dsun.java2d.d3d\\=true -Dsun.java2d.noddraw\\=true "
              "-Dsun.java2d.ddforcevram\\=false\n"
              "deployment.javaws.jre.1.enabled=true\n"
              "deployment.javaws.jre.1.args=-Xms8m -Dsun.java2d.noddraw\\=true -Dsun.java2d.d3d\\=true "
              "-Dsun.java2d.ddforcevram\\=false\n")},
        {"Cancel leaves the file", {"Force VRAM"}, "Cancel", before},
        {"Esc leaves the file", {"Force VRAM"}, "Esc", before},
        {"the close box leaves the file", {"Do Not Use DirectDraw"}, "", before},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        writeFile(settings_, before);
        testsupport::Process process(container(false), options());
        HWND window = testsupport::waitForWindow(windowTitle, waitMs);
        ASSERT_TRUE(window != NULL) << "no settings window";
        EXPECT_FALSE(controlLabelled(window, "Use Direct3D for Rendering").checked);
        EXPECT_TRUE(controlLabelled(window, "Do Not Use DirectDraw").checked);
        EXPECT_FALSE(controlLabelled(window, "Force VRAM").checked);
        for (const std::string &toggle : row.toggles)
            ASSERT_TRUE(press(window, toggle)) << toggle;
        EXPECT_FALSE(process.wait(0)) << "the launcher ended while the window was open";
        if (row.close == "Enter" || row.close == "Esc") {
            HWND focus = NULL;
            for (int i = 0; i < 100 && (focus = testsupport::focusedControl(window)) == NULL; ++i)
                Sleep(20);
            ASSERT_TRUE(focus != NULL) << "no control has the focus";
            testsupport::sendKey(focus, row.close == "Enter" ? VK_RETURN : VK_ESCAPE);
        } else if (!row.close.empty()) {
            ASSERT_TRUE(press(window, row.close));
        } else {
            testsupport::pressCloseBox(window);
        }
        testsupport::RunResult result = process.finish();
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        EXPECT_EQ(0u, result.exitCode);
        EXPECT_EQ(row.after, readFile(settings_));
        EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
    }
}

TEST_F(Chain, OnlyTheOneArgumentSilentMeansSilent) {
    const char *const arguments[] = {"", " Silent", " silent other", " other"};
    for (const char *argument : arguments) {
        SCOPED_TRACE(std::string("arguments:") + argument);
        writeFile(settings_, sample);
        testsupport::Process process(javawOnArchive(argument), options());
        HWND window = testsupport::waitForWindow(windowTitle, waitMs, process.pid());
        ASSERT_TRUE(window != NULL) << "no settings window";
        ASSERT_TRUE(press(window, "Cancel"));
        testsupport::RunResult result = process.finish();
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        EXPECT_EQ(0u, result.exitCode);
        // Nothing traced: the logo, too, came from the archive.
        EXPECT_EQ("", result.err);
        EXPECT_EQ(sample, readFile(settings_));
    }
}

TEST_F(Chain, RuntimeOtherThanOnePointSixIsRefusedWithTheVersionBox) {
    struct {
        const char *name;
        std::string release;  // empty: no release file, no version text
        const char *found;
    } cases[] = {
        {"1.5", "JAVA_VERSION=\"1.5.0_22\"\r\n", "This runtime is Java 1.5.0_22"},
        {"1.7", "JAVA_VERSION=\"1.7.0\"\r\n", "This runtime is Java 1.7.0"},
        {"1.10 reads as 1.1", "JAVA_VERSION=\"1.10\"\r\n", "This runtime is Java 1.10"},
        {"no version text", "", "This runtime is a Java that gives no version"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        installRuntime(row.release, true);
        writeFile(settings_, sample);
        for (bool silent : {true, false}) {
            SCOPED_TRACE(silent ? "silent" : "interactive");
            testsupport::RunResult direct = expectFailedRun(silent, {row.found, "Java 1.6 is needed"});
            EXPECT_EQ("WRONG JAVA VERSION DETECTED\r\n", direct.out);
            EXPECT_EQ("", direct.err);
            EXPECT_EQ(sample, readFile(settings_));
        }
    }
}

TEST_F(Chain, WithoutDeploymentLibraryTheFailureBoxSaysSo) {
    installRuntime("JAVA_VERSION=\"1.6.0_45\"\r\n", false);
    writeFile(settings_, sample);
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        testsupport::RunResult direct = expectFailedRun(silent, {"the location of deployment.properties is not known"});
        EXPECT_EQ("", direct.out);
        // One trace from the lookup, one from the run that has no file to read.
        EXPECT_NE(std::string::npos, direct.err.find("deploy.jar")) << direct.err;
        EXPECT_NE(std::string::npos, direct.err.find("in Lumaset.getJRE6Path")) << direct.err;
        EXPECT_NE(std::string::npos, direct.err.find("in Lumaset.Tune")) << direct.err;
        EXPECT_EQ(sample, readFile(settings_));
    }
}

// The manifest's Class-Path names deploy.jar beside the archive, that is, in
// the temporary folder the launcher extracts it to. A deploy.jar planted there
// must not stand in for the runtime's.
TEST_F(Chain, DeploymentLibraryBesideTheArchiveIsNotUsed) {
    const std::string planted = dir_ + "\\planted";
    makeFolder(planted);
    const std::string plantedSettings = planted + "\\deployment.properties";
    writeFile(plantedSettings, sample);
    writeFile(settings_, sample);
    const std::string plantedJar = testDirectory() + "\\planted-deploy.jar";
    testsupport::RunOptions options = this->options();
    options.environment.push_back({"LUMASET_PLANTED_HOME", planted});

    {
        SCOPED_TRACE("the planted library works where the runtime's belongs");
        ASSERT_TRUE(copyFile(plantedJar, home_ + "\\lib\\deploy.jar"));
        testsupport::Process process(javawOnArchive(" silent"), options);
        HWND box = testsupport::waitForWindow(boxTitle, waitMs, process.pid());
        ASSERT_TRUE(box != NULL);
        ASSERT_TRUE(press(box, "OK"));
        ASSERT_FALSE(process.finish().timedOut);
        EXPECT_NE(sample, readFile(plantedSettings));
        writeFile(plantedSettings, sample);
    }

    SCOPED_TRACE("planted in TEMP beside the extracted archive");
    installRuntime("JAVA_VERSION=\"1.6.0_45\"\r\n", false);
    ASSERT_TRUE(copyFile(plantedJar, temp_ + "\\deploy.jar"));
    testsupport::RunResult result =
        runToFailureBox(container(true), options, {"the location of deployment.properties is not known"});
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_EQ(sample, readFile(plantedSettings));
    EXPECT_EQ(sample, readFile(settings_));
    EXPECT_EQ(std::vector<std::string>{"deploy.jar"}, filesIn(temp_));
}

TEST_F(Chain, WithoutSettingsFileTheFailureBoxSaysSoAndNothingIsCreated) {
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        testsupport::RunResult direct = expectFailedRun(silent, {settings_});
        EXPECT_EQ("", direct.out);
        EXPECT_NE(std::string::npos, direct.err.find("deployment.properties")) << direct.err;
        EXPECT_NE(std::string::npos, direct.err.find("in Lumaset.Tune")) << direct.err;
        EXPECT_EQ(std::string::npos, direct.err.find("getJRE6Path")) << direct.err;
        EXPECT_FALSE(exists(settings_));
        EXPECT_FALSE(exists(settings_ + ".temp"));
    }
}

// A file that cannot be rewritten: the silent run says so in the failure
// box, which shows the whole reason however long the profile path, and the
// file stays as it was.
TEST_F(Chain, SilentRunThatCannotRewriteShowsTheFailureBoxAndLeavesTheFile) {
    struct {
        const char *name;
        std::string localLow;  // "" : the user's own
    } cases[] = {
        {"read-only file", ""},
        {"read-only file under a long profile path",
         dir_ + "\\Profile of a user whose name and folders are long enough to wrap\\AppData\\LocalLow"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        std::string settings = settings_;
        std::unique_ptr<ShellFolderValue> redirect;
        if (!row.localLow.empty()) {
            for (size_t end = row.localLow.find('\\', dir_.size() + 1); end != std::string::npos;
                 end = row.localLow.find('\\', end + 1))
                makeFolder(row.localLow.substr(0, end));
            ASSERT_TRUE(makeFolder(row.localLow));
            redirect.reset(new ShellFolderValue(L"{A520A1A4-1780-4FF6-BD18-167343C5AF16}", row.localLow));
            settings = deploymentFile(row.localLow);
        }
        writeFile(settings, sample);
        ASSERT_TRUE(setReadOnly(settings, true));
        testsupport::RunResult result =
            runToFailureBox(container(true), options(), {settings + ": cannot rewrite: the file is read-only"});
        EXPECT_EQ(0u, result.exitCode);
        setReadOnly(settings, false);
        EXPECT_EQ(sample, readFile(settings));
        EXPECT_FALSE(exists(settings + ".temp"));
        EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
    }
}

TEST_F(Chain, OkThatCannotRewriteShowsTheFailureBoxBeforeTheWindowCloses) {
    // Through the launcher, which does not read the runtime's code, and by hand.
    struct {
        const char *name;
        std::string command;
        DWORD exitCode;
    } cases[] = {
        {"launcher", container(false), 0},
        {"runtime by hand", javawOnArchive(""), 1},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        writeFile(settings_, sample);
        testsupport::Process process(row.command, options());
        HWND window = testsupport::waitForWindow(windowTitle, waitMs);
        ASSERT_TRUE(window != NULL) << "no settings window";
        ASSERT_TRUE(setReadOnly(settings_, true));
        ASSERT_TRUE(press(window, "OK"));
        HWND box = testsupport::waitForWindow(failureTitle, waitMs);
        EXPECT_TRUE(box != NULL) << "no failure box";
        EXPECT_TRUE(IsWindow(window)) << "the window closed before the box";
        if (box != NULL) {
            const std::string text = withoutBlanks(testsupport::boxText(box));
            EXPECT_NE(std::string::npos,
                      text.find(withoutBlanks(settings_ + ": cannot rewrite: the file is read-only")))
                << text;
            EXPECT_TRUE(press(box, "OK"));
        }
        testsupport::RunResult result = process.finish();
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        EXPECT_EQ(row.exitCode, result.exitCode);
        setReadOnly(settings_, false);
        EXPECT_EQ(sample, readFile(settings_));
        EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
    }
}

// With code page 1252 none of these names can be written in the ANSI code
// page; each run goes through to the rewritten file.
TEST_F(Chain, NamesOutsideTheAnsiCodePageRunThrough) {
    struct {
        const char *name;
        std::string temp;       // "" : the fixture's
        std::string exeFolder;  // "" : the build tree
        std::string javaHome;   // "" : the fixture's
    } cases[] = {
        {"TEMP holding CJK characters", dir_ + "\\临时ファイル", "", ""},
        {"executable in a folder with Cyrillic letters and a blank", "", dir_ + "\\Мои загрузки", ""},
        {"runtime under a folder with Greek letters", "", "", dir_ + "\\Προγράμματα\\Java"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        testsupport::RunOptions options = this->options();
        std::string temp = temp_;
        if (!row.temp.empty()) {
            temp = row.temp;
            ASSERT_TRUE(makeFolder(temp));
            options.environment = {{"TMP", temp}, {"TEMP", temp}};
        }
        std::string command = container(true);
        if (!row.exeFolder.empty()) {
            ASSERT_TRUE(makeFolder(row.exeFolder));
            ASSERT_TRUE(copyFile(buildDirectory() + "\\lumaset.exe", row.exeFolder + "\\lumaset.exe"));
            command = testsupport::quoteArg(row.exeFolder + "\\lumaset.exe");
        }
        if (!row.javaHome.empty()) {
            makeFolder(row.javaHome.substr(0, row.javaHome.rfind('\\')));
            home_ = row.javaHome;
            installRuntime("JAVA_VERSION=\"1.6.0_45\"\r\n", true);
        }
        expectSilentRewrite(command, options, settings_, temp);
    }
}

// LocalLow outside the code page while Roaming lies inside it: the file the
// runtime reads (LocalLow) is rewritten, the Windows XP location is not.
TEST_F(Chain, LocalLowOutsideTheCodePageIsTheFileRewritten) {
    const std::string low = dir_ + "\\Локальные данные";
    ASSERT_TRUE(makeFolder(low));
    ShellFolderValue redirect(L"{A520A1A4-1780-4FF6-BD18-167343C5AF16}", low);
    ASSERT_EQ(low, knownFolder(localAppDataLow)) << "the system does not take the redirection";
    wchar_t roaming[MAX_PATH];
    ASSERT_EQ(S_OK, SHGetFolderPathW(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, roaming));
    const std::string roamingSettings = deploymentFile(testsupport::utf8(roaming));
    writeFile(roamingSettings, sample);

    expectSilentRewrite(container(true), options(), deploymentFile(low), temp_);
    EXPECT_EQ(sample, readFile(roamingSettings));
    removeFile(roamingSettings);
}

TEST_F(Chain, LauncherWithoutRuntimeSaysSo) {
    deleteRuntimeKeys();
    writeFile(settings_, sample);
    testsupport::Process process(container(true), options());
    // Every "Error" box is read and closed until the launcher has ended:
    // there must be one, the launcher's, and none of the shell's before it.
    testsupport::ErrorBoxes boxes = testsupport::closeErrorBoxes(process);
    testsupport::RunResult result = process.finish();
    ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
    EXPECT_TRUE(boxes.allClosed);
    EXPECT_EQ(std::vector<std::string>{"Unable to execute Java Runtime"}, boxes.texts);
    EXPECT_EQ(0xFFFFFFFFu, result.exitCode);
    EXPECT_EQ(sample, readFile(settings_));
    EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
}

// Containers made as a signed build makes them (signed modules in the
// archive, timestamped signatures) by the CTest fixture signed_containers,
// through the build's signing step: the certificate table after the archive must not reach the
// runtime. Each run must leave what the same run of the unsigned one leaves.
TEST_F(Chain, SignedContainersRunAsTheUnsignedOnes) {
    const std::string signedFolder = testDirectory() + "\\signed";
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        const std::string name = silent ? "\\lumaset.exe" : "\\lumaset-interactive.exe";
        ASSERT_TRUE(exists(signedFolder + name)) << "made by the CTest fixture signed_containers";
        std::string written[2];  // unsigned, signed
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "unsigned" : "signed");
            writeFile(settings_, sample);
            testsupport::Process process(testsupport::quoteArg((i == 0 ? buildDirectory() : signedFolder) + name),
                                         options());
            HWND window = testsupport::waitForWindow(silent ? boxTitle : windowTitle, waitMs);
            ASSERT_TRUE(window != NULL) << "no window";
            if (!silent) {
                ASSERT_TRUE(press(window, "Force VRAM"));
            }
            ASSERT_TRUE(press(window, "OK"));
            testsupport::RunResult result = process.finish();
            ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
            EXPECT_EQ(0u, result.exitCode);
            EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
            written[i] = readFile(settings_);
        }
        EXPECT_NE(sample, written[1]);
        EXPECT_EQ(written[0], written[1]);
    }
}

}  // namespace
