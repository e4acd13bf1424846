// lumaset-cli: shows what the tuner reads from a deployment.properties file,
// or rewrites the file with given switch values, for scripts, logon scripts
// and configuration-management runs. Without FILE it works on the file the
// tuner edits for the running user; with --all-users on every profile's.
// On Windows, --openwebstart works on OpenWebStart's JAVAWS_VM_ARGS instead
// (openwebstart.h). The command line is parsed once (command_line.h); apply
// is one engine over either target (apply.h); what differs by platform is
// in the *_win32 and *_posix files.
#include "LumasetCore.h"
#include "SettingsFile.h"
#include "apply.h"
#include "command_line.h"
#include "console.h"
#include "escape.h"
#include "lumaset_version.h"
#include "openwebstart.h"
#include "profile_loop.h"
#include "profiles.h"
#include "unified_diff.h"

#include <exception>
#include <string>
#include <vector>

namespace lumaset::cli {

namespace {

// The help text; what differs by platform comes from profiles_*.cpp.
std::string HelpText() {
    return std::string(
               "usage: lumaset-cli show [FILE | --all-users]\n"
               "       lumaset-cli apply [FILE | --all-users] --d3d=B --noddraw=B --forcevram=B [--dry-run | --check]\n"
               "       lumaset-cli apply [FILE | --all-users] --silent [--dry-run | --check]\n"
               "       lumaset-cli where [--all-users]\n"
               "       lumaset-cli show|where [--all-users] --openwebstart\n"
               "       lumaset-cli apply [--all-users] --openwebstart (--d3d=B --noddraw=B [--forcevram=B] | "
               "--silent)\n"
               "                         [--dry-run | --check]\n"
               "       lumaset-cli --version\n"
               "\n"
               "FILE defaults to the running user's own deployment.properties, the file the\n"
               "tuner edits; `where` prints its path.\n") +
           kAllUsersHelp +
           std::string(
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
               "       fails saying so (unless the file is already as wanted).\n") +
           kNamedFileHelp +
           std::string(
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
               "             3 --check: apply would change the file (--all-users: any file)\n");
}

using lumaset::SettingsFile;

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
SettingsFile::Access AccessOf(Command command, ApplyMode mode) {
    return command == Command::kApply && mode == ApplyMode::kWrite ? SettingsFile::Access::kChange
                                                                   : SettingsFile::Access::kLook;
}

// COMMAND on FILE, opened once for it. A stranded original (an earlier
// run's swap cut off) is put back by apply alone; a command that only looks
// reports it and fails for that file, and writes nothing. LISTED: one file
// of --all-users, whose missing file and `show` take one line each.
int OnFile(const Invocation &run, SettingsFile &file, bool listed) {
    if (file.Stranded() && AccessOf(run.command, run.mode) == SettingsFile::Access::kLook) {
        if (run.command == Command::kWhere && !Print(Escaped(file.Path()) + "\n")) return kFailed;
        return Failure(file.BackupNote());
    }
    Notice(file.Stranded() ? file.PutBack() : file.BackupNote());
    if (run.command == Command::kWhere) return Print(Escaped(file.Path()) + "\n") ? 0 : kFailed;
    if (listed && file.Missing()) return Print("missing " + Escaped(file.Path()) + "\n") ? 0 : kFailed;
    if (run.command == Command::kShow) {
        const std::string before = file.Read();
        lumaset::StringSource source(before);
        const lumaset::Settings read = lumaset::ReadSettings(source);
        if (listed)
            return Print("checkbox" + Bools(read.GetCheckboxValues()) + " " + Escaped(file.Path()) + "\n") ? 0
                                                                                                           : kFailed;
        return Print(Shown(read), Text::kContent) ? 0 : kFailed;
    }
    FileTarget target(file);
    return Apply(target, run.values, run.mode);
}

// One profile's file in a run as the system account or root: reached and
// done as the platform's walk reaches it, so that nothing the profile's user
// made redirects it (profiles.h).
int OnProfile(const Invocation &run, const Profile &profile) {
    return OnReachedFile(profile, AccessOf(run.command, run.mode),
                         [&](SettingsFile &file) { return OnFile(run, file, true); });
}

// One line per profile, in the list's order; the run goes on after a file
// that fails. 1 when any failed, else 3 when --check found any to change.
int AllUsers(const Invocation &run) {
    RefuseRedirectionsOfUsers();
    const AllUsersFiles all = ListAllUsersFiles();
    bool failed = false, wouldChange = false;
    for (const std::string &problem : all.problems) {
        Failure(problem);
        failed = true;
    }
    const auto one = [&](const Profile &profile) { return OnProfile(run, profile); };
    for (const int status : EachProfile(all.profiles, one, Failure)) {
        failed = failed || status == kFailed;
        wouldChange = wouldChange || status == kWouldChange;
    }
    if (!all.unfinished.empty()) failed = Failure(all.unfinished) == kFailed;
    return failed ? kFailed : wouldChange ? kWouldChange : 0;
}

// COMMAND on the FILE at PATH, named or the user's own: for a privileged
// run through the same walk as --all-users (profiles.h).
int OnNamedFile(const Invocation &run, const std::string &path) {
    return OnReachedFile(path, AccessOf(run.command, run.mode),
                         [&](SettingsFile &file) { return OnFile(run, file, false); });
}

int Run(const std::vector<std::string> &args) {
    Invocation run;
    const std::string usage = ParseCommandLine(args, &run);
    if (!usage.empty()) return Usage(usage);
    switch (run.command) {
        case Command::kHelp:
            return Print(HelpText()) ? 0 : kFailed;
        case Command::kVersion:
            return Print("lumaset-cli " LUMASET_VERSION "\n") ? 0 : kFailed;
        case Command::kWhere:
        case Command::kShow:
        case Command::kApply:
            break;
    }
    if (run.openWebStart) return OnVariable(run.command, run.allUsers, run.values, run.mode);
    if (run.allUsers) return AllUsers(run);
    if (run.file) return OnNamedFile(run, *run.file);
    std::string path;
    if (DefaultFile(&path)) return OnNamedFile(run, path);
    if (run.command == Command::kWhere) return Failure("cannot find the user's deployment folder");
    return Failure("no FILE given, and cannot find the user's deployment folder");
}

}  // namespace

int RunCommandLine(const std::vector<std::string> &args) {
    SetBinaryStdout();
    int status = 0;
    try {
        status = Run(args);
    } catch (const std::exception &failure) {
        status = Failure(failure.what());
    }
    // Whatever came before, the last line says which files' calls hold the process.
    const std::string leftBehind = LeftBehindLine();
    if (!leftBehind.empty()) status = Failure(leftBehind);
    return status;
}

}  // namespace lumaset::cli
