// JAVAWS_VM_ARGS in the registry: HKCU\Environment for the running user,
// Session Manager\Environment for the machine. The value is read raw
// (RegQueryValueExW: RegGetValueW would expand a REG_EXPAND_SZ and call it
// REG_SZ), edited as text (vm_args.h), and written back with its own type.
#include "openwebstart.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "escape.h"
#include "unified_diff.h"
#include "utf16.h"
#include "vm_args.h"
#include "win32.h"

namespace lumaset::cli {

namespace {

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

// An environment variable holds at most this many UTF-16 code units.
constexpr size_t kMaxUnits = 32767;
// The most a read takes: that many and one terminating NUL. A value stored
// larger is refused on its size alone, never read whole.
constexpr DWORD kMaxBytes = (kMaxUnits + 1) * sizeof(wchar_t);

struct Value {
    bool present = false;
    DWORD type = REG_SZ;  // what a new value gets
    std::string text;     // UTF-8, %NAME% as written
};

// The value as the registry holds it: what tells whether it changed.
struct Stored {
    bool present = false;
    DWORD type = 0;
    bool tooLarge = false;  // more than kMaxBytes, not read
    std::vector<BYTE> bytes;
    bool operator==(const Stored &other) const {
        return present == other.present && type == other.type && tooLarge == other.tooLarge && bytes == other.bytes;
    }
};

std::runtime_error Error(const Place &place, const char *what, LSTATUS status) {
    return std::runtime_error(place.shown + ": " + what + ": " + lumaset::win32::errorText(status));
}

// WHEN is "" for the value as stored, or says which text was too long.
std::runtime_error TooLong(const Place &place, const char *when) {
    return std::runtime_error(place.shown + ": " + when + "longer than an environment variable can hold (" +
                              std::to_string(kMaxUnits) + " characters); left as it is");
}

size_t Units(const std::string &text) {
    std::wstring wide;
    lumaset::utf16::toWide(text, &wide);
    return wide.size();
}

// The value under KEY (none: absent), its size asked first.
Stored ReadStored(HKEY key, const Place &place) {
    Stored stored;
    if (!key) return stored;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, kName, nullptr, &stored.type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return stored;
    if (status != ERROR_SUCCESS) throw Error(place, "cannot read", status);
    stored.present = true;
    stored.tooLarge = size > kMaxBytes;
    if (stored.tooLarge) return stored;
    stored.bytes.resize(kMaxBytes);
    size = kMaxBytes;
    status = RegQueryValueExW(key, kName, nullptr, &stored.type, stored.bytes.data(), &size);
    if (status == ERROR_FILE_NOT_FOUND) return Stored{};
    stored.tooLarge = status == ERROR_MORE_DATA;  // grown since its size was asked
    if (status != ERROR_SUCCESS && !stored.tooLarge) throw Error(place, "cannot read", status);
    stored.bytes.resize(stored.tooLarge ? 0 : size);
    return stored;
}

// STORED as text. Throws when it is not a string, is longer than the
// environment holds, would be cut (a NUL inside, an odd last byte) or is
// not well-formed UTF-16. Trailing NULs end it, as they end every string.
Value Decode(const Place &place, const Stored &stored) {
    Value value;
    if (!stored.present) return value;
    if (stored.type != REG_SZ && stored.type != REG_EXPAND_SZ)
        throw std::runtime_error(place.shown + ": not a string value (type " + std::to_string(stored.type) +
                                 "); left as it is");
    if (stored.tooLarge) throw TooLong(place, "");
    if (stored.bytes.size() % sizeof(wchar_t) != 0)
        throw std::runtime_error(place.shown + ": an odd number of bytes; left as it is");
    std::wstring wide(stored.bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(&wide[0], stored.bytes.data(), stored.bytes.size());
    while (!wide.empty() && wide.back() == L'\0')
        wide.pop_back();
    if (wide.find(L'\0') != std::wstring::npos)
        throw std::runtime_error(place.shown + ": holds a NUL before its end; left as it is");
    if (wide.size() > kMaxUnits) throw TooLong(place, "");
    if (!lumaset::utf16::toUtf8(wide, &value.text))
        throw std::runtime_error(place.shown + ": not valid Unicode; left as it is");
    value.present = true;
    value.type = stored.type;
    return value;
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
// Throws, WHEN saying which text it is, when that is longer than an
// environment variable holds.
std::string Seen(const Place &place, const Value &value, const char *when) {
    if (value.type != REG_EXPAND_SZ) return value.text;
    std::wstring wide, expanded;
    if (!lumaset::utf16::toWide(value.text, &wide)) return value.text;
    DWORD length = ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
    if (length == 0) throw Error(place, "cannot expand", GetLastError());
    if (length - 1 > kMaxUnits) throw TooLong(place, when);
    expanded.resize(length);
    length = ExpandEnvironmentStringsW(wide.c_str(), &expanded[0], length);
    if (length == 0 || length > expanded.size()) throw Error(place, "cannot expand", GetLastError());
    expanded.resize(length - 1);
    std::string utf8;
    return lumaset::utf16::toUtf8(expanded, &utf8) ? utf8 : value.text;
}

// One refused token voids the whole variable for OpenWebStart: say which,
// the first few of them, and how many more.
void WarnRefused(const Place &place, const std::string &seen) {
    constexpr size_t kNamed = 5;
    const std::vector<std::string> refused = vmargs::Refused(seen);
    for (size_t i = 0; i < refused.size() && i < kNamed; ++i)
        Notice(place.shown + ": " + vmargs::kListReadFrom + " refuses the token " + refused[i] +
               " and with it the whole variable (unless its deployment.jvm.arguments.whitelist allows it); "
               "left as it is");
    if (refused.size() > kNamed)
        Notice("and " + std::to_string(refused.size() - kNamed) + " more refused tokens in " + place.shown);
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

// The variable as a target: it reads its text, names itself in the tool's
// lines, and replaces its text while it is still what was read. The
// registry has no compare-and-swap: a watch on the key, armed before each
// read, and a read just before the write stand in for one. What is left is
// the moment between that last read and RegSetValueExW.
class Variable : public Target {
public:
    // WRITES: the key is opened to be changed, and watched. Throws when it
    // cannot be opened (a key that is not there holds no value to read).
    Variable(const Place &place, bool writes, const VariableSeams &seams)
        : place_(place), writes_(writes), seams_(seams) {
        const LSTATUS opened = key_.open(place.root, place.subKey.c_str(),
                                         KEY_QUERY_VALUE | (writes ? KEY_SET_VALUE | KEY_NOTIFY : 0) | KEY_WOW64_64KEY);
        if (opened != ERROR_SUCCESS && (writes || opened != ERROR_FILE_NOT_FOUND))
            throw Error(place, writes ? "cannot change" : "cannot read", opened);
        if (writes) {
            changed_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            if (!changed_.valid()) throw Error(place, "cannot watch for changes", GetLastError());
        }
    }

    const std::string &Name() const override { return place_.shown; }

    // The value as stored now (Decode's refusals thrown).
    Value ReadValue() {
        if (writes_) {
            ResetEvent(changed_.get());
            const LSTATUS status =
                RegNotifyChangeKeyValue(key_.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed_.get(), TRUE);
            if (status != ERROR_SUCCESS) throw Error(place_, "cannot watch for changes", status);
        }
        read_ = ReadStored(key_.get(), place_);
        return Decode(place_, read_);
    }

    // The text as written (%NAME% unexpanded); refused when what
    // OpenWebStart would see of it is longer than the variable holds.
    std::string Read() override {
        value_ = ReadValue();
        Seen(place_, value_, "once expanded, ");
        return value_.text;
    }

    std::string Rewrite(const std::string &before, const lumaset::ParamsValues &values, lumaset::LineEdits *) override {
        const std::string after = vmargs::WithSwitches(before, values);
        if (Units(after) > kMaxUnits) throw TooLong(place_, "with the switches, ");
        Seen(place_, With(after), "with the switches, ");
        return after;
    }

    // An absent value is written even when the switches leave it empty.
    bool Changes(const std::string &before, const std::string &after) const override {
        return !value_.present || after != before;
    }

    // One line a side; an absent value has none.
    bool PrintDiff(const std::string &before, const std::string &after, const lumaset::LineEdits &) override {
        return Print(
            UnifiedDiff(value_.present ? Escaped(before) + "\n" : "", Escaped(after) + "\n", Escaped(place_.shown)));
    }

    void Warn(const std::string &after) override {
        WarnRefused(place_, Seen(place_, With(after), "with the switches, "));
    }

    // Writes AFTER with the type read and tells running programs, unless
    // the key changed since Read: then false, and nothing written.
    bool Replace(const std::string &after) override {
        if (seams_.beforeWrite) seams_.beforeWrite();
        if (WaitForSingleObject(changed_.get(), 0) != WAIT_TIMEOUT) return false;
        if (!(ReadStored(key_.get(), place_) == read_)) return false;
        Write(key_.get(), place_, With(after));
        Broadcast();
        return true;
    }

private:
    // TEXT as the value read holds it: its type kept (a new value REG_SZ).
    Value With(const std::string &text) const {
        Value value = value_;
        value.text = text;
        return value;
    }

    Place place_;
    bool writes_;
    VariableSeams seams_;
    lumaset::win32::RegistryKey key_;
    lumaset::win32::Handle changed_;  // set by the watch
    Stored read_;
    Value value_;  // as Read decoded it
};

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
            Variable variable(place, false, {});
            const Value value = variable.ReadValue();
            if (!value.present) continue;
            const std::string seen = Seen(place, value, "once expanded, ");
            WarnRefused(place, seen);
            *printed = Print("user" + Bools(vmargs::Switches(seen)) + " " + Escaped(place.shown) + "\n");
            if (!*printed) return false;
        } catch (const std::exception &failure) {
            Failure(failure.what());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

std::string VariableUnavailable() { return ""; }

int OnVariable(Command command, bool allUsers, const lumaset::ParamsValues &values, ApplyMode mode,
               const VariableSeams &seams) {
    const Place place = allUsers ? MachinePlace() : UserPlace();
    if (command == Command::kWhere) return Print(Escaped(place.shown) + "\n") ? 0 : kFailed;
    // Whether this run may change the machine's variable is what the open
    // for writing says, not a group it is in; only apply needs it.
    const bool writes = command == Command::kApply && mode == ApplyMode::kWrite;
    Variable variable(place, writes, seams);

    if (command == Command::kShow) {
        const std::string seen = Seen(place, variable.ReadValue(), "once expanded, ");
        WarnRefused(place, seen);
        if (!Print("checkbox" + Bools(vmargs::Switches(seen)) + " " + Escaped(place.shown) + "\n")) return kFailed;
        if (!allUsers) return 0;
        bool printed = true;
        const bool ok = ShowHidingProfiles(&printed);
        return ok && printed ? 0 : kFailed;
    }
    return Apply(variable, values, mode);
}

}  // namespace lumaset::cli
