// The tuner's portable core: the rendering switch model, the reader of
// deployment.properties and its rewriter, as values and functions, over the
// one way to reach the file (SettingsFile.h). No window and no Windows code
// here; the platform bits sit behind platform.h and SettingsFile.h.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ByteStreams.h"
#include "LineEdits.h"
#include "SettingsFile.h"

namespace lumaset {

// The three Java 2D rendering switches.
struct ParamsValues {
    bool m_bD3D = true;
    bool m_bNoDDraw = false;
    bool m_bForceVram = false;
};

// The reader keeps at most this many enabled entries.
// The limit is kept exactly: docs/kept-on-purpose.md.
inline constexpr int ciJREMaxNumber = 25;

// What the reader found in one settings file.
struct Settings {
    // The args table. Keys are JRE numbers as written ("7" and "07" differ),
    // ordered by plain byte order.
    std::map<std::string, ParamsValues> m_Args;
    // The enabled entries in the order read, at most ciJREMaxNumber; a number
    // enabled twice is listed twice.
    std::vector<std::string> m_EnabledJRE;

    // The switches of all enabled entries folded into one record.
    ParamsValues GetCheckboxValues() const;
};

// The switches of the entries ENABLED, as ARGS gives them (an entry without
// args has the defaults), folded into one record: a switch is on where it is
// on for every entry, and all are on when none is enabled.
ParamsValues FoldCheckboxValues(const std::map<std::string, ParamsValues> &args,
                                const std::vector<std::string> &enabled);

// Reads the settings text to the end. The stream stays open; a read failure
// throws IoError.
Settings ReadSettings(ByteSource &in);
// Reads FILE once, through what was opened.
Settings ReadSettings(SettingsFile &file);

ParamsValues ParseArguments(const std::string &arguments);

// Rewrites the settings file at path so that the args line of every enabled
// entry carries the three switches with the given values: the file as it is
// found now, opened once for a change (SettingsFile), read whole and
// replaced atomically through a temporary file beside it named from
// "<path>.temp" (platform::ReplacementLock); on any failure it is left
// unchanged, the temporary file is removed and IoError is thrown. No path
// (the tuner could not learn where the file is) fails at once.
void RewriteSettings(const std::optional<std::string> &path, const std::vector<std::string> &enabled,
                     const ParamsValues &values);

// The rewrite of a whole settings text BEFORE in memory, each line ended by
// the platform's separator: what every apply writes. A file is read whole
// (at most kMaxSettingsLength bytes) once, so the one engine needs no second
// pass over the file. EDITS, when given, receives where the result differs.
std::string RewriteText(const std::string &before, const std::vector<std::string> &enabled, const ParamsValues &values,
                        LineEdits *edits = nullptr);

// The streaming part of RewriteSettings: settings text in, rewritten text
// out, each line ended by lineSeparator. EDITS, when given, receives every
// line of the output whose bytes differ from the input's (LineEdits.h): its
// memory grows with the edits, not with the text.
void Rewrite(ByteSource &in, ByteSink &out, const std::vector<std::string> &enabled, const ParamsValues &values,
             const std::string &lineSeparator, LineEdits *edits = nullptr);

// The option text: the three switch texts, each followed by a blank
// except "-Dsun.java2d.ddforcevram\=false".
std::string OptionText(const ParamsValues &values);

// One enabled runtime entry during one rewrite.
class TuneEntry {
public:
    TuneEntry(const std::string &jreNumber, const std::string &optionText);
    // The new argument string for one args line of this entry.
    std::string ChangeOption(const std::string &arguments);
    // True when the trimmed matched prefix is exactly this entry's key.
    bool IsMatch(const std::string &matchedPrefix) const;
    bool IsSet() const { return bSet; }
    const std::string &Key() const { return sNum; }

private:
    std::vector<std::string> sOption;  // the three switch texts: d3d, noddraw, ddforcevram
    // The whole args key, despite its name: docs/kept-on-purpose.md.
    std::string sNum;
    bool bSet = false;  // whether ChangeOption has run
};

// The three switches, once: the order is that of the fields, the check boxes
// and the option text. STORED is the switch as an args value holds it, up to
// and with its escaped '='; NAME is the short name the command-line tool
// takes (--NAME=B); SILENT is the value of the silent run.
struct Switch {
    const char *name;
    const char *stored;
    bool ParamsValues::*field;
    bool silent;
};
// The stored forms are kept exactly: docs/kept-on-purpose.md.
inline constexpr Switch kSwitches[3] = {
    {"d3d", "-Dsun.java2d.d3d\\=", &ParamsValues::m_bD3D, false},
    {"noddraw", "-Dsun.java2d.noddraw\\=", &ParamsValues::m_bNoDDraw, true},
    {"forcevram", "-Dsun.java2d.ddforcevram\\=", &ParamsValues::m_bForceVram, true},
};

// The values that the silent run writes.
inline ParamsValues SilentValues() {
    ParamsValues values;
    for (const Switch &s : kSwitches)
        values.*s.field = s.silent;
    return values;
}

}  // namespace lumaset
