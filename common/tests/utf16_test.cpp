#include <gtest/gtest.h>

#include <string>

#include "utf16.h"

using lumaset::utf16::toUtf16;
using lumaset::utf16::toUtf8;

TEST(Utf16, WellFormedTextRoundTrips) {
    const struct {
        const char *utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"C:\\Temp\\jar1.tmp", u"C:\\Temp\\jar1.tmp"},
        {"C:\\Users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", u"C:\\Users\\\u0418\u0432\u0430\u043D"},
        {"C:\\\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88", u"C:\\\u30BD\u30D5\u30C8"},
        {"\xCE\xA0\xCF\x81\xCE\xBF", u"\u03A0\u03C1\u03BF"},
        {"a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xEF\xBF\xBD", u"\uFFFD"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.utf8);
        std::u16string utf16;
        ASSERT_TRUE(toUtf16(row.utf8, &utf16));
        EXPECT_EQ(row.utf16, utf16);
        std::string utf8;
        ASSERT_TRUE(toUtf8(row.utf16, &utf8));
        EXPECT_EQ(row.utf8, utf8);
    }
}

TEST(Utf16, RefusesMalformedUtf8) {
    const char *const cases[] = {
        "\x80",              // continuation without a lead
        "a\xD0",             // cut after the lead
        "\xE3\x82",          // cut inside
        "\xC0\x80",          // overlong NUL
        "\xE0\x80\xAF",      // overlong slash
        "\xED\xA0\x80",      // an encoded surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xFF",              // no lead byte at all
        "\xD0\x41",          // lead followed by ASCII
    };
    for (const char *text : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        std::u16string utf16 = u"kept";
        EXPECT_FALSE(toUtf16(text, &utf16));
        EXPECT_EQ(u"kept", utf16);
    }
}

// The first and last value of each length, on both sides of the surrogates
// and of U+10FFFF: the tuner classifies a UTF-8 file's characters with it.
TEST(Utf16, DecodesTheFirstCharacterOrNone) {
    const struct {
        const char *bytes;
        size_t length;  // 0: refused
        char32_t code;
    } cases[] = {
        {"\x7F", 1, 0x7F},
        {"\xC2\x80", 2, 0x80},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xED\x9F\xBF", 3, 0xD7FF},
        {"\xEE\x80\x80", 3, 0xE000},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF4\x8F\xBF\xBFz", 4, 0x10FFFF},  // only the first character counts
        {"\xC3\xA9\xE3", 2, 0xE9},           // so does a cut one behind it
        {"", 0, 0},
        {"\xC1\xBF", 0, 0},              // overlong, two bytes
        {"\xE0\x9F\xBF", 0, 0},          // overlong, three bytes
        {"\xF0\x8F\xBF\xBF", 0, 0},      // overlong, four bytes
        {"\xED\xBF\xBF", 0, 0},          // the last surrogate
        {"\xF5\x80\x80\x80", 0, 0},      // a lead above U+10FFFF
        {"\xF8\x88\x80\x80\x80", 0, 0},  // five bytes
        {"\xE3\x82\xC3\xA9", 0, 0},      // a lead where a continuation belongs
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.bytes)));
        char32_t code = 0;
        EXPECT_EQ(row.length, lumaset::utf16::decodeUtf8(row.bytes, &code));
        if (row.length != 0) {
            EXPECT_EQ(row.code, code);
        }
    }
}

TEST(Utf16, RefusesUnpairedSurrogates) {
    const std::u16string cases[] = {
        std::u16string(1, char16_t(0xD83D)),                 // high at the end
        std::u16string{char16_t(0xDE00), u'a'},              // low alone
        std::u16string{char16_t(0xD83D), u'a'},              // high before a plain unit
        std::u16string{char16_t(0xD83D), char16_t(0xD83D)},  // two highs
    };
    for (const auto &text : cases) {
        std::string utf8 = "kept";
        EXPECT_FALSE(toUtf8(text, &utf8));
        EXPECT_EQ("kept", utf8);
    }
}

#ifdef _WIN32
TEST(Utf16, FixedBuffersTakeTheTerminatorIntoAccount) {
    using lumaset::utf16::toWide;
    wchar_t wide[4];
    EXPECT_TRUE(toWide("\xD0\x98\xD0\xB2\xD0\xB0", wide, 4));
    EXPECT_EQ(std::wstring(L"\u0418\u0432\u0430"), wide);
    EXPECT_FALSE(toWide("abcd", wide, 4));
    EXPECT_FALSE(toWide("\xC0\x80", wide, 4));

    char utf8[7];
    EXPECT_TRUE(toUtf8(L"\u0418\u0432\u0430", utf8, 7));
    EXPECT_STREQ("\xD0\x98\xD0\xB2\xD0\xB0", utf8);
    EXPECT_FALSE(toUtf8(L"\u0418\u0432\u0430a", utf8, 7));
    const wchar_t unpaired[] = {0xD83D, 0};
    EXPECT_FALSE(toUtf8(unpaired, utf8, 7));
}
#endif
