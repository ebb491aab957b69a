/*
 * Holds the benchmark executable's entry point and the helpers for finding font sources, running
 * outside commands and reading memory use. Font benchmark families are first queued, then main
 * pairs them with the fonts found on disk and registers a Google Benchmark case for each accepted
 * pair. A launch with one of the child flags bypasses all of that and performs a single
 * measurement in the fresh process. The queue and the font list are function-local statics, so
 * they are built on first use and outlive the benchmark lambdas that refer to their elements.
 */
#include "bench/FontCorpus.hpp"
#include "foundation/ProcessMemory.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>

namespace quorvel::bench {

namespace {

// `accepts` is called without a check, so it must hold a callable; `configure` may be empty.
struct Registration {
    std::string family;
    FontBenchmark benchmark;
    FontFilter accepts;
    std::function<void(benchmark::internal::Benchmark*)> configure;
};

// Being a local static, the vector is constructed by the first call, even one made while another
// source file's globals are being initialised.
std::vector<Registration>& registrations() {
    static std::vector<Registration> all;
    return all;
}

// An empty QUORVEL_FONTS counts as unset. The fallback lies beside the source folder: for
// /work/app it is /work/shared/fixtures/glyphs.
std::filesystem::path corpusDirectory() {
    if (const char* env = std::getenv("QUORVEL_FONTS"); env && *env) {
        return env;
    }
    return std::filesystem::path(QUORVEL_SOURCE_DIR).parent_path() / "shared" / "fixtures" / "glyphs";
}

} // namespace

const std::vector<FontSource>& fontCorpus() {
    static const std::vector<FontSource> corpus = [] {
        namespace fs = std::filesystem;
        std::vector<FontSource> fonts;
        std::error_code ec;
        // With the error code, a folder that cannot be opened gives an empty list instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(corpusDirectory(), ec)) {
            const auto extension = entry.path().extension();
            const auto name = entry.path().filename().string();
            if (extension == ".glyphs" && entry.is_regular_file()) {
                fonts.push_back({name, entry.path(), FontSource::Kind::glyphsFile});
            } else if (extension == ".glyphspackage" && entry.is_directory()) {
                fonts.push_back({name, entry.path(), FontSource::Kind::glyphsPackage});
            } else if (extension == ".ufo" && entry.is_directory()) {
                fonts.push_back({name, entry.path(), FontSource::Kind::ufo});
            }
        }
        // Directory order is unspecified; sorting keeps the registration order the same between
        // runs.
        std::sort(fonts.begin(), fonts.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        return fonts;
    }();
    return corpus;
}

// Must run before main walks the queue: later entries would get no benchmark, and growth could
// move entries that lambdas already refer to. The constant result lets a call initialise a
// namespace-scope variable.
int registerFontBenchmark(std::string family, FontBenchmark benchmark, FontFilter accepts,
                          std::function<void(benchmark::internal::Benchmark*)> configure) {
    registrations().push_back({std::move(family), std::move(benchmark), std::move(accepts), std::move(configure)});
    return 0;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A single-file font is its own property list. Folder fonts are searched recursively by extension,
// so a UFO's .glif files are left out.
std::vector<std::filesystem::path> propertyListPaths(const FontSource& font) {
    if (font.kind == FontSource::Kind::glyphsFile) {
        return {font.path};
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(font.path)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".plist" || extension == ".glyph")) {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> propertyListTexts(const FontSource& font) {
    std::vector<std::string> texts;
    for (const auto& path : propertyListPaths(font)) {
        texts.push_back(readFile(path));
    }
    return texts;
}

// This is a high-water mark that does not fall when memory is freed, so work staying below an
// earlier peak adds nothing. A reading of 2048 KiB gives 2097152 bytes.
double peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0; // ru_maxrss is in KiB on Linux
}

std::optional<std::string> runCommand(const std::string& command, const std::string& input,
                                      std::initializer_list<int> accepted) {
    ScratchFolder scratch;
    const auto inputPath = scratch.path() / "input";
    std::ofstream(inputPath, std::ios::binary) << input;
    // The parentheses make the input reach the whole command: in `a | b`, a bare redirection would
    // bind to `b` instead of `a`.
    const std::string redirected = "(" + command + ") < '" + inputPath.string() + "'";
    std::FILE* pipe = popen(redirected.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string output;
    char buffer[65536];
    // Reads until end of output before pclose, so the command is not cut off while still writing.
    while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, read);
    }
    const int status = pclose(pipe);
    // An exit code exists only after a normal exit, so this test has to precede WEXITSTATUS.
    if (status == -1 || !WIFEXITED(status)) {
        return std::nullopt;
    }
    for (const int code : accepted) {
        if (WEXITSTATUS(status) == code) {
            return output;
        }
    }
    return std::nullopt;
}

std::optional<double> pythonSeconds(const char* script, const std::string& argument, const std::string& input) {
    ScratchFolder scratch;
    const auto scriptPath = scratch.path() / "peer.py";
    std::ofstream(scriptPath) << script;
    // The script's path and the argument are the benchmark's own words, never outside text.
    const auto output =
        runCommand("/usr/bin/python3 '" + scriptPath.string() + "' '" + argument + "' 2>/dev/null", input);
    if (!output) {
        return std::nullopt;
    }
    try {
        // Takes the leading number and ignores what follows, so "0.25\n" gives 0.25; output
        // without a number throws and becomes nullopt.
        return std::stod(*output);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real path only after this call.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

// Uses the non-throwing overload, since an exception leaving a destructor would end the program.
ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace quorvel::bench

int main(int argc, char** argv) {
    // As the host application does, so that opens and diffs are timed as a designer meets them.
    quorvel::keepFreedMemoryInProcess();
    using namespace quorvel::bench;
    // Child flags are handled before Google Benchmark sees the arguments, which would otherwise
    // report them as unrecognised, and before the font scan, which a child does not need here.
    if (argc == 2 && (argv[1] == firstOpenChildFlag || argv[1] == firstOpenNodesChildFlag)) {
        return runFirstOpenChild(argv[1] == firstOpenNodesChildFlag);
    }
    if (argc == 2 && argv[1] == firstStagingChildFlag) {
        return runFirstStagingChild();
    }
    if (argc == 2 && argv[1] == firstPassChildFlag) {
        return runFirstPassChild();
    }
    if (argc == 3 && argv[1] == firstStatusChildFlag) {
        return runFirstStatusChild(argv[2]);
    }
    // Only a warning: benchmarks registered without a font can still run.
    if (fontCorpus().empty()) {
        std::cerr << "quorvel-bench: no fonts found; set QUORVEL_FONTS to a folder of font sources\n";
    }
    for (const auto& registration : registrations()) {
        for (const auto& font : fontCorpus()) {
            if (registration.accepts(font)) {
                auto* registered = benchmark::RegisterBenchmark(
                    (registration.family + "/" + font.name).c_str(),
                    [&registration, &font](benchmark::State& state) { registration.benchmark(state, font); });
                if (registration.configure) {
                    registration.configure(registered);
                }
            }
        }
    }
    // Initialize removes the flags it knows from argv, so whatever remains is reported as an
    // error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
