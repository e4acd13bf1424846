// lumaset-pack container: the launcher image, zeros up to a multiple of 8
// bytes, one signature, then the payload archive. Refuses every combination in
// which the launcher would find the wrong archive, the wrong mode, or none.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "c_file.h"
#include "commands.h"
#include "io_block.h"
#include "launcher.h"

namespace {

const char *const usage =
    "usage: lumaset-pack container --launcher IMAGE (--silent|--interactive) --archive ARCHIVE -o OUT\n"
    "\n"
    "Writes OUT as the launcher image IMAGE, then up to 7 zero bytes that make\n"
    "OUT's length a multiple of 8, then the silent or the interactive signature,\n"
    "then the payload archive ARCHIVE byte for byte. The silent container runs\n"
    "the application with the argument \"silent\", the interactive one shows its\n"
    "settings window. Sign OUT afterwards (Authenticode): the signer then needs\n"
    "no padding, and the launcher finds the archive's end at the certificate table.\n"
    "\n"
    "Refused, with the reason on one line and exit code 1:\n"
    "  a signed image (its certificate table would end up in the middle);\n"
    "  an image that does not hold each signature text exactly once, the silent\n"
    "  one first, where the launcher's scan finds it;\n"
    "  an image whose last bytes begin the chosen signature (the scan would miss it);\n"
    "  a silent container whose archive holds the interactive signature text.\n";

using lumaset::utf16::File;
using lumaset::utf16::openFile;

bool readFile(const char *path, std::vector<char> *bytes) {
    File file = openFile(path, "rb");
    if (!file) return false;
    char block[lumaset::kIoBlockSize];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file.get())) > 0)
        bytes->insert(bytes->end(), block, block + got);
    return ferror(file.get()) == 0;
}

std::vector<size_t> findAll(const std::vector<char> &bytes, const char *text) {
    std::vector<size_t> offsets;
    std::string haystack(bytes.begin(), bytes.end());
    for (size_t at = haystack.find(text, 0, SIGNATURE_LENGTH); at != std::string::npos;
         at = haystack.find(text, at + 1, SIGNATURE_LENGTH))
        offsets.push_back(at);
    return offsets;
}

// Where the launcher's scan stands after each of its first two scans of IMAGE,
// or -1 where it finds nothing.
void scanImage(const char *path, long *afterSilent, long *afterInteractive) {
    *afterSilent = *afterInteractive = -1;
    File file = openFile(path, "rb");
    if (!file || !setPosBySignature(file.get(), silentSignature, SIGNATURE_LENGTH)) return;
    *afterSilent = ftell(file.get());
    if (setPosBySignature(file.get(), interactiveSignature, SIGNATURE_LENGTH)) *afterInteractive = ftell(file.get());
}

// Empty when the image carries its own texts as the launcher needs them.
std::string checkImage(const char *path, const std::vector<char> &image) {
    const char *names[2] = {"silent", "interactive"};
    const char *texts[2] = {silentSignature, interactiveSignature};
    size_t offsets[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        std::vector<size_t> found = findAll(image, texts[i]);
        if (found.size() != 1)
            return "image holds the " + std::string(names[i]) + " signature text " + std::to_string(found.size()) +
                   " times, expected exactly once";
        offsets[i] = found[0];
    }
    if (offsets[0] > offsets[1]) return "image holds the interactive signature text before the silent one";
    long afterSilent, afterInteractive;
    scanImage(path, &afterSilent, &afterInteractive);
    if (afterSilent != (long)(offsets[0] + SIGNATURE_LENGTH) ||
        afterInteractive != (long)(offsets[1] + SIGNATURE_LENGTH))
        return "the bytes before a signature text in the image begin that text; the launcher's scan would miss it";
    return "";
}

// The last bytes of the image must not begin the signature: the scan would
// throw the signature's first byte away and miss it.
bool endsWithBeginningOf(const std::vector<char> &image, const char *text) {
    for (size_t k = 1; k < (size_t)SIGNATURE_LENGTH && k <= image.size(); ++k)
        if (memcmp(image.data() + image.size() - k, text, k) == 0) return true;
    return false;
}

