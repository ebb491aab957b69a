/*
 * Passes an element's undo lookup and change notice on to its font; without a living font there is
 * no undo manager and no notice.
 */
#include "host/FontElement.hpp"

#include "host/GSFont.hpp"

namespace quorvel::host {

UndoManager* FontElement::undoManagerForEdits() const {
    auto font = this->font();
    return font ? font->undoManager() : nullptr;
}

void FontElement::didChange() {
    if (auto font = this->font()) {
        font->elementDidChange(*this);
    }
}

} // namespace quorvel::host
