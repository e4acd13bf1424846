// JAVAWS_VM_ARGS, token by token. The list of allowed arguments is
// OpenWebStart's, as of kListReadFrom (../shared/openwebstart.md): update
// it here, and only here, when a newer OpenWebStart changes it.
#include "vm_args.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace lumaset::cli::vmargs {

namespace {

// Arguments allowed as they stand.
constexpr std::string_view kExact[] = {
    "-d32",
    "-client",
    "-server",
    "-verbose",
    "-version",
    "-showversion",
    "-help",
    "-X",
    "-ea",
    "-enableassertions",
    "-da",
    "-disableassertions",
    "-esa",
    "-enablesystemassertions",
    "-dsa",
    "-disablesystemassertions",
    "-Xmixed",
    "-Xint",
    "-Xnoclassgc",
    "-Xincgc",
    "-Xbatch",
    "-Xprof",
    "-Xdebug",
    "-Xfuture",
    "-Xrs",
    "-XX:+ForceTimeHighResolution",
    "-XX:-ForceTimeHighResolution",
    "-XX:+PrintGCDetails",
    "-XX:+PrintGCTimeStamps",
    "-XX:+PrintHeapAtGC",
    "-XX:+PrintTenuringDistribution",
    "-XX:+TraceClassUnloading",
    "-XX:+CMSClassUnloadingEnabled",
    "-XX:+CMSIncrementalPacing",
    "-XX:+UseConcMarkSweepGC",
    "-XX:-ParallelRefProcEnabled",
    "-XX:+DisableExplicitGC",
    "-XX:+UseG1GC",
    "-XX:+HeapDumpOnOutOfMemoryError",
    "-XX:-TransmitErrorReport",
    "-XstartOnFirstThread",
    "-XX:+UseStringDeduplication",
    "-XX:+PrintStringDeduplicationStatistics",
    "-XX:+UseParallelOldGC",
    "-XX:-UseParallelOldGC",
    "-XX:+UseParallelOldGCCompacting",
    "-XX:-UseParallelOldGCCompacting",
    "-XX:+UseParallelGC",
    "-XX:-UseParallelGC",
    "-XX:+UseGCTimeLimit",
    "-XX:-UseGCTimeLimit",
    "-XX:+UseGCOverheadLimit",
    "-XX:-UseGCOverheadLimit",
    "-XX:+ScavengeBeforeFullGC",
    "-XX:-ScavengeBeforeFullGC",
    "-XX:+UseParallelScavenge",
    "-XX:-UseParallelScavenge",
    "-XX:+UseParNewGC",
    "-XX:+PrintFlagsFinal",
    "-XX:+PrintCommandLineFlags",
    "-XX:+PrintGCDateStamps",
};

// Arguments allowed with anything after these starts (a size, a value).
constexpr std::string_view kStarts[] = {
    "-ea",
    "-enableassertions",
    "-da",
    "-disableassertions",
    "-verbose",
    "-Xms",
    "-Xmx",
    "-Xss",
    "-XX:NewRatio",
    "-XX:NewSize",
    "-XX:MaxNewSize",
    "-XX:PermSize",
    "-XX:MaxPermSize",
    "-XX:MaxHeapFreeRatio",
    "-XX:MinHeapFreeRatio",
    "-XX:UseSerialGC",
    "-XX:-UseSerialGC",
    "-XX:+UseSerialGC",
    "-XX:ThreadStackSize",
    "-XX:MaxInlineSize",
    "-XX:ReservedCodeCacheSize",
    "-XX:MaxDirectMemorySize",
    "-XX:PrintCMSStatistics",
    "-XX:SurvivorRatio",
    "-XX:MaxTenuringThreshold",
    "-XX:CMSMarkStackSize",
    "-XX:CMSMarkStackSizeMax",
    "-XX:CMSIncrementalDutyCycleMin",
    "-XX:ParallelCMSThreads",
    "-XX:ParallelGCThreads",
    "-XX:CMSInitiatingOccupancyFraction",
    "-XX:+UseCompressedOops",
    "-XX:GCPauseIntervalMillis",
    "-XX:MaxGCPauseMillis",
    "-XX:+CMSIncrementalMode",
    "-XX:MaxMetaspaceSize",
    "-XX:StringDeduplicationAgeThreshold",
    "-XX:GCTimeLimit",
    "-XX:GCHeapFreeLimit",
    "-XX:+UseParNewGC",
    "-XX:+CMSParallelRemarkEnabled",
    "-XX:+UseZGC",
    "-XX:+ZGenerational",
    "-XX:HeapDumpPath",
    // Module options.
    "--add-reads",
    "--add-exports",
    "--add-opens",
    "--add-modules",
    "--patch-module",
};

// Properties that -D may set. Any name under jnlp. or javaws. may too.
// sun.java2d.ddforcevram is not among them.
constexpr std::string_view kSecureProperties[] = {
    "sun.java2d.noddraw",
    "sun.java2d.d3d",
    "sun.java2d.opengl",
    "sun.java2d.dpiaware",
    "sun.java2d.uiScale",
    "sun.java2d.uiScale.enabled",
    "sun.java2d.win.uiScaleX",
    "sun.java2d.win.uiScaleY",
    "swing.useSystemFontSettings",
    "swing.metalTheme",
    "swing.noxp",
    "swing.boldMetal",
    "sun.awt.noerasebackground",
    "sun.awt.erasebackgroundonresize",
    "sun.awt.keepWorkingSetOnMinimize",
    "sun.awt.disableMixing",
    "sun.awt.enableExtraMouseButtons",
    "java.awt.syncLWRequests",
    "java.awt.Window.locationByPlatform",
    "java.awt.smartInvalidate",
    "awt.useSystemAAFontSettings",
    "apple.laf.useScreenMenuBar",
    "prism.allowhidpi",
    "http.agent",
    "http.keepAlive",
    "http.maxRedirects",
    "http.auth.digest.validateProxy",
    "http.auth.digest.validateServer",
    "java.net.preferIPv4Stack",
    "sun.net.client.defaultConnectTimeout",
    "sun.net.client.defaultReadTimeout",
    "javaws.cfg.jauthenticator",
    "sun.lang.ClassLoader.allowArraySyntax",
    "java.util.Arrays.useLegacyMergeSort",
    "sun.locale.formatasdefault",
    "com.sun.management.jmxremote.local.only",
    "sun.nio.ch.bugLevel",
    "sun.nio.ch.disableSystemWideOverlappingFileLockCheck",
    "jdk.map.althashing.threshold",
    "javaplugin.lifecycle.cachesize",
    "user.timezone",
    "jdk.jar.maxSignatureFileSize",
};

// OpenWebStart splits on Java's \s.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// substr clamps its count to TEXT's length, so a TEXT shorter than START gives a shorter view that
// compares unequal instead of throwing.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Byte offsets into the value a token came from: begin is its first byte and end is one past its
// last, so end - begin is its length.
struct Span {
    size_t begin, end;
};

// Cuts VALUE into maximal runs of non-space bytes and skips the IsSpace runs between them, so "
// a<tab>bc " gives {1,2} and {3,5}. Empty or all-space input gives no spans. The callers keep
// these offsets instead of copies so that the whitespace between tokens can be copied back as it
// stood.
std::vector<Span> Spans(std::string_view value) {
    std::vector<Span> spans;
    for (size_t at = 0; at < value.size();) {
        if (IsSpace(value[at])) {
            ++at;
            continue;
        }
        const size_t begin = at;
        while (at < value.size() && !IsSpace(value[at]))
            ++at;
        spans.push_back({begin, at});
    }
    return spans;
}

// The property a -D token sets (the text before its first '='), or none.
std::optional<std::string_view> Property(std::string_view token) {
    // A bare "-D" names no property. "-D=x" gives an empty one, which no prefix or list entry
    // matches.
    if (!StartsWith(token, "-D") || token.size() <= 2) return std::nullopt;
    // Without '=', the whole rest is the property. So "-Dhttp.agent=x=y" gives "http.agent",
    // "-Dswing.noxp" gives "swing.noxp", and the count find('=') - 2 leaves out the two bytes of
    // -D.
    return token.substr(2, token.find('=') == std::string_view::npos ? std::string_view::npos : token.find('=') - 2);
}

// "sun.java2d.d3d" of the stored "-Dsun.java2d.d3d\=".
std::string_view PropertyOf(const lumaset::Switch &s) {
    // Drops the two leading bytes and the two trailing bytes of the stored form, so each kSwitches
    // entry must be stored as -D, the name, then two closing bytes.
    const std::string_view stored = s.stored;
    return stored.substr(2, stored.size() - 4);
}

// %NAME%, which Windows expands when it builds the environment.
bool RefersToVariable(std::string_view token) {
    // A second '%' must stand at least two bytes after the first, so at least one byte lies
    // between them: "%A%" counts, but "%%" and a lone "50%" do not.
    const size_t open = token.find('%');
    return open != std::string_view::npos && token.find('%', open + 2) != std::string_view::npos;
}

}  // namespace

