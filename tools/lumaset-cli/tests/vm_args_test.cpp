// JAVAWS_VM_ARGS edited token by token, and checked as OpenWebStart checks
// it: every token the tool writes passes, and the applications get the
// values chosen.
#include "vm_args.h"

#include "openwebstart_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using namespace lumaset::cli::vmargs;
using openwebstart_rule::Expanded;
using openwebstart_rule::Properties;

// kOther asks for d3d=true and noddraw=false, the opposite of the silent switches, as each case's
// other column shows.
const lumaset::ParamsValues kSilent = lumaset::SilentValues();
const lumaset::ParamsValues kOther{true, false, false};
// The environment for Expanded turns %LUMA_TEST% into a d3d=true switch. Since later switches win,
// a d3d switch written before that token would be overridden, which is why the tool moves it after
// the token.
const std::map<std::string, std::string> kEnv{{"LUMA_TEST", "-Dsun.java2d.d3d=true"}};

TEST(VmArgs, EditsTheValueTokenByToken) {
    const std::string silent = "-Dsun.java2d.d3d=false -Dsun.java2d.noddraw=true";
    const std::string other = "-Dsun.java2d.d3d=true -Dsun.java2d.noddraw=false";
    const struct {
        const char *what;
        std::string before, silent, other;
    } cases[] = {
        {"empty", "", silent, other},
        {"another option stays first", "-Xmx512m", "-Xmx512m " + silent, "-Xmx512m " + other},
        {"replaced in its place, two blanks kept", "-Dsun.java2d.d3d=true  -Xmx1g",
         "-Dsun.java2d.d3d=false  -Xmx1g -Dsun.java2d.noddraw=true",
         "-Dsun.java2d.d3d=true  -Xmx1g -Dsun.java2d.noddraw=false"},
        {"tabs kept", "-Xms64m\t-Xmx1g\t\t-ea", "-Xms64m\t-Xmx1g\t\t-ea " + silent, "-Xms64m\t-Xmx1g\t\t-ea " + other},
        {"a property with no value is the same property", "-Dsun.java2d.noddraw -Xmx1g",
         "-Dsun.java2d.noddraw=true -Xmx1g -Dsun.java2d.d3d=false",
         "-Dsun.java2d.noddraw=false -Xmx1g -Dsun.java2d.d3d=true"},
        {"already carries both: unchanged, order kept", "-Dsun.java2d.noddraw=true -Xmx1g -Dsun.java2d.d3d=false",
         "-Dsun.java2d.noddraw=true -Xmx1g -Dsun.java2d.d3d=false",
         "-Dsun.java2d.noddraw=false -Xmx1g -Dsun.java2d.d3d=true"},
        {"given twice ends once, in the first place", "-Dsun.java2d.d3d=true -Xmx1g\t-Dsun.java2d.d3d=false  -ea",
         "-Dsun.java2d.d3d=false -Xmx1g  -ea -Dsun.java2d.noddraw=true",
         "-Dsun.java2d.d3d=true -Xmx1g  -ea -Dsun.java2d.noddraw=false"},
        {"a variable's token kept, the switches after it", "%LUMA_TEST%", "%LUMA_TEST% " + silent,
         "%LUMA_TEST% " + other},
        {"a switch before a variable's token moves after it", "-Dsun.java2d.d3d=false %LUMA_TEST%\t-Xmx1g",
         "%LUMA_TEST%\t-Xmx1g " + silent, "%LUMA_TEST%\t-Xmx1g " + other},
        {"a switch after a variable's token keeps its place", "%LUMA_TEST% -Dsun.java2d.d3d=true -Xmx1g",
         "%LUMA_TEST% -Dsun.java2d.d3d=false -Xmx1g -Dsun.java2d.noddraw=true",
         "%LUMA_TEST% -Dsun.java2d.d3d=true -Xmx1g -Dsun.java2d.noddraw=false"},
        {"leading and trailing whitespace stay", " \t-Xmx1g \r\n", " \t-Xmx1g " + silent + " \r\n",
         " \t-Xmx1g " + other + " \r\n"},
        {"blanks only", "  ", "  " + silent, "  " + other},
        {"a refused token stays; ddforcevram is never written", "-Dsun.java2d.ddforcevram=true -Dsun.java2d.d3d=true",
         "-Dsun.java2d.ddforcevram=true -Dsun.java2d.d3d=false -Dsun.java2d.noddraw=true",
         "-Dsun.java2d.ddforcevram=true -Dsun.java2d.d3d=true -Dsun.java2d.noddraw=false"},
        {"a name that only starts like a switch is another property", "-Dsun.java2d.d3dx=1",
         "-Dsun.java2d.d3dx=1 " + silent, "-Dsun.java2d.d3dx=1 " + other},
    };
    for (const auto &c : cases) {
        // Each case runs once with the silent values and once with the others.
        for (const auto &[values, expected] : {std::pair{kSilent, c.silent}, std::pair{kOther, c.other}}) {
            const std::string after = WithSwitches(c.before, values);
            EXPECT_EQ(expected, after) << c.what;
            // Editing the result again must give the same text.
            EXPECT_EQ(after, WithSwitches(after, values)) << c.what << ": a second run changes nothing";
            // ddforcevram is asked for both ways: the value never gains it.
            for (bool forcevram : {false, true}) {
                // Asking for ddforcevram either way must not change the result.
                lumaset::ParamsValues asked = values;
                asked.m_bForceVram = forcevram;
                EXPECT_EQ(after, WithSwitches(c.before, asked)) << c.what;
            }
            // OpenWebStart's rule: every token the tool wrote passes its
            // check, and the properties come out as chosen; ddforcevram only
            // where the value had it.
            const std::string seen = Expanded(after, kEnv);
            // Tokens already in the expanded value beforehand are exempt: only tokens the tool
            // added must pass Allowed.
            const std::vector<std::string> had = openwebstart_rule::Split(Expanded(c.before, kEnv));
            for (const std::string &token : openwebstart_rule::Split(seen))
                if (std::find(had.begin(), had.end(), token) == had.end()) {
                    EXPECT_TRUE(Allowed(token)) << c.what << ": " << token;
                }
            // Properties reads the switches with later ones winning, so these checks see the
            // values that take effect.
            const std::map<std::string, std::string> properties = Properties(seen);
            EXPECT_EQ(values.m_bD3D ? "true" : "false", properties.at("sun.java2d.d3d")) << c.what;
            EXPECT_EQ(values.m_bNoDDraw ? "true" : "false", properties.at("sun.java2d.noddraw")) << c.what;
            // The tool neither adds nor removes ddforcevram: its count after editing equals its
            // count before.
            EXPECT_EQ(Properties(Expanded(c.before, kEnv)).count("sun.java2d.ddforcevram"),
                      properties.count("sun.java2d.ddforcevram"))
                << c.what;
        }
    }
}

