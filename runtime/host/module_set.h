// The native modules that the host has loaded from archives, and the files
// they were loaded from.
#ifndef RUNTIME_MODULE_SET_H
#define RUNTIME_MODULE_SET_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win32.h"

// Each module is written to a new file in a folder of its own under the
// user's temporary folder, held open against writing and deleting while it
// is loaded by its full path, and removed when the set is released. The
// folder admits only the current user and the system and holds nothing but
// our modules, so the loader's search next to a module finds nothing that
// someone else put there, even in a temporary folder that others share.
class ModuleSet {
public:
    ModuleSet() = default;
    ModuleSet(const ModuleSet &) = delete;
    ModuleSet &operator=(const ModuleSet &) = delete;
    ~ModuleSet() { releaseAll(); }

    // Loads IMAGE as a module; BASE_NAME ("Main") names its file. Null with
    // *error set on failure; nothing is left on disk then.
    HMODULE load(const std::vector<uint8_t> &image, const std::string &baseName, std::string *error);

    // Frees every module, newest first, and removes their files and folder.
    void releaseAll();

private:
    struct Loaded {
        HMODULE module;
        lumaset::win32::Handle file;  // read-only, shares reading only, deletes on close
        std::wstring path;
    };
    bool makeFolder(std::string *error);

    // Wide: these paths only ever go to the system.
    std::wstring folder_;
    std::vector<Loaded> loaded_;
    unsigned counter_ = 0;
};

#endif
