#pragma once

// The title of the plug-in's own dialogs and alerts. A window without a title shows the host application's name,
// which says the wrong speaker: the plug-in's windows carry the product name instead.
//
//     auto* box = new QMessageBox(window);
//     titleWithProductName(*box);

#include <QString>

class QWidget;

namespace quorvel {

/// "Quorvel", the product name.
QString productName();
/// Gives the window the product name as its title.
void titleWithProductName(QWidget& window);

} // namespace quorvel
