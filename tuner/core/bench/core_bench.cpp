// Throughput of the reader and of read-then-rewrite on generated settings
// files, beside a plain buffered copy of the same file in the same run.
// Files are generated at run time in a scratch folder and removed afterwards.
//
//   core_bench [benchmark flags]       run the benchmarks (1 MB and 64 MB)
//   core_bench generate PATH MEGABYTES write one generated file and exit
#include "LumasetCore.h"
#include "io_block.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

using lumaset::File;

// A settings file as a machine with many runtimes might have it, repeated:
// comments, other keys, and args and enabled lines for forty JRE numbers
// (the first 25 enabled ones get rewritten).
void Generate(const fs::path &path, size_t bytes) {
    File out(std::fopen(path.string().c_str(), "wb"));
    if (!out) {
        std::perror(path.string().c_str());
        std::exit(1);
    }
    std::string block;
    size_t written = 0;
    for (unsigned i = 0; written < bytes; ++i) {
        const std::string n = std::to_string(i % 40);
        block = "#deployment.properties block " + std::to_string(i) + "\r\n" + "deployment.javaws.jre." + n +
                ".args=-Xmx256m -Dsun.java2d.d3d\\=true -Dfoo.bar\\=baz\r\n" + "deployment.javaws.jre." + n +
                ".enabled=true\r\n" + "deployment.javaws.jre." + n +
                ".path=C\\:\\\\Program Files\\\\Java\\\\jre6\\\\bin\\\\javaw.exe\r\n" + "deployment.cache.max.size" +
                std::to_string(i) + "=-1\r\n";
        std::fwrite(block.data(), 1, block.size(), out.get());
        written += block.size();
    }
}

const fs::path &Folder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("lumaset-bench-" + std::to_string(std::rand()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The generated original of the given size, made once per run.
const fs::path &Original(size_t megabytes) {
    static std::map<size_t, fs::path> files;
    auto found = files.find(megabytes);
    if (found == files.end()) {
        const fs::path path = Folder() / ("original-" + std::to_string(megabytes) + ".properties");
        Generate(path, megabytes << 20);
        found = files.emplace(megabytes, path).first;
    }
    return found->second;
}

// The settings at PATH, read the way the product reads them: opened once,
// read whole through what was opened, closed before anything is written.
lumaset::Settings ReadSettingsAt(const fs::path &path) {
    lumaset::SettingsFile file(path.string());
    return lumaset::ReadSettings(file);
}

void BM_Copy(benchmark::State &state) {
    const fs::path &original = Original(state.range(0));
    const fs::path copy = Folder() / "copy";
    static char buffer[lumaset::kIoBlockSize];
    for (auto _ : state) {
        File in(std::fopen(original.string().c_str(), "rb"));
        File out(std::fopen(copy.string().c_str(), "wb"));
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
            std::fwrite(buffer, 1, count, out.get());
        std::fflush(out.get());
    }
    state.SetBytesProcessed(state.iterations() * fs::file_size(original));
}

// As the tuner reads: the file opened and read whole (SettingsFile), then
// parsed.
void BM_Read(benchmark::State &state) {
    const fs::path &original = Original(state.range(0));
    for (auto _ : state) {
        const lumaset::Settings read = ReadSettingsAt(original);
        benchmark::DoNotOptimize(read.m_EnabledJRE.size());
    }
    state.SetBytesProcessed(state.iterations() * fs::file_size(original));
}

// The whole apply: read for the enabled list, then RewriteSettings with its flush
// to disk and the atomic replacement.
void BM_ReadRewrite(benchmark::State &state) {
    const fs::path &original = Original(state.range(0));
    const fs::path work = Folder() / "deployment.properties";
    const lumaset::ParamsValues silent = lumaset::SilentValues();
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(original, work, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        const lumaset::Settings read = ReadSettingsAt(work);
        lumaset::RewriteSettings(work.string(), read.m_EnabledJRE, silent);
    }
    state.SetBytesProcessed(state.iterations() * fs::file_size(original));
}

// The rewriter's streaming alone: from the file's text, read once before, into
// a sink that drops the bytes, so that neither the file's read, the reader
// nor the flush to disk is counted.
void BM_RewriteStream(benchmark::State &state) {
    const fs::path &original = Original(state.range(0));
    const std::string text = lumaset::SettingsFile(original.string()).Read();
    lumaset::StringSource whole(text);
    const lumaset::Settings read = lumaset::ReadSettings(whole);
    const lumaset::ParamsValues silent = lumaset::SilentValues();
    class Discard : public lumaset::ByteSink {
    public:
        void Write(const char *data, size_t length) override { benchmark::DoNotOptimize(data + length); }
    } out;
    for (auto _ : state) {
        lumaset::StringSource in(text);
        lumaset::Rewrite(in, out, read.m_EnabledJRE, silent, "\r\n");
    }
    state.SetBytesProcessed(state.iterations() * fs::file_size(original));
}

BENCHMARK(BM_Copy)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RewriteStream)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRewrite)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "generate") {
        Generate(argv[2], std::strtoull(argv[3], nullptr, 10) << 20);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    return 0;
}
