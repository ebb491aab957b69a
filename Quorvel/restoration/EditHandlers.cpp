/*
 * Builds the tables that match a diff path, component by component, to the EditHandler that
 * discards the change. Small factories wrap the static performers of EditHandler together with a
 * label and the one argument that differs, and the tables then nest from font to glyph to layer. A
 * path such as glyphs, 5, color stops at the glyph level, while glyphs, 5, layers, 1, color goes
 * on to the layer level and gets the other colour lookup. The tables are static and constant once
 * built.
 */
#include "Quorvel/restoration/EditHandler.hpp"

#include "host/GSLayer.hpp"

namespace quorvel::EditHandlers {

namespace {

using Key = EditHandlerTable::Key;
using Router = EditHandlerTable::Router;

// Sets the undoable flag for every entry, so callers give only a label and a performer.
EditHandler handler(std::string label, EditHandler::Performer performer) {
    return EditHandler{std::move(label), true, std::move(performer)};
}

// Turns a metric setter into a full performer: discardLayerMetric gets the item, the info and the
// setter, and the setter alone decides what an absent value means.
EditHandler metric(std::string label, EditHandler::LayerMetricSetter setter) {
    return handler(std::move(label), [setter](const auto& item, const auto& info) {
        EditHandler::discardLayerMetric(item, info, setter);
    });
}

// Layer and glyph colours share one performer and differ only in the lookup bound here.
EditHandler labelColor(std::string label, EditHandler::ColorLookup lookup) {
    return handler(std::move(label), [lookup](const auto& item, const auto& info) {
        EditHandler::discardLabelColor(item, info, lookup);
    });
}

// Stands for a list level in the path, where the component is a position and not a fixed key.
EditHandlerTable anyElement(Router router) {
    return EditHandlerTable{{Key::any(), std::move(router)}};
}

} // namespace

const EditHandlerTable& layer() {
    const auto alignment = [] {
        return Router::terminal(handler("shape.alignment", &EditHandler::discardShapeAlignment));
    };
    // Nodes sit one list deeper than their path: paths, 2, nodes, 7 passes two wildcards before it
    // reaches the handler.
    const auto nodes = [] {
        return Router::mapping(anyElement(Router::terminal(handler("node", &EditHandler::discardNode))));
    };
    static const EditHandlerTable table{
        {"anchors", Router::mapping(anyElement(Router::terminal(handler("anchor", &EditHandler::discardAnchor))))},
        {"color", Router::terminal(labelColor("layer.color", EditHandler::ColorLookup::layer))},
        // Format 2 keeps paths and components in lists of their own, where format 3 has shapes.
        {"components", Router::mapping(anyElement(Router::mapping(EditHandlerTable{{"alignment", alignment()}})))},
        {"paths", Router::mapping(anyElement(Router::mapping(EditHandlerTable{{"nodes", nodes()}})))},
        {"shapes", Router::mapping(anyElement(Router::mapping(EditHandlerTable{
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

const EditHandlerTable& glyph() {
    static const EditHandlerTable table = [] {
        // The layer table is hung below the background key and merged with itself at the top
        // level, so a layer and its background share the same handlers one level apart.
        const EditHandlerTable background{{"background", Router::mapping(layer())}};
        // The merged-in table wins where both name a handler; these two never do.
        auto layerLevel = layer().merging(background, [](const Delta<EditHandler>& both) { return *both.target(); });
        return EditHandlerTable{
            {"color", Router::terminal(labelColor("glyph.color", EditHandler::ColorLookup::glyph))},
            {"layers", Router::mapping(anyElement(Router::mapping(std::move(layerLevel).value())))},
        };
    }();
    return table;
}

const EditHandlerTable& font() {
    // Copies the finished glyph table below a wildcard, so the same handlers serve every glyph
    // index.
    static const EditHandlerTable table{{"glyphs", Router::mapping(anyElement(Router::mapping(glyph())))}};
    return table;
}

} // namespace quorvel::EditHandlers
