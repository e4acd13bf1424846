// The launcher image run under Wine on containers built here, with the probe
// standing in for javaw.exe. Failure boxes are read and closed by the driver.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "files.h"
#include "testsupport.h"

namespace {

using testsupport::filesIn;
using testsupport::removeTree;

// The same container texts as the launcher's own. The cases append them to the real launcher
// image.
const std::string silent = "{687BCF32-1A77-43f0-8707-FED476A09A0D}";
const std::string interactive = "{59A39A45-C95C-46c8-BFF3-BDF22943DFDA}";
// The key the launcher reads JavaHome from. Tests delete it in both views before and after
// running, so no registered runtime is left over.
const char *const runtimeKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.6";
// WinMain's exit code of -1, read as an unsigned 32-bit value; every failure row expects it.
const DWORD failureExit = 0xFFFFFFFF;
// The registry views of the runtime's key: the launcher's own (its bitness is the test's) and the other.
const REGSAM ownView = sizeof(void *) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
const REGSAM otherView = sizeof(void *) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// About 5000 bytes after a ZIP-like "PK\3\4" start. The i / 256 term shifts the 31-step byte
// pattern in each 256-byte block, so a copy that is cut, shifted or padded differs from it.
std::string archiveBytes() {
    std::string bytes = "PK\3\4";
    for (int i = 0; i < 5000; ++i)
        bytes += (char)(i * 31 + i / 256);
    return bytes;
}

// The folder of the test's own module. The launcher image and the probe are looked up relative to
// it.
std::string testDirectory() {
    std::string self = testsupport::modulePath();
    return self.substr(0, self.rfind('\\'));
}

// An absent file reads as "<missing>", distinct from an empty one.
std::string readFile(const std::string &path) { return testsupport::readFile(path, "<missing>"); }

// A failed ASSERT here only returns from this helper; the test still records the failure and runs
// on.
void writeFile(const std::string &path, const std::string &bytes) {
    ASSERT_TRUE(testsupport::writeFile(path, bytes)) << path;
}

// Parses the probe's key=value lines. The value is everything after the first '=', a later repeat
// of a key overwrites the earlier one, lines without '=' are skipped, and a last line without a
// newline still counts. A missing file reads as "<missing>", which has no '=', so the map comes
// back empty and every key reads as empty.
std::map<std::string, std::string> readRecord(const std::string &path) {
    std::map<std::string, std::string> record;
    std::string text = readFile(path);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        size_t equals = line.find('=');
        if (equals != std::string::npos) record[line.substr(0, equals)] = line.substr(equals + 1);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return record;
}

// The text of a message box: its static controls, the icon's empty one left out.
struct BoxedRun {
    std::vector<std::string> boxes;  // texts of the "Error" boxes, in order
    // Files in temp_, counted while each box was open. A count of 1 means the extracted archive
    // still existed when the failure was shown.
    std::vector<size_t> temporaryFilesDuringBox;
    testsupport::RunResult result;
};

// A folder of the test's own: TMP and TEMP point into it, the probe is
// javaw.exe on the search path, and the registry holds no runtime.
class Launcher : public ::testing::Test {
protected:
    // Each test gets a fresh folder named after it. The image is read from one folder above the
    // tests; requiring more than 1000 bytes rules out the 9-byte "<missing>" of an absent file.
    // The runtime keys are also deleted here, so a key left by an aborted run cannot redirect the
    // search.
    void SetUp() override {
        dir_ = testsupport::freshTempFolder(std::string("launcher_run_") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(dir_.empty());
        temp_ = dir_ + "\\tmp";
        testsupport::makeFolder(temp_);
        testsupport::makeFolder(dir_ + "\\path");
        pathProbe_ = dir_ + "\\path\\javaw.exe";
        ASSERT_TRUE(testsupport::copyFile(probe(), pathProbe_));
        image_ = readFile(testDirectory() + "\\..\\launcher.exe");
        ASSERT_GT(image_.size(), 1000u);
        deleteRuntimeKeys();
    }
    void TearDown() override {
        deleteRuntimeKeys();
        removeTree(dir_);
    }
    // Deletes the key in both views. The results are ignored because the key is usually absent.
    static void deleteRuntimeKeys() {
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, ownView, 0);
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, otherView, 0);
    }

