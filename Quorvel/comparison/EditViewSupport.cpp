/*
 * Turns a host layer reference into a shared pointer, and a key event into the modifiers held once
 * that event has taken effect.
 */
#include "Quorvel/comparison/EditViewSupport.hpp"

#include <QKeyEvent>

#include "host/GSLayer.hpp"

namespace quorvel::comparison {

std::shared_ptr<host::GSLayer> sharedLayer(const host::GSLayer& layer) {
    // On a const layer shared_from_this gives a const pointer, so constness is cast away before
    // the downcast. The layer must already be owned by a shared_ptr.
    return std::static_pointer_cast<host::GSLayer>(
        std::const_pointer_cast<host::PlistObject>(layer.shared_from_this()));
}

std::optional<Qt::KeyboardModifiers> modifiersAfter(const QKeyEvent& event) {
    Qt::KeyboardModifier changed = Qt::NoModifier;
    switch (event.key()) {
    case Qt::Key_Shift:
        changed = Qt::ShiftModifier;
        break;
    case Qt::Key_Control:
        changed = Qt::ControlModifier;
        break;
    case Qt::Key_Alt:
        changed = Qt::AltModifier;
        break;
    case Qt::Key_Meta:
        changed = Qt::MetaModifier;
        break;
    case Qt::Key_AltGr:
        changed = Qt::GroupSwitchModifier;
        break;
    default:
        return std::nullopt;
    }
    const Qt::KeyboardModifiers flags = event.modifiers() & ~Qt::KeypadModifier;
    // A Shift press with empty flags gives Shift; a Shift release with Shift still set gives none.
    return event.type() == QEvent::KeyRelease ? (flags & ~changed) : (flags | changed);
}

} // namespace quorvel::comparison
