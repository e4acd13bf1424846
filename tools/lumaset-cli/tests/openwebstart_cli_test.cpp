// lumaset-cli --openwebstart under Wine: the variable JAVAWS_VM_ARGS in the
// prefix's registry, as the tool's lines, exit statuses and the registry
// show it, and the broadcast as windows of another process receive it.
// Every test puts the variables back as it found them (wine_environment).
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "openwebstart.h"
#include "openwebstart_rule.h"
#include "testsupport.h"
#include "vm_args.h"
#include "win32.h"

namespace {

using testsupport::RunResult;
using testsupport::utf8;
using testsupport::wide;

// The keys are opened under HKCU and HKLM; kUser and kMachine are the names the tool prints for
// the same values, used to build the expected lines.
const wchar_t kUserKey[] = L"Environment";
const wchar_t kMachineKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const std::string kUser = "HKCU\\Environment\\JAVAWS_VM_ARGS";
const std::string kMachine = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\JAVAWS_VM_ARGS";
// kSilentValue is what apply --silent gives an absent value; kOtherArgs gives kOtherValue, and its
// --forcevram=true leaves no ddforcevram token in it.
const std::string kSilentValue = "-Dsun.java2d.d3d=false -Dsun.java2d.noddraw=true";
const std::string kOtherArgs = "--d3d=true --noddraw=false --forcevram=true";
const std::string kOtherValue = "-Dsun.java2d.d3d=true -Dsun.java2d.noddraw=false";

// A value's registry type and its text as UTF-8, REG_SZ unless a row says otherwise.
struct Stored {
    DWORD type = REG_SZ;
    std::string text;
};

// The value's bytes as stored, whatever their size.
std::optional<std::pair<DWORD, std::string>> GetBytes(HKEY root, const wchar_t *subKey) {
    // Two queries: the first, with no buffer, only learns the size; nullopt when the key or value
    // is absent or either query fails.
    lumaset::win32::RegistryKey key;
    // KEY_WOW64_64KEY selects the 64-bit view of the registry whatever the test's own bitness.
    if (key.open(root, subKey, KEY_QUERY_VALUE | KEY_WOW64_64KEY) != ERROR_SUCCESS) return std::nullopt;
    DWORD size = 0, type = 0;
    if (RegQueryValueExW(key.get(), L"JAVAWS_VM_ARGS", nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::string bytes(size, '\0');
    if (RegQueryValueExW(key.get(), L"JAVAWS_VM_ARGS", nullptr, &type, reinterpret_cast<BYTE *>(&bytes[0]), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // Trimmed to the size the second query reports.
    bytes.resize(size);
    return std::pair{type, bytes};
}

// The bytes are read as UTF-16: an odd last byte is dropped by the division, and the text ends at
// its first NUL. Example: "-Xmx1g" plus one NUL is 14 bytes, 7 units, cut to 6.
std::optional<Stored> Get(HKEY root, const wchar_t *subKey) {
    const auto stored = GetBytes(root, subKey);
    if (!stored) return std::nullopt;
    std::wstring text(stored->second.size() / sizeof(wchar_t), L'\0');
    std::memcpy(&text[0], stored->second.data(), text.size() * sizeof(wchar_t));
    // find returns npos when there is no NUL; npos exceeds any size, so min then keeps the whole
    // text.
    text.resize(std::min(text.size(), text.find(L'\0')));
    return Stored{stored->first, utf8(text)};
}

// BYTES exactly: a string that lacks its terminating NUL gets one from the
// system when a NUL happens to follow it in memory, so none does here.
void SetBytes(HKEY root, const wchar_t *subKey, DWORD type, const std::string &bytes) {
    lumaset::win32::RegistryKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.open(root, subKey, KEY_SET_VALUE | KEY_WOW64_64KEY));
    // Only bytes.size() is passed, so the two 0xff bytes are never stored; they only make sure
    // what follows the data in memory is not a NUL.
    const std::string buffer = bytes + "\xff\xff";
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key.get(), L"JAVAWS_VM_ARGS", 0, type, reinterpret_cast<const BYTE *>(buffer.data()),
                             static_cast<DWORD>(bytes.size())));
}

// TEXT as UTF-16 bytes, with no terminating NUL: a test adds what it means to.
std::string Utf16Bytes(const std::string &text) {
    // Each wchar_t is two bytes here, so the result is the code units' little-endian bytes.
    const std::wstring w = wide(text);
    return std::string(reinterpret_cast<const char *>(w.data()), w.size() * sizeof(wchar_t));
}

// nullopt deletes the value, ignoring the result so an absent value is not an error; otherwise the
// text is written with its terminating NUL counted in the size.
void Set(HKEY root, const wchar_t *subKey, const std::optional<Stored> &value) {
    lumaset::win32::RegistryKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.open(root, subKey, KEY_SET_VALUE | KEY_WOW64_64KEY));
    if (!value) {
        RegDeleteValueW(key.get(), L"JAVAWS_VM_ARGS");
        return;
    }
    const std::wstring text = wide(value->text);
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key.get(), L"JAVAWS_VM_ARGS", 0, value->type, reinterpret_cast<const BYTE *>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

// The tool is taken from the test's own directory: rfind('\\') + 1 keeps the last backslash, and
// the path is quoted for the command line.
std::string Cli() {
    const std::string self = testsupport::modulePath();
    return testsupport::quoteArg(self.substr(0, self.rfind('\\') + 1) + "lumaset-cli.exe");
}

// Standard error is in text mode: its lines end in CR LF.
std::string WithoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Only standard error has its CRs removed; standard output is compared as the tool writes it.
RunResult Tool(const std::string &args, const testsupport::RunOptions &options = {}) {
    RunResult r = testsupport::runProcess(Cli() + " " + args, options);
    r.err = WithoutCr(r.err);
    return r;
}

// The whole run in one string, for failure messages.
std::string Describe(const RunResult &r) {
    return "exit " + std::to_string(r.exitCode) + ", out [" + r.out + "], err [" + r.err + "]";
}

// The user's and the machine's variables as the test found them, put back
// after it.
class OpenWebStart : public ::testing::Test {
protected:
    // Both values are saved first and then deleted, so every test starts with neither.
    void SetUp() override {
        user_ = Get(HKEY_CURRENT_USER, kUserKey);
        machine_ = Get(HKEY_LOCAL_MACHINE, kMachineKey);
        Set(HKEY_CURRENT_USER, kUserKey, std::nullopt);
        Set(HKEY_LOCAL_MACHINE, kMachineKey, std::nullopt);
    }
    // A value saved as nullopt is deleted, so anything a test created is removed.
    void TearDown() override {
        Set(HKEY_CURRENT_USER, kUserKey, user_);
        Set(HKEY_LOCAL_MACHINE, kMachineKey, machine_);
    }

private:
    std::optional<Stored> user_, machine_;
};

// OpenWebStart's rule over the value as it will see it (LUMA_TEST expanded):
// every token the tool wrote passes its check, and the applications get
// the values chosen.
void ExpectOpenWebStartGets(const std::string &before, const std::string &after, bool d3d, bool noddraw,
                            const std::string &what) {
    // The same LUMA_TEST the apply test gives the tool.
    const std::map<std::string, std::string> env{{"LUMA_TEST", "-Dsun.java2d.d3d=true"}};
    // Tokens already in the value before are left out of the check: the tool keeps tokens it did
    // not write even when they are refused.
    const std::vector<std::string> had = openwebstart_rule::Split(openwebstart_rule::Expanded(before, env));
    const std::string seen = openwebstart_rule::Expanded(after, env);
    for (const std::string &token : openwebstart_rule::Split(seen)) {
        if (std::find(had.begin(), had.end(), token) == had.end()) {
            EXPECT_TRUE(lumaset::cli::vmargs::Allowed(token)) << what << ": " << token;
        }
    }
    // at() throws when a property is missing, which fails the test; d3d and noddraw must have the
    // chosen values and ddforcevram must not appear.
    const auto properties = openwebstart_rule::Properties(seen);
    EXPECT_EQ(d3d ? "true" : "false", properties.at("sun.java2d.d3d")) << what;
    EXPECT_EQ(noddraw ? "true" : "false", properties.at("sun.java2d.noddraw")) << what;
    EXPECT_EQ(0u, properties.count("sun.java2d.ddforcevram")) << what;
}

// A switch already present is rewritten in place, keeping the blanks around it; a missing one is
// appended after one blank. "two blanks" keeps both blanks and appends only noddraw.
TEST_F(OpenWebStart, ApplyRewritesTheUsersValue) {
    const struct {
        const char *what;
        std::optional<Stored> before;
        std::string silent, other;  // the value after apply --silent, and after the other values
    } cases[] = {
        {"absent", std::nullopt, kSilentValue, kOtherValue},
        {"empty", Stored{REG_SZ, ""}, kSilentValue, kOtherValue},
        {"another option", Stored{REG_SZ, "-Xmx512m"}, "-Xmx512m " + kSilentValue, "-Xmx512m " + kOtherValue},
        {"two blanks", Stored{REG_SZ, "-Dsun.java2d.d3d=true  -Xmx1g"},
         "-Dsun.java2d.d3d=false  -Xmx1g -Dsun.java2d.noddraw=true",
         "-Dsun.java2d.d3d=true  -Xmx1g -Dsun.java2d.noddraw=false"},
        {"tabs", Stored{REG_SZ, "-Xms64m\t-Xmx1g"}, "-Xms64m\t-Xmx1g " + kSilentValue,
         "-Xms64m\t-Xmx1g " + kOtherValue},
        {"noddraw without a value", Stored{REG_SZ, "-Dsun.java2d.noddraw"},
         "-Dsun.java2d.noddraw=true -Dsun.java2d.d3d=false", "-Dsun.java2d.noddraw=false -Dsun.java2d.d3d=true"},
        {"REG_EXPAND_SZ with %LUMA_TEST%", Stored{REG_EXPAND_SZ, "%LUMA_TEST%"}, "%LUMA_TEST% " + kSilentValue,
         "%LUMA_TEST% " + kOtherValue},
        {"both switches already", Stored{REG_SZ, kSilentValue}, kSilentValue, kOtherValue},
    };
    testsupport::RunOptions options;
    options.environment = {{"LUMA_TEST", "-Dsun.java2d.d3d=true"}};
    for (const auto &c : cases) {
        for (const bool silent : {true, false}) {
            const std::string what = std::string(c.what) + (silent ? ", --silent" : ", other values");
            Set(HKEY_CURRENT_USER, kUserKey, c.before);
            const std::string expected = silent ? c.silent : c.other;
            // An absent value always counts as a change; an empty one changes because "" differs
            // from any expected text.
            const bool changes = !c.before || c.before->text != expected;
            const RunResult r =
                Tool(std::string("apply --openwebstart ") + (silent ? "--silent" : kOtherArgs), options);
            EXPECT_EQ(0u, r.exitCode) << what << ": " << Describe(r);
            EXPECT_EQ((changes ? "changed " : "unchanged ") + kUser + "\n", r.out) << what;
            EXPECT_EQ("", r.err) << what;
            const std::optional<Stored> after = Get(HKEY_CURRENT_USER, kUserKey);
            ASSERT_TRUE(after) << what;
            EXPECT_EQ(expected, after->text) << what;
            // The type is kept; a value that did not exist is created as REG_SZ.
            EXPECT_EQ(c.before ? c.before->type : REG_SZ, after->type) << what;
            // --silent wants d3d false and noddraw true; kOtherArgs the reverse.
            ExpectOpenWebStartGets(c.before ? c.before->text : "", after->text, !silent, silent, what);
            // Only the REG_EXPAND_SZ row: the variable is set in this process just for the
            // expansion and removed again.
            if (after->type == REG_EXPAND_SZ) {
                // Expanded as Windows builds the environment: the chosen d3d comes last.
                testsupport::setEnvironmentVariable("LUMA_TEST", "-Dsun.java2d.d3d=true");
                wchar_t expanded[4096];
                // ExpandEnvironmentStringsW returns 0 on failure; 4096 units hold these short
                // values.
                ASSERT_NE(0u, ExpandEnvironmentStringsW(wide(after->text).c_str(), expanded, 4096));
                testsupport::setEnvironmentVariable("LUMA_TEST", std::nullopt);
                // The expected text is the stored one with its "%LUMA_TEST% " prefix replaced by
                // the variable's value.
                EXPECT_EQ("-Dsun.java2d.d3d=true " + expected.substr(std::string("%LUMA_TEST% ").size()),
                          utf8(expanded))
                    << what;
            }
        }
    }
}

// --check prints nothing and exits 3 when a change is due, 0 when not; --dry-run exits 0 and
// prints a unified diff, empty when nothing would change. Neither touches the value or its type.
TEST_F(OpenWebStart, CheckAndDryRunChangeNothing) {
    // One line replaced; the absent row's hunk is "@@ -0,0 +1 @@" instead, adding a line to
    // nothing.
    const std::string diff =
        "--- " + kUser + "\n+++ " + kUser + "\n@@ -1 +1 @@\n--Xmx512m\n+-Xmx512m " + kSilentValue + "\n";
    const struct {
        const char *what;
        std::optional<Stored> before;
        DWORD check;
        std::string dryRun;
    } cases[] = {
        {"absent", std::nullopt, 3, "--- " + kUser + "\n+++ " + kUser + "\n@@ -0,0 +1 @@\n+" + kSilentValue + "\n"},
        {"to change", Stored{REG_EXPAND_SZ, "-Xmx512m"}, 3, diff},
        {"as wanted", Stored{REG_SZ, kSilentValue}, 0, ""},
    };
    for (const auto &c : cases) {
        Set(HKEY_CURRENT_USER, kUserKey, c.before);
        RunResult r = Tool("apply --openwebstart --silent --check");
        EXPECT_EQ(c.check, r.exitCode) << c.what << ": " << Describe(r);
        EXPECT_EQ("", r.out + r.err) << c.what;
        r = Tool("apply --openwebstart --silent --dry-run");
        EXPECT_EQ(0u, r.exitCode) << c.what << ": " << Describe(r);
        EXPECT_EQ(c.dryRun, r.out) << c.what;
        const std::optional<Stored> after = Get(HKEY_CURRENT_USER, kUserKey);
        EXPECT_EQ(c.before.has_value(), after.has_value()) << c.what;
        if (c.before && after) {
            EXPECT_EQ(c.before->text, after->text) << c.what;
            EXPECT_EQ(c.before->type, after->type) << c.what;
        }
    }
    // The first of the three words follows d3d: true here.
    Set(HKEY_CURRENT_USER, kUserKey, Stored{REG_SZ, "-Dsun.java2d.d3d=true"});
    const RunResult shown = Tool("show --openwebstart");
    EXPECT_EQ(0u, shown.exitCode) << Describe(shown);
    EXPECT_EQ("checkbox true false false " + kUser + "\n", shown.out);
    // With --all-users only the machine's value is named.
    const RunResult where = Tool("where --openwebstart --all-users");
    EXPECT_EQ(kMachine + "\n", where.out) << Describe(where);
}

// Each refused token gets one warning line on standard error and stays in the value; apply still
// adds the switches, reports changed and exits 0.
TEST_F(OpenWebStart, RefusedTokensAreNamedAndKept) {
    // The ESC character, which the warning must show as \x1b.
    const std::string esc(1, '\x1b');
    const struct {
        const char *what;
        Stored before;
        std::string after, warned;  // the tokens named, one a line
    } cases[] = {
        {"ddforcevram, and a control character escaped",
         Stored{REG_SZ, "-Dsun.java2d.ddforcevram=true -Xmx1g -Dbad" + esc + "[31m"},
         "-Dsun.java2d.ddforcevram=true -Xmx1g -Dbad" + esc + "[31m " + kSilentValue,
         "-Dsun.java2d.ddforcevram=true\n-Dbad\\x1b[31m\n"},
        {"an undefined variable stays literal", Stored{REG_EXPAND_SZ, "%LUMA_UNSET%"}, "%LUMA_UNSET% " + kSilentValue,
         "%LUMA_UNSET%\n"},
        {"a quoted argument with a blank", Stored{REG_SZ, "\"-Dhttp.agent=a b\""},
         "\"-Dhttp.agent=a b\" " + kSilentValue, "\"-Dhttp.agent=a\nb\"\n"},
    };
    // Builds one expected warning per '\n'-ended token in the row's list; a last token without
    // '\n' would be skipped, so every list ends in one.
    const auto warnings = [](const std::string &tokens) {
        std::string lines;
        for (size_t at = 0, end; (end = tokens.find('\n', at)) != std::string::npos; at = end + 1)
            lines += "lumaset-cli: " + kUser + ": OpenWebStart 1.13.0 refuses the token " +
                     tokens.substr(at, end - at) +
                     " and with it the whole variable (unless its deployment.jvm.arguments.whitelist allows it);"
                     " left as it is\n";
        return lines;
    };
    testsupport::RunOptions options;
    // LUMA_UNSET is passed empty; the row expects %LUMA_UNSET% to stay as written.
    options.environment = {{"LUMA_UNSET", ""}};
    for (const auto &c : cases) {
        Set(HKEY_CURRENT_USER, kUserKey, c.before);
        RunResult r = Tool("show --openwebstart", options);
        EXPECT_EQ(0u, r.exitCode) << c.what << ": " << Describe(r);
        EXPECT_EQ(warnings(c.warned), r.err) << c.what;
        r = Tool("apply --openwebstart --silent", options);
        EXPECT_EQ(0u, r.exitCode) << c.what << ": " << Describe(r);
        EXPECT_EQ("changed " + kUser + "\n", r.out) << c.what;
        EXPECT_EQ(warnings(c.warned), r.err) << c.what;
        const std::optional<Stored> after = Get(HKEY_CURRENT_USER, kUserKey);
        ASSERT_TRUE(after) << c.what;
        EXPECT_EQ(c.after, after->text) << c.what;
    }
}

// What the environment can hold: 32,767 UTF-16 code units, stored or
// expanded. A value is taken whole or refused, never cut.
TEST_F(OpenWebStart, AValueTheEnvironmentCannotHoldIsRefusedNotCut) {
    // One UTF-16 NUL: two zero bytes.
    const std::string nul(2, '\0');
    // A text of exactly UNITS characters: "-Xmx1g", blanks, then END. For 32767 with " " plus
    // kSilentValue (49), that is 6 + 32712 + 49.
    const auto padded = [](size_t units, const std::string &end) {
        return "-Xmx1g" + std::string(units - 6 - end.size(), ' ') + end;
    };
    // Refusals are one line on standard error naming the value.
    const auto refusal = [](const std::string &what) { return "lumaset-cli: " + kUser + ": " + what + "\n"; };
    const std::string tooLong = "longer than an environment variable can hold (32767 characters); left as it is";
    const std::string longVariable(20000, 'x');
    const struct {
        const char *what;
        DWORD type;
        std::string bytes;
        std::string showErr, applyErr;       // "": accepted
        std::optional<std::string> applied;  // the text apply leaves
    } cases[] = {
        {"32,767 characters", REG_SZ, Utf16Bytes(padded(32767, " " + kSilentValue)) + nul, "", "",
         padded(32767, " " + kSilentValue)},
        {"32,768 characters", REG_SZ, Utf16Bytes(padded(32768, " " + kSilentValue)) + nul, refusal(tooLong),
         refusal(tooLong), std::nullopt},
        {"32,768 characters and no NUL", REG_SZ, Utf16Bytes(padded(32768, "")), refusal(tooLong), refusal(tooLong),
         std::nullopt},
        {"two megabytes", REG_SZ, std::string(2 << 20, 'x'), refusal(tooLong), refusal(tooLong), std::nullopt},
        {"pushed past the limit by the switches", REG_SZ, Utf16Bytes(padded(32767 - 20, "")) + nul, "",
         refusal("with the switches, " + tooLong), std::nullopt},
        {"longer once expanded", REG_EXPAND_SZ, Utf16Bytes("%LUMA_LONG% %LUMA_LONG%") + nul,
         refusal("once expanded, " + tooLong), refusal("once expanded, " + tooLong), std::nullopt},
        {"a NUL inside", REG_SZ, Utf16Bytes("-Xmx1g") + nul + Utf16Bytes("-Dbad") + nul,
         refusal("holds a NUL before its end; left as it is"), refusal("holds a NUL before its end; left as it is"),
         std::nullopt},
        {"one terminating NUL", REG_SZ, Utf16Bytes("-Xmx1g") + nul, "", "", "-Xmx1g " + kSilentValue},
        {"no terminating NUL", REG_SZ, Utf16Bytes("-Xmx1g"), "", "", "-Xmx1g " + kSilentValue},
        {"NULs only after its end", REG_EXPAND_SZ, Utf16Bytes("-Xmx1g") + nul + nul + nul, "", "",
         "-Xmx1g " + kSilentValue},
        {"an odd byte count", REG_SZ, Utf16Bytes("-Xmx1g") + nul + "x",
         refusal("an odd number of bytes; left as it is"), refusal("an odd number of bytes; left as it is"),
         std::nullopt},
    };
    testsupport::RunOptions options;
    options.environment = {{"LUMA_LONG", longVariable}};
    // show and then apply for each row: a refusal means exit 1 and, for show, no checkbox line.
    for (const auto &c : cases) {
        SetBytes(HKEY_CURRENT_USER, kUserKey, c.type, c.bytes);
        RunResult r = Tool("show --openwebstart", options);
        EXPECT_EQ(c.showErr, r.err) << c.what;
        EXPECT_EQ(c.showErr.empty() ? 0u : 1u, r.exitCode) << c.what << ": " << Describe(r);
        // rfind at position 0 tests only whether the output starts with "checkbox ".
        EXPECT_EQ(c.showErr.empty(), r.out.rfind("checkbox ", 0) == 0) << c.what << ": " << r.out;
        r = Tool("apply --openwebstart --silent", options);
        EXPECT_EQ(c.applyErr, r.err) << c.what;
        EXPECT_EQ(c.applyErr.empty() ? 0u : 1u, r.exitCode) << c.what << ": " << Describe(r);
        // An accepted row is read back through Get, which ends at the first NUL; a refused one is
        // compared raw, type and bytes, to prove it was not rewritten.
        if (c.applied) {
            EXPECT_EQ(*c.applied, Get(HKEY_CURRENT_USER, kUserKey)->text) << c.what;
        } else {
            EXPECT_EQ("", r.out) << c.what;
            EXPECT_TRUE(GetBytes(HKEY_CURRENT_USER, kUserKey) == std::pair(c.type, c.bytes)) << c.what << ": untouched";
        }
    }
}

// show reads the switches where OpenWebStart does: in the expanded value.
// A value of thousands of refused tokens names five, then counts the rest.
TEST_F(OpenWebStart, ShowJudgesTheValueOpenWebStartSees) {
    // The variable holds d3d=false and a refused token, which both appear only after expansion;
    // the checkbox line and the single warning show the tool judged the expanded text.
    testsupport::RunOptions options;
    options.environment = {{"LUMA_TEST", "-Dsun.java2d.d3d=false -Dbad"}};
    Set(HKEY_CURRENT_USER, kUserKey, Stored{REG_EXPAND_SZ, "%LUMA_TEST% -Dsun.java2d.noddraw=true"});
    RunResult r = Tool("show --openwebstart", options);
    EXPECT_EQ(0u, r.exitCode) << Describe(r);
    EXPECT_EQ("checkbox false true false " + kUser + "\n", r.out);
    const std::string warning = ": OpenWebStart 1.13.0 refuses the token ";
    const std::string rest =
        " and with it the whole variable (unless its deployment.jvm.arguments.whitelist allows it); left as it is\n";
    EXPECT_EQ("lumaset-cli: " + kUser + warning + "-Dbad" + rest, r.err);

    // 3,000 tokens -Dbad0 to -Dbad2999, each followed by a blank: five are named, 0 to 4, then
    // 3000 - 5 = 2995 are counted.
    std::string value;
    for (int i = 0; i < 3000; ++i)
        value += "-Dbad" + std::to_string(i) + " ";
    Set(HKEY_CURRENT_USER, kUserKey, Stored{REG_SZ, value});
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += "lumaset-cli: " + kUser + warning + "-Dbad" + std::to_string(i) + rest;
    expected += "lumaset-cli: and 2995 more refused tokens in " + kUser + "\n";
    // Both commands must give the same lines; the time is printed, not checked.
    for (const char *command : {"show --openwebstart", "apply --openwebstart --silent --check"}) {
        const auto started = std::chrono::steady_clock::now();
        r = Tool(command);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s over 3,000 refused tokens: %lld ms\n", command, static_cast<long long>(ms));
        EXPECT_EQ(expected, r.err) << command;
    }
}

// Another program changes the key between the read and the write (the seam,
// in this process): the edit starts over once; a second change fails the
// target with its line, and nothing is written.
TEST_F(OpenWebStart, AChangeDuringTheEditStartsItOverOnce) {
    // Row one changes the value once, so the second pass writes over -Xmx2g. Row two changes only
    // another value, LUMA_OTHER, of the same key, which still starts the edit over. Row three
    // changes it on both passes: the run fails and -Xmx3g, the second change, remains.
    const struct {
        const char *what;
        std::vector<Stored> changes;  // what each pass between read and write sets
        std::string out, err, after;
    } cases[] = {
        {"the value, once", {Stored{REG_SZ, "-Xmx2g"}}, "changed " + kUser + "\n", "", "-Xmx2g " + kSilentValue},
        {"another value of the key, once", {}, "changed " + kUser + "\n", "", "-Xmx1g " + kSilentValue},
        {"the value, twice",
         {Stored{REG_SZ, "-Xmx2g"}, Stored{REG_EXPAND_SZ, "-Xmx3g"}},
         "",
         "lumaset-cli: " + kUser + ": changed by another program while it was edited\n",
         "-Xmx3g"},
    };
    for (const auto &c : cases) {
        Set(HKEY_CURRENT_USER, kUserKey, Stored{REG_SZ, "-Xmx1g"});
        size_t passes = 0;
        // OnVariable runs in this process so beforeWrite can act between its read and its write;
        // output is caught with gtest's capture of stdout and stderr.
        lumaset::cli::VariableSeams seams;
        seams.beforeWrite = [&] {
            if (passes < c.changes.size()) {
                Set(HKEY_CURRENT_USER, kUserKey, c.changes[passes]);
            } else if (c.changes.empty() && passes == 0) {
                lumaset::win32::RegistryKey key;
                ASSERT_EQ(ERROR_SUCCESS, key.open(HKEY_CURRENT_USER, kUserKey, KEY_SET_VALUE));
                RegSetValueExW(key.get(), L"LUMA_OTHER", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"1"), 4);
            }
            ++passes;
        };
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = lumaset::cli::OnVariable(lumaset::cli::Command::kApply, false, lumaset::SilentValues(),
                                                    lumaset::cli::ApplyMode::kWrite, seams);
        const std::string out = WithoutCr(testing::internal::GetCapturedStdout());
        const std::string err = WithoutCr(testing::internal::GetCapturedStderr());
        // LUMA_OTHER is removed after every row, whether or not it was set.
        lumaset::win32::RegistryKey key;
        if (key.open(HKEY_CURRENT_USER, kUserKey, KEY_SET_VALUE) == ERROR_SUCCESS)
            RegDeleteValueW(key.get(), L"LUMA_OTHER");
        EXPECT_EQ(c.err.empty() ? 0 : 1, status) << c.what;
        // Every row makes exactly two passes: the edit starts over at most once.
        EXPECT_EQ(2u, passes) << c.what;
        EXPECT_EQ(c.out, out) << c.what;
        EXPECT_EQ(c.err, err) << c.what;
        EXPECT_EQ(c.after, Get(HKEY_CURRENT_USER, kUserKey)->text) << c.what;
    }
}

// The running user's SID, as HKEY_USERS names the key of their profile.
std::string OwnSid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return "";
    lumaset::win32::Handle token(raw);
    // TOKEN_USER is returned in this 256-byte buffer; if it needs more, the call fails and the SID
    // is "".
    BYTE buffer[256];
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return "";
    wchar_t *text = nullptr;
    // The string is allocated by the system and freed with LocalFree once copied.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, &text)) return "";
    const std::string sid = utf8(text);
    LocalFree(text);
    return sid;
}

