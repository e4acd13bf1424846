// Small helpers shared by the core's tests.
#pragma once

#include "LumasetCore.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace lumaset {
// The reader's switch recogniser (Reader.cpp), in no header of the core: 1,
// 0 or -1 for the switch STORED set to "true", set otherwise, or not it.
int ClassifySwitch(const std::string &argument, const char *stored);
// The reader's key recognisers (Reader.cpp), in no header of the core either:
// the JRE number of an args or an enabled key, or empty.
std::string IsArgsParameter(const std::string &key);
std::string IsEnabledParameter(const std::string &key);
}  // namespace lumaset

namespace core_test {

using Values = lumaset::ParamsValues;

inline Values MakeValues(bool d3d, bool noddraw, bool forcevram) {
    Values values;
    values.m_bD3D = d3d;
    values.m_bNoDDraw = noddraw;
    values.m_bForceVram = forcevram;
    return values;
}

inline const Values kSilent = MakeValues(false, true, true);

inline std::string Describe(const Values &v) {
    return std::string(v.m_bD3D ? "T" : "F") + (v.m_bNoDDraw ? "T" : "F") + (v.m_bForceVram ? "T" : "F");
}

// The reader's results in one line: "args N XYZ; ... enabled N; ..."
inline std::string Describe(const lumaset::Settings &read) {
    std::string out;
    for (const auto &[number, values] : read.m_Args)
        out += "args " + number + " " + Describe(values) + "; ";
    for (const std::string &number : read.m_EnabledJRE)
        out += "enabled " + number + "; ";
    return out;
}

inline lumaset::Settings Parse(const std::string &content) {
    lumaset::StringSource in(content);
    return lumaset::ReadSettings(in);
}

using lumaset::StringSink;
using lumaset::StringSource;

// A source that hands out one byte per read, to split characters and line ends.
class TrickleSource : public lumaset::ByteSource {
public:
    explicit TrickleSource(std::string text) : text_(std::move(text)) {}
    size_t Read(char *buffer, size_t) override {
        if (pos_ == text_.size()) return 0;
        buffer[0] = text_[pos_++];
        return 1;
    }

private:
    std::string text_;
    size_t pos_ = 0;
};

// Reads content for its enabled list, then rewrites it with LF line ends.
inline std::string ReadAndRewrite(const std::string &content, const Values &values) {
    const lumaset::Settings read = Parse(content);
    StringSource in(content);
    StringSink out;
    lumaset::Rewrite(in, out, read.m_EnabledJRE, values, "\n");
    return out.text;
}

// A character above 255 in the platform's default encoding: the euro sign.
#ifdef _WIN32
inline const std::string kEuro = "\x80";  // code page 1252
#else
inline const std::string kEuro = "\xE2\x82\xAC";
#endif

// A file's bytes as they stand, and a file of exactly these bytes.
inline std::string ReadBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The temporary files in FOLDER: regular files named from
// "deployment.properties.temp", one name a line.
inline std::string TemporaryFilesIn(const std::filesystem::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().u8string();
        if (entry.is_regular_file() && name.rfind("deployment.properties.temp", 0) == 0) names.insert(name);
    }
    std::string lines;
    for (const std::string &name : names)
        lines += name + "\n";
    return lines;
}

// What WORK fails with (an IoError), or "" when it does not fail.
inline std::string FailureOf(const std::function<void()> &work) {
    try {
        work();
    } catch (const lumaset::IoError &failure) {
        return failure.what();
    }
    return "";
}

// A folder of its own in the system's temporary folder, named from PREFIX
// and a random number, removed with all it holds when the object goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string &prefix) {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                std::filesystem::u8path(prefix + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace core_test