    static std::string probe() { return testDirectory() + "\\launcher_probe.exe"; }

    // Writes the launcher image followed by APPENDED as lumaset.exe in the test's folder, unless
    // PATH is given. Each call rewrites the file.
    std::string container(const std::string &appended, const std::string &path = "") {
        std::string file = path.empty() ? dir_ + "\\lumaset.exe" : path;
        writeFile(file, image_ + appended);
        return file;
    }

    // The probe copy in dir_\path leads PATH, so it is the first javaw.exe the search meets there.
    // LUMASET_PROBE_OUT is set to record(), the file from which the tests read the probe's
    // key=value lines.
    testsupport::RunOptions options() const {
        testsupport::RunOptions options;
        options.workingDirectory = dir_;
        options.timeoutMs = 20000;
        wchar_t path[8192] = L"";
        GetEnvironmentVariableW(L"PATH", path, 8192);
        options.environment = {{"TMP", temp_},
                               {"TEMP", temp_},
                               {"PATH", dir_ + "\\path;" + testsupport::utf8(path)},
                               {"LUMASET_PROBE_OUT", record()}};
        return options;
    }

    std::string record() const { return dir_ + "\\record.txt"; }

    // Stores HOME as UTF-16 in VIEW, with its terminator counted in the size. TYPE lets a row
    // store REG_EXPAND_SZ, which the launcher does not accept as JavaHome.
    void setJavaHome(DWORD type, const std::string &home, REGSAM view = ownView) {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, 0, NULL, 0, KEY_SET_VALUE | view, NULL, &key, NULL));
        const std::wstring value = testsupport::wide(home);
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"JavaHome", 0, type, (const BYTE *)value.c_str(),
                                                (DWORD)((value.size() + 1) * sizeof(wchar_t))));
        RegCloseKey(key);
    }

    // Runs the launcher and closes every "Error" box it shows.
    BoxedRun runWithBoxes(const std::string &commandLine, const testsupport::RunOptions &options) {
        BoxedRun run;
        testsupport::Process process(commandLine, options);
        // The callback runs while a box is still open, so the count shows whether the extracted
        // file existed at the moment the failure was reported.
        testsupport::ErrorBoxes boxes = testsupport::closeErrorBoxes(
            process, [&] { run.temporaryFilesDuringBox.push_back(filesIn(temp_).size()); });
        EXPECT_TRUE(boxes.allClosed);
        run.boxes = boxes.texts;
        run.result = process.finish();
        return run;
    }

    std::string dir_, temp_, pathProbe_, image_;
};

}  // namespace