// Creates ROOT\SUB_KEY, as loading a profile makes its key; the key
// opened to create it is closed at once.
bool MakeKey(HKEY root, const std::wstring &subKey) {
    HKEY raw = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &raw, nullptr);
    if (status == ERROR_SUCCESS) RegCloseKey(raw);
    return status == ERROR_SUCCESS;
}

// --all-users edits only HKLM: noddraw is rewritten in place, d3d appended, REG_EXPAND_SZ kept.
TEST_F(OpenWebStart, AllUsersIsTheMachinesValue) {
    Set(HKEY_CURRENT_USER, kUserKey, Stored{REG_SZ, "-Xmx1g"});
    Set(HKEY_LOCAL_MACHINE, kMachineKey, Stored{REG_EXPAND_SZ, "-Dsun.java2d.noddraw=false"});
    RunResult r = Tool("apply --all-users --openwebstart --silent");
    EXPECT_EQ(0u, r.exitCode) << Describe(r);
    EXPECT_EQ("changed " + kMachine + "\n", r.out);
    const std::optional<Stored> machine = Get(HKEY_LOCAL_MACHINE, kMachineKey);
    ASSERT_TRUE(machine);
    EXPECT_EQ("-Dsun.java2d.noddraw=true -Dsun.java2d.d3d=false", machine->text);
    EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), machine->type);
    EXPECT_EQ("-Xmx1g", Get(HKEY_CURRENT_USER, kUserKey)->text) << "the user's own is left alone";

    // A second loaded profile with its own value, its _Classes key with one
    // too (not a profile), and a third without: only those whose value
    // hides the machine's are named, the running user's among them.
    const std::wstring other = L"S-1-5-21-7-7-7-2001", bare = L"S-1-5-21-7-7-7-2002";
    // All three get an Environment key; only the bare SID gets no value.
    for (const std::wstring &sid : {other, other + L"_Classes", bare}) {
        ASSERT_TRUE(MakeKey(HKEY_USERS, sid + L"\\Environment"));
        if (sid != bare) Set(HKEY_USERS, (sid + L"\\Environment").c_str(), Stored{REG_SZ, "-Dsun.java2d.d3d=false"});
    }
    r = Tool("show --all-users --openwebstart");
    for (const std::wstring &sid : {other, other + L"_Classes", bare})
        RegDeleteTreeW(HKEY_USERS, sid.c_str());
    EXPECT_EQ(0u, r.exitCode) << Describe(r);
    const std::string own = OwnSid();
    // The expected lines list the SIDs in ascending order; this assertion states that the running
    // user's SID sorts first.
    ASSERT_LT(own, "S-1-5-21-7-7-7-2001") << "the lines below are in this order";
    EXPECT_EQ("checkbox false true false " + kMachine + "\nuser true false false HKU\\" + own +
                  "\\Environment\\JAVAWS_VM_ARGS\nuser false false false HKU\\S-1-5-21-7-7-7-2001\\Environment\\"
                  "JAVAWS_VM_ARGS\n",
              r.out);
    EXPECT_EQ("", r.err);
}

