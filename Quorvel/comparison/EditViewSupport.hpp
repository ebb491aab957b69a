#pragma once

// Small readings of the host's edit view shared by the tool and the reporter.

#include <memory>
#include <optional>

#include <Qt>

class QKeyEvent;

namespace quorvel::host {
class GSLayer;
}

namespace quorvel::comparison {

/// The layer as the model shares it (the host hands layers out by reference).
std::shared_ptr<host::GSLayer> sharedLayer(const host::GSLayer& layer);

/// The modifier keys held once a modifier key's press or release has taken effect (the event may still carry
/// the state before it); none for any other key.
std::optional<Qt::KeyboardModifiers> modifiersAfter(const QKeyEvent& event);

/// Shift alone, the modifiers that switch the comparison into its alternative mode.
inline bool isAlternativeModifiers(Qt::KeyboardModifiers modifiers) {
    return modifiers == Qt::ShiftModifier;
}

} // namespace quorvel::comparison
