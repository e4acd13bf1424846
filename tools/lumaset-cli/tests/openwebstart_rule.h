// OpenWebStart's reading of JAVAWS_VM_ARGS as openwebstart.md states it,
// kept apart from the code under test: Windows expands %NAME% first, then
// the value is split on whitespace and a repeated -D is won by the later one.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace openwebstart_rule {

inline std::vector<std::string> Split(const std::string &value) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : value + " ") {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    return tokens;
}

inline std::string Expanded(std::string value, const std::map<std::string, std::string> &env) {
    for (const auto &[name, text] : env) {
        const std::string reference = "%" + name + "%";
        for (size_t at; (at = value.find(reference)) != std::string::npos;)
            value.replace(at, reference.size(), text);
    }
    return value;
}

// Each -D property with the value it ends with.
inline std::map<std::string, std::string> Properties(const std::string &value) {
    std::map<std::string, std::string> properties;
    for (const std::string &token : Split(value)) {
        if (token.rfind("-D", 0) != 0) continue;
        const size_t equals = token.find('=');
        properties[token.substr(2, equals == std::string::npos ? std::string::npos : equals - 2)] =
            equals == std::string::npos ? "" : token.substr(equals + 1);
    }
    return properties;
}

}  // namespace openwebstart_rule
