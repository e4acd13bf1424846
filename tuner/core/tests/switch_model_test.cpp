// The switch model: recognising one switch and reading an argument string.
#include "core_test_util.h"

#include <gtest/gtest.h>

using namespace core_test;

// A new record has d3d on and noddraw and ddforcevram off; Describe writes one letter per switch
// in that order, T for on and F for off.
TEST(SwitchModel, NewRecordIsD3DOnlyOn) { EXPECT_EQ(Describe(Values()), "TFF"); }

TEST(SwitchModel, RecognisersAnswerOnOffOrNotThisSwitch) {
    struct {
        const char *argument;
        // Each column is ClassifySwitch's answer for one switch: 1 on, 0 off, -1 not that switch;
        // only the exact value true turns a switch on, so True, 1, an empty value or truex count
        // as off.
        int d3d, noddraw, forcevram;
    } cases[] = {
        {"-Dsun.java2d.d3d\\=true", 1, -1, -1},
        {"-Dsun.java2d.d3d\\=false", 0, -1, -1},
        {"-Dsun.java2d.d3d\\=truex", 0, -1, -1},
        {"-Dsun.java2d.noddraw\\=true", -1, 1, -1},
        {"-Dsun.java2d.noddraw\\=True", -1, 0, -1},
        {"-Dsun.java2d.noddraw\\=1", -1, 0, -1},
        {"-Dsun.java2d.noddraw\\=", -1, 0, -1},
        {"-Dsun.java2d.ddforcevram\\=true", -1, -1, 1},
        {"-Dsun.java2d.noddraw=true", -1, -1, -1},  // no backslash: not a switch
        {"x-Dsun.java2d.d3d\\=true", -1, -1, -1},
        {" -Dsun.java2d.d3d\\=true", -1, -1, -1},  // not trimmed
        {"-dsun.java2d.d3d\\=true", -1, -1, -1},
        {"-Dsun.java2dXd3d\\=true", -1, -1, -1},  // periods are literal
        {"", -1, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(lumaset::ClassifySwitch(c.argument, lumaset::kSwitches[0].stored), c.d3d);
        EXPECT_EQ(lumaset::ClassifySwitch(c.argument, lumaset::kSwitches[1].stored), c.noddraw);
        EXPECT_EQ(lumaset::ClassifySwitch(c.argument, lumaset::kSwitches[2].stored), c.forcevram);
    }
}

// Later occurrences override earlier ones; tab, CR, LF and FF separate arguments as blanks do, so
// the last case gives noddraw on and d3d off ("no" is not true): FTF.
TEST(SwitchModel, ParseArgumentsTakesLastOccurrenceAndKeepsDefaults) {
    struct {
        const char *arguments;
        const char *expected;
    } cases[] = {
        {"", "TFF"},
        {"   ", "TFF"},
        {"-Xmx256m -Dsun.java2d.ddforcevram\\=true", "TFT"},
        {"-Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true -Dsun.java2d.ddforcevram\\=true", "FTT"},
        {"-Dsun.java2d.d3d\\=false -Dsun.java2d.d3d\\=true", "TFF"},
        {"-Dsun.java2d.noddraw=true", "TFF"},
        {" \t-Dsun.java2d.noddraw\\=true\r\n\f-Dsun.java2d.d3d\\=no  ", "FTF"},
    };
    // An item that is no switch, such as -Xmx256m or one without the backslash, leaves every
    // default in place.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Describe(lumaset::ParseArguments(c.arguments)), c.expected);
    }
}
