#pragma once

// The fonts a benchmark run measures: every font source in $QUORVEL_FONTS (default ../shared/fixtures/glyphs),
// so any corpus can be measured and checked with the same binary.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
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

/// Registers `family` to run once per font that `accepts` takes, as "<family>/<font name>"; `configure` sets
/// each one's options (iterations, time unit).
int registerFontBenchmark(std::string family, FontBenchmark benchmark, FontFilter accepts,
                          std::function<void(benchmark::internal::Benchmark*)> configure = {});

inline bool isGlyphsFile(const FontSource& font) {
    return font.kind == FontSource::Kind::glyphsFile;
}
inline bool isGlyphsSource(const FontSource& font) {
    return font.kind != FontSource::Kind::ufo;
}

/// The whole content of a file.
std::string readFile(const std::filesystem::path& path);

/// The property-list files of a font source: the file itself, or every .plist and .glyph file of a package.
std::vector<std::filesystem::path> propertyListPaths(const FontSource& font);
std::vector<std::string> propertyListTexts(const FontSource& font);

/// The first argument with which quorvel-bench runs itself as a fresh process for one first open of a font.
inline constexpr std::string_view firstOpenChildFlag = "--quorvel-first-open";
/// As firstOpenChildFlag, and the open reads every node of every layer.
inline constexpr std::string_view firstOpenNodesChildFlag = "--quorvel-first-open-nodes";
/// That child: opens the font whose path is its standard input and prints the seconds and the page faults the
/// open took. Returns the exit status.
int runFirstOpenChild(bool touchingNodes);

/// The first argument with which quorvel-bench runs itself as a fresh process that stages a font's changes twice.
inline constexpr std::string_view firstStagingChildFlag = "--quorvel-first-staging";
/// That child: reads a working tree's path, a changed font file's name and a copy of the index before staging (one
/// line each) from its standard input, stages half the file's changed glyphs into the index twice, from that index,
/// and prints the wall and processor seconds and the page faults of the first, then of the second. Returns the exit
/// status.
int runFirstStagingChild();

/// The first argument with which quorvel-bench runs itself as a fresh process for the repository window's first
/// status pass.
inline constexpr std::string_view firstPassChildFlag = "--quorvel-first-pass";
/// That child: reads a working tree's path from its standard input, makes the working copy and computes its first
/// pass, and prints the pass's wall and processor seconds and the process's peak resident bytes before it. Returns
/// the exit status.
int runFirstPassChild();

/// The first argument with which quorvel-bench runs itself as a fresh process for the status's first call, the
/// working tree's path the second.
inline constexpr std::string_view firstStatusChildFlag = "--quorvel-first-status";
/// That child: opens the repository and reads its status twice, and prints the wall and processor seconds of the
/// first call (the opening included), then of the second, and the number of rows. Returns the exit status.
int runFirstStatusChild(const char* tree);

/// The process's peak resident memory so far, in bytes.
double peakResidentBytes();

/// Runs a shell command (built by the benchmark from its own paths, never from outside text) with `input` on its
/// standard input; its standard output, or none when it fails to start or exits with a status not in `accepted`.
std::optional<std::string> runCommand(const std::string& command, const std::string& input = {},
                                      std::initializer_list<int> accepted = {0});

/// The number of seconds that a Python script prints, run by Debian's interpreter (where Debian's modules live;
/// another python3 may come first on the path) with `argument` and `input` on its standard input; none when it
/// fails or prints no number.
std::optional<double> pythonSeconds(const char* script, const std::string& argument, const std::string& input);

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
