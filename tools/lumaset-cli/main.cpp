// lumaset-cli: shows what the tuner reads from a deployment.properties file,
// or rewrites the file with given switch values, for scripts, logon scripts
// and configuration-management runs. Without FILE it works on the file the
// tuner edits for the running user; with --all-users on every profile's.
// On Windows, --openwebstart works on OpenWebStart's JAVAWS_VM_ARGS instead
// (openwebstart.h).
#include "LumasetCore.h"
#include "SettingsFile.h"
#include "apply.h"
#include "console.h"
#include "escape.h"
#include "lumaset_version.h"
#include "openwebstart.h"
#include "profiles.h"
#include "unified_diff.h"

#ifndef _WIN32
#include "path_walk_posix.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "profiles_win32.h"
#include "user_home.h"
#include "utf16.h"
#include "win32_files.h"
#endif

namespace {

#ifdef _WIN32
#define LINK_HELP ""
#define ALL_USERS_HELP                                                                        \
    "--all-users  works on every profile's file instead: the profiles listed under\n"         \
    "       HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList (the 64-bit\n" \
    "       view; ProfileImagePath with its environment variables expanded), each\n"          \
    "       with AppData\\LocalLow\\Sun\\Java\\Deployment\\deployment.properties\n"           \
    "       (Application Data\\Sun\\Java\\Deployment where the system has no LocalLow).\n"    \
    "       Each is reached from its profile folder through no link that the\n"               \
    "       profile's user made; a profile with one is refused, with its line.\n"
#else
#define ALL_USERS_HELP                                                              \
    "--all-users  works on every profile's file instead: the home folder of each\n" \
    "       account in the password database, where it exists and is the\n"         \
    "       account's own, with .java/deployment/deployment.properties. As root,\n" \
    "       each with only its account's rights (its uid, gid and groups).\n"
#define LINK_HELP                                                                   \
    "       When FILE is a symbolic link, the file it points to is rewritten and\n" \
    "       the link stays. As root, show and apply act on FILE with the rights\n"  \
    "       of the account other than root that owns a folder, link or file on\n"   \
    "       its way (with none, as root); FILE is refused when two accounts do,\n"  \
    "       when an owner has no account, or when others may write a folder of\n"   \
    "       root's on the way.\n"
#endif

const char kHelp[] =
    "usage: lumaset-cli show [FILE | --all-users]\n"
    "       lumaset-cli apply [FILE | --all-users] --d3d=B --noddraw=B --forcevram=B [--dry-run | --check]\n"
    "       lumaset-cli apply [FILE | --all-users] --silent [--dry-run | --check]\n"
    "       lumaset-cli where [--all-users]\n"
    "       lumaset-cli show|where [--all-users] --openwebstart\n"
    "       lumaset-cli apply [--all-users] --openwebstart (--d3d=B --noddraw=B [--forcevram=B] | --silent)\n"
    "                         [--dry-run | --check]\n"
    "       lumaset-cli --version\n"
    "\n"
    "FILE defaults to the running user's own deployment.properties, the file the\n"
    "tuner edits; `where` prints its path.\n" ALL_USERS_HELP
    "       For a job that runs as the system account or root. One line per\n"
    "       profile, ordered by path: `where` prints each path; `show` prints\n"
    "       `checkbox D3D NODDRAW FORCEVRAM FILE`; `apply` prints `changed FILE`\n"
    "       or `unchanged FILE` (--dry-run: the diff of each file that would\n"
    "       change; --check: no such line). A profile without the file gets\n"
    "       `missing FILE` and is skipped (no file is created); a file that\n"
    "       cannot be read or rewritten gets its error line on standard error,\n"
    "       and the run goes on with the next profile.\n"
    "\n"
    "show   reads FILE as the tuner does and prints, one per line:\n"
    "         args N D3D NODDRAW FORCEVRAM   switches of each argument string, by JRE number\n"
    "         enabled N                      each enabled entry, in file order\n"
    "         checkbox D3D NODDRAW FORCEVRAM the switches of all enabled entries folded\n"
    "apply  rewrites FILE in place (through a temporary file beside it) so that the\n"
    "       argument string of every enabled entry carries the three switches; B is\n"
    "       true or false. The new file keeps the owner, the access rights and the\n"
    "       attributes of the old one; a read-only file is left as it is, and apply\n"
    "       fails saying so (unless the file is already as wanted).\n" LINK_HELP
    "       --silent means --d3d=false --noddraw=true --forcevram=true.\n"
    "       Prints one line: `changed FILE` when the file's bytes changed, or\n"
    "       `unchanged FILE` when it already was as wanted (it is then not written).\n"
    "       A missing FILE is an error: apply never creates it, nor does the tuner.\n"
    "       --dry-run  writes nothing; prints what would change as a unified diff\n"
    "                  (diff -u), line ends as they would be written; nothing when\n"
    "                  the file would stay as it is.\n"
    "       --check    writes and prints nothing; the exit status says whether\n"
    "                  apply would change the file (0 no, 3 yes).\n"
    "where  prints the path of the default FILE, whether it exists or not.\n"
    "--openwebstart  (Windows) works on the environment variable JAVAWS_VM_ARGS that\n"
    "       OpenWebStart adds to every application it launches, instead of a file:\n"
    "       HKCU\\Environment\\JAVAWS_VM_ARGS, or with --all-users the machine's,\n"
    "       HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\\n"
    "       JAVAWS_VM_ARGS, for every user without one of their own. apply sets\n"
    "       -Dsun.java2d.d3d=B and -Dsun.java2d.noddraw=B: a token for the same\n"
    "       property is replaced in its place (a later one goes), a new one goes at\n"
    "       the end; every other token, its whitespace and %NAME% stay as written,\n"
    "       and so does the value's type (a new value is REG_SZ). ddforcevram is\n"
    "       never written there (OpenWebStart refuses it, and with it the whole\n"
    "       variable); --forcevram may be left out. A token that OpenWebStart would\n"
    "       refuse gets a warning on standard error and stays. After a change,\n"
    "       running programs are told (WM_SETTINGCHANGE), waited for 5 s at most.\n"
    "       show prints `checkbox D3D NODDRAW FORCEVRAM VARIABLE`; with\n"
    "       --all-users also `user D3D NODDRAW FORCEVRAM VARIABLE` for each loaded\n"
    "       profile (HKU\\SID) whose own value hides the machine's. apply fails\n"
    "       (exit 1, nothing changed) when the run may not write the variable.\n"
    "--version  prints the name and version of lumaset-cli.\n"
    "\n"
    "exit status: 0 done (for --check: the file already carries the switches),\n"
    "             1 FILE could not be read or rewritten (it is then unchanged), the\n"
    "               default FILE could not be found, or standard output failed;\n"
    "               with --all-users: any file could not be read or rewritten (the\n"
    "               others are done), or the profiles could not be listed,\n"
    "             2 usage error,\n"
    "             3 --check: apply would change the file (--all-users: any file)\n";

using lumaset::cli::Escaped;
using lumaset::cli::Text;
using namespace lumaset::cli;  // the engine and the lines it shares (apply.h)

// The file the tuner edits for the running user.
bool DefaultFile(std::string *path) {
#ifdef _WIN32
    std::string folder;
    if (!lumaset::deploy::userHome(&folder)) return false;
    *path = folder + "\\deployment.properties";
#else
    // Where the Java runtime keeps it on Linux.
    const char *home = std::getenv("HOME");
    if (!home || !*home) return false;
    *path = std::string(home) + "/.java/deployment/deployment.properties";
#endif
    return true;
}

using lumaset::SettingsFile;

int Where() {
    std::string path;
    if (!DefaultFile(&path)) return Failure("cannot find the user's deployment folder");
    return Print(Escaped(path) + "\n") ? 0 : kFailed;
}

// What `show` prints of a file read as the tuner reads it.
std::string Shown(const lumaset::Settings &read) {
    std::string out;
    for (const auto &[number, values] : read.m_Args)
        out += "args " + number + Bools(values) + "\n";
    for (const std::string &number : read.m_EnabledJRE)
        out += "enabled " + number + "\n";
    return out + "checkbox" + Bools(read.GetCheckboxValues()) + "\n";
}

// A settings file as apply's target: read once (at most kMaxSettingsLength
// bytes), rewritten in memory, its diff made from the rewrite's own edits,
// and replaced whole (the file's lock keeps others out meanwhile).
class FileTarget : public Target {
public:
    explicit FileTarget(SettingsFile &file) : file_(file) {}