// The machine's key with an access list that lets everyone only read it,
// put back as it was through a handle opened before.
class ReadOnlyMachineKey {
public:
    // READ_CONTROL and WRITE_DAC are all that reading and replacing the access list need. The
    // first RegGetKeySecurity, with no buffer, only learns the size. "D:P(A;;KR;;;WD)" is a
    // protected list granting Everyone key read. set_ becomes true only once the list is replaced;
    // every earlier failure leaves it false, which the test asserts.
    ReadOnlyMachineKey() {
        if (key_.open(HKEY_LOCAL_MACHINE, kMachineKey, READ_CONTROL | WRITE_DAC | KEY_WOW64_64KEY) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        RegGetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
        saved_.resize(size);
        if (size == 0 ||
            RegGetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS)
            return;
        PSECURITY_DESCRIPTOR readOnly = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &readOnly,
                                                                  nullptr))
            return;
        set_ = RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, readOnly) == ERROR_SUCCESS;
        LocalFree(readOnly);
    }
    // The handle's access was granted when it was opened, so it can still write the list that the
    // read-only one would deny to a new open.
    ~ReadOnlyMachineKey() {
        if (set_) RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, saved_.data());
    }
    bool set() const { return set_; }

private:
    lumaset::win32::RegistryKey key_;
    std::vector<BYTE> saved_;
    bool set_ = false;
};

