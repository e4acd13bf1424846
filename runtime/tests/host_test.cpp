// The host javaw.exe under Wine, driven through its command line with the
// probe application (modules/probe.cpp) and archives that it must refuse.
// Every run gets a temporary folder of its own that must be empty afterwards.
#include <aclapi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "emulation.h"
#include "files.h"
#include "testsupport.h"
#include "zip_builder.h"

using namespace testsupport;

namespace {

std::string fullPath(const std::string &relative) {
    wchar_t full[MAX_PATH];
    DWORD length = GetFullPathNameW(wide(relative).c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? utf8(std::wstring(full, length)) : relative;
}

const std::string kHome = fullPath(RUNTIME_HOME_RELATIVE);
const std::string kJavaw = kHome + "\\bin\\javaw.exe";

// What is left in FOLDER, one name a line.
std::string listFolder(const std::string &folder) {
    std::string names;
    for (const std::string &name : testsupport::filesIn(folder))
        names += name + "\n";
    return names;
}

// The entries of PATH's access list, one a line in sorted order ("allow
// user|system|other MASK FLAGS"): Wine keeps the entries but not their order.
std::string describeAccess(const std::string &path) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return "unreadable";
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    union {
        TOKEN_USER user;
        BYTE bytes[256];
    } me{};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, &me, sizeof me, &size);
    CloseHandle(token);
    BYTE system[SECURITY_MAX_SID_SIZE];
    size = sizeof system;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);

    std::set<std::string> lines;
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void *ace = nullptr;
        if (!GetAce(acl, i, &ace)) continue;
        auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
        PSID sid = &allowed->SidStart;
        char line[128];
        std::snprintf(line, sizeof line, "%s %s 0x%lx 0x%x\n",
                      allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow" : "other",
                      EqualSid(sid, me.user.User.Sid) ? "user"
                      : EqualSid(sid, system)         ? "system"
                                                      : "other",
                      static_cast<unsigned long>(allowed->Mask), allowed->Header.AceFlags);
        lines.insert(line);
    }
    LocalFree(descriptor);
    std::string text;
    for (const std::string &line : lines)
        text += line;
    return text;
}

class Host : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = testsupport::freshTempFolder("runtime-host-test-" + std::to_string(GetCurrentProcessId()));
        ASSERT_FALSE(temp_.empty());
    }
    void TearDown() override {
        EXPECT_EQ(listFolder(temp_), "") << "left in the temporary folder";
        removeFolder(temp_);
    }

    RunOptions options(DWORD timeoutMs = 30000) const {
        RunOptions o;
        o.environment = {{"TEMP", temp_}, {"TMP", temp_}};
        o.timeoutMs = timeoutMs;
        return o;
    }
    // javaw ARGS, with the host of JAVAW.
    RunResult run(const std::string &args, const std::string &javaw = kJavaw) {
        RunResult r = runProcess(quoteArg(javaw) + " " + args, options());
        EXPECT_FALSE(r.timedOut) << r.windowsAtTimeout;
        return r;
    }
    RunResult probe(const std::string &args) { return run("-jar " + quoteArg(fullPath("probe.jar")) + " " + args); }

    std::string temp_;
};

