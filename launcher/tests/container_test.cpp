// The container scan on in-memory files: the stdio-only operations behave the
// same natively and in the Windows image.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

#include "launcher.h"
#include "pe_headers.h"

namespace {

// Both texts are 38 characters, SIGNATURE_LENGTH, and the Signatures test checks them against the
// launcher's own symbols, so each container below is built from these copies.
const std::string silent = "{687BCF32-1A77-43f0-8707-FED476A09A0D}";
const std::string interactive = "{59A39A45-C95C-46c8-BFF3-BDF22943DFDA}";
// Stands in for the launcher image: both own copies, the silent one first.
const std::string image = "MZ image " + silent + " rdata " + interactive + " end of image";

// Owns a tmpfile() stream that holds BYTES and is rewound, so each case scans from offset 0. The
// stream is open for update, so it can be read right after being written, and closing it in the
// destructor also deletes the file.
struct TempFile {
    FILE *stream;
    explicit TempFile(const std::string &bytes) : stream(tmpfile()) {
        fwrite(bytes.data(), 1, bytes.size(), stream);
        rewind(stream);
    }
    ~TempFile() { fclose(stream); }
};

// Gives the text that CALL throws as const char *, or an empty string when CALL returns. Callers
// pass lambdas without captures, the only kind that converts to this function pointer, so a case's
// data travels through STREAM.
std::string thrown(void (*call)(FILE *), FILE *stream) {
    try {
        call(stream);
    } catch (const char *message) {
        return message;
    }
    return "";
}

}  // namespace

// Worked row: "in middle" has 3 bytes before the 38-character text, so the stream stops at 41, and
// a miss reads to the end, 17 for "absent". The brace rows pin the matching: the scan goes on
// after the byte that broke a partial match. When that byte is the text's own opening brace ("x{"
// + silent, "x{687B" + silent), the occurrence is missed and the scan ends at 44. After "{687X",
// the text is found at 5 + 38 = 43.
TEST(SetPosBySignature, StopsRightAfterTheTextOrAtTheEnd) {
    struct {
        const char *name;
        std::string content;
        bool found;
        long position;  // after the scan
    } cases[] = {
        {"at start", silent + "rest", true, 38},
        {"in middle", "abc" + silent + "rest", true, 41},
        {"last bytes", "abc" + silent, true, 41},
        {"absent", "no signature here", false, 17},
        {"empty file", "", false, 0},
        {"lone brace before", "x{" + silent + "rest", false, 44},
        {"begun text before", "x{687B" + silent, false, 44},
        {"brace after a partial match", "{687X" + silent, true, 43},
        {"one letter in other case", "ab" + std::string("{687BCF32-1A77-43F0-8707-FED476A09A0D}"), false, 40},
        {"cut short at the end", "ab" + silent.substr(0, 37), false, 39},
    };
    // "last bytes" stops at 41, the file's end, yet feof must stay clear, because nothing is read
    // past the text's last byte. Every miss sets it.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        TempFile file(row.content);
        EXPECT_EQ(row.found, setPosBySignature(file.stream, silentSignature, SIGNATURE_LENGTH));
        EXPECT_EQ(row.position, ftell(file.stream));
        EXPECT_EQ(!row.found, feof(file.stream) != 0);
    }
}

TEST(SetPosBySignature, EndsOnAReadErrorInsteadOfReadingOn) {
    // A stream open only for writing fails every read with its error indicator set.
    const char *path = "container_test_write_only.bin";
    FILE *stream = fopen(path, "wb");
    ASSERT_NE(nullptr, stream);
    // Here a read yields neither bytes nor end-of-file. The scan must still stop, return false and
    // leave the error indicator set for the caller.
    EXPECT_FALSE(setPosBySignature(stream, silentSignature, SIGNATURE_LENGTH));
    EXPECT_NE(0, ferror(stream));
    fclose(stream);
    remove(path);
}

TEST(SetPosBySignature, RejectsInvalidArguments) {
    TempFile file(silent);
    // Each row breaks one argument and keeps the others valid: a null stream, a null text, or a
    // length of 0. All three are answered with the same thrown text.
    struct {
        const char *name;
        FILE *stream;
        const char *text;
        int length;
    } cases[] = {
        {"null stream", nullptr, silentSignature, SIGNATURE_LENGTH},
        {"null text", file.stream, nullptr, SIGNATURE_LENGTH},
        {"empty text", file.stream, silentSignature, 0},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        std::string message;
        try {
            setPosBySignature(row.stream, row.text, row.length);
        } catch (const char *text) {
            message = text;
        }
        EXPECT_EQ("Invalid argumets passed to \"setPosBySignature\"", message);
    }
}

