#pragma once

// The fonts a benchmark run measures: every font source in $QUORVEL_FONTS (default ../shared/fixtures/glyphs),
// so any corpus can be measured and checked with the same binary.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace quorvel::bench {

struct FontSource {
    enum class Kind { glyphsFile, glyphsPackage, ufo };

    std::string name; ///< The file or folder name, e.g. "Rubik.glyphs".
    std::filesystem::path path;
    Kind kind;
};

using FontBenchmark = std::function<void(benchmark::State&, const FontSource&)>;
using FontFilter = std::function<bool(const FontSource&)>;

/// Every font source in the corpus folder, sorted by name.
const std::vector<FontSource>& fontCorpus();

/// Registers `family` to run once per font that `accepts` takes, as "<family>/<font name>".
int registerFontBenchmark(std::string family, FontBenchmark benchmark, FontFilter accepts);

inline bool isGlyphsFile(const FontSource& font) { return font.kind == FontSource::Kind::glyphsFile; }
inline bool isGlyphsSource(const FontSource& font) { return font.kind != FontSource::Kind::ufo; }

/// The whole content of a file.
std::string readFile(const std::filesystem::path& path);

/// The process's peak resident memory so far, in bytes.
double peakResidentBytes();

/// Runs a shell command (built by the benchmark from its own paths, never from outside text) with `input` on its
/// standard input; its standard output, or none when it fails to start or exits with a status not in `accepted`.
std::optional<std::string> runCommand(const std::string& command, const std::string& input = {},
                                      std::initializer_list<int> accepted = {0});

/// A new empty folder below the system's temporary folder, removed with this object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace quorvel::bench
