// The one apply of lumaset-cli: check, dry run, apply, and the `changed` and
// `unchanged` lines, over either kind of target (a settings file, or on
// Windows OpenWebStart's variable), and the lines every command shares.
#pragma once

#include <string>

#include "LineEdits.h"
#include "LumasetCore.h"
#include "console.h"

namespace lumaset::cli {

// The tool's exit statuses.
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kWouldChange = 3;

// What apply does with the result: write it, print its diff, or only say
// whether it would change the target.
enum class ApplyMode { kWrite, kDryRun, kCheck };

// A message is one line, whatever the names and the system's text in it:
// the usage error (kUsage), the failure (kFailed).
int Usage(const std::string &message);
int Failure(const std::string &message);

// A line that says what a run found or did on its own, on standard error;
// nothing when LINE is empty.
void Notice(const std::string &line);

// TEXT to standard output; its line on standard error when that fails. Text
// of the tool's own has every name in it Escaped by the caller.
bool Print(const std::string &text, Text kind = Text::kOwn);

// The three switches of VALUES, each after a blank: " true false true".
std::string Bools(const lumaset::ParamsValues &values);

// What apply works on: it reads its text, names itself in the tool's lines,
// and replaces its text. The kinds differ in how the switches go into the
// text and how a change is shown; the engine is Apply's.
class Target {
public:
    virtual ~Target() = default;
    // As the tool's lines name it, not yet escaped.
    virtual const std::string &Name() const = 0;
    // The text as it is now, remembered for Replace. Throws when the target
    // cannot be read or holds what it refuses.
    virtual std::string Read() = 0;
    // BEFORE carrying VALUES' switches; EDITS, when given, gets the lines
    // that differ. Throws when the target could not hold the result.
    virtual std::string Rewrite(const std::string &before, const lumaset::ParamsValues &values,
                                lumaset::LineEdits *edits) = 0;
    // Whether writing AFTER would change the target (READ's text BEFORE).
    virtual bool Changes(const std::string &before, const std::string &after) const { return after != before; }
    // The diff of BEFORE and AFTER to standard output; false when it failed.
    virtual bool PrintDiff(const std::string &before, const std::string &after, const lumaset::LineEdits &edits) = 0;
    // Lines on standard error about what AFTER holds, once apply has decided.
    virtual void Warn(const std::string &after) { (void)after; }
    // Replaces the text with AFTER, unless another program changed it since
    // Read: then false, and nothing written. Throws when it cannot.
    virtual bool Replace(const std::string &after) = 0;
};

// Apply of VALUES to TARGET in MODE: 0 done, kFailed, or kWouldChange (a
// check that found a change). A target changed by another program while it
// was edited is started over once, and then fails with its line.
int Apply(Target &target, const lumaset::ParamsValues &values, ApplyMode mode);

}  // namespace lumaset::cli
