// The unified diff of --dry-run, made from the rewrite's own edits, checked
// against what GNU `diff -u` prints for the same two files (each expectation
// was taken from it), or against the tool's earlier output.
#include "LumasetCore.h"
#include "unified_diff.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using lumaset::LineEdits;
using lumaset::cli::UnifiedDiff;
using lumaset::cli::WriteUnifiedDiff;

// LINES, each ended by EOL.
std::string Lines(std::initializer_list<std::string> lines, const std::string &eol = "\n") {
    std::string text;
    // Every line, the last included, gets EOL, so the text ends with a line end unless the list is
    // empty.
    for (const std::string &line : lines)
        text += line + eol;
    return text;
}

// The diff's header for files named F, then the hunks' LINES.
std::string Diff(std::initializer_list<std::string> lines) { return "--- F\n+++ F\n" + Lines(lines); }

// The diff written to a string, checking how it arrives: the header alone
// first, then pieces that each end at a line end.
std::string Written(const std::string &before, const std::string &after, const LineEdits &edits) {
    std::string diff;
    int calls = 0;
    // The sink both collects the diff and checks the order of the calls.
    EXPECT_TRUE(WriteUnifiedDiff(before, after, edits, "F", [&](const std::string &text, bool header) {
        // Only the first call may carry the header flag.
        EXPECT_EQ(calls++ == 0, header);
        // Each piece must end with LF. An empty piece maps to '\0' and fails the check.
        EXPECT_EQ('\n', text.empty() ? '\0' : text.back());
        diff += text;
        return true;
    }));
    return diff;
}

// What --dry-run prints for BEFORE, rewritten with the silent values and
// lines ended by SEPARATOR.
std::string DryRun(const std::string &before, const std::string &separator) {
    lumaset::StringSource parsed(before);
    // ReadSettings and Rewrite each get their own StringSource over the same text.
    const lumaset::Settings read = lumaset::ReadSettings(parsed);
    lumaset::StringSource in(before);
    lumaset::StringSink out;
    LineEdits edits;
    lumaset::Rewrite(in, out, read.m_EnabledJRE, lumaset::SilentValues(), separator, &edits);
    // The edit list must be empty exactly when the rewrite left the text unchanged.
    EXPECT_EQ(out.text == before, edits.empty());
    return Written(before, out.text, edits);
}

const std::string S = "-Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true -Dsun.java2d.ddforcevram\\=true";
const std::string E0 = "deployment.javaws.jre.0.enabled=true", E1 = "deployment.javaws.jre.1.enabled=true";
const std::string A0 = "deployment.javaws.jre.0.args=", A1 = "deployment.javaws.jre.1.args=";