// Each row runs the container with TMP and TEMP pointing at its own folder. The probe's record
// then shows the module started, its working folder, its arguments and a copy of the extracted
// archive.
TEST_F(Launcher, RunsTheArchiveInTheModeOfItsSignature) {
    const std::string archive = archiveBytes();
    struct {
        const char *name;
        std::string appended;
        std::string arguments;
        const char *probeExit;
        std::string temporaryFolder;  // below the test's folder
        bool interactive;
        std::string archive;
    } cases[] = {
        {"silent", silent + archive, "", "0", "tmp", false, archive},
        {"interactive", interactive + archive, "", "0", "tmp", true, archive},
        {"arguments ignored", silent + archive, " -jar x.jar --interactive /s", "0", "tmp", false, archive},
        {"runtime exits with an error code", silent + archive, "", "3", "tmp", false, archive},
        {"empty archive", silent, "", "0", "tmp", false, ""},
        {"silent archive holding the interactive text", silent + "PK" + interactive + "tail", "", "0", "tmp", true,
         "tail"},
        {"temp folder with a blank", silent + archive, "", "0", "tmp\\with blank", false, archive},
        // Near the longest path GetTempFileNameW gives: "-jar PATH" alone exceeds 255 characters.
        {"temp file path too long for 256 parameter characters", interactive + archive, "", "0", "", true, archive},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        std::string temporaryFolder = dir_ + "\\" + row.temporaryFolder;
        if (row.temporaryFolder.empty())
            temporaryFolder = dir_ + "\\tmp\\" + std::string(243 - (temp_.size() + 1), 'l');
        testsupport::makeFolder(temporaryFolder);
        testsupport::RunOptions options = this->options();
        options.environment.push_back({"TMP", temporaryFolder});
        options.environment.push_back({"TEMP", temporaryFolder});
        options.environment.push_back({"LUMASET_PROBE_EXIT", row.probeExit});
        // Removed first, so a record left by an earlier row cannot satisfy this one.
        testsupport::removeFile(record());

        testsupport::RunResult result =
            testsupport::runProcess(testsupport::quoteArg(container(row.appended)) + row.arguments, options);
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        // The exit code is 0 even when the probe exits with 3: the launcher does not hand on the
        // runtime's exit code.
        EXPECT_EQ(0u, result.exitCode);

        auto record = readRecord(this->record());
        EXPECT_EQ(pathProbe_, record["module"]);
        // The runtime's own folder, not the launcher's current one.
        EXPECT_EQ(dir_ + "\\path", record["cwd"]);
        std::string temporaryFile = record["arg2"];
        if (row.temporaryFolder.empty()) {
            EXPECT_LT(250u, temporaryFile.size());
        }
        std::string folder = temporaryFile.substr(0, temporaryFile.rfind('\\'));
        std::string name = temporaryFile.substr(folder.size() + 1);
        EXPECT_EQ(temporaryFolder, folder);
        EXPECT_EQ("jar", name.substr(0, 3));
        EXPECT_EQ(".tmp", name.substr(name.size() - 4));
        // The probe's argc counts its own name. Silent runs get -jar, the path and "silent" (4),
        // interactive runs get 3. operator[] on a missing arg3 gives the empty string expected
        // there.
        EXPECT_EQ(row.interactive ? "3" : "4", record["argc"]);
        EXPECT_EQ("-jar", record["arg1"]);
        EXPECT_EQ(row.interactive ? "" : "silent", record["arg3"]);
        // The parameter text exactly, the path always quoted.
        std::string parameters = " -jar \"" + temporaryFile + "\"" + (row.interactive ? "" : " silent");
        // The command line begins with the module's own path, so only its end is compared with the
        // parameters.
        std::string commandLine = record["cmdline"];
        ASSERT_GE(commandLine.size(), parameters.size());
        EXPECT_EQ(parameters, commandLine.substr(commandLine.size() - parameters.size()));
        // The probe copied the archive next to the record while it ran. The launcher then removed
        // the temporary file, so the folder must be empty afterwards.
        EXPECT_EQ("1", record["archive-copied"]);
        EXPECT_TRUE(row.archive == readFile(this->record() + ".jar")) << "archive differs";
        EXPECT_TRUE(filesIn(temporaryFolder).empty()) << "temporary file left behind";
        // Folders other than temp_ belong to this row alone and are removed with it.
        if (temporaryFolder != temp_) removeTree(temporaryFolder);
    }
}

