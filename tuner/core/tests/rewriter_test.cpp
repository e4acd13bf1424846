// The rewriter's text rules: the option text, ChangeOption, which lines are
// args lines of enabled entries, appended lines and line ends.
#include "core_test_util.h"

#include <gtest/gtest.h>

using namespace core_test;

namespace {

// The backslash before each equals sign is the properties-file escape that the rewriter writes and
// looks for. The "unescaped switch is not the switch" row shows that a plain equals sign is not
// recognised as the switch.
const std::string D3dF = "-Dsun.java2d.d3d\\=false", D3dT = "-Dsun.java2d.d3d\\=true";
const std::string NoDDT = "-Dsun.java2d.noddraw\\=true", NoDDF = "-Dsun.java2d.noddraw\\=false";
const std::string VramT = "-Dsun.java2d.ddforcevram\\=true", VramF = "-Dsun.java2d.ddforcevram\\=false";
// These are the three switches for kSilent, joined by single blanks. OptionText(kSilent) adds one
// more blank after them, as the next test checks.
const std::string kSilentArgs = D3dF + " " + NoDDT + " " + VramT;
// Every rewrite input starts with this line, so entry 0 counts as enabled. Only args lines of
// entry 0 are then rewritten.
const std::string kEnabled0 = "deployment.javaws.jre.0.enabled=true\n";

}  // namespace

TEST(Rewriter, OptionTextEndsInBlankOnlyWhenVramForced) {
    // kSilent's text ends in a blank, while the flipped values end at the last switch. That
    // trailing blank reappears only in args lines appended whole, as the AppendsArgsLine test
    // shows.
    EXPECT_EQ(lumaset::OptionText(kSilent), kSilentArgs + " ");
    EXPECT_EQ(lumaset::OptionText(MakeValues(true, false, false)), D3dT + " " + NoDDF + " " + VramF);
}

TEST(Rewriter, TuneEntryMatchesTrimmedKeyOnly) {
    lumaset::TuneEntry entry("0", lumaset::OptionText(kSilent));
    // The key may have white space around it, but its text must match exactly. So "00" and an "X"
    // in place of a dot both fail.
    EXPECT_TRUE(entry.IsMatch("  deployment.javaws.jre.0.args\t"));
    EXPECT_FALSE(entry.IsMatch("deployment.javaws.jre.00.args"));
    EXPECT_FALSE(entry.IsMatch("deploymentXjavaws.jre.0.args"));
    // IsSet turns true after a ChangeOption call, even one given an empty string.
    EXPECT_FALSE(entry.IsSet());
    entry.ChangeOption("");
    EXPECT_TRUE(entry.IsSet());
}

