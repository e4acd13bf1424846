/*
 * Turns the arguments after the program's name into an Invocation and returns either a usage error
 * or an empty string. The first argument names the command. Each later argument goes to small
 * helpers that return true when they recognise it and leave any problem in an error string, so the
 * caller looks at the error only after a match. Combinations are checked once the loop ends, and
 * for apply the switch values and the mode are filled in last.
 */
#include "command_line.h"

#include <algorithm>
#include <iterator>

#include "openwebstart.h"

namespace lumaset::cli {

namespace {

// Parses "--NAME=true|false" into slot; false when arg is not that flag.
bool ParseFlag(const std::string &arg, const char *name, std::optional<bool> &slot, std::string &error) {
    const std::string prefix = std::string("--") + name + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string value = arg.substr(prefix.size());
    // A repeat is an error even when both values are valid, for example --d3d=true given twice.
    if (slot)
        error = "--" + std::string(name) + " given twice";
    else if (value == "true")
        slot = true;
    else if (value == "false")
        slot = false;
    else
        error = "--" + std::string(name) + " takes true or false, not '" + value + "'";
    // Returns true even after an error, so the caller stops trying other parsers and returns that
    // error.
    return true;
}

// Parses "--NAME=true|false" for the switch NAME into its slot of FLAGS.
bool ParseFlags(const std::string &arg, std::optional<bool> (&flags)[3], std::string &error) {
    // Slot i belongs to kSwitches[i], here and again where apply's values are stored, so both
    // loops must use the same order.
    for (size_t i = 0; i < 3; ++i) {
        if (ParseFlag(arg, lumaset::kSwitches[i].name, flags[i], error)) return true;
    }
    return false;
}

// Sets a switch that may be given once; error when it was given before.
bool ParseSwitch(const std::string &arg, const char *name, bool &slot, std::string &error) {
    if (arg != name) return false;
    if (slot) error = arg + " given twice";
    // The slot is set even on a repeat; the error string is what carries the failure.
    slot = true;
    return true;
}

// An unknown name gives nullopt, but the caller still parses the options, so an option error is
// reported before the unknown command.
std::optional<Command> CommandNamed(const std::string &name) {
    if (name == "show") return Command::kShow;
    if (name == "apply") return Command::kApply;
    if (name == "where") return Command::kWhere;
    return std::nullopt;
}

}  // namespace

std::string ParseCommandLine(const std::vector<std::string> &args, Invocation *invocation) {
    Invocation &run = *invocation;
    // Resets every field, so nothing from an earlier parse into the same Invocation survives.
    run = Invocation{};
    if (args.empty()) return "no command";
    const std::string &name = args[0];
    if (name == "--help" || name == "-h" || name == "help") return "";
    if (name == "--version") {
        run.command = Command::kVersion;
        return "";
    }
    const std::optional<Command> command = CommandNamed(name);
    // Both are false when command is empty, since an empty optional compares unequal to any value.
    const bool apply = command == Command::kApply, where = command == Command::kWhere;
    std::optional<bool> flags[3];  // --NAME=B of each switch
    bool silent = false, dryRun = false, check = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string error;
        // run.command is set only after the loop, so it is still kHelp here.
        if (arg == "--help") return "";
        if (ParseSwitch(arg, "--all-users", run.allUsers, error) ||
            ParseSwitch(arg, "--openwebstart", run.openWebStart, error)) {
            if (!error.empty()) return error;
        } else if (apply &&
                   (ParseFlags(arg, flags, error) || ParseSwitch(arg, "--silent", silent, error) ||
                    ParseSwitch(arg, "--dry-run", dryRun, error) || ParseSwitch(arg, "--check", check, error))) {
            if (!error.empty()) return error;
        } else if (arg.compare(0, 2, "--") == 0) {
            // Also catches apply-only options given to show or where.
            return "unknown option '" + arg + "'";
        } else if (run.file || where) {
            return where ? "where takes no FILE" : "more than one FILE";
        } else {
            run.file = arg;
        }
    }
    // Checked after the loop, so "frob --bad" reports the unknown option first.
    if (!command) return "unknown command '" + name + "'";
    if (run.allUsers && run.file) return "--all-users takes no FILE";
    if (run.openWebStart && run.file) return "--openwebstart takes no FILE";
    if (run.openWebStart) {
        const std::string unavailable = VariableUnavailable();
        if (!unavailable.empty()) return unavailable;
    }
    run.command = *command;
    if (!apply) return "";

    // given(true) holds when all three flags were given, and given(false) when none were; a mix
    // fails both.
    const auto given = [&](bool all) {
        return std::all_of(std::begin(flags), std::end(flags),
                           [&](const auto &flag) { return flag.has_value() == all; });
    };
    if (silent) {
        if (!given(false)) return "--silent replaces --d3d, --noddraw and --forcevram";
        run.values = lumaset::SilentValues();
    } else {
        // The variable never carries ddforcevram: its value may be left out.
        if (!given(true) && !(run.openWebStart && flags[0] && flags[1]))
            return "apply needs --d3d=B --noddraw=B --forcevram=B, or --silent";
        // value_or fills a slot left empty, which only the --openwebstart case allows; "--d3d=true
        // --noddraw=false" stores false for the third switch.
        for (size_t i = 0; i < 3; ++i)
            run.values.*lumaset::kSwitches[i].field = flags[i].value_or(false);
    }
    // Checked after the values, so a problem with the switches is reported first.
    if (dryRun && check) return "--dry-run and --check exclude each other";
    run.mode = dryRun ? ApplyMode::kDryRun : check ? ApplyMode::kCheck : ApplyMode::kWrite;
    return "";
}

}  // namespace lumaset::cli
