// The file representation of layers and glyphs (what the working diff hashes): the same for the same content
// whether the font came from a file or a package, across runs and from several threads at once.

#include <cstdio>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "testing/Fixtures.hpp"

using namespace quorvel::host;

namespace {

/// Layer id → representation, and the glyph without its layers, for every glyph of a font.
std::map<std::string, std::map<std::string, std::string>> representations(const GSFont& font) {
    std::map<std::string, std::map<std::string, std::string>> result;
    for (const auto& glyph : font.glyphs()) {
        // A glyph without a name is kept under the empty name.
        auto& entry = result[glyph->name().value_or("")];
        // The empty key holds the glyph's own entries, next to the layer ids used as keys for its
        // layers.
        entry[""] = glyph->representation(GSGlyph::withoutLayers);
        for (const auto& layer : glyph->layers()) {
            entry[layer->layerId()] = layer->representation();
        }
    }
    return result;
}

// Gives a writer that wants a FILE* a stream in memory and returns the bytes it wrote. A refusal
// comes back as "failed: " and the error text, so callers can compare either outcome as a string.
std::string throughStream(const std::function<bool(std::FILE*, std::string*)>& write) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    std::string error;
    const bool written = write(stream, &error);
    // open_memstream brings buffer and size up to date only on a flush or close, so the flush must
    // come before they are read.
    std::fflush(stream);
    std::string bytes = buffer ? std::string(buffer, size) : std::string();
    // The stream uses the buffer until it is closed, so the free has to come last; the buffer is
    // the caller's to release.
    std::fclose(stream);
    std::free(buffer);
    return written ? bytes : "failed: " + error;
}

} // namespace

TEST(Representation, FileAndPackageAgreeForEveryGlyph) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    auto file = GSFont::open(fonts / "GlyphsUnitTestSans3.glyphs");
    auto package = GSFont::open(fonts / "GlyphsUnitTestSans3.glyphspackage");
    const auto fromFile = representations(*file);
    const auto fromPackage = representations(*package);
    ASSERT_EQ(fromFile.size(), fromPackage.size());
    std::size_t sameGlyphs = 0;
    for (const auto& [name, layers] : fromFile) {
        auto other = fromPackage.find(name);
        ASSERT_NE(other, fromPackage.end()) << name;
        // Glyphs whose content is the same in both must be written the same way, layer by layer.
        const bool sameContent =
            file->glyphForName(name)->propertyList().valueEquals(package->glyphForName(name)->propertyList());
        // Glyphs that differ between the two fixtures say nothing about the writer and are passed
        // over.
        if (!sameContent) {
            continue;
        }
        ++sameGlyphs;
        // One comparison covers the glyph's own entries and each layer, as both sit in the same
        // map.
        EXPECT_EQ(layers, other->second) << name;
    }
    // Keeps the test from passing by skipping: with 10 glyphs, at least 6 must have been compared.
    EXPECT_GT(sameGlyphs, fromFile.size() / 2);
}

TEST(Representation, IsTheHostWriterOutputThroughAStream) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    auto font = GSFont::open(fonts / "GlyphsUnitTestSans.glyphs");
    auto glyph = font->glyphForName("A");
    ASSERT_TRUE(glyph);
    auto layer = glyph->layers().front();
    const int format = font->formatVersion();
    // Fixed at 2 so that the 3 passed at the end of the test is sure to be another format.
    EXPECT_EQ(format, 2);
    EXPECT_EQ(throughStream([&](std::FILE* f, std::string* e) { return layer->saveToFile(f, format, 0, e); }),
              layer->representation());
    // With 4 where the layer call passes 0, saveToFile writes the glyph without its layers, the
    // same text as the withoutLayers representation.
    const auto rest = throughStream([&](std::FILE* f, std::string* e) { return glyph->saveToFile(f, format, 4, e); });
    EXPECT_EQ(rest, glyph->representation(GSGlyph::withoutLayers));
    EXPECT_EQ(rest.find("layers"), std::string::npos);
    EXPECT_NE(rest.find("glyphname = A;"), std::string::npos);
    // Another format than the font's is refused with an error, nothing written.
    EXPECT_EQ(
        throughStream([&](std::FILE* f, std::string* e) { return layer->saveToFile(f, 3, 0, e); }).rfind("failed: ", 0),
        0u);
}

