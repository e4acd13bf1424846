/*
 * Carries the tool's shared message lines and Apply's read, rewrite and decide cycle. Every
 * message passes through Escaped so that each stays one line on standard error. Apply reads the
 * target and rewrites it; a check, a dry run or a rewrite without changes only reports. Otherwise
 * Apply replaces the text, and it repeats everything once when Replace finds the target changed
 * since Read.
 */
#include "apply.h"

#include "escape.h"

namespace lumaset::cli {

int Usage(const std::string &message) {
    Emit(stderr, "lumaset-cli: " + Escaped(message) + " (try --help)\n", Text::kOwn);
    return kUsage;
}

int Failure(const std::string &message) {
    Emit(stderr, "lumaset-cli: " + Escaped(message) + "\n", Text::kOwn);
    return kFailed;
}

void Notice(const std::string &line) {
    if (!line.empty()) Emit(stderr, "lumaset-cli: " + Escaped(line) + "\n", Text::kOwn);
}

bool Print(const std::string &text, Text kind) {
    if (Emit(stdout, text, kind)) return true;
    Emit(stderr, "lumaset-cli: standard output: cannot write\n", Text::kOwn);
    return false;
}

std::string Bools(const lumaset::ParamsValues &values) {
    std::string out;
    // Each switch is read through its pointer to member in VALUES, in kSwitches' order.
    for (const lumaset::Switch &s : lumaset::kSwitches)
        out += values.*s.field ? " true" : " false";
    return out;
}

int Apply(Target &target, const lumaset::ParamsValues &values, ApplyMode mode) {
    // Replace returning false means the target changed since Read, so the next pass reads it
    // again; after two passes Apply fails.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string before = target.Read();
        lumaset::LineEdits edits;
        // Only a dry run prints a diff, so only it collects the edited lines.
        const std::string after = target.Rewrite(before, values, mode == ApplyMode::kDryRun ? &edits : nullptr);
        const bool changes = target.Changes(before, after);
        if (mode != ApplyMode::kWrite || !changes) {
            target.Warn(after);
            // A check prints nothing but warnings.
            if (mode == ApplyMode::kCheck) return changes ? kWouldChange : 0;
            if (!changes)
                return mode == ApplyMode::kDryRun || Print("unchanged " + Escaped(target.Name()) + "\n") ? 0 : kFailed;
            return target.PrintDiff(before, after, edits) ? 0 : kFailed;
        }
        if (target.Replace(after)) {
            target.Warn(after);
            return Print("changed " + Escaped(target.Name()) + "\n") ? 0 : kFailed;
        }
    }
    return Failure(target.Name() + ": changed by another program while it was edited");
}

}  // namespace lumaset::cli
