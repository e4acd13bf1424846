// The extraction and the runtime lookup, called in process.
#include <gtest/gtest.h>

#include <windows.h>

#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "testsupport.h"
#include "launcher.h"
#include "seams.h"

namespace {

// Fault switches for the wrappers below: failHeapCopy makes testStrdup return NULL, failClose
// makes testFclose report EOF, and failOpen makes testOpenFile hand back an empty File. SetUp
// clears all three before each test.
bool failHeapCopy = false;
bool failClose = false;
bool failOpen = false;
// Negative lets testGetTempPath call GetTempPathW; any other value is returned instead. 0 reports
// a failure, and 5000 reports that the path needs more room than the caller's buffer has.
long fakeTempPathResult = -1;       // -1: ask the system
const char *fakeModulePath = NULL;  // NULL: ask the system
// Wine adds a terminator that a stored value lacks, so a test hands one out as Windows does.
const std::string *fakeJavaHome = NULL;  // NULL: ask the registry

// Both views of this key are created by setJavaHome and deleted by deleteRuntimeKey, under
// HKEY_LOCAL_MACHINE.
const char *const runtimeKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.6";

// Returns the text of a thrown const char *, or an empty string when CALL returns normally.
// Exceptions of any other type are not caught here.
std::string thrownBy(void (*call)()) {
    try {
        call();
    } catch (const char *message) {
        return message;
    }
    return "";
}

std::string readFile(const std::string &path) { return testsupport::readFile(path, "<missing>"); }

// A temporary folder of the test's own, set as TMP and TEMP for the operations.
class Extraction : public ::testing::Test {
protected:
    // Saves TMP and TEMP so TearDown can put them back, then points both at a fresh folder named
    // after the test. The code under test therefore creates its files where temporaryFiles can
    // list them. The fault switches are cleared so an earlier test's settings cannot carry over.
    void SetUp() override {
        savedTmp_ = testsupport::environmentVariable("TMP");
        savedTemp_ = testsupport::environmentVariable("TEMP");
        directory_ = testsupport::freshTempFolder(std::string("launcher_ops_") +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A failed assertion here ends SetUp before TMP and TEMP are changed.
        ASSERT_FALSE(directory_.empty());
        testsupport::setEnvironmentVariable("TMP", directory_);
        testsupport::setEnvironmentVariable("TEMP", directory_);
        failHeapCopy = false;
        failClose = false;
        failOpen = false;
        fakeTempPathResult = -1;
    }
    void TearDown() override {
        // After TMP is restored: removeTree only removes what lies in the temporary folder.
        testsupport::setEnvironmentVariable("TMP", savedTmp_);
        testsupport::setEnvironmentVariable("TEMP", savedTemp_);
        testsupport::removeTree(directory_);
    }

    // Lists what is left in the test's folder; the failure test expects this to be empty.
    std::vector<std::string> temporaryFiles() const { return testsupport::filesIn(directory_); }

    std::string directory_;
    std::optional<std::string> savedTmp_;
    std::optional<std::string> savedTemp_;
};

// An anonymous temporary stream holding BYTES, rewound so reading starts at the first byte. It is
// closed when the Source goes out of scope.
struct Source {
    FILE *stream;
    explicit Source(const std::string &bytes) : stream(tmpfile()) {
        fwrite(bytes.data(), 1, bytes.size(), stream);
        rewind(stream);
    }
    ~Source() { fclose(stream); }
};

}  // namespace

// Returns NULL when failHeapCopy is set; otherwise returns a strdup copy, which the caller frees.
char *testStrdup(const char *text) { return failHeapCopy ? NULL : strdup(text); }

// The stream is always closed, and its buffered data written, before the injected failure is
// reported. A failing case therefore leaves no open handle, but the caller still sees EOF.
int testFclose(FILE *stream) {
    int result = fclose(stream);
    return failClose ? EOF : result;
}

// The file the system just created cannot be opened for writing.
lumaset::utf16::File testOpenFile(const wchar_t *path, const wchar_t *mode) {
    // An empty File stands for a failed open even though the file was created.
    return failOpen ? lumaset::utf16::File() : lumaset::utf16::openFile(path, mode);
}

DWORD testGetTempPath(DWORD capacity, LPWSTR buffer) {
    // Negative means the system answers; otherwise the stored value is the result and BUFFER is
    // left untouched.
    return fakeTempPathResult < 0 ? GetTempPathW(capacity, buffer) : (DWORD)fakeTempPathResult;
}

// The fakes hold ASCII text: each byte is one UTF-16 unit.
LONG testRegQueryValue(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
    // The registry is queried only when fakeJavaHome is NULL; otherwise the fake value is returned
    // from here.
    if (fakeJavaHome == NULL) return RegQueryValueExW(key, name, reserved, type, data, size);
    // Widens each byte to one wchar_t.
    std::wstring wide(fakeJavaHome->begin(), fakeJavaHome->end());
    // The size counts no terminator. A 260-character value is 520 bytes, which fills a 520-byte
    // buffer exactly and leaves no room for one.
    DWORD bytes = (DWORD)(wide.size() * sizeof(wchar_t));
    // A value larger than the caller's buffer is refused, as the registry refuses it, and nothing
    // is copied.
    if (bytes > *size) return ERROR_MORE_DATA;
    memcpy(data, wide.data(), bytes);
    *size = bytes;
    *type = REG_SZ;
    return ERROR_SUCCESS;
}

DWORD testGetModuleFileName(HMODULE module, LPWSTR buffer, DWORD capacity) {
    // A NULL fakeModulePath passes the call through to the system.
    if (fakeModulePath == NULL) return GetModuleFileNameW(module, buffer, capacity);
    // As the system does: a path that does not fit is cut and terminated, and
    // the result is the capacity.
    std::wstring path(fakeModulePath, fakeModulePath + strlen(fakeModulePath));
    DWORD length = (DWORD)path.size();
    // With capacity 260 and a 268-character path, 259 characters are copied, buffer[259] is set to
    // the terminator, and 260 is returned.
    DWORD copied = length < capacity ? length : capacity - 1;
    memcpy(buffer, path.data(), copied * sizeof(wchar_t));
    buffer[copied] = L'\0';
    return length < capacity ? length : capacity;
}

TEST_F(Extraction, OpensTheModuleOnlyByItsFullPath) {
    // A file at the path cut at 259 characters, which is not the module.
    std::string cut = directory_ + "\\" + std::string(259 - directory_.size() - 1, 'm');
    FILE *other = testsupport::openFile(cut, "wb");
    ASSERT_NE(nullptr, other);
    fclose(other);
    // The full path runs past 259 characters and exists nowhere, so only a refusal gives the
    // expected message.
    std::string full = cut + "odule.exe";
    std::string missing = directory_ + "\\gone.exe";
    struct {
        const char *name;
        const char *path;
        const char *message;
    } cases[] = {
        {"the running module", NULL, ""},
        {"no path", "", "Unable to open module file"},
        {"path cut short", full.c_str(), "Unable to open module file"},
        {"missing file", missing.c_str(), "Unable to open module file"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        fakeModulePath = row.path;
        std::string message;
        // Zeroed, so a read that got nothing cannot pass for "MZ".
        char start[2] = {0, 0};
        try {
            FILE *module = openModuleFile();
            fread(start, 1, 2, module);
            fclose(module);
        } catch (const char *text) {
            message = text;
        }
        // Cleared before the expectations, so later rows and tests ask the system again.
        fakeModulePath = NULL;
        EXPECT_EQ(row.message, message);
        if (message.empty()) {
            // The running module is an executable image, which starts with the two bytes MZ.
            EXPECT_EQ(std::string("MZ"), std::string(start, 2));
        }
    }
    testsupport::removeFile(cut);
}

TEST_F(Extraction, CopiesExactlyTheSizeFromTheCurrentPosition) {
    // The sizes include zero and fall on both sides of 4096.
    for (int32_t size : {0, 1, 4095, 4096, 4097, 10000}) {
        SCOPED_TRACE(size);
        std::string archive;
        for (int32_t i = 0; i < size; ++i)
            archive += (char)(i * 7 + i / 256);
        Source source("before" + archive + "behind the archive");
        // Skips the six bytes of "before". The copy must start at the current position and stop
        // after SIZE bytes, before "behind the archive".
        fseek(source.stream, 6, SEEK_SET);
        char *name = storeJarToTemporaryFile(source.stream, size);
        ASSERT_NE(nullptr, name);
        std::string path = name;
        free(name);
        // The name is the temporary folder, a backslash, then a file that starts with "jar" and
        // ends with ".tmp".
        EXPECT_EQ(directory_ + "\\", path.substr(0, directory_.size() + 1));
        std::string file = path.substr(directory_.size() + 1);
        EXPECT_EQ("jar", file.substr(0, 3));
        EXPECT_EQ(".tmp", file.substr(file.size() - 4));
        EXPECT_EQ(archive, readFile(path));
        testsupport::removeFile(path);
    }
}

// Each row must fail with its message and leave the temporary folder empty.
TEST_F(Extraction, FailsWithItsMessageAndLeavesNoFileBehind) {
    // The one fault that each case injects.
    enum class Fault { none, readError, noTempPath, tempPathTooLong, open, heapCopy, close };
    struct {
        const char *name;
        const char *content;
        int32_t size;
        Fault fault;
        const char *message;
    } cases[] = {
        {"archive shorter than its size", "PK short", 9000, Fault::none,
         "Premature end of file in \"storeMSIToTemporaryFile\""},
        {"read error", "", 10, Fault::readError, "File read error in \"storeJarToTemporaryFile\""},
        {"last block lost at the close", "PK", 2, Fault::close, "File write error in \"storeMSIToTemporaryFile\""},
        {"no temp path", "PK", 2, Fault::noTempPath, "Unable to obtain path for temporary files"},
        {"temp path longer than its buffer", "PK", 2, Fault::tempPathTooLong,
         "Unable to obtain path for temporary files"},
        {"temporary file cannot be opened", "PK", 2, Fault::open, "Unable to create temporary file"},
        {"heap copy of the name fails", "PK", 2, Fault::heapCopy, "Unable to obtain temporary file name"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // A new stream is opened for each row, because the read-error row destroys the descriptor
        // of its own.
        FILE *source = tmpfile();
        ASSERT_NE(nullptr, source);
        fputs(row.content, source);
        rewind(source);
        // A stream whose descriptor is gone fails every read with its error indicator set.
        if (row.fault == Fault::readError) _close(_fileno(source));
        // GetTempPathW's result: none, or the length a longer path would need.
        fakeTempPathResult = row.fault == Fault::noTempPath ? 0 : row.fault == Fault::tempPathTooLong ? 5000 : -1;
        // Only the row's own fault is switched on; the others are cleared for this row.
        failHeapCopy = row.fault == Fault::heapCopy;
        failClose = row.fault == Fault::close;
        failOpen = row.fault == Fault::open;
        std::string message;
        try {
            // For "archive shorter than its size", the source holds the 8 bytes "PK short" but
            // 9000 are asked for.
            char *name = storeJarToTemporaryFile(source, row.size);
            free(name);
        } catch (const char *text) {
            message = text;
        }
        fclose(source);
        EXPECT_EQ(row.message, message);
        // The leftover name is streamed only when the expectation fails, and the list is then
        // non-empty, so element 0 exists.
        EXPECT_TRUE(temporaryFiles().empty()) << temporaryFiles()[0];
    }
}

TEST_F(Extraction, ReportsATempFolderThatTakesNoFile) {
    // The folder named here does not exist. A path is still returned, but no file can be made in
    // it, so the failure is reported as a failure to get a name.
    testsupport::setEnvironmentVariable("TMP", directory_ + "\\missing");
    testsupport::setEnvironmentVariable("TEMP", directory_ + "\\missing");
    Source source("PK");
    std::string message;
    try {
        storeJarToTemporaryFile(source.stream, 2);
    } catch (const char *text) {
        message = text;
    }
    EXPECT_EQ("Unable to obtain temporary file name", message);
}

TEST_F(Extraction, NamesTheTemporaryFileInUtf8WhateverItsFolder) {
    // Code page 1252 holds none of these characters.
    const std::string folder = directory_ + "\\一時 フォルダ";
    ASSERT_TRUE(testsupport::makeFolder(folder));
    // Set through the wide API, so the characters reach the process whatever the ANSI code page
    // is.
    SetEnvironmentVariableW(L"TMP", testsupport::wide(folder).c_str());
    SetEnvironmentVariableW(L"TEMP", testsupport::wide(folder).c_str());
    Source source("PK archive");
    char *name = storeJarToTemporaryFile(source.stream, 10);
    ASSERT_NE(nullptr, name);
    std::string path = name;
    free(name);
    // The source literal is UTF-8, so a returned name that matches it byte for byte is UTF-8 as
    // well.
    EXPECT_EQ(folder + "\\jar", path.substr(0, folder.size() + 4));
    EXPECT_EQ("PK archive", readFile(path));
    // The UTF-8 name returned above is passed back to remove the file, and the folder must then be
    // empty.
    removeTemporaryFile(path.c_str());
    EXPECT_TRUE(testsupport::filesIn(folder).empty());
    RemoveDirectoryW(testsupport::wide(folder).c_str());
}

TEST(RunJar, RefusesAParameterTextItCannotHold) {
    // The path is more than 300 characters long, and runJar must refuse it with its message.
    EXPECT_EQ("Unable to execute Java Runtime", thrownBy([] {
                  std::string path = "C:\\" + std::string(300, 'p') + "\\jar1.tmp";
                  runJar(path.c_str(), false);
              }));
}

namespace {

// Each view of the runtime's key: the test's (and the launcher's) own, and
// the other bitness's.
const REGSAM ownView = sizeof(void *) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
// In a 64-bit process this is the 32-bit view, and the other way round.
const REGSAM otherView = sizeof(void *) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// The result is ignored, so an absent key is accepted.
void deleteRuntimeKey(REGSAM view) { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, view, 0); }

// REG_NONE creates the key without a JavaHome value. Otherwise the value is written with its
// terminator counted in the size.
void setJavaHome(REGSAM view, DWORD type, const std::string &value) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, 0, NULL, 0, KEY_SET_VALUE | view, NULL, &key, NULL));
    if (type != REG_NONE) {
        const std::wstring home = testsupport::wide(value);
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"JavaHome", 0, type, (const BYTE *)home.c_str(),
                                                (DWORD)((home.size() + 1) * sizeof(wchar_t))));
    }
    RegCloseKey(key);
}

