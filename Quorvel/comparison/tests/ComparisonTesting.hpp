#pragma once

// Small fonts for the comparison tests: one master "m01", glyphs made of axis-aligned boxes.

#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QRectF>

#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/ComparisonTheme.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel::testing {

// Opaque colours for the areas, so that every pixel shows exactly one of them.
inline const QColor white(255, 255, 255);
inline const QColor red(255, 0, 0);
inline const QColor blue(0, 0, 255);
inline const QColor green(0, 128, 0);
inline const QColor clear(0, 0, 0, 0);

/// A theme of the three area colours and no outlines.
inline ComparisonTheme areasOnly(QColor added, QColor deleted, QColor unchanged) {
    return {added, deleted, unchanged, ComparisonTheme::Outline::hidden(), ComparisonTheme::Outline::hidden()};
}

struct BoxGlyph {
    std::string name;
    std::vector<QRectF> boxes; // in font units, y up
    double width = 600;
};

inline std::string boxGlyphText(const BoxGlyph& glyph) {
    std::string shapes;
    for (const auto& box : glyph.boxes) {
        const auto n = [](double v) { return std::to_string(static_cast<long long>(v)); };
        // Counter-clockwise, as outer contours of a format 3 font run.
        shapes += "{\nclosed = 1;\nnodes = (\n(" + n(box.left()) + "," + n(box.top()) + ",l),\n(" + n(box.right()) +
                  "," + n(box.top()) + ",l),\n(" + n(box.right()) + "," + n(box.bottom()) + ",l),\n(" + n(box.left()) +
                  "," + n(box.bottom()) + ",l)\n);\n},\n";
    }
    if (!shapes.empty()) {
        shapes.erase(shapes.size() - 2, 1); // the last comma
    }
    return "{\nglyphname = " + glyph.name + ";\nlayers = (\n{\nlayerId = m01;\n" +
           (shapes.empty() ? std::string() : "shapes = (\n" + shapes + ");\n") +
           "width = " + std::to_string(static_cast<long long>(glyph.width)) + ";\n}\n);\n}";
}

/// A format 3 font with one master and the glyphs given; units per em 1000 unless said otherwise.
inline std::shared_ptr<host::GSFont> boxFont(const std::vector<BoxGlyph>& glyphs, int unitsPerEm = 1000) {
    std::string text = "{\n.formatVersion = 3;\nfontMaster = (\n{\nid = m01;\nname = Regular;\nmetricValues = (\n"
                       "{\nover = 16;\n},\n{\npos = 800;\n}\n);\n}\n);\nglyphs = (\n";
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        text += boxGlyphText(glyphs[i]) + (i + 1 < glyphs.size() ? ",\n" : "\n");
    }
    text += ");\nmetrics = (\n{\ntype = baseline;\n},\n{\ntype = ascender;\n}\n);\nunitsPerEm = " +
            std::to_string(unitsPerEm) + ";\n}\n";
    return host::GSFont::fromFileText(text);
}

inline std::shared_ptr<host::GSLayer> layerOf(const host::GSFont& font, const std::string& glyph) {
    return font.glyphForName(glyph)->layerForId("m01");
}

/// A comparison of a layer of `base` with the version's glyph and layer (either may be missing), outside any session.
inline core::ComparisonInfo comparisonPair(const std::shared_ptr<host::GSFont>& base,
                                           const std::shared_ptr<host::GSLayer>& layer,
                                           const std::shared_ptr<host::GSFont>& version,
                                           std::shared_ptr<host::GSGlyph> versionGlyph,
                                           std::shared_ptr<host::GSLayer> versionLayer) {
    return core::ComparisonInfo{{},
                                Record{},
                                base,
                                layer->glyph(),
                                layer,
                                Immutable<host::GSFont>(version),
                                std::move(versionGlyph),
                                std::move(versionLayer)};
}

} // namespace quorvel::testing
