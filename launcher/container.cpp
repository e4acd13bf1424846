// The payload container: the launcher image, one signature, then the archive
// to the end of the file, or to the certificate table that signing appends.
// The signature in front of the archive sets the mode.
#include "launcher.h"

#include <string.h>

#ifdef _WIN32
#include <windows.h>

#include "c_file.h"

// Tests replace this to reach a cut-short path, which Wine cannot start.
#ifndef LAUNCHER_GET_MODULE_FILE_NAME
#define LAUNCHER_GET_MODULE_FILE_NAME GetModuleFileNameW
#endif
#endif

// One array, so that the silent text lies before the interactive one in the
// image and neither is emitted twice.
// Every delivered container carries these texts; kept exactly: docs/kept-on-purpose.md.
static const char signatures[2][SIGNATURE_LENGTH + 1] = {
    "{687BCF32-1A77-43f0-8707-FED476A09A0D}",
    "{59A39A45-C95C-46c8-BFF3-BDF22943DFDA}",
};
const char *const silentSignature = signatures[0];
const char *const interactiveSignature = signatures[1];

#ifdef _WIN32
FILE *openModuleFile() {
    // Wide, so that a folder outside the ANSI code page still names this file.
    wchar_t path[MAX_PATH];
    DWORD length = LAUNCHER_GET_MODULE_FILE_NAME(NULL, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short and names another file.
    if (length == 0 || length >= MAX_PATH) throw "Unable to open module file";
    FILE *stream = lumaset::utf16::openFile(path, L"rb").release();
    if (stream == NULL) throw "Unable to open module file";
    return stream;
}
#endif

bool setPosBySignature(FILE *stream, const char *text, int length) {
    // The typo is kept exactly: docs/kept-on-purpose.md.
    if (stream == NULL || text == NULL || length < 1) throw "Invalid argumets passed to \"setPosBySignature\"";
    int matched = 0;
    for (;;) {
        int c = fgetc(stream);
        // A read error ends the scan like the end of the file: reading on
        // would never reach either.
        if (feof(stream) || ferror(stream)) return false;
        // A byte that breaks a match is not compared with the first character again.
        if ((char)c == text[matched])
            ++matched;
        else
            matched = 0;
        if (matched == length) return true;
    }
}

void locateArchive(FILE *stream, bool *interactive) {
    // The first two scans pass the image's own copies of the texts.
    // Every launcher message, its period included, is kept exactly: docs/kept-on-purpose.md.
    if (!setPosBySignature(stream, silentSignature, SIGNATURE_LENGTH)) throw "Jar signature not found.";
    if (!setPosBySignature(stream, interactiveSignature, SIGNATURE_LENGTH)) throw "Jar signature not found.";
    long resume = ftell(stream);
    if (setPosBySignature(stream, interactiveSignature, SIGNATURE_LENGTH)) {
        *interactive = true;
        return;
    }
    // The reposition also clears the end-of-file indicator the last scan set.
    fseek(stream, resume, SEEK_SET);
    if (!setPosBySignature(stream, silentSignature, SIGNATURE_LENGTH)) throw "Jar signature not found.";
}

int32_t getRestOfFileSize(FILE *stream) {
    // The typo is kept exactly: docs/kept-on-purpose.md.
    if (stream == NULL) throw "Invalid argumet passed to \"getRestOfFileSize\"";
    long first = ftell(stream);
    fseek(stream, 0, SEEK_END);
    long end = ftell(stream);
    fseek(stream, first, SEEK_SET);
    return (int32_t)(end - first);
}

static uint32_t get16(const unsigned char *bytes) { return bytes[0] | bytes[1] << 8; }

static uint32_t get32(const unsigned char *bytes) { return get16(bytes) | get16(bytes + 2) << 16; }

bool getSecurityEntry(FILE *stream, long headersEnd, uint32_t *offset, uint32_t *size) {
    // The DOS header, then "PE\0\0", the file header and the optional header
    // up to the fifth data directory, the security entry.
    unsigned char dos[64];
    unsigned char headers[4 + 20 + 112 + 5 * 8];
    if (stream == NULL || fseek(stream, 0, SEEK_SET) != 0 || fread(dos, 1, sizeof dos, stream) != sizeof dos ||
        dos[0] != 'M' || dos[1] != 'Z')
        return false;
    int64_t at = get32(dos + 0x3C);
    int64_t length = (int64_t)headersEnd - at;
    if (length > (int64_t)sizeof headers) length = sizeof headers;
    if (length < 4 + 20 + 2 || fseek(stream, (long)at, SEEK_SET) != 0 ||
        fread(headers, 1, (size_t)length, stream) != (size_t)length || memcmp(headers, "PE\0\0", 4) != 0)
        return false;
    const unsigned char *optional = headers + 4 + 20;
    uint32_t optionalSize = get16(headers + 4 + 16);
    uint32_t magic = get16(optional);
    // PE32 and PE32+ differ in where their data directories begin.
    uint32_t directories = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    uint32_t needed = directories + 5 * 8;
    if (directories == 0 || optionalSize < needed || 4 + 20 + needed > length || get32(optional + directories - 4) < 5)
        return false;
    *offset = get32(optional + directories + 4 * 8);
    *size = get32(optional + directories + 4 * 8 + 4);
    return true;
}

int32_t getArchiveSize(FILE *stream) {
    int32_t rest = getRestOfFileSize(stream);
    long start = ftell(stream);
    int64_t end = (int64_t)start + rest;
    uint32_t offset = 0, size = 0;
    // Anything but a table that lies after the archive and reaches exactly to
    // the end of the file leaves the archive as the rest of the file, as in an
    // unsigned image.
    bool signedImage =
        getSecurityEntry(stream, start, &offset, &size) && (int64_t)offset >= start && (int64_t)size == end - offset;
    fseek(stream, start, SEEK_SET);
    return signedImage ? (int32_t)((int64_t)offset - start) : rest;
}