// In the "seven unchanged lines" case, the edits sit at indexes 2 and 10. The gap is 10 - 3 = 7
// lines, more than six, so the output has two hunks. The first hunk starts at index 0 and covers 6
// lines. The second starts three lines before index 10, at 7, and ends with the one line "z": 12 -
// 7 = 5, printed as "-8,5".
TEST(UnifiedDiff, OfTheRewritePrintsWhatDiffUPrints) {
    const struct {
        // S is the switch text the silent values produce in an args value, with each '=' escaped
        // as '\=' as in the properties file. E0 and E1 are enabled lines, and A0 and A1 are
        // args-line prefixes for JREs 0 and 1.
        const char *what;
        std::string before, separator, expected;
    } cases[] = {
        {"a file as the rewrite writes it: nothing", Lines({A0 + S + " ", E0}), "\n", ""},
        {"one args line among others",
         Lines({"#deployment.properties", "deployment.javaws.jre.0.product=1.6.0_45",
                "deployment.javaws.jre.0.platform=1.6", "deployment.javaws.jre.0.path=C\\:\\\\jre6\\\\bin\\\\javaw.exe",
                A0 + "-Xmx256m", E0, "deployment.javaws.jre.0.registered=true",
                "deployment.javaws.jre.0.osname=Windows", "deployment.javaws.jre.0.osarch=x86"}),
         "\n",
         Diff({"@@ -2,7 +2,7 @@", " deployment.javaws.jre.0.product=1.6.0_45", " deployment.javaws.jre.0.platform=1.6",
               " deployment.javaws.jre.0.path=C\\:\\\\jre6\\\\bin\\\\javaw.exe", "-" + A0 + "-Xmx256m",
               "+" + A0 + "-Xmx256m " + S, " " + E0, " deployment.javaws.jre.0.registered=true",
               " deployment.javaws.jre.0.osname=Windows"})},
        {"the first and the last line, two hunks",
         Lines({A0 + "-Xa", E0, E1, "a", "b", "c", "d", "e", "f", "g", "h", A1 + "-Xb"}), "\n",
         Diff({"@@ -1,4 +1,4 @@", "-" + A0 + "-Xa", "+" + A0 + "-Xa " + S, " " + E0, " " + E1, " a", "@@ -9,4 +9,4 @@",
               " f", " g", " h", "-" + A1 + "-Xb", "+" + A1 + "-Xb " + S})},
        {"a line added at the end", Lines({"#c", E0}), "\n",
         Diff({"@@ -1,2 +1,3 @@", " #c", " " + E0, "+" + A0 + S + " "})},
        {"a line added at the end of a file without a final line end", "#c\n" + E0, "\n",
         Diff({"@@ -1,2 +1,3 @@", " #c", "-" + E0, "\\ No newline at end of file", "+" + E0, "+" + A0 + S + " "})},
        {"CR LF lines where the rewrite writes LF: every line",
         Lines({"#deployment.properties", A0 + "-Dsun.java2d.d3d\\=true", E0}, "\r\n"), "\n",
         Diff({"@@ -1,3 +1,3 @@", "-#deployment.properties\r", "-" + A0 + "-Dsun.java2d.d3d\\=true\r", "-" + E0 + "\r",
               "+#deployment.properties", "+" + A0 + S, "+" + E0})},
        {"CR LF lines where the rewrite writes CR LF: the args line",
         Lines({"#deployment.properties", A0 + "-Dsun.java2d.d3d\\=true", E0}, "\r\n"), "\r\n",
         Diff({"@@ -1,3 +1,3 @@", " #deployment.properties\r", "-" + A0 + "-Dsun.java2d.d3d\\=true\r",
               "+" + A0 + S + "\r", " " + E0 + "\r"})},
        {"LF lines where the rewrite writes CR LF: every line", Lines({"#c", E0, A0 + "-Xa"}), "\r\n",
         Diff({"@@ -1,3 +1,3 @@", "-#c", "-" + E0, "-" + A0 + "-Xa", "+#c\r", "+" + E0 + "\r",
               "+" + A0 + "-Xa " + S + "\r"})},
        {"a lone CR: one line becomes two", "a\rb\n" + E0 + "\n", "\n",
         Diff({"@@ -1,2 +1,4 @@", "-a\rb", "+a", "+b", " " + E0, "+" + A0 + S + " "})},
        {"six unchanged lines between two edits: one hunk",
         Lines({E0, E1, A0 + "-Xa", "1", "2", "3", "4", "5", "6", A1, "z"}), "\n",
         Diff({"@@ -1,11 +1,11 @@", " " + E0, " " + E1, "-" + A0 + "-Xa", "+" + A0 + "-Xa " + S, " 1", " 2", " 3", " 4",
               " 5", " 6", "-" + A1, "+" + A1 + " " + S, " z"})},
        {"seven unchanged lines between two edits: two hunks",
         Lines({E0, E1, A0 + "-Xa", "1", "2", "3", "4", "5", "6", "7", A1, "z"}), "\n",
         Diff({"@@ -1,6 +1,6 @@", " " + E0, " " + E1, "-" + A0 + "-Xa", "+" + A0 + "-Xa " + S, " 1", " 2", " 3",
               "@@ -8,5 +8,5 @@", " 5", " 6", " 7", "-" + A1, "+" + A1 + " " + S, " z"})},
        // The earlier diff, a search for common lines, matched the second
        // line's text with the first's new one: "-args=", " args= S",
        // "+args= S". The rewrite changed the first line, and says so.
        {"an empty args line, then one that holds the switches", Lines({E0, A0, A0 + " " + S, "#end"}), "\n",
         Diff({"@@ -1,4 +1,4 @@", " " + E0, "-" + A0, "+" + A0 + " " + S, " " + A0 + " " + S, " #end"})},
    };
    // Each case is rewritten with the silent values and the given separator, and its diff is
    // compared with the expected text.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.expected, DryRun(row.before, row.separator));
    }
}

// The diff here is far larger than the 64 KiB pieces the writer sends, so Written checks many
// pieces, each ending at a line end.
TEST(UnifiedDiff, OfALongFileWhoseEveryLineChanges) {
    // CR LF lines where the rewrite writes LF: one hunk, all removed lines first.
    std::string before, removed, added;
    for (int i = 0; i < 50000; ++i) {
        const std::string line = "deployment.line." + std::to_string(i);
        before += line + "\r\n";
        removed += "-" + line + "\r\n";
        added += "+" + line + "\n";
    }
    // Every line loses only its CR, yet all 50000 removed lines still come before all the added
    // ones in a single hunk.
    EXPECT_EQ("--- F\n+++ F\n@@ -1,50000 +1,50000 @@\n" + removed + added, DryRun(before, "\n"));
}