std::string foundJavaw() {
    char buffer[MAX_PATH];
    // The buffer is filled with 'x', so an empty result can only come from a terminator that
    // findJavaw wrote. strnlen keeps the read inside the buffer.
    memset(buffer, 'x', sizeof buffer);
    findJavaw(buffer, sizeof buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// No runtime key in either view, and a PATH of the test's choosing.
class FindJavaw : public Extraction {
protected:
    // Writing and deleting under HKEY_LOCAL_MACHINE needs rights to that hive. Both views are
    // emptied so only the rows put a runtime there.
    void SetUp() override {
        Extraction::SetUp();
        savedPath_ = testsupport::environmentVariable("PATH");
        savedDirectory_ = testsupport::currentFolder();
        deleteRuntimeKey(ownView);
        deleteRuntimeKey(otherView);
    }
    void TearDown() override {
        deleteRuntimeKey(ownView);
        deleteRuntimeKey(otherView);
        // The current folder is restored before the planted folders are removed, since the current
        // folder may be the cwd folder removed below.
        testsupport::setCurrentFolder(savedDirectory_);
        testsupport::setEnvironmentVariable("PATH", savedPath_);
        for (const char *folder : {"\\path", "\\path with blank", "\\cwd"}) {
            testsupport::removeFile(directory_ + folder + "\\javaw.exe");
            testsupport::removeFolder(directory_ + folder);
        }
        Extraction::TearDown();
    }

    // A file javaw.exe in FOLDER below the test's folder; its full path.
    std::string plant(const char *folder) {
        // makeFolder's result is not checked, but writeFile's is.
        std::string path = directory_ + "\\" + folder;
        testsupport::makeFolder(path);
        path += "\\javaw.exe";
        EXPECT_TRUE(testsupport::writeFile(path, "MZ"));
        return path;
    }

    std::optional<std::string> savedPath_;
    std::string savedDirectory_;
};

}  // namespace

TEST_F(FindJavaw, TakesTheRuntimeHomeFromTheOwnRegistryViewThenTheOther) {
    // longHome is 303 characters. home259 is 259 characters, and with "\bin\javaw.exe" it becomes
    // 273. unterminated is 260 characters.
    const std::string longHome = "C:\\" + std::string(300, 'h');
    const std::string home259 = "C:\\" + std::string(256, 'h');
    const std::string unterminated = "C:\\" + std::string(257, 'u');
    const std::string own = "C:\\Java\\jre6", other = "C:\\Other\\jre6";
    struct View {
        bool key;
        DWORD type;
        std::string value;
    };
    const View none = {false, REG_SZ, ""};
    struct {
        const char *name;
        View own, other;
        bool unterminated;
        std::string expected;
    } cases[] = {
        {"no key", none, none, false, ""},
        {"key without value", {true, REG_NONE, ""}, none, false, ""},
        {"own view", {true, REG_SZ, own}, none, false, own + "\\bin\\javaw.exe"},
        {"other view only", none, {true, REG_SZ, other}, false, other + "\\bin\\javaw.exe"},
        {"both views: the own one wins", {true, REG_SZ, own}, {true, REG_SZ, other}, false, own + "\\bin\\javaw.exe"},
        {"own view expandable, other usable",
         {true, REG_EXPAND_SZ, own},
         {true, REG_SZ, other},
         false,
         other + "\\bin\\javaw.exe"},
        {"expandable string", {true, REG_EXPAND_SZ, own}, none, false, ""},
        {"longer than the value buffer", {true, REG_SZ, longHome}, none, false, ""},
        {"own too long, other usable",
         {true, REG_SZ, longHome},
         {true, REG_SZ, other},
         false,
         other + "\\bin\\javaw.exe"},
        {"composed path longer than 259: searched for, never cut", {true, REG_SZ, home259}, none, false, ""},
        {"fills the value buffer without terminator", {true, REG_SZ, unterminated}, none, true, ""},
    };
    // With no PATH, only the registry can give a result.
    testsupport::setEnvironmentVariable("PATH", std::nullopt);
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        deleteRuntimeKey(ownView);
        deleteRuntimeKey(otherView);
        if (row.own.key) setJavaHome(ownView, row.own.type, row.own.value);
        if (row.other.key) setJavaHome(otherView, row.other.type, row.other.value);
        // Only the unterminated row reaches testRegQueryValue, which then hands out the own value
        // without a terminator.
        fakeJavaHome = row.unterminated ? &row.own.value : NULL;
        std::string found = foundJavaw();
        fakeJavaHome = NULL;
        EXPECT_EQ(row.expected, found);
    }
}

