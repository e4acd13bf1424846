// The delivered executables run under Wine on the runtime tree of this build,
// registered as the 1.6 runtime, against the Wine user's deployment.properties.
// Windows are found and pressed with the driver; every run gets a TEMP of its
// own, which must be empty again afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "testsupport.h"

namespace {

using testsupport::filesIn;
using testsupport::removeTree;

// The key that makes the copied runtime the 1.6 one; installRuntime writes JavaHome under it and
// TearDown deletes it.
const char *const runtimeKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.6";
const char *const boxTitle = "Java settings changed";
const char *const boxLine = "Java plugin settings have been successfully changed";
const char *const windowTitle = "Lumaset";
// Used both as the wait for a window and as each run's timeout.
const DWORD waitMs = 20000;

// FOLDERID_LocalAppDataLow, where the deployment library keeps the user's folder.
const GUID localAppDataLow = {0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};

// The folder of the running test executable: its full path cut before the last backslash.
std::string testDirectory() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    std::string self(path, length);
    return self.substr(0, self.rfind('\\'));
}

// The top of the build tree: lumaset.exe, lumaset-interactive.exe, lumaset.jar, runtime-home.
std::string buildDirectory() { return testDirectory() + "\\..\\.."; }

// An absent file reads as "<missing>", so a comparison with expected content fails visibly instead
// of matching an empty file.
std::string readFile(const std::string &path) {
    std::string bytes;
    FILE *stream = fopen(path.c_str(), "rb");
    if (stream == NULL) return "<missing>";
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, stream)) > 0) bytes.append(block, got);
    fclose(stream);
    return bytes;
}

// Binary mode, so the bytes land exactly as given, LF or CR LF; the ASSERT returns only from this
// helper, not from the test.
void writeFile(const std::string &path, const std::string &bytes) {
    FILE *stream = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, stream) << path;
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fclose(stream);
}

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Strips spaces at both ends only: "  OK " gives "OK", and an all-blank caption gives "".
std::string trim(const std::string &text) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// The control of TOP whose caption reads LABEL once its framing blanks are gone.
testsupport::Control controlLabelled(HWND top, const std::string &label) {
    // The first match wins; with none, a default Control comes back, which press tells apart by
    // its NULL hwnd.
    for (const auto &control : testsupport::listControls(top))
        if (trim(control.text) == label) return control;
    return testsupport::Control();
}

bool press(HWND top, const std::string &label) {
    testsupport::Control control = controlLabelled(top, label);
    // pressButton gets the caption as the control has it, blanks included, not the trimmed label.
    return control.hwnd != NULL && testsupport::pressButton(top, control.text);
}

// Puts a CR before every LF, even one already after a CR, so a text that already has CR LF must be
// spelt out by hand.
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

