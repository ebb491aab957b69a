#include "bench/FontEdits.hpp"

#include <string>

namespace quorvel::bench {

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
    const std::size_t count = glyphs->count();
    for (int k = 1; k < times; ++k) {
        for (std::size_t i = 0; i < count; ++i) {
            PropertyList glyph = *glyphs->elementMutable(i);
            if (const auto* name = glyph.find("glyphname"); name && name->asString()) {
                glyph.set("glyphname", PropertyList::string(ByteString(std::string(name->asString()->value()) +
                                                                       ".copy" + std::to_string(k))));
            }
            glyphs->append(std::move(glyph));
        }
    }
    return copy;
}

} // namespace quorvel::bench
