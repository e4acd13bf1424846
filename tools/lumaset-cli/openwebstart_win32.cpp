// JAVAWS_VM_ARGS in the registry: HKCU\Environment for the running user,
// Session Manager\Environment for the machine. The value is read raw
// (RegQueryValueExW: RegGetValueW would expand a REG_EXPAND_SZ and call it
// REG_SZ), edited as text (vm_args.h), and written back with its own type.
#include "openwebstart.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "console.h"
#include "escape.h"
#include "unified_diff.h"
#include "utf16.h"
#include "vm_args.h"
#include "win32.h"

namespace lumaset::cli {

namespace {

constexpr int kFailed = 1;
constexpr int kWouldChange = 3;
constexpr wchar_t kName[] = L"JAVAWS_VM_ARGS";

struct Place {
    HKEY root;
    std::wstring subKey;
    std::string shown;  // as the tool's lines name it
};

Place UserPlace() { return {HKEY_CURRENT_USER, L"Environment", "HKCU\\Environment\\JAVAWS_VM_ARGS"}; }

Place MachinePlace() {
    return {HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
            "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\JAVAWS_VM_ARGS"};
}

struct Value {
    bool present = false;
    DWORD type = REG_SZ;  // what a new value gets
    std::string text;     // UTF-8, %NAME% as written
};

std::string Line(const std::string &text) { return "lumaset-cli: " + Escaped(text) + "\n"; }

int Failure(const std::string &message) {
    Emit(stderr, Line(message), Text::kOwn);
    return kFailed;
}

bool Print(const std::string &text) {
    if (Emit(stdout, text, Text::kOwn)) return true;
    Emit(stderr, "lumaset-cli: standard output: cannot write\n", Text::kOwn);
    return false;
}

std::runtime_error Error(const Place &place, const char *what, LSTATUS status) {
    return std::runtime_error(place.shown + ": " + what + ": " + lumaset::win32::errorText(status));
}

// The value under KEY, as stored. Throws when it cannot be read, is not a
// string, or is not well-formed UTF-16.
Value Read(HKEY key, const Place &place) {
    Value value;
    std::vector<BYTE> data(256);
    for (;;) {
        DWORD size = static_cast<DWORD>(data.size()), type = 0;
        const LSTATUS status = RegQueryValueExW(key, kName, nullptr, &type, data.data(), &size);
        if (status == ERROR_FILE_NOT_FOUND) return value;
        if (status == ERROR_MORE_DATA) {
            data.resize(size + sizeof(wchar_t));
            continue;
        }
        if (status != ERROR_SUCCESS) throw Error(place, "cannot read", status);
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw std::runtime_error(place.shown + ": not a string value (type " + std::to_string(type) +
                                     "); left as it is");
        std::wstring wide(reinterpret_cast<const wchar_t *>(data.data()), size / sizeof(wchar_t));
        // The environment ends the value at its first NUL, as every reader does.
        wide.resize(std::min(wide.size(), wide.find(L'\0')));
        if (!lumaset::utf16::toUtf8(wide, &value.text))
            throw std::runtime_error(place.shown + ": not valid Unicode; left as it is");
        value.present = true;
        value.type = type;
        return value;
    }
}

void Write(HKEY key, const Place &place, const Value &value) {
    std::wstring wide;
    if (!lumaset::utf16::toWide(value.text, &wide)) throw std::runtime_error(place.shown + ": not valid Unicode");
    const LSTATUS status = RegSetValueExW(key, kName, 0, value.type, reinterpret_cast<const BYTE *>(wide.c_str()),
                                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) throw Error(place, "cannot change", status);
}

// What OpenWebStart would see of VALUE: a REG_EXPAND_SZ expanded with this
// run's environment (a variable it lacks stays %NAME%, as Windows leaves it).
std::string Seen(const Value &value) {
    if (value.type != REG_EXPAND_SZ) return value.text;
    std::wstring wide, expanded;
    if (!lumaset::utf16::toWide(value.text, &wide)) return value.text;
    DWORD length = ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
    expanded.resize(length);
    length = ExpandEnvironmentStringsW(wide.c_str(), &expanded[0], length);
    if (length == 0 || length > expanded.size()) return value.text;
    expanded.resize(length - 1);
    std::string utf8;
    return lumaset::utf16::toUtf8(expanded, &utf8) ? utf8 : value.text;
}

// One refused token voids the whole variable for OpenWebStart: say which.
void WarnRefused(const Place &place, const Value &value) {
    for (const std::string &token : vmargs::Refused(Seen(value)))
        Emit(stderr,
             Line(place.shown + ": " + vmargs::kListReadFrom + " refuses the token " + token +
                  " and with it the whole variable (unless its deployment.jvm.arguments.whitelist allows it); "
                  "left as it is"),
             Text::kOwn);
}

std::string Bools(const lumaset::ParamsValues &values) {
    std::string out;
    for (const lumaset::Switch &s : lumaset::kSwitches)
        out += values.*s.field ? " true" : " false";
    return out;
}

// Tells running programs that the environment changed, so that those they
// start get the new value. On a thread of its own, and waited for at most
// 5 s: a broadcast waits up to its timeout per window, and under Wine a
// window that has just stopped answering holds it longer still.
DWORD WINAPI Announce(void *) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG,
                        1000, &result);
    return 0;
}

