/*
 * Builds the lookup tables that lead from a diff path to the DiscardWriter that takes that change
 * back. The tables nest: the font table routes into the glyph table, and that one into the layer
 * table, one path component per level. For example, glyphs, 3, layers, 0, width passes two
 * wildcard levels and ends at the handler labelled layer.width. Each table is a function-local
 * static built on first call, so asking for the font table builds the inner ones first.
 */
#include "Quorvel/restoration/DiscardWriter.hpp"

#include "host/GSLayer.hpp"

namespace quorvel::DiscardWriters {

namespace {

using Key = DiscardWriterTable::Key;
using Router = DiscardWriterTable::Router;

// The true is isUndoable, so every entry made in this file is marked undoable.
DiscardWriter handler(std::string label, DiscardWriter::Performer performer) {
    return DiscardWriter{std::move(label), true, std::move(performer)};
}

// The setter is captured by value because the performer stays in a static table long after this
// call has returned. It is a plain function pointer, so the lambdas passed in must not capture
// anything.
DiscardWriter metric(std::string label, DiscardWriter::LayerMetricSetter setter) {
    return handler(std::move(label), [setter](const auto& item, const auto& info) {
        DiscardWriter::discardLayerMetric(item, info, setter);
    });
}

// The lookup tells the shared performer whether the path leads to a layer or to a glyph.
DiscardWriter labelColor(std::string label, DiscardWriter::ColorLookup lookup) {
    return handler(std::move(label), [lookup](const auto& item, const auto& info) {
        DiscardWriter::discardLabelColor(item, info, lookup);
    });
}

// One wildcard level for list positions: the router applies whatever the index is.
DiscardWriterTable anyElement(Router router) {
    return DiscardWriterTable{{Key::any(), std::move(router)}};
}

} // namespace

const DiscardWriterTable& layer() {
    // Built anew on each call, since both the components and the shapes entries need a router of
    // their own.
    const auto alignment = [] {
        return Router::terminal(handler("shape.alignment", &DiscardWriter::discardShapeAlignment));
    };
    const auto nodes = [] {
        return Router::mapping(anyElement(Router::terminal(handler("node", &DiscardWriter::discardNode))));
    };
    static const DiscardWriterTable table{
        {"anchors", Router::mapping(anyElement(Router::terminal(handler("anchor", &DiscardWriter::discardAnchor))))},
        {"color", Router::terminal(labelColor("layer.color", DiscardWriter::ColorLookup::layer))},
        // Format 2 keeps paths and components in lists of their own, where format 3 has shapes.
        {"components", Router::mapping(anyElement(Router::mapping(DiscardWriterTable{{"alignment", alignment()}})))},
        {"paths", Router::mapping(anyElement(Router::mapping(DiscardWriterTable{{"nodes", nodes()}})))},
        {"shapes", Router::mapping(anyElement(Router::mapping(DiscardWriterTable{
                       {"alignment", alignment()},
                       {"nodes", nodes()},
                   })))},
        // A vertical metric the base lacks is taken away; a layer always has a width, 0 where the base has none.
        {"vertOrigin",
         Router::terminal(metric("layer.vertOrigin", [](host::GSLayer& layer,
                                                        std::optional<double> value) { layer.setVertOrigin(value); }))},
        {"vertWidth",
         Router::terminal(metric(
             "layer.vertWidth", [](host::GSLayer& layer, std::optional<double> value) { layer.setVertWidth(value); }))},
        {"width", Router::terminal(
                      metric("layer.width", [](host::GSLayer& layer,
                                               std::optional<double> value) { layer.setWidth(value.value_or(0)); }))},
    };
    return table;
}

const DiscardWriterTable& glyph() {
    static const DiscardWriterTable table = [] {
        // Backgrounds get the plain layer table, not the merged one, so layers, 0, background,
        // width is routed but a background inside a background is not.
        const DiscardWriterTable background{{"background", Router::mapping(layer())}};
        // The merged-in table wins where both name a handler; these two never do.
        auto layerLevel = layer().merging(background, [](const Delta<DiscardWriter>& both) { return *both.target(); });
        return DiscardWriterTable{
            {"color", Router::terminal(labelColor("glyph.color", DiscardWriter::ColorLookup::glyph))},
            {"lastChange",
             Router::terminal(handler(std::string(lastChangeHandlerLabel), &DiscardWriter::discardLastChange))},
            {"layers", Router::mapping(anyElement(Router::mapping(std::move(layerLevel).value())))},
        };
    }();
    return table;
}

const DiscardWriterTable& font() {
    // Paths start at the top of the font file here, so a path already cut down to one glyph
    // belongs in glyph() instead.
    static const DiscardWriterTable table{{"glyphs", Router::mapping(anyElement(Router::mapping(glyph())))}};
    return table;
}

} // namespace quorvel::DiscardWriters