// Checks in order the exact list, then every prefix in kStarts (so "-Xmx512m" and "-verbose:gc"
// pass), then a -D whose property is under jnlp. or javaws. or on the secure list. Any other token
// is refused, every other -D included.
bool Allowed(std::string_view token) {
    static const std::unordered_set<std::string_view> exact(std::begin(kExact), std::end(kExact));
    static const std::unordered_set<std::string_view> secure(std::begin(kSecureProperties),
                                                             std::end(kSecureProperties));
    if (exact.count(token)) return true;
    for (std::string_view start : kStarts)
        if (StartsWith(token, start)) return true;
    const std::optional<std::string_view> property = Property(token);
    if (!property) return false;
    return StartsWith(*property, "jnlp.") || StartsWith(*property, "javaws.") || secure.count(*property);
}

// Copies each span out as its own string, so the result does not depend on VALUE staying alive.
std::vector<std::string> Tokens(std::string_view value) {
    std::vector<std::string> tokens;
    for (const Span &span : Spans(value))
        tokens.emplace_back(value.substr(span.begin, span.end - span.begin));
    return tokens;
}

std::vector<std::string> Refused(std::string_view value) {
    // A value of thousands of tokens costs time in its length, not its square.
    std::vector<std::string> refused;
    // A refused token met again is skipped, so the result keeps each one at its first appearance,
    // in order.
    std::unordered_set<std::string_view> named;  // views into VALUE
    for (const Span &span : Spans(value)) {
        const std::string_view token = value.substr(span.begin, span.end - span.begin);
        if (!Allowed(token) && named.insert(token).second) refused.emplace_back(token);
    }
    return refused;
}

