/*
 * Passes an element's font and undo lookups and its change notices to the layer it weakly holds;
 * with the layer gone, lookups give null and changes notify nobody.
 */
#include "host/LayerElement.hpp"

#include "host/GSLayer.hpp"

namespace quorvel::host {

std::shared_ptr<GSFont> LayerElement::font() const {
    auto layer = parent();
    return layer ? layer->font() : nullptr;
}

UndoManager* LayerElement::undoManagerForEdits() const {
    auto layer = parent();
    return layer ? layer->undoManagerForEdits() : nullptr;
}

void LayerElement::didChange() {
    if (auto layer = parent()) {
        layer->elementDidChange(*this);
    }
}

} // namespace quorvel::host
