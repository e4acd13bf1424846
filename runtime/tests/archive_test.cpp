// The archive reader and the manifest parser, natively.
#include <gtest/gtest.h>

#include <functional>

#include "manifest.h"
#include "zip_archive.h"
#include "zip_builder.h"

using namespace ziptest;

namespace {

// Turns entry bytes into a string so that EXPECT_EQ can compare them with Item::data and print a
// readable difference on failure.
std::string text(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// The third field is the method number: 8 for deflate, 0 for stored. The damage cases below rely
// on this order: centralOffsets[1] is a/B.dll and centralOffsets[2] is a/logo.gif. a/B.dll is 5004
// bytes, so it has a real deflate stream. The list also covers an empty deflated entry and a
// stored folder entry.
const std::vector<Item> kItems = {
    {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: a.B\r\n\r\n", 8},
    {"a/B.dll", std::string(5000, 'x') + "tail", 8},
    {"a/logo.gif", "GIF89a stored bytes", 0},
    {"a/empty", "", 8},
    {"a/", "", 0},
};

}  // namespace

TEST(ZipArchive, ReadsStoredDeflatedEmptyAndFolderEntries) {
    archive::ZipArchive zip;
    std::string error;
    ASSERT_TRUE(zip.open(build(kItems).bytes, &error)) << error;
    // The folder entry "a/" counts as an entry, so all five items must be listed.
    ASSERT_EQ(zip.entries().size(), kItems.size());
    for (const Item &item : kItems) {
        SCOPED_TRACE(item.name);
        std::vector<uint8_t> data;
        // Every entry must read back byte for byte, including "a/empty" and the folder "a/", which
        // both read as an empty string.
        ASSERT_TRUE(zip.read(item.name, &data, &error)) << error;
        EXPECT_EQ(text(data), item.data);
    }
    std::vector<uint8_t> data;
    EXPECT_FALSE(zip.read("a/missing", &data, &error));
    // A missing name fails with this exact message, not just any error.
    EXPECT_EQ(error, "no entry a/missing");
}

// Each case damages a good archive; the reader must refuse it with its own
// error, at opening or at reading the entry a/B.dll.
TEST(ZipArchive, RefusesDamagedArchivesWithAClearError) {
    // atRead separates damage that open() must already refuse from damage that only shows when
    // a/B.dll is read. The error is matched as a substring, so a case only pins the part it names.
    struct Case {
        const char *what;
        std::function<void(Archive &)> damage;
        const char *error;
        bool atRead;
    } cases[] = {
        {"empty file", [](Archive &a) { a.bytes.clear(); }, "not an archive", false},
        {"truncated end record", [](Archive &a) { a.bytes.resize(a.bytes.size() - 5); }, "not an archive", false},
        {"truncated in the data", [](Archive &a) { a.bytes.erase(a.bytes.begin() + 100, a.bytes.begin() + 200); },
         "central directory lies outside", false},
        {"text, not an archive", [](Archive &a) { a.bytes.assign(300, 'x'); }, "not an archive", false},
        {"bad CRC", [](Archive &a) { set32(a.bytes, a.centralOffsets[1] + kCentralCrc, 0x12345678); },
         "CRC mismatch: a/B.dll", true},
        {"damaged deflate stream",
         [](Archive &a) {
             // Each local header has a fixed 30 bytes, followed by the name "a/B.dll" of 7 bytes,
             // so offset 37 past the header start is the first byte of the compressed data. XOR
             // with 0x5a flips six of those bytes. Only the name is expected, because the
             // inflater's own wording may vary.
             for (size_t i = 0; i < 6; ++i)
                 a.bytes[a.localOffsets[1] + 30 + 7 + i] ^= 0x5a;
         },
         "a/B.dll", true},
        {"entry longer than it says", [](Archive &a) { set32(a.bytes, a.centralOffsets[1] + kCentralLength, 4000); },
         "damaged compressed data: a/B.dll", true},
        {"entry shorter than it says", [](Archive &a) { set32(a.bytes, a.centralOffsets[1] + kCentralLength, 6000); },
         "damaged compressed data: a/B.dll", true},
        {"central directory past the end", [](Archive &a) { set32(a.bytes, a.endOffset + kEndCdOffset, 0x7fffffff); },
         "central directory lies outside", false},
        {"central directory longer than the file",
         [](Archive &a) { set32(a.bytes, a.endOffset + kEndCdLength, 0x10000); }, "central directory lies outside",
         false},
        {"more entries than recorded",
         [](Archive &a) {
             // The end record has two 16-bit entry counts, one at kEndCount and one two bytes
             // before it. Both become 9 while the directory holds five records, so they agree with
             // each other and still overstate the directory.
             set16(a.bytes, a.endOffset + kEndCount, 9);
             set16(a.bytes, a.endOffset + kEndCount - 2, 9);
         },
         "damaged central directory", false},
        {"local header offset past the end",
         [](Archive &a) { set32(a.bytes, a.centralOffsets[1] + kCentralOffset, 0x00ffffff); },
         "damaged local header: a/B.dll", false},
        {"local header offset into other data",
         [](Archive &a) { set32(a.bytes, a.centralOffsets[1] + kCentralOffset, 3); }, "damaged local header: a/B.dll",
         false},
        {"data length past the end",
         [](Archive &a) { set32(a.bytes, a.centralOffsets[1] + kCentralCompressed, 0x00ffffff); },
         "entry data lies outside the archive: a/B.dll", false},
        {"ZIP64 length marker", [](Archive &a) { set32(a.bytes, a.centralOffsets[1] + kCentralLength, 0xffffffff); },
         "ZIP64 entries are not supported: a/B.dll", false},
        {"ZIP64 end record", [](Archive &a) { set32(a.bytes, a.endOffset + kEndCdOffset, 0xffffffff); },
         "ZIP64 archives are not supported", false},
        {"encrypted entry", [](Archive &a) { set16(a.bytes, a.centralOffsets[1] + kCentralFlags, 1); },
         "encrypted entries are not supported: a/B.dll", false},
        {"unsupported method", [](Archive &a) { set16(a.bytes, a.centralOffsets[1] + kCentralMethod, 12); },
         "unsupported compression method 12: a/B.dll", false},
        {"stored entry with two lengths", [](Archive &a) { set32(a.bytes, a.centralOffsets[2] + kCentralLength, 3); },
         "stored entry with two lengths: a/logo.gif", false},
    };
    // Each case damages a freshly built archive, so no damage carries over from an earlier case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Archive a = build(kItems);
        c.damage(a);
        archive::ZipArchive zip;
        std::string error;
        bool opened = zip.open(a.bytes, &error);
        if (c.atRead) {
            ASSERT_TRUE(opened) << error;
            std::vector<uint8_t> data;
            EXPECT_FALSE(zip.read("a/B.dll", &data, &error));
        } else {
            EXPECT_FALSE(opened);
        }
        // Failure alone is not enough: the message must contain the case's own error, which is
        // printed in full when it doesn't.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Covers parent steps, leading and mid-path; an absolute path; a drive prefix; backslash
// separators; an empty path component; and the same name twice. Only the first case pins the name
// in the message.
TEST(ZipArchive, RefusesUnsafeAndDuplicateNames) {
    struct Case {
        std::vector<Item> items;
        const char *error;
    } cases[] = {
        {{{"../evil.dll", "x", 0}}, "unsafe entry name: ../evil.dll"},
        {{{"a/../../evil.dll", "x", 0}}, "unsafe entry name"},
        {{{"/etc/passwd", "x", 0}}, "unsafe entry name"},
        {{{"C:evil.dll", "x", 0}}, "unsafe entry name"},
        {{{"a\\..\\evil.dll", "x", 0}}, "unsafe entry name"},
        {{{"a//b", "x", 0}}, "unsafe entry name"},
        {{{"a/b", "x", 0}, {"a/b", "y", 0}}, "duplicate entry: a/b"},
    };
    for (const Case &c : cases) {
        // The duplicate case has two items that are both named a/b, so the first name is enough
        // for the trace.
        SCOPED_TRACE(c.items[0].name);
        archive::ZipArchive zip;
        std::string error;
        EXPECT_FALSE(zip.open(build(c.items).bytes, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// An entry whose data holds another entry's record: two names for the same
// bytes, the building block of archives that inflate far beyond their size.
TEST(ZipArchive, RefusesOverlappingEntries) {
    // The bytes before b's central record are b's local header and its 100 stored bytes, a
    // complete local record of its own.
    Archive inner = build({{"b", std::string(100, 'b'), 0}});
    std::string record(inner.bytes.begin(), inner.bytes.begin() + inner.centralOffsets[0]);
    // That record becomes a's stored data, so b's record also sits inside a.
    Archive a = build({{"a", record, 0}, {"b", std::string(100, 'b'), 0}});
    // Point b's central record at the copy inside a's data.
    set32(a.bytes, a.centralOffsets[1] + kCentralOffset, static_cast<uint32_t>(30 + 1));
    archive::ZipArchive zip;
    std::string error;
    EXPECT_FALSE(zip.open(a.bytes, &error));
    // The message names both entries, with a first because its span contains b's.
    EXPECT_EQ(error, "overlapping entries: a and b");
}

// A null mainClass or classPath means that header must be absent. A continuation line drops its
// leading space and joins the previous value: "com.x." + "Ma" + "in" gives "com.x.Main". Only the
// section before the first blank line counts, lookups ignore case, a repeated header keeps its
// last value, and the value starts after the first ": ".
TEST(Manifest, ReadsTheMainSectionByJarRules) {
    struct Case {
        const char *what;
        std::string text;
        const char *mainClass;
        const char *classPath;
    } cases[] = {
        {"CR LF", "Manifest-Version: 1.0\r\nMain-Class: com.x.Main\r\nClass-Path: lib.jar\r\n\r\n", "com.x.Main",
         "lib.jar"},
        {"LF, no final line end", "Main-Class: com.x.Main\nClass-Path: lib.jar", "com.x.Main", "lib.jar"},
        {"CR alone", "Main-Class: com.x.Main\rClass-Path: lib.jar\r", "com.x.Main", "lib.jar"},
        {"continuation lines", "Main-Class: com.x.\r\n Ma\r\n in\r\n", "com.x.Main", nullptr},
        {"names ignore case", "main-class: com.x.Main\n", "com.x.Main", nullptr},
        {"later header wins", "Main-Class: a.A\nMain-Class: b.B\n", "b.B", nullptr},
        {"main section only", "Manifest-Version: 1.0\n\nName: x\nMain-Class: com.x.Other\n", nullptr, nullptr},
        {"value with colons", "Main-Class: a: b\n", "a: b", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        archive::Manifest manifest;
        std::string error;
        // Every case here is a valid manifest, so parse() must succeed before the lookups mean
        // anything.
        ASSERT_TRUE(manifest.parse(c.text, &error)) << error;
        const std::string *mainClass = manifest.find("Main-Class");
        const std::string *classPath = manifest.find("Class-Path");
        if (c.mainClass) {
            ASSERT_NE(mainClass, nullptr);
            EXPECT_EQ(*mainClass, c.mainClass);
        } else {
            EXPECT_EQ(mainClass, nullptr);
        }
        if (c.classPath) {
            ASSERT_NE(classPath, nullptr);
            EXPECT_EQ(*classPath, c.classPath);
        } else {
            EXPECT_EQ(classPath, nullptr);
        }
    }
}

// Errors number lines from 1. "Main-Class:a.B" lacks the space after the colon and is refused as
// no header. A name with a space is refused as an invalid name, and a colon with no name is not a
// header.
TEST(Manifest, RefusesLinesThatAreNotHeaders) {
    struct Case {
        std::string text;
        const char *error;
    } cases[] = {
        {" continued\n", "manifest line 1 continues no header"},
        {"Main-Class: a.B\nno colon here\n", "manifest line 2 is not a header"},
        {"Main-Class:a.B\n", "manifest line 1 is not a header"},
        {": value\n", "manifest line 1 is not a header"},
        {"Main Class: a.B\n", "manifest line 1 has an invalid header name"},
        {std::string("Main-Class: a\0B\n", 16), "manifest line 1 holds a NUL byte"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        archive::Manifest manifest;
        std::string error;
        EXPECT_FALSE(manifest.parse(c.text, &error));
        EXPECT_EQ(error, c.error);
    }
}

// Dots become slashes and ".dll" is added, with "-ARCH" before it when an architecture is given.
// Valid names are non-empty dot-separated parts that don't start with a digit and may hold $ and
// _. Empty parts, slashes, backslashes and spaces are all refused.
TEST(Manifest, MapsOnlyValidClassNamesToModuleEntries) {
    EXPECT_EQ(archive::moduleEntryName("com.sun.deploy.config.Config"), "com/sun/deploy/config/Config.dll");
    EXPECT_EQ(archive::moduleEntryName("com.x.Main", "x86"), "com/x/Main-x86.dll");
    EXPECT_EQ(archive::moduleEntryName("Main", "x64"), "Main-x64.dll");
    for (const char *good : {"Main", "com.x.Main", "a.b$C", "_x.y1"})
        EXPECT_TRUE(archive::isValidClassName(good)) << good;
    for (const char *bad : {"", ".a", "a.", "a..b", "a/b", "a.1b", "..", "a b", "a\\b"})
        EXPECT_FALSE(archive::isValidClassName(bad)) << bad;
}