// The diff of given edits: the tool's earlier output, which GNU diff agreed with.
TEST(UnifiedDiff, OfGivenEditsPrintsWhatDiffUPrints) {
    const std::string twelve = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
    const struct {
        const char *what;
        std::string before, after;
        // Edits are given as a start and count in the before text, then a start and count in the
        // after text, both counted from zero. For example, {4,1,4,1} replaces the fifth line.
        LineEdits edits;
        // For "three lines of context", the edit at index 4 gets three lines above and three
        // below, from index 1 over 7 lines: "@@ -2,7 +2,7 @@".
        std::string expected;
    } cases[] = {
        {"no edits print nothing", "a\nb\n", "a\nb\n", {}, ""},
        {"three lines of context",
         "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
         "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n",
         {{4, 1, 4, 1}},
         "--- F\n+++ F\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        {"changes six lines apart share a hunk",
         twelve,
         "1\nTWO\n3\n4\n5\n6\n7\n8\nNINE\n10\n11\n12\n",
         {{1, 1, 1, 1}, {8, 1, 8, 1}},
         "--- F\n+++ F\n@@ -1,12 +1,12 @@\n 1\n-2\n+TWO\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+NINE\n 10\n 11\n 12\n"},
        {"changes seven lines apart are two hunks",
         twelve,
         "1\nTWO\n3\n4\n5\n6\n7\n8\n9\nTEN\n11\n12\n",
         {{1, 1, 1, 1}, {9, 1, 9, 1}},
         "--- F\n+++ F\n@@ -1,5 +1,5 @@\n 1\n-2\n+TWO\n 3\n 4\n 5\n@@ -7,6 +7,6 @@\n 7\n 8\n 9\n-10\n+TEN\n 11\n 12\n"},
        {"a last line without line end",
         "a\nb",
         "a\nb\r\n",
         {{1, 1, 1, 1}},
         "--- F\n+++ F\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\r\n"},
        {"a one-line range has no count",
         "a",
         "b\n",
         {{0, 1, 0, 1}},
         "--- F\n+++ F\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n"},
        {"an empty file", "", "x\ny\n", {{0, 0, 0, 2}}, "--- F\n+++ F\n@@ -0,0 +1,2 @@\n+x\n+y\n"},
        {"line ends alone",
         "a\nb\n",
         "a\r\nb\r\n",
         {{0, 2, 0, 2}},
         "--- F\n+++ F\n@@ -1,2 +1,2 @@\n-a\n-b\n+a\r\n+b\r\n"},
        {"removed lines come before added ones",
         "a\nb\nkeep\nc\nd\n",
         "A\nB\nkeep\nC\nD\n",
         {{0, 2, 0, 2}, {3, 2, 3, 2}},
         "--- F\n+++ F\n@@ -1,5 +1,5 @@\n-a\n-b\n+A\n+B\n keep\n-c\n-d\n+C\n+D\n"},
        {"a changed line and an appended one",
         "#c\nx.args=-Xa\ny\nz\n",
         "#c\nx.args=-Xa -D\ny\nz\nw.args=-D\n",
         {{1, 1, 1, 1}, {4, 0, 4, 1}},
         "--- F\n+++ F\n@@ -1,4 +1,5 @@\n #c\n-x.args=-Xa\n+x.args=-Xa -D\n y\n z\n+w.args=-D\n"},
        {"lines appended after long context",
         "k=1\na\nb\nc\n",
         "k=1\na\nb\nc\nadd=1\n",
         {{4, 0, 4, 1}},
         "--- F\n+++ F\n@@ -2,3 +2,4 @@\n a\n b\n c\n+add=1\n"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        // Each case writes the given edits with no rewrite involved, so only the writer is
        // checked.
        EXPECT_EQ(row.expected, Written(row.before, row.after, row.edits));
    }
}

// A value before and after, whole: the lines both begin or end with are the context.
TEST(UnifiedDiff, OfTwoTextsThatDifferInOneRun) {
    // UnifiedDiff finds the one run that differs. For "a v z" against "a w z", one line is shared
    // at the head and one at the tail, giving the edit {1,1,1,1} and a hunk of three lines.
    EXPECT_EQ("", UnifiedDiff("v\n", "v\n", "F"));
    // An empty before text gives the range "0,0", and the single added line is printed without a
    // count.
    EXPECT_EQ("--- F\n+++ F\n@@ -0,0 +1 @@\n+w\n", UnifiedDiff("", "w\n", "F"));
    EXPECT_EQ("--- F\n+++ F\n@@ -1,3 +1,3 @@\n a\n-v\n+w\n z\n", UnifiedDiff("a\nv\nz\n", "a\nw\nz\n", "F"));
}

TEST(UnifiedDiff, StopsWhenTheSinkFails) {
    int calls = 0;
    // The sink fails on its first call, the header, so nothing more is written and the result is
    // false.
    EXPECT_FALSE(WriteUnifiedDiff("a\n", "b\n", {{0, 1, 0, 1}}, "F", [&](const std::string &, bool) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(1, calls);
}

}  // namespace
