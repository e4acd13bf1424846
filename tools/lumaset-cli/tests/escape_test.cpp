// Control characters and bytes that are not UTF-8, shown escaped in the
// tool's lines; everything else, as it is.
#include "escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lumaset::cli::Escaped;
using lumaset::cli::Keep;

TEST(Escaped, ShowsEachControlCharacterAndStrayByte) {
    using namespace std::string_literals;
    const struct {
        const char *what;
        std::string text, expected;
    } cases[] = {
        {"printable text and UTF-8 stay", "/home/b Zoë Блок/€𝄞", "/home/b Zoë Блок/€𝄞"},
        {"a backslash stays: a Windows path reads as it is", R"(C:\Users\ann\x0a)", R"(C:\Users\ann\x0a)"},
        {"a line end cannot forge the next line", "x\nchanged /etc/passwd", R"(x\x0achanged /etc/passwd)"},
        {"CR, tab, and the bounds of C0", "\r\t\x01\x1f "s + "\0"s, R"(\x0d\x09\x01\x1f \x00)"},
        {"an escape sequence and DEL", "\x1b]0;owned\x07\x7f~", R"(\x1b]0;owned\x07\x7f~)"},
        {"C1 in UTF-8, CSI among them",
         "a\xc2\x80\xc2\x85\xc2\x9b"
         "31m\xc2\x9f\xc2\xa0",
         R"(a\u0080\u0085\u009b31m\u009f)"
         "\xc2\xa0"},
        {"the line and paragraph separators and the bidirectional controls, not their neighbours",
         "\xe2\x80\xa7\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaa\xe2\x80\xae\xe2\x80\xaf",
         "\xe2\x80\xa7"
         R"(\u2028\u2029\u202a\u202e)"
         "\xe2\x80\xaf"},
        {"the isolates' controls, not their neighbours", "\xe2\x81\xa5\xe2\x81\xa6\xe2\x81\xa9\xe2\x81\xaa",
         "\xe2\x81\xa5"
         R"(\u2066\u2069)"
         "\xe2\x81\xaa"},
        {"a lone byte above 0x7f, C1's own byte included",
         "\x9b"
         "2J\xff",
         R"(\x9b2J\xff)"},
        {"an overlong form", "\xc0\xaf\xe0\x80\x8a", R"(\xc0\xaf\xe0\x80\x8a)"},
        {"an encoded surrogate", "\xed\xa0\x80", R"(\xed\xa0\x80)"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},
        {"a sequence cut short, then ASCII",
         "\xe2\x80"
         "A\xe2",
         R"(\xe2\x80A\xe2)"},
        {"nothing", "", ""},
    };
    // The second check proves every expected text holds nothing Escaped would change; a backslash
    // passes as it is, so \x0a written out stays four characters.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.expected, Escaped(row.text));
        // What is shown holds nothing to escape: a text escaped twice reads as once.
        EXPECT_EQ(row.expected, Escaped(row.expected));
    }
}

// With Keep::kLayout, tab, LF and a CR directly before LF are kept; every other control is still
// escaped. In "ok\rforged\r\r\n" the first two CRs are escaped and only the last, which an LF
// follows, is kept.
TEST(Escaped, KeepsALinesLayoutWhenAsked) {
    const struct {
        const char *what;
        std::string text, expected;
    } cases[] = {
        {"tab, CR LF and LF stay; other controls do not", "a\tb\r\n\x0b\x0c\x1b[2J\xc2\x9b\xff\xe2\x80\xae\n",
         "a\tb\r\n"
         R"(\x0b\x0c\x1b[2J\u009b\xff\u202e)"
         "\n"},
        {"a CR that no LF follows would overwrite the line", "ok\rforged\r\r\n",
         R"(ok\x0dforged\x0d)"
         "\r\n"},
        {"a CR at the end of a text", "a\r", R"(a\x0d)"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.expected, Escaped(row.text, Keep::kLayout));
    }
}

}  // namespace
