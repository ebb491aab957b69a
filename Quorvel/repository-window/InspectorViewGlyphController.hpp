#pragma once

// Puts the status indicator into the host's glyph inspector: the inspector's two hookable methods
// ("awakeFromNib", "setRepresentedObject:") trade implementations with the plug-in's ("quorvel_awakeFromNib",
// "quorvel_setRepresentedObject:"), which run the host's own first and then install or refresh the badge. The
// badge follows the represented layer, the HEAD snapshot of its document and the edit-view setting.
//
//     installGlyphInspectorIntegration(); // once, when the plug-in loads

#include <functional>

#include "Quorvel/repository-window/InspectorStatusIndicator.hpp"
#include "Quorvel/ui-kit/MethodExchange.hpp"

namespace quorvel {

namespace host {
class InspectorViewGlyphController;
}

/// The host inspector's methods as a hookable table: the host's two selectors and the plug-in's two.
HookableMethods& glyphInspectorMethods();

/// Exchanges both pairs (a missing method is logged and leaves that pair alone).
void installGlyphInspectorIntegration(HookableMethods& methods = glyphInspectorMethods());

/// The badge's status from the layer's difference and, unless that is `modified`, the glyph's.
[[nodiscard]] InspectorStatus inspectorStatus(HeadDifference layer, const std::function<HeadDifference()>& glyph);

/// After the host's awakeFromNib: adds the indicator to the inspector and subscribes it (nothing without the
/// inspector's accessory row).
void installStatusIndicator(host::InspectorViewGlyphController& inspector);
/// Recomputes the indicator for the represented layer; the empty, invisible one when anything is missing.
void updateStatusIndicator(host::InspectorViewGlyphController& inspector);
/// The inspector's indicator; null when none was installed.
InspectorStatusIndicator* statusIndicator(const host::InspectorViewGlyphController& inspector);

} // namespace quorvel
