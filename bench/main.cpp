#include "bench/FontCorpus.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include <sys/resource.h>

namespace quorvel::bench {

namespace {

struct Registration {
    std::string family;
    FontBenchmark benchmark;
    FontFilter accepts;
};

std::vector<Registration>& registrations() {
    static std::vector<Registration> all;
    return all;
}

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
        std::sort(fonts.begin(), fonts.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        return fonts;
    }();
    return corpus;
}

int registerFontBenchmark(std::string family, FontBenchmark benchmark, FontFilter accepts) {
    registrations().push_back({std::move(family), std::move(benchmark), std::move(accepts)});
    return 0;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0; // ru_maxrss is in KiB on Linux
}

} // namespace quorvel::bench

int main(int argc, char** argv) {
    using namespace quorvel::bench;
    if (fontCorpus().empty()) {
        std::cerr << "quorvel-bench: no fonts found; set QUORVEL_FONTS to a folder of font sources\n";
    }
    for (const auto& registration : registrations()) {
        for (const auto& font : fontCorpus()) {
            if (registration.accepts(font)) {
                benchmark::RegisterBenchmark((registration.family + "/" + font.name).c_str(),
                                             [&registration, &font](benchmark::State& state) {
                                                 registration.benchmark(state, font);
                                             });
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
