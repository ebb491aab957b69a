#include "bench/FontEdits.hpp"

namespace quorvel::bench {

PropertyList withChangedGlyphs(const PropertyList& font, std::size_t& changed) {
    PropertyList copy = font;
    changed = 0;
    auto* glyphs = copy.findMutable("glyphs");
    for (std::size_t i = 0; glyphs && i < glyphs->count(); i += 100) {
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

} // namespace quorvel::bench