std::string SwitchToken(const lumaset::Switch &s, bool on) {
    return "-D" + std::string(PropertyOf(s)) + (on ? "=true" : "=false");
}

std::string WithSwitches(std::string_view value, const lumaset::ParamsValues &values) {
    const std::vector<Span> spans = Spans(value);
    const auto token = [&](size_t i) { return value.substr(spans[i].begin, spans[i].end - spans[i].begin); };
    // What becomes of each token: kept as it is, replaced, or dropped.
    std::vector<std::optional<std::string>> out(spans.size());
    for (size_t i = 0; i < spans.size(); ++i)
        out[i] = std::string(token(i));
    // A %NAME% token may expand to a -D of its own at launch and override a switch placed before
    // it. With the last such token at index 2, firstFree is 3, and only tokens from index 3 on may
    // carry a switch.
    size_t firstFree = 0;  // the first token after the last %NAME%
    for (size_t i = 0; i < spans.size(); ++i)
        if (RefersToVariable(token(i))) firstFree = i + 1;
    std::vector<std::string> added;
    for (const lumaset::Switch &s : lumaset::kSwitches) {
        const std::string wanted = SwitchToken(s, values.*s.field);
        // A switch whose token the list refuses is skipped whole: its tokens in VALUE stay as they
        // are, and none is added.
        if (!Allowed(wanted)) continue;
        bool placed = false;
        // Of the tokens that set this property, the first one at or after firstFree takes the new
        // text in its place, and all others are dropped, including those before the last %NAME%.
        // Tokens -Xmx1g, -Dsun.java2d.d3d=true, %OPTS%, -Dsun.java2d.d3d=x with d3d off: token 1
        // goes and token 3 becomes -Dsun.java2d.d3d=false.
        for (size_t i = 0; i < spans.size(); ++i) {
            if (Property(token(i)) != PropertyOf(s)) continue;
            if (!placed && i >= firstFree) {
                out[i] = wanted;
                placed = true;
            } else {
                out[i].reset();
            }
        }
        // No token at a free position set the property, so the switch goes at the end, after every
        // token including the last %NAME%.
        if (!placed) added.push_back(wanted);
    }

    // Each kept token after the separator that stood before it; the first
    // kept one after the value's leading whitespace, whichever token it was.
    std::string result(value.substr(0, spans.empty() ? value.size() : spans.front().begin));
    bool first = true;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (!out[i]) continue;
        // spans[i - 1] is the token just before in VALUE, whether kept or dropped, so a dropped
        // token takes the whitespace before it along. In "a  B c" with B dropped, c keeps its own
        // single space, giving "a c".
        if (!first) result += value.substr(spans[i - 1].end, spans[i].begin - spans[i - 1].end);
        result += *out[i];
        first = false;
    }
    for (const std::string &switchToken : added) {
        // Added switches are joined by exactly one space. When no token was kept, the first added
        // switch follows the leading whitespace directly.
        if (!first) result += ' ';
        result += switchToken;
        first = false;
    }
    // The whitespace after VALUE's last token is restored even when that token was dropped. An
    // all-space VALUE was already copied whole above.
    if (!spans.empty()) result += value.substr(spans.back().end);
    return result;
}

lumaset::ParamsValues Switches(std::string_view value) {
    // Starts from ParamsValues' own defaults; only switches that some token names are overwritten.
    lumaset::ParamsValues values;
    for (const std::string &token : Tokens(value)) {
        // A token that is not a -D gives none, which compares unequal to every switch's property,
        // so such a token changes nothing.
        const std::optional<std::string_view> property = Property(token);
        for (const lumaset::Switch &s : lumaset::kSwitches) {
            if (property != PropertyOf(s)) continue;
            const size_t equals = token.find('=');
            // Only the exact text true after the first '=' turns a switch on: "-Dsun.java2d.d3d"
            // with no '=' or "=TRUE" turns it off. Later tokens overwrite earlier ones, so the
            // last one wins.
            values.*s.field = equals != std::string::npos && token.compare(equals + 1, std::string::npos, "true") == 0;
        }
    }
    return values;
}

}  // namespace lumaset::cli::vmargs