TEST_F(Host, PassesTheArgumentsAfterTheArchive) {
    RunResult r = probe("args one \"two words\" three");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "api version 2, 4 arguments\r\n[args]\r\n[one]\r\n[two words]\r\n[three]\r\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Host, GivesThePropertiesOfItsTree) {
    // A second tree without a release file has no version.
    std::string bare = temp_ + "\\bare";
    ASSERT_TRUE(makeFolder(bare));
    ASSERT_TRUE(makeFolder(bare + "\\bin"));
    ASSERT_TRUE(copyFile(kJavaw, bare + "\\bin\\javaw.exe"));
    struct {
        std::string javaw, expected;
    } cases[] = {
        {kJavaw,
         "java.version=1.6.0_45\r\njava.home=" + kHome + "\r\nfile.separator=\\\r\nno.such.property=<none>\r\n"},
        {bare + "\\bin\\javaw.exe",
         "java.version=<none>\r\njava.home=" + bare + "\r\nfile.separator=\\\r\nno.such.property=<none>\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.javaw);
        RunResult r = run("-jar " + quoteArg(fullPath("probe.jar")) + " properties", c.javaw);
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_EQ(r.out, c.expected);
    }
    removeFile(bare + "\\bin\\javaw.exe");
    removeFolder(bare + "\\bin");
    removeFolder(bare);
}

TEST_F(Host, LoadsTheModuleOfItsOwnArchitecture) {
    RunResult own = run("-jar own-arch.jar args x");
    EXPECT_EQ(own.exitCode, 0u);
    EXPECT_EQ(own.out, "api version 2, 2 arguments\r\n[args]\r\n[x]\r\n");
    EXPECT_EQ(own.err, "");
    RunResult other = run("-jar other-arch-only.jar args");
    EXPECT_EQ(other.exitCode, 1u);
    EXPECT_EQ(other.err,
              "Error: Could not find or load main class test.probe.Probe: no entry test/probe/Probe.dll\r\n");
}

TEST_F(Host, ReadsResourcesOfTheApplicationArchive) {
    struct {
        std::string path, expected;
    } cases[] = {
        {"test/probe/data.txt", "27 bytes: resource text of the probe\r\n\r\n"},
        {"test/probe/missing.txt", "readResource failed: no entry test/probe/missing.txt\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        RunResult r = probe("resource " + c.path);
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST_F(Host, LoadsClassesFromAnotherArchive) {
    const std::string lib = fullPath("lib.jar");
    struct {
        std::string args, expected;
    } cases[] = {
        {quoteArg(lib) + " test.lib.Greeter greet", "greet: hello from the library\r\n"},
        {quoteArg(lib) + " test.lib.Greeter nothing",
         "getMethod failed: class test.lib.Greeter has no method nothing\r\n"},
        {quoteArg(lib) + " test.lib.Missing greet",
         "loadClass failed: class test.lib.Missing not found in " + lib + ": no entry test/lib/Missing.dll\r\n"},
        {quoteArg(lib) + " ../evil greet", "loadClass failed: invalid class name: ../evil\r\n"},
        {"missing.jar test.lib.Greeter greet", "loadClass failed: missing.jar: cannot open the file\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = probe("class " + c.args);
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST_F(Host, GetUserHomeGivesTheLocalLowDeploymentFolder) {
    const std::optional<std::string> profile = environmentVariable("USERPROFILE");
    ASSERT_TRUE(profile && !profile->empty());
    RunResult r = probe("userhome");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "getUserHome: " + *profile + "\\AppData\\LocalLow\\Sun\\Java\\Deployment\r\n");
}

TEST_F(Host, EndsWithTheApplicationsExitCode) {
    // Under the i386 emulator a fault reaches the program as an illegal
    // instruction: qemu-user (7.2) puts trap number -1 in the signal context,
    // and Wine takes an unknown trap for one (WINEDEBUG=err+seh: "segv_handler
    // Got unexpected trap -1").
    const DWORD crashCode = testsupport::underI386Emulator() ? 0xC000001D : 0xC0000005;
    char crashLine[64];
    std::snprintf(crashLine, sizeof crashLine, "Error: the application ended with exception 0x%08lX\r\n",
                  static_cast<unsigned long>(crashCode));
    struct {
        std::string args;
        DWORD code;
        std::string out, err;
    } cases[] = {
        {"exit 3", 3, "exiting with 3\r\n", "to standard error\r\n"},
        {"exit 0", 0, "exiting with 0\r\n", "to standard error\r\n"},
        {"window-exit \"Open at the end\"", 7, "", ""},
        {"args", 0, "api version 2, 1 arguments\r\n[args]\r\n", ""},
        {"crash", crashCode, "crashing\r\n", crashLine},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = probe(c.args);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(Host, ReportsItsOwnFailuresInOneLine) {
    struct {
        std::string archive, err;
    } cases[] = {
        {"", "Error: usage: javaw -jar ARCHIVE [ARG...]\r\n"},
        {"missing.jar", "Error: Unable to access jarfile missing.jar\r\n"},
        {"not-an-archive.jar",
         "Error: Invalid or corrupt jarfile not-an-archive.jar: not an archive (no end of "
         "central directory)\r\n"},
        {"no-manifest.jar", "Error: no manifest in no-manifest.jar\r\n"},
        {"no-main-class.jar", "Error: no main manifest attribute, in no-main-class.jar\r\n"},
        {"no-module.jar",
         "Error: Could not find or load main class test.probe.Missing: no entry test/probe/Missing.dll\r\n"},
        {"no-entry.jar", "Error: Main class test.lib.Greeter has no entry runtimeMain\r\n"},
        // The system's reason follows; the module file is gone all the same.
        {"bad-module.jar", "Error: Could not load main class test.probe.Probe: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.archive);
        RunResult r = run(c.archive.empty() ? "" : "-jar " + c.archive + " args");
        EXPECT_EQ(r.exitCode, 1u);
        EXPECT_EQ(r.out, "");
        if (c.err.back() == '\n') {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
    }
}

// Started as the desktop or a GUI program starts it, with no standard
// handles: the line nobody could read comes in a box instead, and the host
// still ends with code 1 once it is closed. (With standard error captured, as
// in every other test here, no box shows: the run would not end.)
TEST_F(Host, WithoutStandardErrorShowsItsFailureInABox) {
    std::wstring line = wide(quoteArg(kJavaw) + " -jar missing.jar");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three NULL
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);
    HWND box = waitForWindow("Java Virtual Machine Launcher", 20000, process.dwProcessId);
    std::string text;
    if (box) {
        text = boxText(box);
        EXPECT_TRUE(pressButton(box, "OK"));
    }
    bool ended = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 99);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    ASSERT_NE(box, nullptr) << "no box";
    EXPECT_EQ(text, "Error: Unable to access jarfile missing.jar");
    EXPECT_TRUE(ended);
    EXPECT_EQ(code, 1u);
}

TEST_F(Host, AnAllocationThatFailsEndsInOneLineOrFailsTheCall) {
    // Entries that inflate to 20 MiB, run by a host whose allocations of
    // 16 MiB or more fail: its own work ends with one line and code 1, a call
    // of the application gets a failure; the module files go either way.
    const std::string smallHeap = fullPath("small-heap\\bin\\javaw.exe");
    const std::string probeModule = readFile("runtime_probe.dll");
    ASSERT_FALSE(probeModule.empty());
    // ITEMS and a 20 MiB entry under each of BIG as an archive at PATH. Each
    // big entry is made once, in place: a 32-bit process under the i386
    // emulator has about 110 MiB of address space (qemu-user 7.2 keeps the
    // span of Wine's loader, 0x08048000-0x7d404000, for itself), which copies
    // of them would use up.
    const auto writeArchive = [](const std::string &path, std::vector<ziptest::Item> items,
                                 std::initializer_list<const char *> big) {
        for (const char *name : big) {
            items.emplace_back();
            items.back().name = name;
            items.back().data.assign(20u << 20, '\0');
        }
        const ziptest::Bytes bytes = ziptest::build(items).bytes;
        return writeFile(path, std::string(bytes.begin(), bytes.end()));
    };
    const std::string bigMain = fullPath("big-main.jar"), bigParts = fullPath("big-parts.jar");
    ASSERT_TRUE(writeArchive(bigMain,
                             {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: test.big.Big\r\n\r\n"}},
                             {"test/big/Big.dll"}));
    ASSERT_TRUE(writeArchive(bigParts,
                             {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: test.probe.Probe\r\n\r\n"},
                              {"test/probe/Probe.dll", probeModule}},
                             {"test/probe/big.bin", "test/big/Big.dll"}));
    struct {
        std::string javaw, args;
        DWORD code;
        std::string out, err;
    } cases[] = {
        {smallHeap, "-jar " + quoteArg(bigMain) + " args", 1, "", "Error: out of memory\r\n"},
        {smallHeap, "-jar " + quoteArg(bigParts) + " resource test/probe/big.bin", 0,
         "readResource failed: out of memory\r\n", ""},
        {smallHeap, "-jar " + quoteArg(bigParts) + " class " + quoteArg(bigParts) + " test.big.Big greet", 0,
         "loadClass failed: out of memory\r\n", ""},
        // The same archive is sound: the ordinary host reads the entry.
        {kJavaw, "-jar " + quoteArg(bigParts) + " resource test/probe/big.bin", 0, "20971520 bytes: \r\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.javaw + " " + c.args);
        RunResult r = run(c.args, c.javaw);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listFolder(temp_), "") << "left in the temporary folder";
    }
    removeFile(bigMain);
    removeFile(bigParts);
}

TEST_F(Host, AnOpenWindowKeepsTheHostAliveUntilItCloses) {
    Process child(quoteArg(kJavaw) + " -jar " + quoteArg(fullPath("probe.jar")) + " window \"Probe window\"",
                  options());
    HWND window = waitForWindow("Probe window", 15000, child.pid());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(child.wait(1000)) << "ended with its window open";

    // Meanwhile the module lies in a folder of its own in the temporary
    // folder, and nobody can change or delete it.
    std::string folders = listFolder(temp_);
    ASSERT_EQ(folders.rfind("jrt", 0), 0u) << folders;
    std::string folder = temp_ + "\\" + folders.substr(0, folders.size() - 1);
    std::string modules = listFolder(folder);
    ASSERT_EQ(modules, "1-Probe.dll\n");
    // Only this user and the system may enter the folder, and whatever is
    // made in it inherits that.
    EXPECT_EQ(describeAccess(folder), "allow system 0x1f01ff 0x3\nallow user 0x1f01ff 0x3\n");
    std::string module = folder + "\\1-Probe.dll";
    HANDLE writer =
        CreateFileW(wide(module).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(removeFile(module));
    EXPECT_FALSE(MoveFileW(wide(module).c_str(), wide(temp_ + "\\moved.dll").c_str()));

    ASSERT_TRUE(pressButton(window, "Close"));
    RunResult r = child.finish();
    EXPECT_FALSE(r.timedOut) << r.windowsAtTimeout;
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "window open\r\n");
}

// Code page 1252 holds none of these names: the host under a Greek folder,
// the archives under a Cyrillic one, the temporary folder and an argument in
// CJK characters. Everything arrives in UTF-8.
TEST_F(Host, TakesNamesOutsideTheAnsiCodePage) {
    const std::string tree = temp_ + "\\Ελληνικά";
    const std::string archives = temp_ + "\\Архивы и модули";
    const std::string temp = temp_ + "\\临时";
    for (const std::string &folder : {tree, tree + "\\bin", archives, temp})
        ASSERT_TRUE(makeFolder(folder)) << folder;
    const std::string javaw = tree + "\\bin\\javaw.exe";
    ASSERT_TRUE(copyFile(kJavaw, javaw));
    ASSERT_TRUE(copyFile(fullPath("probe.jar"), archives + "\\probe.jar"));
    ASSERT_TRUE(copyFile(fullPath("lib.jar"), archives + "\\lib.jar"));
    struct {
        std::string args, expected;
    } cases[] = {
        {"args один 中文", "api version 2, 3 arguments\r\n[args]\r\n[один]\r\n[中文]\r\n"},
        {"properties",
         "java.version=<none>\r\njava.home=" + tree + "\r\nfile.separator=\\\r\nno.such.property=<none>\r\n"},
        {"class " + quoteArg(archives + "\\lib.jar") + " test.lib.Greeter greet", "greet: hello from the library\r\n"},
    };
    RunOptions options = this->options();
    options.environment = {{"TEMP", temp}, {"TMP", temp}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r =
            runProcess(quoteArg(javaw) + " -jar " + quoteArg(archives + "\\probe.jar") + " " + c.args, options);
        EXPECT_FALSE(r.timedOut) << r.windowsAtTimeout;
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(listFolder(temp), "") << "left in the temporary folder";
    }
    removeTree(tree);
    removeTree(archives);
    removeTree(temp);
}

TEST_F(Host, AWindowNeverShownDoesNotKeepTheHostAlive) {
    RunResult r = probe("hidden-window");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "hidden window made\r\n");
}

}  // namespace