TEST_F(Launcher, HandsOnTheArchiveWithoutTheCertificateTable) {
    // The launcher image with its security entry set, as a signer sets it.
    const std::string archive = archiveBytes();
    const std::string table = std::string("\x10\0\0\0\0\2\2\0", 8) + "certificate table";
    // START is where the archive begins, after the image and the silent text, and END is the
    // file's end. Only a table right after the archive is cut off. An offset past the end, an
    // offset plus size that wraps to END (0xFFFFFFF0 + END + 0x10), or a table that starts inside
    // the image leaves the table in the archive the runtime receives.
    const uint32_t start = image_.size() + silent.size();
    const uint32_t end = start + archive.size() + table.size();
    struct {
        const char *name;
        uint32_t offset, size;
        std::string archive;
    } cases[] = {
        {"table after the archive", start + (uint32_t)archive.size(), (uint32_t)table.size(), archive},
        {"offset past the end", end + 8, (uint32_t)table.size(), archive + table},
        {"size overflowing onto the end", 0xFFFFFFF0u, end + 0x10, archive + table},
        {"offset inside the image", 0x400, end - 0x400, archive + table},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        std::string image = image_;
        // The security entry is patched in a copy of the image through the test's own
        // IMAGE_NT_HEADERS layout, which fits because the launcher has the test's bitness.
        auto dos = reinterpret_cast<IMAGE_DOS_HEADER *>(&image[0]);
        auto nt = reinterpret_cast<IMAGE_NT_HEADERS *>(&image[0] + dos->e_lfanew);
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY] = {row.offset, row.size};
        std::string file = dir_ + "\\lumaset.exe";
        writeFile(file, image + silent + archive + table);
        testsupport::removeFile(record());
        testsupport::RunResult result = testsupport::runProcess(testsupport::quoteArg(file), options());
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        EXPECT_EQ(0u, result.exitCode);
        EXPECT_EQ("1", readRecord(record())["archive-copied"]);
        EXPECT_TRUE(row.archive == readFile(record() + ".jar")) << "archive differs";
        EXPECT_TRUE(filesIn(temp_).empty()) << "temporary file left behind";
    }
}

TEST_F(Launcher, ShowsTheFailureThenCleansUp) {
    struct {
        const char *name;
        std::string appended;
        bool probeOnPath;
        std::string javaHome;  // registered in the own view when not empty
        const char *message;
        // Zero when the scan fails before any extraction, and 1 when the box shows while the
        // extracted archive is still on disk. In every row the file is gone once the launcher
        // exits.
        size_t temporaryFilesDuringBox;
    } cases[] = {
        {"image without an appended part", "", true, "", "Jar signature not found.", 0},
        {"lone brace before the signature", "{" + silent + "PK", true, "", "Jar signature not found.", 0},
        {"signature differing in case", "{687BCF32-1A77-43F0-8707-FED476A09A0D}PK", true, "",
         "Jar signature not found.", 0},
        {"no runtime to start", silent + "PK", false, "", "Unable to execute Java Runtime", 1},
        // The shell fails to start it, and shows no box of its own.
        {"registered runtime missing", silent + "PK", false, dir_ + "\\gone", "Unable to execute Java Runtime", 1},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The probe is removed and not put back, so every row that keeps it must come before the
        // first row that removes it. JavaHome is set only in the last row.
        if (!row.probeOnPath) testsupport::removeFile(pathProbe_);
        // A registered JavaHome is taken without checking that bin\javaw.exe exists there, so
        // dir_\gone reaches the shell, which fails to start it.
        if (!row.javaHome.empty()) setJavaHome(REG_SZ, row.javaHome);
        BoxedRun run = runWithBoxes(testsupport::quoteArg(container(row.appended)), options());
        ASSERT_FALSE(run.result.timedOut) << run.result.windowsAtTimeout;
        // One box, the launcher's: none of the shell's own before it.
        ASSERT_EQ(1u, run.boxes.size()) << run.boxes.front();
        EXPECT_EQ(row.message, run.boxes.back());
        EXPECT_EQ(row.temporaryFilesDuringBox, run.temporaryFilesDuringBox.back());
        EXPECT_EQ(failureExit, run.result.exitCode);
        EXPECT_TRUE(filesIn(temp_).empty()) << "temporary file left behind";
        // No record means the probe never ran, whichever way the run failed.
        EXPECT_EQ("<missing>", readFile(record())) << "the runtime was started";
    }
}