// One args line of enabled entry 0, rewritten with the silent values unless
// the row gives others.
TEST(Rewriter, ChangeOptionRules) {
    // Each row is one args line and the text it should become.
    struct {
        const char *name;
        std::string line, expected;
        // Rows take kSilent unless they name other values; only "all three flipped" does.
        Values values = kSilent;
    } cases[] = {
        {"appended after other arguments", "deployment.javaws.jre.0.args=-Xmx256m",
         "deployment.javaws.jre.0.args=-Xmx256m " + kSilentArgs},
        {"replaced where it stands", "deployment.javaws.jre.0.args=" + D3dT + " -Xmx256m",
         "deployment.javaws.jre.0.args=" + D3dF + " -Xmx256m " + NoDDT + " " + VramT},
        {"empty argument string", "deployment.javaws.jre.0.args=", "deployment.javaws.jre.0.args= " + kSilentArgs},
        {"already as wanted", "deployment.javaws.jre.0.args=" + kSilentArgs,
         "deployment.javaws.jre.0.args=" + kSilentArgs},
        {"all three flipped", "deployment.javaws.jre.0.args=" + kSilentArgs,
         "deployment.javaws.jre.0.args=" + D3dT + " " + NoDDF + " " + VramF, MakeValues(true, false, false)},
        {"every item with the name replaced", "deployment.javaws.jre.0.args=" + D3dT + " -Xmx1m " + D3dT,
         "deployment.javaws.jre.0.args=" + D3dF + " -Xmx1m " + D3dF + " " + NoDDT + " " + VramT},
        {"wanted text present keeps both", "deployment.javaws.jre.0.args=" + D3dF + " " + D3dT,
         "deployment.javaws.jre.0.args=" + D3dF + " " + D3dT + " " + NoDDT + " " + VramT},
        {"containment is a substring test", "deployment.javaws.jre.0.args=" + D3dF + "y",
         "deployment.javaws.jre.0.args=" + D3dF + "y " + NoDDT + " " + VramT},
        {"inner blanks survive, trailing lost", "deployment.javaws.jre.0.args=-Xa  " + D3dT + "   -Xb   ",
         "deployment.javaws.jre.0.args=-Xa  " + D3dF + "   -Xb " + NoDDT + " " + VramT},
        {"append keeps trailing blanks", "deployment.javaws.jre.0.args=-Xa  ",
         "deployment.javaws.jre.0.args=-Xa   " + kSilentArgs},
        {"blanks around the key kept", "  deployment.javaws.jre.0.args = -Xa",
         "  deployment.javaws.jre.0.args = -Xa " + kSilentArgs},
        {"colon becomes equals", "deployment.javaws.jre.0.args:-Xmx256m",
         "deployment.javaws.jre.0.args=-Xmx256m " + kSilentArgs},
        {"unescaped switch is not the switch", "deployment.javaws.jre.0.args=-Dsun.java2d.d3d=true",
         "deployment.javaws.jre.0.args=-Dsun.java2d.d3d=true " + kSilentArgs},
        {"longer item replaced whole", "deployment.javaws.jre.0.args=-J" + D3dT,
         "deployment.javaws.jre.0.args=" + kSilentArgs},
    };
    // Example from "replaced where it stands": D3dT is swapped in place for D3dF. The two switches
    // not found are then appended in order, each after one blank.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The "\n" after each line is the separator; the expected text keeps it.
        EXPECT_EQ(ReadAndRewrite(kEnabled0 + c.line + "\n", c.values), kEnabled0 + c.expected + "\n");
    }
}

TEST(Rewriter, LinesOtherThanEnabledArgsLinesAreCopied) {
    // These lines carry non-UTF-8 bytes and near-miss keys (other number, longer key, X for a dot,
    // a prefix). Each must come out byte for byte.
    const std::string content =
        "#comment \xC3\xA9\xFF\n"
        "deployment.javaws.jre.1.args=-Xa\n"
        "deployment.javaws.jre.00.args=-Xa\n"
        "deployment.javaws.jre.0.argsx=-Xa\n"
        "deploymentXjavaws.jre.0.args=-Xa\n"
        "x.deployment.javaws.jre.0.args=-Xa\n"
        "other.key=caf\xE9 \\= \x80\n";
    // The final args line already holds all three wanted switches, so the output equals the input.
    EXPECT_EQ(ReadAndRewrite(kEnabled0 + content + "deployment.javaws.jre.0.args=" + kSilentArgs + "\n", kSilent),
              kEnabled0 + content + "deployment.javaws.jre.0.args=" + kSilentArgs + "\n");
}

TEST(Rewriter, AppendsArgsLineForEntriesWithoutOne) {
    // Entry 0 has no args line here, so one is appended after the last line. It uses OptionText,
    // keeping kSilent's trailing blank.
    EXPECT_EQ(ReadAndRewrite("a=b\n" + kEnabled0, kSilent),
              "a=b\n" + kEnabled0 + "deployment.javaws.jre.0.args=" + kSilentArgs + " \n");
    // With the flipped values the appended line ends at VramF, without a blank.
    EXPECT_EQ(ReadAndRewrite(kEnabled0, MakeValues(true, false, false)),
              kEnabled0 + "deployment.javaws.jre.0.args=" + D3dT + " " + NoDDF + " " + VramF + "\n");
    // Two args lines of one entry: both rewritten, nothing appended.
    EXPECT_EQ(
        ReadAndRewrite(kEnabled0 + "deployment.javaws.jre.0.args=-Xa\ndeployment.javaws.jre.0.args=-Xb\n", kSilent),
        kEnabled0 + "deployment.javaws.jre.0.args=-Xa " + kSilentArgs + "\ndeployment.javaws.jre.0.args=-Xb " +
            kSilentArgs + "\n");
}