    const std::string &Name() const override { return file_.Path(); }

    std::string Read() override { return file_.Read(); }

    std::string Rewrite(const std::string &before, const lumaset::ParamsValues &values,
                        lumaset::LineEdits *edits) override {
        lumaset::StringSource parsed(before);
        const lumaset::Settings read = lumaset::ReadSettings(parsed);
        return lumaset::RewriteText(before, read.m_EnabledJRE, values, edits);
    }

    // The two header lines name the file; the rest is its content, printed
    // as it is made.
    bool PrintDiff(const std::string &before, const std::string &after, const lumaset::LineEdits &edits) override {
        return WriteUnifiedDiff(before, after, edits, Escaped(file_.Path()), [](const std::string &text, bool header) {
            return Print(text, header ? Text::kOwn : Text::kContent);
        });
    }

    bool Replace(const std::string &after) override {
        file_.Replace(after);
        return true;
    }

private:
    SettingsFile &file_;
};

// How COMMAND opens its file: only apply that writes takes the lock.
SettingsFile::Access AccessOf(const std::string &command, ApplyMode mode) {
    return command == "apply" && mode == ApplyMode::kWrite ? SettingsFile::Access::kChange
                                                           : SettingsFile::Access::kLook;
}

// COMMAND on FILE, opened once for it. A stranded original (an earlier
// run's swap cut off) is put back by apply alone; a command that only looks
// reports it and fails for that file, and writes nothing. LISTED: one file
// of --all-users, whose missing file and `show` take one line each.
int OnFile(const std::string &command, SettingsFile &file, const lumaset::ParamsValues &values, ApplyMode mode,
           bool listed) {
    if (file.Stranded() && AccessOf(command, mode) == SettingsFile::Access::kLook) {
        if (command == "where" && !Print(Escaped(file.Path()) + "\n")) return kFailed;
        return Failure(file.BackupNote());
    }
    Notice(file.Stranded() ? file.PutBack() : file.BackupNote());
    if (command == "where") return Print(Escaped(file.Path()) + "\n") ? 0 : kFailed;
    if (listed && file.Missing()) return Print("missing " + Escaped(file.Path()) + "\n") ? 0 : kFailed;
    if (command == "show") {
        const std::string before = file.Read();
        lumaset::StringSource source(before);
        const lumaset::Settings read = lumaset::ReadSettings(source);
        if (listed)
            return Print("checkbox" + Bools(read.GetCheckboxValues()) + " " + Escaped(file.Path()) + "\n") ? 0
                                                                                                           : kFailed;
        return Print(Shown(read), Text::kContent) ? 0 : kFailed;
    }
    FileTarget target(file);
    return Apply(target, values, mode);
}

#ifdef _WIN32
// One profile's file in a run as the system account: reached and read once
// through handles that nothing the profile's user made can redirect, and
// replaced in the folder held since (profile_walk_win32.cpp).
int OnProfile(const std::string &command, const lumaset::cli::Profile &profile, const lumaset::ParamsValues &values,
              ApplyMode mode) {
    const std::unique_ptr<SettingsFile> file = lumaset::cli::OpenProfileFile(profile, AccessOf(command, mode));
    return OnFile(command, *file, values, mode, true);
}
#else
// One profile's file in a run as root, walked and done with the account's
// own rights (path_walk.h): a link or a file the account could not follow,
// read or replace fails for us too, with the system's own error.
int OnProfile(const std::string &command, const lumaset::cli::Profile &profile, const lumaset::ParamsValues &values,
              ApplyMode mode) {
    const lumaset::cli::Reached reached = lumaset::cli::Reach(profile.file, &profile, AccessOf(command, mode));
    return OnFile(command, *reached.file, values, mode, true);
}
#endif

// One line per profile, in the list's order; the run goes on after a file
// that fails. 1 when any failed, else 3 when --check found any to change.
int AllUsers(const std::string &command, const lumaset::ParamsValues &values, ApplyMode mode) {
#ifdef _WIN32
    // Where the system has it, a junction that a standard user made is not
    // followed at all: on top of the checks of each profile's handles.
    lumaset::platform::RefuseRedirectionsOfStandardUsers();
#endif
    const lumaset::cli::AllUsersFiles all = lumaset::cli::ListAllUsersFiles();
    bool failed = false, wouldChange = false;
    for (const std::string &problem : all.problems) {
        Failure(problem);
        failed = true;
    }
    for (const lumaset::cli::Profile &profile : all.profiles) {
        int status = 0;
        try {
            status = OnProfile(command, profile, values, mode);
        } catch (const std::exception &failure) {
            status = Failure(failure.what());
        }
        failed = failed || status == kFailed;
        wouldChange = wouldChange || status == kWouldChange;
    }
    if (!all.unfinished.empty()) failed = Failure(all.unfinished) == kFailed;
    return failed ? kFailed : wouldChange ? kWouldChange : 0;
}

// COMMAND on the FILE named, or the user's own: for a privileged run on
// Windows inside a profile, through the same walk as --all-users; natively,
// as root, through the walk by descriptor, with the rights of the account
// whose way to it it is.
int OnNamedFile(const std::string &command, const std::string &path, const lumaset::ParamsValues &values,
                ApplyMode mode) {
#ifdef _WIN32
    const std::unique_ptr<SettingsFile> file = lumaset::cli::OpenNamedFile(path, AccessOf(command, mode));
    return OnFile(command, *file, values, mode, false);
#else
    const lumaset::cli::Reached reached = lumaset::cli::Reach(path, nullptr, AccessOf(command, mode));
    return OnFile(command, *reached.file, values, mode, false);
#endif
}

// Parses "--NAME=true|false" into slot; false when arg is not that flag.
bool ParseFlag(const std::string &arg, const char *name, std::optional<bool> &slot, std::string &error) {
    const std::string prefix = std::string("--") + name + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string value = arg.substr(prefix.size());
    if (slot)
        error = "--" + std::string(name) + " given twice";
    else if (value == "true")
        slot = true;
    else if (value == "false")
        slot = false;
    else
        error = "--" + std::string(name) + " takes true or false, not '" + value + "'";
    return true;
}

// Parses "--NAME=true|false" for the switch NAME into its slot of FLAGS.
bool ParseFlags(const std::string &arg, std::optional<bool> (&flags)[3], std::string &error) {
    for (size_t i = 0; i < 3; ++i) {
        if (ParseFlag(arg, lumaset::kSwitches[i].name, flags[i], error)) return true;
    }
    return false;
}

// Sets a switch that may be given once; error when it was given before.
bool ParseSwitch(const std::string &arg, const char *name, bool &slot, std::string &error) {
    if (arg != name) return false;
    if (slot) error = arg + " given twice";
    slot = true;
    return true;
}

int Run(const std::vector<std::string> &args) {
    if (args.empty()) return Usage("no command");
    const std::string &command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        return Print(kHelp) ? 0 : kFailed;
    }
    if (command == "--version") return Print("lumaset-cli " LUMASET_VERSION "\n") ? 0 : kFailed;
    std::optional<std::string> file;
    std::optional<bool> flags[3];  // --NAME=B of each switch
    bool silent = false, dryRun = false, check = false, allUsers = false, openWebStart = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string error;
        if (arg == "--help") return Print(kHelp) ? 0 : kFailed;
        if (ParseSwitch(arg, "--all-users", allUsers, error) ||
            ParseSwitch(arg, "--openwebstart", openWebStart, error)) {
            if (!error.empty()) return Usage(error);
        } else if (command == "apply" &&
                   (ParseFlags(arg, flags, error) || ParseSwitch(arg, "--silent", silent, error) ||
                    ParseSwitch(arg, "--dry-run", dryRun, error) || ParseSwitch(arg, "--check", check, error))) {
            if (!error.empty()) return Usage(error);
        } else if (arg.compare(0, 2, "--") == 0) {
            return Usage("unknown option '" + arg + "'");
        } else if (file || command == "where") {
            return Usage(command == "where" ? "where takes no FILE" : "more than one FILE");
        } else {
            file = arg;
        }
    }
    if (command != "show" && command != "apply" && command != "where")
        return Usage("unknown command '" + command + "'");
    if (allUsers && file) return Usage("--all-users takes no FILE");
    if (openWebStart && file) return Usage("--openwebstart takes no FILE");