void Broadcast() {
    lumaset::win32::Handle thread(CreateThread(nullptr, 0, Announce, nullptr, 0, nullptr));
    if (thread.valid()) WaitForSingleObject(thread.get(), 5000);
}

// Each loaded profile (a SID key of HKEY_USERS) whose own value hides the
// machine's: `user D3D NODDRAW FORCEVRAM HKU\SID\Environment\JAVAWS_VM_ARGS`.
// False when one could not be read (its line on standard error).
bool ShowHidingProfiles(bool *printed) {
    std::vector<std::wstring> sids;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        const LSTATUS status = RegEnumKeyExW(HKEY_USERS, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            Failure("HKU: cannot list the loaded profiles: " + lumaset::win32::errorText(status));
            return false;
        }
        const std::wstring sid(name, length);
        const std::wstring classes = L"_Classes";
        if (sid.compare(0, 2, L"S-") != 0) continue;
        if (sid.size() > classes.size() && sid.compare(sid.size() - classes.size(), classes.size(), classes) == 0)
            continue;
        sids.push_back(sid);
    }
    std::sort(sids.begin(), sids.end());
    bool ok = true;
    for (const std::wstring &sid : sids) {
        std::string shownSid;
        lumaset::utf16::toUtf8(sid, &shownSid);
        const Place place{HKEY_USERS, sid + L"\\Environment", "HKU\\" + shownSid + "\\Environment\\JAVAWS_VM_ARGS"};
        try {
            lumaset::win32::RegistryKey key;
            const LSTATUS status = key.open(HKEY_USERS, place.subKey.c_str(), KEY_QUERY_VALUE);
            if (status == ERROR_FILE_NOT_FOUND) continue;
            if (status != ERROR_SUCCESS) throw Error(place, "cannot read", status);
            const Value value = Read(key.get(), place);
            if (!value.present) continue;
            WarnRefused(place, value);
            *printed = Print("user" + Bools(vmargs::Switches(value.text)) + " " + Escaped(place.shown) + "\n");
            if (!*printed) return false;
        } catch (const std::exception &failure) {
            Failure(failure.what());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int OnVariable(const std::string &command, bool allUsers, const lumaset::ParamsValues &values, bool dryRun,
               bool check) {
    const Place place = allUsers ? MachinePlace() : UserPlace();
    if (command == "where") return Print(Escaped(place.shown) + "\n") ? 0 : kFailed;
    // Whether this run may change the machine's variable is what the open
    // for writing says, not a group it is in; only apply needs it.
    const bool writes = command == "apply" && !dryRun && !check;
    lumaset::win32::RegistryKey key;
    const LSTATUS opened =
        key.open(place.root, place.subKey.c_str(), KEY_QUERY_VALUE | (writes ? KEY_SET_VALUE : 0) | KEY_WOW64_64KEY);
    if (opened != ERROR_SUCCESS && (writes || opened != ERROR_FILE_NOT_FOUND))
        return Failure(Error(place, writes ? "cannot change" : "cannot read", opened).what());
    const Value before = key.get() ? Read(key.get(), place) : Value{};

    if (command == "show") {
        WarnRefused(place, before);
        if (!Print("checkbox" + Bools(vmargs::Switches(before.text)) + " " + Escaped(place.shown) + "\n"))
            return kFailed;
        if (!allUsers) return 0;
        bool printed = true;
        const bool ok = ShowHidingProfiles(&printed);
        return ok && printed ? 0 : kFailed;
    }

    Value after = before;
    after.text = vmargs::WithSwitches(before.text, values);
    WarnRefused(place, after);
    const bool changes = !before.present || after.text != before.text;
    if (check) return changes ? kWouldChange : 0;
    if (dryRun) {
        if (!changes) return 0;
        // One line a side; an absent value has none.
        const std::string shown = Escaped(place.shown);
        return Print(UnifiedDiff(before.present ? Escaped(before.text) + "\n" : "", Escaped(after.text) + "\n", shown))
                   ? 0
                   : kFailed;
    }
    if (changes) {
        Write(key.get(), place, after);
        Broadcast();
    }
    return Print((changes ? "changed " : "unchanged ") + Escaped(place.shown) + "\n") ? 0 : kFailed;
}

}  // namespace lumaset::cli