TEST(Rewriter, LineEndsBecomeTheGivenSeparator) {
    struct {
        const char *name;
        std::string content, expected;
    } cases[] = {
        {"empty file stays empty", "", ""},
        {"mixed ends", "a\r\nb\rc\nd", "a\nb\nc\nd\n"},
        {"empty lines stay", "\n\r\n\r", "\n\n\n"},
        {"CR then CR LF", "x\r\r\n", "x\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAndRewrite(c.content, kSilent), c.expected);
    }
}

// Behaviour where the plain rules would lose or corrupt the user's text.
TEST(Rewriter, SoundHandlingOfOddLines) {
    struct {
        const char *name;
        std::string content, expected;
    } cases[] = {
        {"number enabled twice is handled once", kEnabled0 + kEnabled0,
         kEnabled0 + kEnabled0 + "deployment.javaws.jre.0.args=" + kSilentArgs + " \n"},
        {"key with nothing behind it", kEnabled0 + "deployment.javaws.jre.0.args\n",
         kEnabled0 + "deployment.javaws.jre.0.args= " + kSilentArgs + "\n"},
        {"key with white space only behind it", kEnabled0 + "deployment.javaws.jre.0.args \t\n",
         kEnabled0 + "deployment.javaws.jre.0.args \t= " + kSilentArgs + "\n"},
        {"tab-separated arguments in one item survive",
         kEnabled0 + "deployment.javaws.jre.0.args=-Xa\t" + D3dT + "\t-Xb -Xc\n",
         kEnabled0 + "deployment.javaws.jre.0.args=-Xa\t" + D3dF + "\t-Xb -Xc " + NoDDT + " " + VramT + "\n"},
        {"separator is one whole character", kEnabled0 + "deployment.javaws.jre.0.args" + kEuro + "-Xa\n",
         kEnabled0 + "deployment.javaws.jre.0.args=-Xa " + kSilentArgs + "\n"},
        {"value behind white space keeps its first character", kEnabled0 + "deployment.javaws.jre.0.args -Xa\n",
         kEnabled0 + "deployment.javaws.jre.0.args =-Xa " + kSilentArgs + "\n"},
        {"longer key is another setting", kEnabled0 + "deployment.javaws.jre.0.args.old=-Xa\n",
         kEnabled0 + "deployment.javaws.jre.0.args.old=-Xa\ndeployment.javaws.jre.0.args=" + kSilentArgs + " \n"},
        {"bytes of other arguments kept", kEnabled0 + "deployment.javaws.jre.0.args=-Dx=caf\xE9\xC3\xA9 " + D3dT + "\n",
         kEnabled0 + "deployment.javaws.jre.0.args=-Dx=caf\xE9\xC3\xA9 " + D3dF + " " + NoDDT + " " + VramT + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAndRewrite(c.content, kSilent), c.expected);
    }
}

TEST(Rewriter, CarriageReturnAndLineFeedInSeparateReadsAreOneLineEnd) {
    // "b\r\r" holds a CR that is not followed by LF. It must give "b" and an empty line.
    const std::string content = kEnabled0 + "a\r\nb\r\rdeployment.javaws.jre.0.args=-Xa\r\n";
    // The input goes through TrickleSource, not ReadAndRewrite. Per the test's name, a CR and its
    // LF can arrive in separate reads. The expected text shows they still make one line end.
    TrickleSource in(content);
    StringSink out;
    // The enabled entries come from parsing the same content, and every line end becomes "\n".
    lumaset::Rewrite(in, out, Parse(content).m_EnabledJRE, kSilent, "\n");
    EXPECT_EQ(out.text, kEnabled0 + "a\nb\n\ndeployment.javaws.jre.0.args=-Xa " + kSilentArgs + "\n");
}