TEST_F(FindJavaw, WithoutRegistryValueSearchesOnlyTheSystemFoldersAndPath) {
    const std::string onPath = plant("path");
    const std::string blank = plant("path with blank");
    plant("cwd");
    ASSERT_TRUE(testsupport::setCurrentFolder(directory_ + "\\cwd"));
    struct {
        const char *name;
        std::string path;
        std::string expected;
    } cases[] = {
        {"none on PATH: not the current folder", "C:\\nowhere", ""},
        {"relative entries name the current folder", ".;cwd;.\\;" + directory_.substr(2) + "\\cwd", ""},
        {"drive-relative entry", directory_.substr(0, 2), ""},
        {"an absolute entry", "C:\\nowhere;;" + directory_ + "\\path", onPath},
        {"trailing backslash", directory_ + "\\path\\", onPath},
        {"quoted, with a blank", "\"" + directory_ + "\\path with blank\";" + directory_ + "\\path", blank},
        {"no PATH", "", ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        testsupport::setEnvironmentVariable("PATH",
                                            row.path.empty() ? std::nullopt : std::optional<std::string>(row.path));
        EXPECT_EQ(row.expected, foundJavaw());
    }
    // A registry value wins over PATH.
    setJavaHome(ownView, REG_SZ, "C:\\Java\\jre6");
    // PATH now points at a folder that holds javaw.exe, yet the registry value decides the result.
    testsupport::setEnvironmentVariable("PATH", directory_ + "\\path");
    EXPECT_EQ("C:\\Java\\jre6\\bin\\javaw.exe", foundJavaw());
}

TEST_F(FindJavaw, GivesAHomeOutsideTheAnsiCodePageInUtf8CutOnlyBetweenCharacters) {
    const std::string greek = "C:\\Προγράμματα\\Java";
    std::string long259 = "C:\\";
    for (int i = 0; i < 256; ++i)
        long259 += "η";
    struct {
        const char *name;
        std::string home;
        unsigned capacity;
        std::string expected;
    } cases[] = {
        {"Greek home", greek, MAX_PATH * 3, greek + "\\bin\\javaw.exe"},
        {"capacity ends behind a two-byte letter", greek, 6, "C:\\Π"},
        {"capacity ends inside a two-byte letter", greek, 5, "C:\\"},
        {"composed path longer than 259 characters: searched for, never cut", long259, MAX_PATH * 3, ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        HKEY key;
        // No view flag is given, so the key goes into the process's own view, the one searched
        // first.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL));
        std::wstring value = testsupport::wide(row.home);
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"JavaHome", 0, REG_SZ, (const BYTE *)value.c_str(),
                                                (DWORD)((value.size() + 1) * sizeof(wchar_t))));
        RegCloseKey(key);
        // One byte beyond the capacity holds 'x' as a sentinel, which must survive the call.
        std::vector<char> buffer(row.capacity + 1, 'x');
        findJavaw(buffer.data(), row.capacity);
        EXPECT_EQ(row.expected, std::string(buffer.data()));
        EXPECT_EQ('x', buffer[row.capacity]);
    }
}

