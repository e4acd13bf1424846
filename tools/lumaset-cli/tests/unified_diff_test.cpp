// The unified diff of --dry-run, checked against what `diff -u` prints for
// the same two files (each expectation was taken from GNU diff).
#include "unified_diff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lumaset::cli::UnifiedDiff;

TEST(UnifiedDiff, PrintsWhatDiffUPrints) {
    const std::string twelve = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
    const struct {
        const char *what;
        std::string before, after, expected;
    } cases[] = {
        {"equal texts print nothing", "a\nb\n", "a\nb\n", ""},
        {"three lines of context", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n",
         "--- F\n+++ F\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        {"changes six lines apart share a hunk", twelve, "1\nTWO\n3\n4\n5\n6\n7\n8\nNINE\n10\n11\n12\n",
         "--- F\n+++ F\n@@ -1,12 +1,12 @@\n 1\n-2\n+TWO\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+NINE\n 10\n 11\n 12\n"},
        {"changes seven lines apart are two hunks", twelve, "1\nTWO\n3\n4\n5\n6\n7\n8\n9\nTEN\n11\n12\n",
         "--- F\n+++ F\n@@ -1,5 +1,5 @@\n 1\n-2\n+TWO\n 3\n 4\n 5\n@@ -7,6 +7,6 @@\n 7\n 8\n 9\n-10\n+TEN\n 11\n 12\n"},
        {"a last line without line end", "a\nb", "a\nb\r\n",
         "--- F\n+++ F\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\r\n"},
        {"a one-line range has no count", "a", "b\n",
         "--- F\n+++ F\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n"},
        {"an empty file", "", "x\ny\n", "--- F\n+++ F\n@@ -0,0 +1,2 @@\n+x\n+y\n"},
        {"line ends alone", "a\nb\n", "a\r\nb\r\n", "--- F\n+++ F\n@@ -1,2 +1,2 @@\n-a\n-b\n+a\r\n+b\r\n"},
        {"removed lines come before added ones", "a\nb\nkeep\nc\nd\n", "A\nB\nkeep\nC\nD\n",
         "--- F\n+++ F\n@@ -1,5 +1,5 @@\n-a\n-b\n+A\n+B\n keep\n-c\n-d\n+C\n+D\n"},
        {"a changed line and an appended one", "#c\nx.args=-Xa\ny\nz\n", "#c\nx.args=-Xa -D\ny\nz\nw.args=-D\n",
         "--- F\n+++ F\n@@ -1,4 +1,5 @@\n #c\n-x.args=-Xa\n+x.args=-Xa -D\n y\n z\n+w.args=-D\n"},
        {"lines appended after long context", "k=1\na\nb\nc\n", "k=1\na\nb\nc\nadd=1\n",
         "--- F\n+++ F\n@@ -2,3 +2,4 @@\n a\n b\n c\n+add=1\n"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.expected, UnifiedDiff(row.before, row.after, "F"));
    }
}

TEST(UnifiedDiff, ShowsNewLineEndsOnEveryLineOfALongFile) {
    // Every line differs: one hunk, all removed lines first. A search for
    // common lines over every pair would not end within the test's time.
    std::string before, after, expected = "--- F\n+++ F\n@@ -1,50000 +1,50000 @@\n";
    for (int i = 0; i < 50000; ++i) {
        const std::string line = "deployment.line." + std::to_string(i);
        before += line + "\n";
        after += line + "\r\n";
    }
    std::string removed, added;
    for (int i = 0; i < 50000; ++i) {
        removed += "-deployment.line." + std::to_string(i) + "\n";
        added += "+deployment.line." + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(expected + removed + added, UnifiedDiff(before, after, "F"));
}

}  // namespace