#ifdef _WIN32
    if (openWebStart && command != "apply") return lumaset::cli::OnVariable(command, allUsers, {}, ApplyMode::kCheck);
#else
    if (openWebStart) return Usage("--openwebstart: JAVAWS_VM_ARGS is a Windows setting");
#endif
    if (command == "where") {
        if (allUsers) return AllUsers(command, {}, ApplyMode::kCheck);
        std::string path;
        if (!DefaultFile(&path)) return Where();
        return OnNamedFile(command, path, {}, ApplyMode::kCheck);
    }
    if (command == "show" && allUsers) return AllUsers(command, {}, ApplyMode::kCheck);
    if (!file && !allUsers) {
        std::string path;
        if (!DefaultFile(&path)) return Failure("no FILE given, and cannot find the user's deployment folder");
        file = path;
    }
    if (command == "show") return OnNamedFile(command, *file, {}, ApplyMode::kCheck);

    const auto given = [&](bool all) {
        return std::all_of(std::begin(flags), std::end(flags),
                           [&](const auto &flag) { return flag.has_value() == all; });
    };
    lumaset::ParamsValues values;
    if (silent) {
        if (!given(false)) return Usage("--silent replaces --d3d, --noddraw and --forcevram");
        values = lumaset::SilentValues();
    } else {
        // The variable never carries ddforcevram: its value may be left out.
        if (!given(true) && !(openWebStart && flags[0] && flags[1]))
            return Usage("apply needs --d3d=B --noddraw=B --forcevram=B, or --silent");
        for (size_t i = 0; i < 3; ++i)
            values.*lumaset::kSwitches[i].field = flags[i].value_or(false);
    }
    if (dryRun && check) return Usage("--dry-run and --check exclude each other");
    const ApplyMode mode = dryRun ? ApplyMode::kDryRun : check ? ApplyMode::kCheck : ApplyMode::kWrite;
