/*
 * Reduces a layer's dictionary to what a background stores, and passes a background's edits on to
 * its foreground.
 */
#include "host/GSBackgroundLayer.hpp"

#include "host/ChangeStamp.hpp"

namespace quorvel::host {

plist::Value GSBackgroundLayer::backgroundDictionary(plist::Value layer) {
    for (const char* key : {"layerId", "associatedMasterId", "name", "background", "attr", "width", "vertWidth",
                            "vertOrigin", "color", "metricLeft", "metricRight", "metricWidth", "leftMetricsKey",
                            "rightMetricsKey", "widthMetricsKey", "partSelection", "visible"}) {
        if (layer.isDictionary()) {
            layer.remove(key);
        }
    }
    return layer;
}

void GSBackgroundLayer::didChange() {
    lastUpdate_.store(ChangeStamp::now(), std::memory_order_relaxed);
    // The foreground is held weakly: once it is gone, the edit still stamps this layer but
    // notifies no one.
    if (auto layer = foreground()) {
        layer->backgroundDidChange();
    }
}

} // namespace quorvel::host