// Only writing fails: apply exits 1 with one "cannot change" line and no change, while show,
// --check (3) and --dry-run (0, with its diff) still only read and succeed.
TEST_F(OpenWebStart, AMachineKeyThatMayNotBeWrittenFailsOnlyApply) {
    Set(HKEY_LOCAL_MACHINE, kMachineKey, Stored{REG_SZ, "-Xmx1g"});
    ReadOnlyMachineKey readOnly;
    ASSERT_TRUE(readOnly.set());
    {
        lumaset::win32::RegistryKey probe;
        ASSERT_EQ(ERROR_ACCESS_DENIED, probe.open(HKEY_LOCAL_MACHINE, kMachineKey, KEY_SET_VALUE | KEY_WOW64_64KEY))
            << "Wine must enforce the access list for this test to mean anything";
    }
    RunResult r = Tool("apply --all-users --openwebstart --silent");
    EXPECT_EQ(1u, r.exitCode) << Describe(r);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.rfind("lumaset-cli: " + kMachine + ": cannot change: ", 0)) << r.err;
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
    EXPECT_EQ("-Xmx1g", Get(HKEY_LOCAL_MACHINE, kMachineKey)->text);

    r = Tool("show --all-users --openwebstart");
    EXPECT_EQ(0u, r.exitCode) << Describe(r);
    EXPECT_EQ(0u, r.out.rfind("checkbox true false false " + kMachine + "\n", 0)) << r.out;
    r = Tool("apply --all-users --openwebstart --silent --check");
    EXPECT_EQ(3u, r.exitCode) << Describe(r);
    r = Tool("apply --all-users --openwebstart --silent --dry-run");
    EXPECT_EQ(0u, r.exitCode) << Describe(r);
    EXPECT_NE(std::string::npos, r.out.find("+-Xmx1g " + kSilentValue + "\n")) << r.out;
    EXPECT_EQ("-Xmx1g", Get(HKEY_LOCAL_MACHINE, kMachineKey)->text);
}

