/*
 * Looks the product name up in the standard string table and sets it as a window's title.
 */
#include "Quorvel/ui-kit/ProductWindowTitle.hpp"

#include <QWidget>

#include "Quorvel/ui-kit/StringTables.hpp"

namespace quorvel {

QString productName() {
    const auto name = strings::standard().text("Quorvel", "Quorvel");
    // The length goes along, so the conversion does not depend on a terminating null.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void titleWithProductName(QWidget& window) {
    window.setWindowTitle(productName());
}

} // namespace quorvel