// A REG_SZ home in either view starts its bin\javaw.exe. REG_EXPAND_SZ, a value too long for the
// MAX_PATH buffer, and a home whose composed path passes 259 characters count as no registration,
// so the probe on PATH starts instead.
TEST_F(Launcher, FindsTheRuntimeThroughTheRegistry) {
    std::string home = dir_ + "\\jre";
    testsupport::makeFolder(home);
    testsupport::makeFolder(home + "\\bin");
    ASSERT_TRUE(testsupport::copyFile(probe(), (home + "\\bin\\javaw.exe")));
    // Composed with "\bin\javaw.exe" and cut at 259 characters, this would
    // name the probe planted there: another program, never started.
    std::string cut = dir_ + "\\" + std::string(259 - dir_.size() - 5, 'c') + ".exe";
    // Worked: dir_.size() + 1 + (254 - dir_.size()) + 4 = 259. With "\bin\javaw.exe" appended, the
    // composed path reaches 273.
    ASSERT_EQ(259u, cut.size());
    ASSERT_TRUE(testsupport::copyFile(probe(), cut));
    struct {
        const char *name;
        REGSAM view;
        DWORD type;
        std::string value;
        std::string started;
    } cases[] = {
        {"string", ownView, REG_SZ, home, home + "\\bin\\javaw.exe"},
        {"the other bitness's view", otherView, REG_SZ, home, home + "\\bin\\javaw.exe"},
        {"expandable string", ownView, REG_EXPAND_SZ, home, pathProbe_},
        {"longer than the value buffer", ownView, REG_SZ, home + std::string(300, 'x'), pathProbe_},
        {"composed path longer than 259 characters", ownView, REG_SZ, cut, pathProbe_},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Both views are cleared for each row, so only this row's value is registered. The
        // other-view row shows the fallback to the other bitness.
        deleteRuntimeKeys();
        setJavaHome(row.type, row.value, row.view);
        testsupport::removeFile(record());
        testsupport::RunResult result =
            testsupport::runProcess(testsupport::quoteArg(container(silent + "PK")), options());
        ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
        EXPECT_EQ(0u, result.exitCode);
        auto record = readRecord(this->record());
        EXPECT_EQ(row.started, record["module"]);
        // The runtime's working folder is its own folder in every row, however it was found.
        EXPECT_EQ(row.started.substr(0, row.started.rfind('\\')), record["cwd"]);
    }
}

// Saved in Downloads and started from a folder of the user's: a javaw.exe
// lying in either is not the runtime; one on PATH is.
TEST_F(Launcher, StartsNoRuntimeFromTheContainersOrTheWorkingFolder) {
    const std::string downloads = dir_ + "\\Downloads", work = dir_ + "\\work";
    testsupport::makeFolder(downloads);
    testsupport::makeFolder(work);
    ASSERT_TRUE(testsupport::copyFile(probe(), (downloads + "\\javaw.exe")));
    ASSERT_TRUE(testsupport::copyFile(probe(), (work + "\\javaw.exe")));
    const std::string launcher = container(silent + "PK", downloads + "\\lumaset.exe");
    testsupport::RunOptions options = this->options();
    options.workingDirectory = work;

    // With the probe off PATH, only the copies in the container's folder and in the working folder
    // remain. Neither may start, so the run must end in the launcher's box.
    testsupport::removeFile(pathProbe_);
    BoxedRun run = runWithBoxes(testsupport::quoteArg(launcher), options);
    ASSERT_FALSE(run.result.timedOut) << run.result.windowsAtTimeout;
    EXPECT_EQ(std::vector<std::string>{"Unable to execute Java Runtime"}, run.boxes);
    EXPECT_EQ(failureExit, run.result.exitCode);
    EXPECT_EQ("<missing>", readFile(record())) << "a planted javaw.exe was started";

    // Back on PATH, that copy starts, even though the other two still lie in their folders.
    ASSERT_TRUE(testsupport::copyFile(probe(), pathProbe_));
    testsupport::RunResult result = testsupport::runProcess(testsupport::quoteArg(launcher), options);
    ASSERT_FALSE(result.timedOut) << result.windowsAtTimeout;
    EXPECT_EQ(0u, result.exitCode);
    auto record = readRecord(this->record());
    EXPECT_EQ(pathProbe_, record["module"]);
    // Started in its own folder: the user's current folder is not its working folder.
    EXPECT_EQ(dir_ + "\\path", record["cwd"]);
}

