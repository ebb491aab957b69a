#pragma once

// A menu that carries one value for its owner; the menu itself never looks at it.

#include <QMenu>
#include <QVariant>

namespace quorvel {

class RepresentedObjectMenu final : public QMenu {
public:
    using QMenu::QMenu;

    /// None (an invalid QVariant) until the owner sets one.
    QVariant representedObject;
};

} // namespace quorvel