TEST(Representation, NeverContainsCachedObjectsButKeepsPropertyListUserData) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    auto font = GSFont::open(fonts / "GlyphsUnitTestSans3.glyphs");
    auto glyph = font->glyphForName("a");
    const auto before = glyph->representation(GSGlyph::withoutLayers);
    // A vector of layer pointers is no property list value: it can be read back by its type but
    // must not show up in the text.
    glyph->setUserData("org.quorvel.Quorvel.sortedLayers", std::any(glyph->sortedLayers()));
    glyph->layers().front()->setTempData("org.quorvel.Quorvel.outlinePath", std::any(42));
    EXPECT_EQ(glyph->representation(GSGlyph::withoutLayers), before);
    EXPECT_TRUE(glyph->userDataForKey<std::vector<std::shared_ptr<GSLayer>>>("org.quorvel.Quorvel.sortedLayers"));
    // A value of another type reads as absent.
    EXPECT_FALSE(glyph->userDataForKey<int>("org.quorvel.Quorvel.sortedLayers"));
    EXPECT_FALSE(glyph->layers().front()->tempDataForKey<double>("org.quorvel.Quorvel.outlinePath"));

    // A string can stand in a property list, so unlike the cached vector it is written out.
    glyph->setUserData("fpID", std::any(std::string("x1")));
    EXPECT_NE(glyph->representation(GSGlyph::withoutLayers).find("fpID = x1;"), std::string::npos);
    glyph->removeUserDataForKey("fpID");
    // Equality with the first text also shows that removing the last key leaves no empty user data
    // entry behind.
    EXPECT_EQ(glyph->representation(GSGlyph::withoutLayers), before);
}

TEST(Representation, IsTheSameAcrossRunsAndThreads) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto path = fonts / "GlyphsUnitTestSans3.glyphs";
    // The expected text comes from a separately opened font, so agreement does not rest on
    // anything cached in the one tested below.
    const auto expected = representations(*GSFont::open(path));
    auto font = GSFont::open(path);
    EXPECT_EQ(representations(*font), expected);

    // Several threads write different glyphs of one font at once, touching lazily read content too.
    const auto& glyphs = font->glyphs();
    // Sized before the threads start and never resized, so each thread writes to its own elements
    // without a lock.
    std::vector<std::map<std::string, std::string>> results(glyphs.size());
    std::vector<std::thread> threads;
    const unsigned count = 8;
    for (unsigned t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            // Thread t takes every eighth glyph from t on: thread 3 takes 3, 11, 19 and so forth.
            // No index falls to two threads, while the font and its glyph "A" are used by all of
            // them.
            for (std::size_t i = t; i < glyphs.size(); i += count) {
                auto& entry = results[i];
                entry[""] = glyphs[i]->representation(GSGlyph::withoutLayers);
                for (const auto& layer : glyphs[i]->layers()) {
                    (void)layer->bezierPath();
                    (void)font->glyphForName("A");
                    entry[layer->layerId()] = layer->representation();
                }
            }
        });
    }
    // The results may be read only after every writer has ended.
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // The lookup uses the same empty name for unnamed glyphs as representations does; at
        // throws if the name is not there.
        EXPECT_EQ(results[i], expected.at(glyphs[i]->name().value_or("")));
    }
}

TEST(Representation, WrappedInBracesParsesToTheObjectsPropertyList) {
    // Callers write "{\n", the object's entries and "}\n", and read the text back as a property list.
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    for (const char* file : {"GlyphsUnitTestSans.glyphs", "GlyphsUnitTestSans3.glyphs"}) {
        SCOPED_TRACE(file);
        auto font = GSFont::open(fonts / file);
        // Asked of the font, since saveToFile refuses any format but the font's own.
        const int format = font->formatVersion();
        for (const auto& glyph : font->glyphs()) {
            SCOPED_TRACE(glyph->name().value_or(""));
            const auto body =
                throughStream([&](std::FILE* f, std::string* e) { return glyph->saveToFile(f, format, 0, e); });
            // The braces are the caller's to add; an opening brace here would give a dictionary
            // inside a dictionary once wrapped.
            ASSERT_NE(body.front(), '{');
            EXPECT_TRUE(quorvel::PropertyList::decode("{\n" + body + "}\n").valueEquals(glyph->propertyList()));
            // What withoutLayers should yield is the whole property list less its "layers" entry.
            auto rest = glyph->propertyList();
            rest.remove("layers");
            EXPECT_TRUE(quorvel::PropertyList::decode("{\n" + glyph->representation(GSGlyph::withoutLayers) + "}\n")
                            .valueEquals(rest));
            for (const auto& layer : glyph->layers()) {
                const auto layerBody =
                    throughStream([&](std::FILE* f, std::string* e) { return layer->saveToFile(f, format, 0, e); });
                // A layer's text follows the same rule as a glyph's: bare entries that need the
                // caller's braces to parse.
                EXPECT_TRUE(
                    quorvel::PropertyList::decode("{\n" + layerBody + "}\n").valueEquals(layer->propertyList()));
            }
        }
    }
    // A glyph without layers, and one without any entry.
    auto glyph = std::make_shared<GSGlyph>(3);
    // This glyph belongs to no font, so it is written with nothing but its own format version and
    // name to go by.
    glyph->setNameFast("x");
    EXPECT_TRUE(quorvel::PropertyList::decode("{\n" + glyph->representation(GSGlyph::withoutLayers) + "}\n")
                    .valueEquals(quorvel::PropertyList::decode("{glyphname = x;}")));
    // Compared with the glyph's own property list rather than a fixed text, so the check holds
    // however an empty list of layers is represented.
    EXPECT_TRUE(
        quorvel::PropertyList::decode("{\n" + glyph->representation() + "}\n").valueEquals(glyph->propertyList()));
}