// The helper is taken from the test's own directory, like the tool.
std::string Helper() {
    const std::string self = testsupport::modulePath();
    return testsupport::quoteArg(self.substr(0, self.rfind('\\') + 1) + "environment_windows.exe");
}

// A named event of the test's, for the helper to open.
struct Event {
    // A manual-reset event, created unset; named so the helper can open it by the name arg passes
    // as UTF-8.
    explicit Event(const wchar_t *name) : name(name), handle(CreateEventW(nullptr, TRUE, FALSE, name)) {}
    std::string arg() const { return utf8(name); }
    std::wstring name;
    lumaset::win32::Handle handle;
};

// The run starts only once the listener's window exists, so the broadcast cannot come before it;
// finish waits for the helper, and timedOut means nothing came within 15 s.
TEST_F(OpenWebStart, AWindowOfAnotherProcessIsTold) {
    Event ready(L"Local\\lumaset-ows-listen-ready");
    testsupport::RunOptions options;
    options.timeoutMs = 15000;
    testsupport::Process listener(Helper() + " listen " + ready.arg(), options);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready.handle.get(), 15000));
    const RunResult r = Tool("apply --openwebstart --silent");
    EXPECT_EQ(0u, r.exitCode) << Describe(r);
    const RunResult heard = listener.finish();
    EXPECT_FALSE(heard.timedOut) << "no WM_SETTINGCHANGE reached the window";
    // Told after the value was written.
    EXPECT_EQ("Environment " + kSilentValue + "\n", WithoutCr(heard.out));
}

