#pragma once

// The font-model work both font targets do on what they opened: every layer's outline, bounds and decomposed
// copy (components resolved, which must stay bounded for glyphs that use themselves), and a save and reopen.

#include <filesystem>
#include <memory>

#include "fuzz/FuzzSupport.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel::fuzz {

inline void touchGeometry(const host::GSFont& font) {
    (void)font.unitsPerEm();
    (void)font.defaultFontMaster();
    for (const auto& glyph : font.glyphs()) {
        (void)glyph->unicodes();
        (void)glyph->color();
        for (const auto& layer : glyph->layers()) {
            (void)layer->bounds();
            (void)layer->copyDecomposedLayer();
        }
    }
}

/// Every file a package save writes stays inside the package, whatever the glyph names.
inline void checkPackageFileNames(const host::GSFont& font) {
    for (const auto& [relative, bytes] : font.packageFiles()) {
        QUORVEL_FUZZ_CHECK(RelativeFilePath::checked(relative).has_value(), "a package file leaves the package");
    }
}

} // namespace quorvel::fuzz