// Each test gets a fresh folder named after it, holding its TEMP (tmp) and a copied runtime (jre);
// the settings file sits in the Wine user's own deployment folder and is deleted before and after.
class Chain : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::freshTempFolder(std::string("lumaset_e2e_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(dir_.empty());
        // Given as both TMP and TEMP to every run, so what the launcher extracts there and leaves
        // behind can be checked.
        temp_ = dir_ + "\\tmp";
        CreateDirectoryA(temp_.c_str(), NULL);
        home_ = dir_ + "\\jre";

        PWSTR wide = NULL;
        ASSERT_EQ(S_OK, SHGetKnownFolderPath(localAppDataLow, 0, NULL, &wide));
        char low[MAX_PATH];
        // Converted to the ANSI code page for the A functions used with it below.
        WideCharToMultiByte(CP_ACP, 0, wide, -1, low, sizeof low, NULL, NULL);
        CoTaskMemFree(wide);
        std::string folder = low;
        // Each level is created in turn; for a level that exists CreateDirectoryA fails, and that
        // is ignored.
        for (const char *part : {"\\Sun", "\\Java", "\\Deployment"}) {
            folder += part;
            CreateDirectoryA(folder.c_str(), NULL);
        }
        settings_ = folder + "\\deployment.properties";
        // Removes what an earlier run may have left, so each test starts without a settings file
        // and without its .temp.
        DeleteFileA(settings_.c_str());
        DeleteFileA((settings_ + ".temp").c_str());
        // The default runtime: version 1.6.0_45 with the deployment library; tests that need
        // another call installRuntime again over it.
        installRuntime("JAVA_VERSION=\"1.6.0_45\"\r\n", true);
    }

    void TearDown() override {
        // Undoes the registration and the settings file, then removes the whole test folder.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, runtimeKey);
        DeleteFileA(settings_.c_str());
        removeTree(dir_);
    }

    // The runtime tree of this build copied to the test's folder and
    // registered; RELEASE empty leaves the release file out.
    void installRuntime(const std::string &release, bool deployJar) {
        const std::string from = buildDirectory() + "\\runtime-home";
        CreateDirectoryA(home_.c_str(), NULL);
        CreateDirectoryA((home_ + "\\bin").c_str(), NULL);
        CreateDirectoryA((home_ + "\\lib").c_str(), NULL);
        ASSERT_TRUE(CopyFileA((from + "\\bin\\javaw.exe").c_str(), (home_ + "\\bin\\javaw.exe").c_str(), FALSE));
        // Deleted first so that a later call with DEPLOYJAR false removes a library an earlier
        // call put there; the release file is handled the same way.
        DeleteFileA((home_ + "\\lib\\deploy.jar").c_str());
        if (deployJar) {
            ASSERT_TRUE(CopyFileA((from + "\\lib\\deploy.jar").c_str(), (home_ + "\\lib\\deploy.jar").c_str(), FALSE));
        }
        DeleteFileA((home_ + "\\release").c_str());
        if (!release.empty()) writeFile(home_ + "\\release", release);
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL));
        EXPECT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(key, "JavaHome", 0, REG_SZ, (const BYTE *)home_.c_str(), (DWORD)home_.size() + 1));
        RegCloseKey(key);
    }

    // Every run starts in the test folder, is stopped after waitMs and sees the test's own TEMP.
    testsupport::RunOptions options() const {
        testsupport::RunOptions options;
        options.workingDirectory = dir_;
        options.timeoutMs = waitMs;
        options.environment = {{"TMP", temp_}, {"TEMP", temp_}};
        return options;
    }

    static std::string container(bool silent) {
        // SILENT picks lumaset.exe, otherwise lumaset-interactive.exe; the path is quoted as it
        // may hold blanks.
        return testsupport::quoteArg(buildDirectory() + (silent ? "\\lumaset.exe" : "\\lumaset-interactive.exe"));
    }

    // javaw started by hand on the archive, as the launcher would, to see
    // what the tuner writes on its standard streams.
    testsupport::RunResult runDirect(bool silent) {
        // The archive gets the single argument silent, or none at all.
        std::string line = testsupport::quoteArg(home_ + "\\bin\\javaw.exe") + " -jar " +
                           testsupport::quoteArg(buildDirectory() + "\\lumaset.jar") + (silent ? " silent" : "");
        return testsupport::runProcess(line, options());
    }

    // A run that must end on its own, without any window to close.
    void expectQuietRun(bool silent) {
        testsupport::RunResult result = testsupport::runProcess(container(silent), options());
        // A timeout means some window was still open; the list of windows at that moment is shown.
        ASSERT_FALSE(result.timedOut) << "a window kept the run alive:\n" << result.windowsAtTimeout;
        EXPECT_EQ(0u, result.exitCode);
        // gtest evaluates the streamed message only on failure, so front() is called only when
        // TEMP is not empty.
        EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
    }

    std::string dir_, temp_, home_, settings_;
};

TEST_F(Chain, SilentRunRewritesEveryEnabledEntryAndConfirms) {
    // Case one: jre.0's d3d=true becomes false, with noddraw and ddforcevram after -Xmx64m;
    // disabled jre.2 stays; jre.1's missing args line comes after the last line, with a trailing
    // blank. Case two has no enabled entry, so only line ends change; its expected text is spelt
    // out since crlf would double the CR of "#c\r\n".
    struct {
        const char *name;
        std::string before;
        std::string after;
    } cases[] = {
        {"two enabled entries", sample,
         crlf("#deployment.properties\n"
              "deployment.javaws.jre.0.enabled=true\n"
              "deployment.javaws.jre.0.args=-Xmx64m -Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true "
              "-Dsun.java2d.ddforcevram\\=true\n"
              "deployment.javaws.jre.1.enabled=true\n"
              "deployment.javaws.jre.2.enabled=false\n"
              "deployment.javaws.jre.2.args=-Dsun.java2d.d3d\\=true\n"
              "deployment.user.cachedir=C\\:\\\\cache\n"
              // A missing args line is appended at the end.
              "deployment.javaws.jre.1.args=-Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true "
              "-Dsun.java2d.ddforcevram\\=true \n")},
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
        // wait(0) returns at once; false means the launcher is still running while the box is
        // open.
        EXPECT_FALSE(process.wait(0)) << "the launcher did not wait for the runtime";
        ASSERT_TRUE(press(box, "OK"));
        testsupport::RunResult result = process.finish();
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        EXPECT_EQ(0u, result.exitCode);
        // The .temp written beside the settings file must be gone after a successful run.
        EXPECT_FALSE(exists(settings_ + ".temp"));
        EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
    }
}