#ifdef _WIN32
    if (openWebStart) return lumaset::cli::OnVariable(command, allUsers, values, mode);
#endif
    return allUsers ? AllUsers(command, values, mode) : OnNamedFile(command, *file, values, mode);
}

int RunCaught(const std::vector<std::string> &args) {
    lumaset::cli::SetBinaryStdout();
    try {
        return Run(args);
    } catch (const std::exception &failure) {
        return Failure(failure.what());
    }
}

}  // namespace

#ifdef _WIN32
// The wide command line: file names with any characters, passed on in UTF-8.
int wmain(int argc, wchar_t **argv) {
    // A library beside the tool, in a share or a download folder that others
    // can write to, is never loaded: only the system folder is searched.
    // Looked up at run time, since Vista without its update lacks the call.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI *)(DWORD);
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    if (proc) {
        SetDefaultDllDirectoriesFn setDefaultDllDirectories;
        std::memcpy(&setDefaultDllDirectories, &proc, sizeof proc);
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string arg;
        if (!lumaset::utf16::toUtf8(std::wstring_view(argv[i]), &arg))
            return Usage("argument " + std::to_string(i) + " is not valid Unicode");
        args.push_back(std::move(arg));
    }
    return RunCaught(args);
}
#else
int main(int argc, char **argv) { return RunCaught(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