TEST(LauncherImage, IsAGuiProgramWithThePadlockIcon) {
    std::string path = testDirectory() + "\\..\\launcher.exe";
    std::string image = readFile(path);
    ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image.data());
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(image.data() + dos->e_lfanew);
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, nt->OptionalHeader.Subsystem);

    HMODULE module = LoadLibraryExW(testsupport::wide(path).c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module);
    // Icon group 101 is read from the image loaded only as data, so none of its code runs.
    HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
    ASSERT_NE(nullptr, group);
    auto bytes = static_cast<const BYTE *>(LockResource(LoadResource(module, group)));
    ASSERT_NE(nullptr, bytes);
    // The group: three words, then one 14-byte entry per image; each size
    // from 16 to 256 pixels (written as 0) in 32-bit colour.
    const int sizes[] = {16, 20, 24, 32, 48, 256};
    // The count is the little-endian word at bytes 4 and 5, after the reserved word and the type
    // word.
    WORD count = bytes[4] | bytes[5] << 8;
    ASSERT_EQ(6, count);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(sizes[i]);
        const BYTE *entry = bytes + 6 + 14 * i;
        // Bytes 0 and 1 of an entry hold the width and height. 256 does not fit in a byte and is
        // stored as 0, hence the % 256.
        EXPECT_EQ(sizes[i] % 256, entry[0]);
        EXPECT_EQ(sizes[i] % 256, entry[1]);
        // Bytes 6 and 7 hold the entry's bit count, little-endian.
        EXPECT_EQ(32, entry[6] | entry[7] << 8);
    }
    FreeLibrary(module);
}

// SetDefaultDllDirectories acts only once the static imports are loaded: a
// library imported by the image is searched for the old way, the launcher's
// folder first. The image imports only these system libraries, which the
// system itself loads from its own folder.
TEST(LauncherImage, ImportsOnlyKnownSystemLibraries) {
    std::string image = readFile(testDirectory() + "\\..\\launcher.exe");
    ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image.data());
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(image.data() + dos->e_lfanew);
    auto sections = IMAGE_FIRST_SECTION(nt);
    // A relative virtual address as an offset in the file; 0 when no section holds it.
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER &section = sections[i];
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
                return rva - section.VirtualAddress + section.PointerToRawData;
        }
        return 0;
    };
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // Besides the descriptors walked below, no delay-load table names a library.
    EXPECT_EQ(0u, nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size);
    size_t at = fileOffset(imports.VirtualAddress);
    ASSERT_NE(0u, at);
    std::vector<std::string> names;
    // Descriptors run until the one whose Name is 0. Each read is first checked to lie inside the
    // file.
    for (;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        ASSERT_LE(at + sizeof(IMAGE_IMPORT_DESCRIPTOR), image.size());
        auto descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(image.data() + at);
        if (descriptor->Name == 0) break;
        size_t name = fileOffset(descriptor->Name);
        ASSERT_NE(0u, name);
        // The name is read up to its terminating NUL and lowercased, since import names vary in
        // case.
        std::string text = image.c_str() + name;
        for (char &c : text)
            c = (char)tolower((unsigned char)c);
        names.push_back(text);
    }
    // Sorted, so the order in the table does not matter. The list is exact, so any added import
    // fails the test.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"advapi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "shell32.dll",
                                        "user32.dll"}),
              names);
}
