// The Windows owners and the error text that every program of the product
// shares. Windows only.
#pragma once

#ifndef _WIN32
#error "win32.h is for the Windows builds"
#endif

#include <windows.h>

#include <string>

namespace lumaset::win32 {

// A handle whose "empty" covers both NULL and INVALID_HANDLE_VALUE, since
// CreateFileW and the rest disagree on how they fail. Move-only.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    Handle(Handle &&other) noexcept : handle_(other.release()) {}
    Handle &operator=(Handle &&other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Handle() { reset(); }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE h = handle_;
        handle_ = nullptr;
        return h;
    }
    void reset(HANDLE handle = nullptr) {
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }
    // Closes now and says whether the system could: a file's last write
    // error can surface here. Empty afterwards either way.
    bool close() {
        HANDLE h = release();
        return h == nullptr || h == INVALID_HANDLE_VALUE || CloseHandle(h) != 0;
    }

private:
    HANDLE handle_ = nullptr;
};

// An open registry key, closed with its owner. Not copied, so that no key is
// closed twice.
class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;
    ~RegistryKey() { reset(); }
    HKEY get() const { return key_; }
    // RegOpenKeyExW of SUBKEY under PARENT in place of the key held: its
    // status, and no key held unless it is ERROR_SUCCESS.
    LSTATUS open(HKEY parent, const wchar_t *subKey, REGSAM access) {
        reset();
        HKEY opened = nullptr;
        const LSTATUS status = RegOpenKeyExW(parent, subKey, 0, access, &opened);
        if (status == ERROR_SUCCESS) key_ = opened;
        return status;
    }

private:
    void reset() {
        if (key_ != nullptr) RegCloseKey(key_);
        key_ = nullptr;
    }

    HKEY key_ = nullptr;
};

// The system's text for a Windows error code (GetLastError), in UTF-8 on one
// line, without the closing full stop; "error N" when the system has none.
std::string errorText(DWORD code);

}  // namespace lumaset::win32
