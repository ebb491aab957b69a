// Paths at the size of a large Glyphs package: 20,000 glyph files named the way libgit2 hands them over, kept in
// a hash set (staged paths), classified by kind, and located below a working tree spelled in the other Unicode
// form (the slow path of the canonical comparison on every folder name).

#include "bench/FontCorpus.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "foundation/WellKnownFileType.hpp"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace quorvel::bench {
namespace {

constexpr std::size_t fileCount = 20'000;

std::vector<std::string> memberTexts(std::string_view prefix) {
    std::vector<std::string> texts;
    texts.reserve(fileCount);
    char name[64];
    for (std::size_t k = 0; k < fileCount; ++k) {
        std::snprintf(name, sizeof name, "Book.glyphspackage/glyphs/uni%04zX_.glyph", k);
        texts.push_back(std::string(prefix) + name);
    }
    return texts;
}

void pathSet(benchmark::State& state) {
    const auto texts = memberTexts("");
    for (auto _ : state) {
        std::unordered_set<RelativeFilePath> staged;
        staged.reserve(texts.size());
        for (const auto& text : texts) {
            staged.insert(*RelativeFilePath::platformString(text.c_str()));
        }
        benchmark::DoNotOptimize(staged.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

void fileKinds(benchmark::State& state) {
    std::vector<RelativeFilePath> paths;
    for (const auto& text : memberTexts("")) {
        paths.push_back(*RelativeFilePath::raw(text));
    }
    for (auto _ : state) {
        std::size_t glyphFiles = 0;
        for (const auto& path : paths) {
            glyphFiles += path.wellKnownFileType() == WellKnownFileType::glyph;
        }
        benchmark::DoNotOptimize(glyphFiles);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}

void belowWorkingTree(benchmark::State& state) {
    // The working tree is spelled precomposed, the documents decomposed.
    const auto tree = *AbsoluteFilePath::raw("/Users/designer/Fonts/Caf\xC3\xA9 Sans");
    std::vector<AbsoluteFilePath> documents;
    for (const auto& text : memberTexts("/Users/designer/Fonts/Cafe\xCC\x81 Sans/")) {
        documents.push_back(*AbsoluteFilePath::raw(text));
    }
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& document : documents) {
            found += document.removingPrefix(tree, FilePathCompareOptions::unicodeEquality).has_value();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * documents.size()));
}

BENCHMARK(pathSet)->Name("FilePath/stagedSet")->Unit(benchmark::kMillisecond);
BENCHMARK(fileKinds)->Name("FilePath/fileKinds")->Unit(benchmark::kMillisecond);
BENCHMARK(belowWorkingTree)->Name("FilePath/removingPrefixUnicode")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorvel::bench
