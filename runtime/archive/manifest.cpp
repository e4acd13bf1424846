/*
 * Parses the main section of a manifest into name/value pairs kept in file order, which find
 * searches from the end so a later duplicate wins. It also checks class names and maps them to
 * module entry names. Header names compare ASCII-only, ignoring case.
 */
#include "manifest.h"

#include <cctype>

#include "fail.h"

namespace archive {
namespace {

using lumaset::fail;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool isHeaderNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

}  // namespace

bool Manifest::parse(std::string_view text, std::string *error) {
    // Cleared first, but a failed parse keeps the headers read before the bad line.
    headers_.clear();
    size_t at = 0;
    size_t lineNumber = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        // A CR LF pair counts as one line end; without this step the LF would read as an empty
        // line and end the section early.
        if (end != std::string_view::npos && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
        ++lineNumber;
        if (line.empty()) break;  // end of the main section
        if (line.find('\0') != std::string_view::npos)
            return fail(error, "manifest line " + std::to_string(lineNumber) + " holds a NUL byte");
        if (line.front() == ' ') {
            if (headers_.empty())
                return fail(error, "manifest line " + std::to_string(lineNumber) + " continues no header");
            // Exactly one leading space is dropped and the rest is joined with no separator:
            // "Main-Cla" then " ss" gives "Main-Class".
            headers_.back().second.append(line.substr(1));
            continue;
        }
        // The separator must be colon plus space, so "Main-Class:Foo" is refused; the value starts
        // after the space.
        size_t colon = line.find(": ");
        if (colon == 0 || colon == std::string_view::npos)
            return fail(error, "manifest line " + std::to_string(lineNumber) + " is not a header");
        std::string_view name = line.substr(0, colon);
        for (char c : name) {
            if (!isHeaderNameChar(c))
                return fail(error, "manifest line " + std::to_string(lineNumber) + " has an invalid header name");
        }
        headers_.emplace_back(std::string(name), std::string(line.substr(colon + 2)));
    }
    return true;
}

const std::string *Manifest::find(std::string_view name) const {
    // A later header of the same name replaces an earlier one.
    for (auto it = headers_.rbegin(); it != headers_.rend(); ++it) {
        if (equalsIgnoringCase(it->first, name)) return &it->second;
    }
    return nullptr;
}

bool isValidClassName(std::string_view name) {
    if (name.empty()) return false;
    bool partStart = true;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (partStart) return false;
            partStart = true;
            continue;
        }
        bool letter = std::isalpha(u) || c == '_' || c == '$';
        // A digit may not start a part: "a1.b" passes, while "a.1b" fails.
        if (!letter && !(std::isdigit(u) && !partStart)) return false;
        partStart = false;
    }
    // Also refuses a trailing dot, as in "com.".
    return !partStart;
}

std::string moduleEntryName(std::string_view className) {
    std::string entry(className);
    for (char &c : entry) {
        if (c == '.') c = '/';
    }
    return entry + ".dll";
}

std::string moduleEntryName(std::string_view className, std::string_view architecture) {
    std::string entry = moduleEntryName(className);
    // Inserts before the last four characters (".dll"): "com/example/Main.dll" becomes
    // "com/example/Main-x86.dll".
    entry.insert(entry.size() - 4, "-" + std::string(architecture));
    return entry;
}

}  // namespace archive