TEST_F(Chain, SilentRuntimeEndsWithCodeZeroAfterTheBox) {
    writeFile(settings_, sample);
    // The runtime itself, without the launcher, so its own standard streams are captured: a silent
    // run writes nothing to either.
    testsupport::RunOptions options = this->options();
    testsupport::Process process(testsupport::quoteArg(home_ + "\\bin\\javaw.exe") + " -jar " +
                                     testsupport::quoteArg(buildDirectory() + "\\lumaset.jar") + " silent",
                                 options);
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
    // All cases start from the states checked below. OK after toggling Direct3D and Force VRAM
    // leaves d3d=true and ddforcevram=true in both entries, jre.1 keeping -Xms8m and noddraw and
    // gaining the other two at its end; Cancel and the close box leave BEFORE byte for byte, LF
    // line ends included.
    struct {
        const char *name;
        std::vector<std::string> toggles;
        const char *close;  // "OK", "Cancel" or "" for the close box
        std::string after;
    } cases[] = {
        {"OK writes the boxes' states", {"Use Direct3D for Rendering", "Force VRAM"}, "OK",
         crlf("deployment.javaws.jre.0.enabled=true\n"
              "deployment.javaws.jre.0.args=-Dsun.java2d.d3d\\=true -Dsun.java2d.noddraw\\=true "
              "-Dsun.java2d.ddforcevram\\=true\n"
              "deployment.javaws.jre.1.enabled=true\n"
              "deployment.javaws.jre.1.args=-Xms8m -Dsun.java2d.noddraw\\=true -Dsun.java2d.d3d\\=true "
              "-Dsun.java2d.ddforcevram\\=true\n")},
        {"Cancel leaves the file", {"Force VRAM"}, "Cancel", before},
        {"the close box leaves the file", {"Do Not Use DirectDraw"}, "", before},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        writeFile(settings_, before);
        testsupport::Process process(container(false), options());
        HWND window = testsupport::waitForWindow(windowTitle, waitMs);
        ASSERT_TRUE(window != NULL) << "no settings window";
        // The states before any toggle, as the fold of both entries shows them.
        EXPECT_FALSE(controlLabelled(window, "Use Direct3D for Rendering").checked);
        EXPECT_TRUE(controlLabelled(window, "Do Not Use DirectDraw").checked);
        EXPECT_FALSE(controlLabelled(window, "Force VRAM").checked);
        for (const std::string &toggle : row.toggles) ASSERT_TRUE(press(window, toggle)) << toggle;
        // The launcher must still be running while the window is open.
        EXPECT_FALSE(process.wait(0)) << "the launcher ended while the window was open";
        // An empty CLOSE means the window's close box instead of a button.
        if (*row.close) {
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
    // No argument, a capitalized Silent, silent with one more argument, and another word: each
    // must bring up the settings window.
    const char *const arguments[] = {"", " Silent", " silent other", " other"};
    for (const char *argument : arguments) {
        SCOPED_TRACE(std::string("arguments:") + argument);
        writeFile(settings_, sample);
        testsupport::Process process(testsupport::quoteArg(home_ + "\\bin\\javaw.exe") + " -jar " +
                                         testsupport::quoteArg(buildDirectory() + "\\lumaset.jar") + argument,
                                     options());
        // The pid limits the search to this run's own window.
        HWND window = testsupport::waitForWindow(windowTitle, waitMs, process.pid());
        ASSERT_TRUE(window != NULL) << "no settings window";
        ASSERT_TRUE(press(window, "Cancel"));
        testsupport::RunResult result = process.finish();
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        EXPECT_EQ(0u, result.exitCode);
        // Nothing traced: the logo, too, came from the archive.
        EXPECT_EQ("", result.err);
        // Cancel leaves the file exactly as written.
        EXPECT_EQ(sample, readFile(settings_));
    }
}

TEST_F(Chain, RuntimeOtherThanOnePointSixIsRefused) {
    struct {
        const char *name;
        std::string release;  // empty: no release file, no version text
    } cases[] = {
        {"1.5", "JAVA_VERSION=\"1.5.0_22\"\r\n"},
        {"1.7", "JAVA_VERSION=\"1.7.0\"\r\n"},
        {"1.10 reads as 1.1", "JAVA_VERSION=\"1.10\"\r\n"},
        {"no version text", ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The runtime is replaced for each case, keeping the deployment library, so only the
        // version text differs.
        installRuntime(row.release, true);
        writeFile(settings_, sample);
        for (bool silent : {true, false}) {
            SCOPED_TRACE(silent ? "silent" : "interactive");
            // Through the launcher, each run must end by itself with code 0 and an empty TEMP,
            // with no window shown.
            expectQuietRun(silent);
            testsupport::RunResult direct = runDirect(silent);
            // Run directly, the runtime prints the refusal with CR LF on its standard output and
            // nothing on its error stream.
            EXPECT_EQ("WRONG JAVA VERSION DETECTED\r\n", direct.out);
            EXPECT_EQ("", direct.err);
            EXPECT_EQ(sample, readFile(settings_));
        }
    }
}

TEST_F(Chain, WithoutDeploymentLibraryNothingIsShownOrWritten) {
    // The runtime is 1.6, but lib\deploy.jar is removed.
    installRuntime("JAVA_VERSION=\"1.6.0_45\"\r\n", false);
    writeFile(settings_, sample);
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        expectQuietRun(silent);
        testsupport::RunResult direct = runDirect(silent);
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
    // A second settings folder whose path reaches the planted library through
    // LUMASET_PLANTED_HOME; a change there shows that library ran.
    const std::string planted = dir_ + "\\planted";
    CreateDirectoryA(planted.c_str(), NULL);
    const std::string plantedSettings = planted + "\\deployment.properties";
    writeFile(plantedSettings, sample);
    writeFile(settings_, sample);
    const std::string plantedJar = testDirectory() + "\\planted-deploy.jar";
    testsupport::RunOptions options = this->options();
    options.environment.push_back({"LUMASET_PLANTED_HOME", planted});

    {
        SCOPED_TRACE("the planted library works where the runtime's belongs");
        // First phase: the planted library where the runtime's belongs must load and write the
        // planted settings file, showing it works at all.
        ASSERT_TRUE(CopyFileA(plantedJar.c_str(), (home_ + "\\lib\\deploy.jar").c_str(), FALSE));
        testsupport::Process process(testsupport::quoteArg(home_ + "\\bin\\javaw.exe") + " -jar " +
                                         testsupport::quoteArg(buildDirectory() + "\\lumaset.jar") + " silent",
                                     options);
        HWND box = testsupport::waitForWindow(boxTitle, waitMs, process.pid());
        ASSERT_TRUE(box != NULL);
        ASSERT_TRUE(press(box, "OK"));
        ASSERT_FALSE(process.finish().timedOut);
        EXPECT_NE(sample, readFile(plantedSettings));
        // Restored so the second phase starts from SAMPLE.
        writeFile(plantedSettings, sample);
    }

    SCOPED_TRACE("planted in TEMP beside the extracted archive");
    // The runtime loses its own deploy.jar, so only the planted copy in TEMP could serve.
    installRuntime("JAVA_VERSION=\"1.6.0_45\"\r\n", false);
    ASSERT_TRUE(CopyFileA(plantedJar.c_str(), (temp_ + "\\deploy.jar").c_str(), FALSE));
    // The launcher extracts the archive into this TEMP, next to the planted deploy.jar.
    testsupport::RunResult result = testsupport::runProcess(container(true), options);
    ASSERT_FALSE(result.timedOut) << "a window kept the run alive:\n" << result.windowsAtTimeout;
    EXPECT_EQ(0u, result.exitCode);
    // Neither settings file changed: the planted library was not loaded in place of the missing
    // one.
    EXPECT_EQ(sample, readFile(plantedSettings));
    EXPECT_EQ(sample, readFile(settings_));
    // TEMP holds only the planted file, so the launcher removed everything it extracted.
    EXPECT_EQ(std::vector<std::string>{"deploy.jar"}, filesIn(temp_));
}

TEST_F(Chain, WithoutSettingsFileNothingIsShownOrCreated) {
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        expectQuietRun(silent);
        // With the default runtime and its library in place, the trace names the missing file and
        // Lumaset.Tune but nothing from getJRE6Path.
        testsupport::RunResult direct = runDirect(silent);
        EXPECT_EQ("", direct.out);
        EXPECT_NE(std::string::npos, direct.err.find("deployment.properties")) << direct.err;
        EXPECT_NE(std::string::npos, direct.err.find("in Lumaset.Tune")) << direct.err;
        EXPECT_EQ(std::string::npos, direct.err.find("getJRE6Path")) << direct.err;
        // Neither the settings file nor a .temp of it is created.
        EXPECT_FALSE(exists(settings_));
        EXPECT_FALSE(exists(settings_ + ".temp"));
    }
}

TEST_F(Chain, LauncherWithoutRuntimeSaysSo) {
    // With the key gone, no 1.6 runtime is registered for the launcher to find.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, runtimeKey);
    writeFile(settings_, sample);
    testsupport::Process process(container(true), options());
    // The shell may show a box of its own before the launcher's; every
    // "Error" box is read and closed until the launcher has ended.
    std::vector<std::string> boxes;
    // At most four boxes are read, so a box that keeps coming back cannot keep the loop going.
    while (!process.wait(0) && boxes.size() < 4) {
        // Short waits, so the loop soon notices when the launcher has ended.
        HWND box = testsupport::waitForWindow("Error", 100, process.pid());
        if (box == NULL) continue;
        std::string text;
        for (const auto &control : testsupport::listControls(box))
            if (control.className == "Static") text += control.text;
        boxes.push_back(text);
        ASSERT_TRUE(press(box, "OK"));
        // Waits until the pressed box is gone, so the same box is not read twice.
        testsupport::waitForWindowGone("Error", 5000, process.pid());
    }
    testsupport::RunResult result = process.finish();
    ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
    ASSERT_FALSE(boxes.empty());
    // The launcher's own box is the last one shown.
    EXPECT_EQ("Unable to execute Java Runtime", boxes.back());
    // The exit code with all 32 bits set.
    EXPECT_EQ(0xFFFFFFFFu, result.exitCode);
    EXPECT_EQ(sample, readFile(settings_));
    EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
}

// Copies signed by the CTest fixture signed_containers through the build's
// signing step: the certificate table after the archive must not reach the
// runtime. Each run must leave what the same run of the unsigned one leaves.
TEST_F(Chain, SignedContainersRunAsTheUnsignedOnes) {
    const std::string signedFolder = testDirectory() + "\\signed";
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        const std::string name = silent ? "\\lumaset.exe" : "\\lumaset-interactive.exe";
        ASSERT_TRUE(exists(signedFolder + name)) << "made by the CTest fixture signed_containers";
        // The settings file as each of the two containers left it.
        std::string written[2];  // unsigned, signed
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "unsigned" : "signed");
            writeFile(settings_, sample);
            testsupport::Process process(testsupport::quoteArg((i == 0 ? buildDirectory() : signedFolder) + name),
                                         options());
            // A silent container shows the confirmation box, an interactive one the settings
            // window; OK closes either.
            HWND window = testsupport::waitForWindow(silent ? boxTitle : windowTitle, waitMs);
            ASSERT_TRUE(window != NULL) << "no window";
            if (!silent) {
                // Both interactive runs toggle Force VRAM before OK, so the two files come from
                // the same clicks.
                ASSERT_TRUE(press(window, "Force VRAM"));
            }
            ASSERT_TRUE(press(window, "OK"));
            testsupport::RunResult result = process.finish();
            ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
            EXPECT_EQ(0u, result.exitCode);
            EXPECT_TRUE(filesIn(temp_).empty()) << "left in TEMP: " << filesIn(temp_).front();
            written[i] = readFile(settings_);
        }
        // The signed run did change the file, and exactly as the unsigned run did.
        EXPECT_NE(sample, written[1]);
        EXPECT_EQ(written[0], written[1]);
    }
}

}  // namespace