TEST_F(OpenWebStart, WindowsThatDoNotAnswerHoldTheRunAtMostFiveSeconds) {
    Event ready(L"Local\\lumaset-ows-stall-ready"), stop(L"Local\\lumaset-ows-stall-stop");
    testsupport::RunOptions options;
    options.timeoutMs = 90000;
    // How long a run takes that tells nobody: what the bound adds 5 s to.
    Set(HKEY_CURRENT_USER, kUserKey, Stored{REG_SZ, kSilentValue});
    auto started = std::chrono::steady_clock::now();
    RunResult r = Tool("apply --openwebstart --silent");
    const auto plain = std::chrono::steady_clock::now() - started;
    EXPECT_EQ("unchanged " + kUser + "\n", r.out) << Describe(r);
    Set(HKEY_CURRENT_USER, kUserKey, std::nullopt);

    testsupport::Process windows(Helper() + " stall " + ready.arg() + " " + stop.arg(), options);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready.handle.get(), 30000));
    started = std::chrono::steady_clock::now();
    r = Tool("apply --openwebstart --silent", options);
    const auto took = std::chrono::steady_clock::now() - started;
    // Stop is set only after the run ends, so the count is how many slow windows the broadcast met
    // by then.
    SetEvent(stop.handle.get());
    const RunResult reached = windows.finish();
    EXPECT_EQ(0u, r.exitCode) << Describe(r);
    EXPECT_EQ("changed " + kUser + "\n", r.out);
    EXPECT_EQ(kSilentValue, Get(HKEY_CURRENT_USER, kUserKey)->text);
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    // The bound is the plain run plus 5 s, with 1.5 s of margin.
    EXPECT_LT(ms(took), ms(plain) + 5000 + 1500) << "a run that tells nobody took " << ms(plain) << " ms";
    // The broadcast did meet the slow windows, and the run did not wait for all ten.
    const int count = std::atoi(reached.out.c_str());
    std::printf("run: %lld ms, a run that tells nobody: %lld ms, slow windows reached: %d\n",
                static_cast<long long>(ms(took)), static_cast<long long>(ms(plain)), count);
    // At least one slow window got the message, and fewer than ten: each takes 0.9 s, so meeting
    // all ten would outlast the bound.
    EXPECT_GE(count, 1) << reached.out;
    EXPECT_LT(count, 10) << reached.out;
}

}  // namespace