// A signed image carries a certificate table at its end, where the signature
// and the archive would be appended.
bool isSigned(const char *path, long imageSize) {
    File file = openFile(path, "rb");
    uint32_t offset = 0, size = 0;
    return file && getSecurityEntry(file.get(), imageSize, &offset, &size) && size != 0;
}

// Runs the launcher's own locating procedure on the written container.
bool verifyContainer(const char *path, bool interactive, long archiveOffset) {
    File file = openFile(path, "rb");
    if (!file) return false;
    bool foundInteractive = false;
    try {
        locateArchive(file.get(), &foundInteractive);
    } catch (const char *) {
        return false;
    }
    return foundInteractive == interactive && ftell(file.get()) == archiveOffset;
}

int refuse(const std::string &reason) {
    fprintf(stderr, "lumaset-pack container: %s\n", reason.c_str());
    return 1;
}

}  // namespace

int packContainer(int argc, char **argv) {
    const char *imagePath = NULL;
    const char *archivePath = NULL;
    const char *outPath = NULL;
    int mode = -1;  // 0 silent, 1 interactive
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(usage, stdout);
            return 0;
        } else if (strcmp(arg, "--silent") == 0 || strcmp(arg, "--interactive") == 0) {
            int chosen = strcmp(arg, "--interactive") == 0;
            if (mode != -1 && mode != chosen) {
                fputs("lumaset-pack container: choose one of --silent and --interactive\n", stderr);
                return 2;
            }
            mode = chosen;
        } else if (strcmp(arg, "--launcher") == 0 && hasValue) {
            imagePath = argv[++i];
        } else if (strcmp(arg, "--archive") == 0 && hasValue) {
            archivePath = argv[++i];
        } else if (strcmp(arg, "-o") == 0 && hasValue) {
            outPath = argv[++i];
        } else {
            fprintf(stderr, "lumaset-pack container: unexpected argument '%s'\n%s", arg, usage);
            return 2;
        }
    }
    if (imagePath == NULL || archivePath == NULL || outPath == NULL || mode == -1) {
        fprintf(stderr, "lumaset-pack container: missing arguments\n%s", usage);
        return 2;
    }
    bool interactive = mode == 1;
    const char *signature = interactive ? interactiveSignature : silentSignature;

    std::vector<char> image, archive;
    if (!readFile(imagePath, &image)) return refuse(std::string("cannot read the launcher image ") + imagePath);
    if (!readFile(archivePath, &archive)) return refuse(std::string("cannot read the archive ") + archivePath);

    if (isSigned(imagePath, (long)image.size()))
        return refuse("image is signed; its certificate table would end up in the middle (sign the container instead)");
    std::string reason = checkImage(imagePath, image);
    if (!reason.empty()) return refuse(reason);
    if (endsWithBeginningOf(image, signature))
        return refuse("image ends with the beginning of the signature text; the launcher's scan would miss it");
    if (!interactive && !findAll(archive, interactiveSignature).empty())
        return refuse("archive holds the interactive signature text; the silent container would run interactively");

    // Signing tools pad the file to a multiple of 8 before they append the
    // certificate table; padded here, in front of the signature, the archive
    // of a signed container still ends right where the table begins.
    const char zeros[8] = {0};
    size_t padding = (8 - (image.size() + SIGNATURE_LENGTH + archive.size()) % 8) % 8;
    {
        File out = openFile(outPath, "wb");
        bool written = out && fwrite(image.data(), 1, image.size(), out.get()) == image.size() &&
                       fwrite(zeros, 1, padding, out.get()) == padding &&
                       fwrite(signature, 1, SIGNATURE_LENGTH, out.get()) == (size_t)SIGNATURE_LENGTH &&
                       fwrite(archive.data(), 1, archive.size(), out.get()) == archive.size();
        if (!lumaset::utf16::closeFile(&out)) written = false;
        if (!written) {
            remove(outPath);
            return refuse(std::string("cannot write ") + outPath);
        }
    }
    if (!verifyContainer(outPath, interactive, (long)(image.size() + padding + SIGNATURE_LENGTH))) {
        remove(outPath);
        return refuse("the launcher would not find the archive in the written container");
    }
    return 0;
}
