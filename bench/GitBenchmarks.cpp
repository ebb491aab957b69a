// The working-copy status of a large font package against `git status --porcelain` on the same tree.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/AbsoluteFilePath.hpp"
#include "git/Library.hpp"
#include "git/Repository.hpp"

namespace {

namespace fs = std::filesystem;

/// A repository of 5,000 committed `.glyph` files, 100 of them then changed and 50 new ones untracked, in a
/// temporary folder; the `git` runs use a configuration of their own, never the user's.
class GlyphRepository {
public:
    explicit GlyphRepository(int fileCount) {
        std::string pattern = (fs::temp_directory_path() / "quorvel-bench-git-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        root_ = pattern;
        fs::create_directories(root_ / "home");
        std::ofstream(root_ / "home" / ".gitconfig") << "[user]\n\tname = Bench\n\temail = bench@example.org\n";
        const auto glyphs = root_ / "tree" / "Font.glyphspackage" / "glyphs";
        fs::create_directories(glyphs);
        for (int i = 0; i < fileCount; ++i) {
            std::ofstream(glyphs / ("glyph" + std::to_string(i) + ".glyph")) << glyph(i, "");
        }
        run("init -q -b main && git add -A && git commit -q -m base");
        for (int i = 0; i < fileCount; i += 50) {
            std::ofstream(glyphs / ("glyph" + std::to_string(i) + ".glyph")) << glyph(i, "moved");
        }
        for (int i = 0; i < 50; ++i) {
            std::ofstream(glyphs / ("new" + std::to_string(i) + ".glyph")) << glyph(i, "new");
        }
        run("status --porcelain > /dev/null"); // a first run refreshes the index's stat data, as git users see it
    }
    ~GlyphRepository() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path tree() const { return root_ / "tree"; }

    /// Runs `git <arguments>` in the working tree with the isolated configuration.
    void run(const std::string& arguments) const {
        const std::string command = "cd '" + tree().string() + "' && HOME='" + (root_ / "home").string() +
                                    "' GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL='" +
                                    (root_ / "home" / ".gitconfig").string() + "' git " + arguments;
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("git " + arguments + " failed");
        }
    }

private:
    static std::string glyph(int i, const std::string& variant) {
        std::string text = "{\nglyphname = g" + std::to_string(i) + variant + ";\nlayers = (\n{\nlayerId = m01;\n";
        for (int n = 0; n < 20; ++n) {
            text += "nodes = (\n(" + std::to_string(100 + n) + "," + std::to_string(i % 700) + ",l)\n);\n";
        }
        return text + "width = 600;\n}\n);\nunicode = " + std::to_string(1000 + i) + ";\n}\n";
    }

    fs::path root_;
};

void GitStatus(benchmark::State& state) {
    quorvel::git::initialize();
    const GlyphRepository repo(static_cast<int>(state.range(0)));
    const auto repository = quorvel::git::Repository::open(*quorvel::AbsoluteFilePath::raw(repo.tree().string()));
    std::size_t rows = 0;
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto status = repository->status();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rows = status.files.size();
        benchmark::DoNotOptimize(rows);
    }
    // git in the same run, on the same tree, as many times (its process start-up included, as users pay it).
    double theirs = 0;
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        repo.run("status --porcelain > /dev/null");
        theirs += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["git_seconds"] = theirs / static_cast<double>(state.iterations());
    state.counters["ratio_to_git"] = ours / theirs;
}

// Real time: the status pass stats files on worker threads.
BENCHMARK(GitStatus)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