TEST(Signatures, AreTheTwoTextsOfTheContainerFormat) {
    EXPECT_EQ(silent, silentSignature);
    EXPECT_EQ(interactive, interactiveSignature);
}

// The image already holds both texts, silent first, and the scan passes over those copies. The
// mixed rows fix the choice after them. An interactive text following an appended silent one wins,
// and the archive starts after it ("tail"). A silent text after an appended interactive one is
// archive content. With "empty archive", the stream stands at the file's end.
TEST(LocateArchive, FindsTheModeAndTheFirstArchiveByte) {
    struct {
        const char *name;
        std::string appended;
        const char *message;  // empty: found
        bool interactive;
        std::string archive;  // the bytes from where the stream stands
    } cases[] = {
        {"silent", silent + "PK archive", "", false, "PK archive"},
        {"interactive", interactive + "PK archive", "", true, "PK archive"},
        {"empty archive", silent, "", false, ""},
        {"silent archive holding the interactive text", silent + "PK" + interactive + "tail", "", true, "tail"},
        {"interactive archive holding the silent text", interactive + "PK" + silent + "tail", "", true,
         "PK" + silent + "tail"},
        {"nothing appended", "", "Jar signature not found.", false, ""},
        {"no signature appended", "PK archive", "Jar signature not found.", false, ""},
        {"brace before the signature", "{" + silent + "PK", "Jar signature not found.", false, ""},
        {"signature in other case", "{687bcf32-1A77-43f0-8707-FED476A09A0D}PK", "Jar signature not found.", false, ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        TempFile file(image + row.appended);
        bool interactiveFlag = false;
        std::string message;
        try {
            locateArchive(file.stream, &interactiveFlag);
        } catch (const char *text) {
            message = text;
        }
        EXPECT_EQ(row.message, message);
        if (message.empty()) {
            EXPECT_EQ(row.interactive, interactiveFlag);
            // One byte more than expected is asked for, so an archive that runs past the expected
            // bytes shows up as a longer string rather than a match.
            std::string rest(row.archive.size() + 1, '\0');
            rest.resize(fread(&rest[0], 1, rest.size(), file.stream));
            EXPECT_EQ(row.archive, rest);
        }
    }
}

// None of these images holds its own two texts silent-then-interactive. Even with a proper silent
// text appended, the scan reports the signature missing.
TEST(LocateArchive, FindsNothingInAnImageWithoutItsOwnTextsInOrder) {
    const std::string images[] = {
        "image without texts",
        "image " + interactive + " then " + silent,
        "image with only " + silent,
    };
    for (const auto &bytes : images) {
        SCOPED_TRACE(bytes);
        TempFile file(bytes + silent + "PK");
        EXPECT_EQ("Jar signature not found.", thrown(
                                                  [](FILE *stream) {
                                                      bool flag = false;
                                                      locateArchive(stream, &flag);
                                                  },
                                                  file.stream));
    }
}

// Worked: positions 0, 4 and 10 of a 10-byte file give 10, 6 and 0, each time with the position
// restored. A null stream throws instead of giving a size.
TEST(GetRestOfFileSize, CountsToTheEndAndKeepsThePosition) {
    TempFile file("0123456789");
    for (long position : {0L, 4L, 10L}) {
        SCOPED_TRACE(position);
        fseek(file.stream, position, SEEK_SET);
        EXPECT_EQ(10 - position, getRestOfFileSize(file.stream));
        EXPECT_EQ(position, ftell(file.stream));
    }
    EXPECT_EQ("Invalid argumet passed to \"getRestOfFileSize\"",
              thrown([](FILE *) { getRestOfFileSize(nullptr); }, nullptr));
}

// Layout: PE headers, text with both own copies, a silent text, the 10-byte archive and a 14-byte
// table. START is the archive's first byte and REST is its length to the end, 24. Only a table
// lying wholly at or after START and ending exactly at the file's end shortens the archive; "table
// taking the whole rest" gives 0.
TEST(GetArchiveSize, EndsAtASoundCertificateTableOnly) {
    using testsupport::PeHeaders;
    const std::string texts = " rdata " + silent + " " + interactive + " end";
    const std::string archive = "PK archive";
    const std::string table = std::string("\x10\0\0\0\0\2\2\0 table", 14);
    const uint32_t start = testsupport::peHeadersLength + texts.size() + silent.size();  // of the archive
    const uint32_t end = start + archive.size() + table.size();
    const uint32_t tableAt = start + archive.size();
    const int32_t rest = end - start;
    // Each header row changes one field from the first row: too few data directories, an optional
    // header ending inside the entry, an unknown magic, no PE signature where the DOS header
    // points, or headers reaching START or past the end. All of these give REST. In "size
    // overflowing onto the end", 0xFFFFFFF0 + end + 0x10 wraps in 32 bits to exactly END, yet REST
    // is expected.
    struct {
        const char *name;
        PeHeaders headers;
        int32_t size;
    } cases[] = {
        {"unsigned image", {0x20B, 16, 240, 64, 0, 0}, rest},
        {"table after the archive", {0x20B, 16, 240, 64, tableAt, (uint32_t)table.size()}, (int32_t)archive.size()},
        {"table after the archive of a 32-bit image",
         {0x10B, 16, 224, 64, tableAt, (uint32_t)table.size()},
         (int32_t)archive.size()},
        {"table taking the whole rest", {0x20B, 16, 240, 64, start, (uint32_t)rest}, 0},
        {"offset past the end", {0x20B, 16, 240, 64, end + 8, (uint32_t)table.size()}, rest},
        {"offset inside the image", {0x20B, 16, 240, 64, 100, end - 100}, rest},
        {"offset inside the signature", {0x20B, 16, 240, 64, start - 10, end - start + 10}, rest},
        {"size short of the end", {0x20B, 16, 240, 64, tableAt, (uint32_t)table.size() - 8}, rest},
        {"size past the end", {0x20B, 16, 240, 64, tableAt, (uint32_t)table.size() + 8}, rest},
        {"size overflowing onto the end", {0x20B, 16, 240, 64, 0xFFFFFFF0u, end + 0x10}, rest},
        {"largest size", {0x20B, 16, 240, 64, tableAt, 0xFFFFFFFFu}, rest},
        {"offset without a size", {0x20B, 16, 240, 64, tableAt, 0}, rest},
        {"four data directories", {0x20B, 4, 240, 64, tableAt, (uint32_t)table.size()}, rest},
        {"optional header ending inside the entry", {0x20B, 16, 112 + 36, 64, tableAt, (uint32_t)table.size()}, rest},
        {"unknown optional header", {0x107, 16, 240, 64, tableAt, (uint32_t)table.size()}, rest},
        {"no PE signature where the DOS header points", {0x20B, 16, 240, 8, tableAt, (uint32_t)table.size()}, rest},
        {"headers at the archive's start", {0x20B, 16, 240, start, tableAt, (uint32_t)table.size()}, rest},
        {"headers past the end", {0x20B, 16, 240, 0xFFFFFFF0u, tableAt, (uint32_t)table.size()}, rest},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        TempFile file(testsupport::peHeaders(row.headers) + texts + silent + archive + table);
        fseek(file.stream, start, SEEK_SET);
        EXPECT_EQ(row.size, getArchiveSize(file.stream));
        // The stream is back at START with EOF clear, so the archive can be read from there next.
        EXPECT_EQ((long)start, ftell(file.stream));
        EXPECT_EQ(0, feof(file.stream));
    }
}

// Without PE headers, the size is always the bytes after the position. Each file is probed at
// offset 0, at its half and at its end; for "MZ" that gives 2, 1 and 0.
TEST(GetArchiveSize, IsTheRestOfAFileWithoutPeHeaders) {
    for (const std::string &bytes : {std::string(""), std::string("MZ"), image + silent + "PK archive"}) {
        SCOPED_TRACE(bytes);
        TempFile file(bytes);
        for (long position : {0L, (long)bytes.size() / 2, (long)bytes.size()}) {
            fseek(file.stream, position, SEEK_SET);
            EXPECT_EQ((int32_t)bytes.size() - position, getArchiveSize(file.stream));
            EXPECT_EQ(position, ftell(file.stream));
        }
    }
}
