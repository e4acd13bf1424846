// lumaset-pack archive: a Java archive for the runtime host, from a main
// class and its native module, further classes and resources. Written with
// libzip, then read back with the runtime's own reader, so that an archive
// this command accepts is one the runtime can run.
#include <stdio.h>
#include <string.h>

#include <zip.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "c_file.h"
#include "commands.h"
#include "io_block.h"
#include "manifest.h"
#include "zip_archive.h"

namespace {

// Printed whole on stdout for --help and on stderr after every usage error, so it ends with a
// newline.
const char *const usage =
    "usage: lumaset-pack archive [--main-class NAME --module FILE] [--class-path TEXT]\n"
    "                            [--class NAME=FILE]... [--resource PATH=FILE]... -o OUT\n"
    "\n"
    "Writes OUT, a Java archive for the runtime host: META-INF/MANIFEST.MF naming\n"
    "the main class NAME (Main-Class) and the class path TEXT (Class-Path), the\n"
    "native module FILE of the main class as its class file (com.example.Main is\n"
    "stored as com/example/Main.dll), each further class module under its class\n"
    "name the same way, and each resource FILE under PATH (\"com/example/logo.gif\").\n"
    "Entries are deflated. The archive is read back before OUT is replaced.\n"
    "\n"
    "Refused, with the reason on one line and exit code 1: a class name that is\n"
    "not dot-separated identifiers, an entry path that is absolute or holds \"..\",\n"
    "an entry given twice, a file that cannot be read. Wrong usage: exit code 2.\n";

// One archive entry. entry is its path inside the archive, file is the path it is read from, and
// bytes is its content, filled in before writing. The manifest's file stays empty.
struct Input {
    std::string entry;
    std::string file;
    std::vector<unsigned char> bytes;
};

// Exit code 1: the arguments were understood, but the archive cannot or must not be made.
int failure(const std::string &text) {
    fprintf(stderr, "lumaset-pack archive: %s\n", text.c_str());
    return 1;
}

// Exit code 2, with the usage text after the reason.
int usageError(const std::string &text) {
    fprintf(stderr, "lumaset-pack archive: %s\n%s", text.c_str(), usage);
    return 2;
}

// Appends to BYTES instead of replacing it. False when the file cannot be opened or a read fails,
// and BYTES may then hold part of the file.
bool readFile(const std::string &path, std::vector<unsigned char> *bytes) {
    lumaset::utf16::File file = lumaset::utf16::openFile(path, "rb");
    if (!file) return false;
    unsigned char block[lumaset::kIoBlockSize];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file.get())) > 0)
        bytes->insert(bytes->end(), block, block + got);
    return ferror(file.get()) == 0;
}

// One header of the manifest, in lines of at most 72 bytes, as manifests want.
bool appendHeader(std::string *manifest, const char *name, const std::string &value) {
    // The length 3 keeps the NUL in the set, since a plain literal would stop at it. A line break
    // in the value would end the header early.
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    std::string line = std::string(name) + ": " + value;
    // The first line holds 72 bytes, and each continuation starts with a space and carries 71. A
    // 150-byte header becomes 72, then a space plus 71, then a space plus 7.
    size_t width = 72;
    while (line.size() > width) {
        *manifest += line.substr(0, width) + "\r\n ";
        line = line.substr(width);
        width = 71;
    }
    *manifest += line + "\r\n";
    return true;
}

// Splits "LEFT=RIGHT" at the first '='.
bool splitPair(const char *text, std::string *left, std::string *right) {
    const char *eq = strchr(text, '=');
    // Refuses a missing '=', an empty LEFT and an empty RIGHT. "a=b=c" splits into "a" and "b=c".
    if (eq == NULL || eq == text || eq[1] == '\0') return false;
    left->assign(text, eq);
    *right = eq + 1;
    return true;
}

// Writes INPUTS to PATH with libzip; empty on success, else the reason.
std::string writeArchive(const std::string &path, const std::vector<Input> &inputs) {
    int code = 0;
    zip_t *zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip == NULL) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = std::string("cannot create ") + path + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return text;
    }
    for (const Input &input : inputs) {
        // With freep 0, libzip does not free the buffer and reads it at zip_close, so INPUTS must
        // stay alive and unchanged until then.
        zip_source_t *source = zip_source_buffer(zip, input.bytes.data(), input.bytes.size(), 0);
        zip_int64_t index = source == NULL ? -1 : zip_file_add(zip, input.entry.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // When zip_file_add fails, the source is still the caller's to free, and zip_discard
            // then drops the archive without writing it.
            if (source != NULL) zip_source_free(source);
            std::string text = "cannot add " + input.entry + ": " + zip_strerror(zip);
            zip_discard(zip);
            return text;
        }
        // A fixed time, so that the same inputs give the same archive.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
        zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), 946684800, 0);
    }
    // Entries are compressed and written only here. After a failed close the handle is still open,
    // so its error is read before zip_discard frees it.
    if (zip_close(zip) != 0) {
        std::string text = std::string("cannot write ") + path + ": " + zip_strerror(zip);
        zip_discard(zip);
        return text;
    }
    return std::string();
}