TEST_F(FindJavaw, StaysWithinTheCapacity) {
    const std::string onPath = plant("path");
    testsupport::setEnvironmentVariable("PATH", directory_ + "\\path");
    char buffer[MAX_PATH + 2];
    memset(buffer, 'x', sizeof buffer);
    // A path that does not fit is not cut to another one: none is found.
    findJavaw(buffer, (unsigned)onPath.size());
    EXPECT_STREQ("", buffer);
    EXPECT_EQ('x', buffer[1]);
    findJavaw(buffer, (unsigned)onPath.size() + 1);
    EXPECT_EQ(onPath, buffer);
    setJavaHome(ownView, REG_SZ, "C:\\Java\\jre6");
    memset(buffer, 'x', sizeof buffer);
    // Capacity 6 holds "C:\Ja" (five characters) and its terminator. buffer[6] must stay
    // untouched.
    findJavaw(buffer, 6);
    EXPECT_STREQ("C:\\Ja", buffer);
    EXPECT_EQ('x', buffer[6]);
    // With capacity 0, nothing is written and the previous text remains.
    findJavaw(buffer, 0);
    EXPECT_STREQ("C:\\Ja", buffer);
    // A NULL buffer must return without crashing.
    findJavaw(NULL, 260);
}

TEST_F(Extraction, RunJarWithoutRuntimeStartsNothing) {
    deleteRuntimeKey(ownView);
    deleteRuntimeKey(otherView);
    // PATH is saved and unset, and the runtime key is deleted in both views, so no runtime can be
    // found.
    const std::optional<std::string> path = testsupport::environmentVariable("PATH");
    testsupport::setEnvironmentVariable("PATH", std::nullopt);
    EXPECT_EQ("Unable to execute Java Runtime", thrownBy([] { runJar("C:\\jar1.tmp", false); }));
    testsupport::setEnvironmentVariable("PATH", path);
}