// Names must match exactly, so d3dx, Xrsx and UseG1GCx are refused even though they begin like
// allowed names. Names starting with jnlp. or javaws. pass, and a token that only holds a switch
// name as its value does not.
TEST(VmArgs, AllowsWhatOpenWebStartAllows) {
    const struct {
        const char *token;
        bool allowed;
    } cases[] = {
        {"-Dsun.java2d.d3d=false", true},
        {"-Dsun.java2d.noddraw", true},
        {"-Dsun.java2d.ddforcevram=true", false},
        {"-Dsun.java2d.d3dx=true", false},
        {"-Djnlp.anything=1", true},
        {"-Djavaws.anything", true},
        {"-Djnlpx.anything", false},
        {"-D", false},
        {"-Dfoo=sun.java2d.d3d", false},
        {"-Xmx512m", true},
        {"-Xms64m", true},
        {"-X", true},
        {"-Xrs", true},
        {"-Xrsx", false},
        {"-XX:+UseG1GC", true},
        {"-XX:+UseG1GCx", false},
        {"--add-opens=java.base/java.lang=ALL-UNNAMED", true},
        {"--module-path=x", false},
        {"-jar", false},
        {"\"-Dhttp.agent=a", false},
        {"%LUMA_TEST%", false},
        {"-Duser.timezone=UTC", true},
        {"-Djdk.jar.maxSignatureFileSize=1", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.allowed, Allowed(c.token)) << c.token;
}

TEST(VmArgs, NamesEachRefusedTokenOnce) {
    // Refused splits on blanks and tabs, so a quoted value becomes two tokens. Each refused token
    // is named once, in the order it first appears.
    EXPECT_EQ((std::vector<std::string>{"-Dsun.java2d.ddforcevram=true", "\"-Dhttp.agent=a", "b\""}),
              Refused("-Dsun.java2d.ddforcevram=true -Xmx1g \"-Dhttp.agent=a b\"\t-Dsun.java2d.ddforcevram=true"));
    EXPECT_TRUE(Refused(" -Dsun.java2d.d3d=false\t-Xmx1g ").empty());
    EXPECT_TRUE(Refused("").empty());
}

// An empty value reads as d3d true and noddraw false. A later switch overrides an earlier one. A
// bare noddraw reads as false, as does "TRUE" in capitals.
TEST(VmArgs, ReadsTheSwitchesLaterWinning) {
    const struct {
        const char *value;
        bool d3d, noddraw;
    } cases[] = {
        {"", true, false},  // the runtime's defaults, as the tuner shows them
        {"-Dsun.java2d.d3d=false -Dsun.java2d.noddraw=true", false, true},
        {"-Dsun.java2d.d3d=false -Xmx1g -Dsun.java2d.d3d=true", true, false},
        {"-Dsun.java2d.noddraw", true, false},
        {"-Dsun.java2d.d3d=TRUE", false, false},
    };
    for (const auto &c : cases) {
        const lumaset::ParamsValues read = Switches(c.value);
        EXPECT_EQ(c.d3d, read.m_bD3D) << c.value;
        EXPECT_EQ(c.noddraw, read.m_bNoDDraw) << c.value;
        // Switches never reports ddforcevram, whatever the value holds.
        EXPECT_FALSE(read.m_bForceVram) << c.value;
    }
}

}  // namespace