// Empty when PATH holds exactly INPUTS as the runtime reads them.
std::string verifyArchive(const std::string &path, const std::vector<Input> &inputs) {
    archive::ZipArchive zip;
    std::string error;
    if (!archive::openArchiveFile(path, &zip, &error)) return "written archive does not read back: " + error;
    // The manifest is among INPUTS. Since entry names were checked to be unique, an equal count
    // plus every name found means the archive holds exactly these entries.
    if (zip.entries().size() != inputs.size())
        return "written archive holds " + std::to_string(zip.entries().size()) + " entries, expected " +
               std::to_string(inputs.size());
    for (const Input &input : inputs) {
        std::vector<uint8_t> bytes;
        if (!zip.read(input.entry, &bytes, &error)) return "written archive does not read back: " + error;
        if (bytes.size() != input.bytes.size() || !std::equal(bytes.begin(), bytes.end(), input.bytes.begin()))
            return "written archive differs in " + input.entry;
    }
    return std::string();
}

}  // namespace

int packArchive(int argc, char **argv) {
    std::string mainClass, module, classPath, out;
    bool hasClassPath = false;
    std::vector<Input> inputs;
    // A repeated option overwrites its earlier value, except --class and --resource, which each
    // add an entry.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(usage, stdout);
            return 0;
        }
        // Every option except --help takes a value, so any last argument, even an unknown one, is
        // reported as missing its value.
        if (i + 1 >= argc) return usageError("missing value after " + arg);
        const char *value = argv[++i];
        std::string left, right;
        if (arg == "--main-class")
            mainClass = value;
        else if (arg == "--module")
            module = value;
        else if (arg == "--class-path") {
            classPath = value;
            hasClassPath = true;
        } else if (arg == "-o")
            out = value;
        else if (arg == "--class" && splitPair(value, &left, &right)) {
            // Class names are checked as they are read; resource paths are checked only after
            // parsing, along with every other entry.
            if (!archive::isValidClassName(left)) return failure("invalid class name: " + left);
            inputs.push_back({archive::moduleEntryName(left), right, {}});
        } else if (arg == "--resource" && splitPair(value, &left, &right))
            inputs.push_back({left, right, {}});
        else if (arg == "--class" || arg == "--resource")
            return usageError(arg + (arg == "--class" ? " wants NAME=FILE, not " : " wants PATH=FILE, not ") + value);
        else
            return usageError("unknown option " + arg);
    }
    if (out.empty()) return usageError("no output file (-o OUT)");
    // Both empty gives an archive without Main-Class; only one of the two is a usage error.
    if (mainClass.empty() != module.empty()) return usageError("--main-class and --module go together");
    if (!mainClass.empty()) {
        if (!archive::isValidClassName(mainClass)) return failure("invalid class name: " + mainClass);
        // Put first, the main class follows the manifest directly in the archive.
        inputs.insert(inputs.begin(), {archive::moduleEntryName(mainClass), module, {}});
    }

    std::string manifest;
    // Class-Path is written whenever it was given, even when empty, which is why hasClassPath is
    // tracked apart from the text.
    if (!appendHeader(&manifest, "Manifest-Version", "1.0") ||
        (!mainClass.empty() && !appendHeader(&manifest, "Main-Class", mainClass)) ||
        (hasClassPath && !appendHeader(&manifest, "Class-Path", classPath)))
        return failure("a manifest value holds a line break");
    // The blank line ends the manifest's main section.
    manifest += "\r\n";

    // Seeded with the manifest's path, so no class or resource can take it.
    std::set<std::string> entries = {std::string(archive::kManifestPath)};
    for (Input &input : inputs) {
        // A name ending in '/' would name a directory entry, not a file.
        if (!archive::isSafeEntryName(input.entry) || input.entry.back() == '/')
            return failure("unsafe entry path: " + input.entry);
        if (!entries.insert(input.entry).second) return failure("entry given twice: " + input.entry);
        // A file is read only once its entry has passed both checks, and the first failure stops
        // the whole command.
        if (!readFile(input.file, &input.bytes)) return failure("cannot read " + input.file);
    }
    // The manifest becomes the archive's first entry.
    inputs.insert(inputs.begin(), {std::string(archive::kManifestPath), std::string(),
                                   std::vector<unsigned char>(manifest.begin(), manifest.end())});

    // OUT is replaced only by an archive that reads back whole.
    const std::string part = out + ".part";
    std::string error = writeArchive(part, inputs);
    // Each step runs only when the one before it succeeded, and any error removes the .part file.
    if (error.empty()) error = verifyArchive(part, inputs);
    if (error.empty() && rename(part.c_str(), out.c_str()) != 0) error = "cannot rename " + part + " to " + out;
    if (!error.empty()) {
        remove(part.c_str());
        return failure(error);
    }
    return 0;
}
