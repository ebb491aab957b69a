/*
 * Builds altered copies of a decoded font for the benchmarks to compare or measure: one with its
 * nodes shifted, one with glyphs changed at a regular stride, one with its glyph list multiplied.
 * Each function copies the font first and edits the copy in place, so the caller's font keeps its
 * content. A font without "glyphs" comes back as a plain copy, with a count of 0 where one is
 * reported.
 */
#include "bench/FontEdits.hpp"

#include <cstdio>
#include <string>

namespace quorvel::bench {

namespace {

/// The number text one unit larger: "12" → "13", "-0.5" → "0.5".
std::string shiftedNumber(const std::string& text) {
    // The text must begin with a number, as std::stod throws otherwise.
    const double value = std::stod(text) + 1;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

/// One node moved: "x y TYPE…" (format 2) or (x, y, type…) (format 3).
PropertyList movedNode(const PropertyList& node) {
    if (const auto text = node.stringView()) {
        const auto blank = text->find(' ');
        if (blank == std::string_view::npos) {
            return node;
        }
        // The tail starts at the blank, so only x changes: "12 34 LINE" becomes "13 34 LINE".
        const std::string shifted =
            shiftedNumber(std::string(text->substr(0, blank))) + std::string(text->substr(blank));
        return PropertyList(std::string_view(shifted));
    }
    if (node.asArray() && node.count() > 0) {
        PropertyList copy = node;
        // The cast drops the fraction before adding one, so 10.5 becomes 11.
        copy.setElement(0, PropertyList::integer(static_cast<std::int64_t>(std::stod(node.at(0)->encoded())) + 1));
        return copy;
    }
    return node;
}

} // namespace

PropertyList withMovedNodes(const PropertyList& font, std::size_t& moved) {
    PropertyList copy = font;
    moved = 0;
    auto* glyphs = copy.findMutable("glyphs");
    for (std::size_t g = 0; glyphs && g < glyphs->count(); ++g) {
        auto* layers = glyphs->elementMutable(g)->findMutable("layers");
        for (std::size_t l = 0; layers && l < layers->count(); ++l) {
            auto* layer = layers->elementMutable(l);
            // A layer may hold its outlines under either key; shapes without "nodes" are passed
            // over.
            for (const char* key : {"shapes", "paths"}) {
                auto* shapes = layer->isDictionary() ? layer->findMutable(key) : nullptr;
                for (std::size_t s = 0; shapes && s < shapes->count(); ++s) {
                    auto* shape = shapes->elementMutable(s);
                    auto* nodes = shape->isDictionary() ? shape->findMutable("nodes") : nullptr;
                    for (std::size_t n = 0; nodes && n < nodes->count(); ++n) {
                        nodes->setElement(n, movedNode(*nodes->at(static_cast<std::ptrdiff_t>(n))));
                        ++moved;
                    }
                }
            }
        }
    }
    return copy;
}

// Starts at glyph 0, so 250 glyphs with a stride of 100 change at 0, 100 and 200. The stride must
// be at least 1, or the loop would not advance.
PropertyList withChangedGlyphs(const PropertyList& font, std::size_t& changed, std::size_t stride) {
    PropertyList copy = font;
    changed = 0;
    auto* glyphs = copy.findMutable("glyphs");
    for (std::size_t i = 0; glyphs && i < glyphs->count(); i += stride) {
        auto* glyph = glyphs->elementMutable(i);
        auto* layers = glyph->findMutable("layers");
        auto* layer = layers ? layers->elementMutable(0) : nullptr;
        if (layer && layer->isDictionary()) {
            layer->set("width", PropertyList::integer(12345));
        } else if (glyph->isDictionary()) {
            glyph->set("note", "changed");
        }
        ++changed;
    }
    return copy;
}

PropertyList repeatedFont(const PropertyList& font, int times) {
    PropertyList copy = font;
    auto* glyphs = copy.findMutable("glyphs");
    if (!glyphs || times <= 1) {
        return copy;
    }
    // Taken before appending: the array grows inside the loop, and a live count would never be
    // reached.
    const std::size_t count = glyphs->count();
    for (int k = 1; k < times; ++k) {
        for (std::size_t i = 0; i < count; ++i) {
            PropertyList glyph = *glyphs->elementMutable(i);
            if (const auto* name = glyph.find("glyphname"); name && name->asString()) {
                // A suffix per round keeps the copies' names apart: with three times, "A" is
                // joined by "A.copy1" and "A.copy2".
                glyph.set("glyphname", PropertyList::string(ByteString(std::string(name->asString()->value()) +
                                                                       ".copy" + std::to_string(k))));
            }
            glyphs->append(std::move(glyph));
        }
    }
    return copy;
}

} // namespace quorvel::bench
