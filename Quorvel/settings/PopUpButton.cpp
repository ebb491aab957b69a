/*
 * Keeps each item's tag in the combo box's item data, so the methods that take a tag first turn it
 * into an index and report failure when there is none. Items are to be added through this addItem,
 * which installs the list view that hiding by row depends on.
 */
#include "Quorvel/settings/PopUpButton.hpp"

#include <QListView>

namespace quorvel {

void PopUpButton::addItem(const QString& title, int tag) {
    if (count() == 0) {
        // The list view is what lets single items be hidden.
        setView(new QListView(this));
        // Qt sends activated for the user's choices alone, so a selection made by
        // selectItemWithTag does not come back as itemChosen.
        connect(this, &QComboBox::activated, this, [this] { Q_EMIT itemChosen(); });
    }
    QComboBox::addItem(title, tag);
}

std::optional<int> PopUpButton::indexOfItemWithTag(int tag) const {
    const int index = findData(tag);
    return index >= 0 ? std::optional(index) : std::nullopt;
}

std::optional<int> PopUpButton::selectedTag() const {
    if (currentIndex() < 0) {
        return std::nullopt;
    }
    // Item data that does not convert to an int counts as no tag.
    bool ok = false;
    const int tag = currentData().toInt(&ok);
    return ok ? std::optional(tag) : std::nullopt;
}

bool PopUpButton::selectItemWithTag(int tag) {
    const auto index = indexOfItemWithTag(tag);
    if (!index) {
        return false;
    }
    setCurrentIndex(*index);
    return true;
}

bool PopUpButton::setTitleOfItemWithTag(int tag, const QString& title) {
    const auto index = indexOfItemWithTag(tag);
    if (!index) {
        return false;
    }
    setItemText(*index, title);
    return true;
}

void PopUpButton::setItemHidden(int index, bool hidden) {
    if (auto* list = qobject_cast<QListView*>(view())) {
        list->setRowHidden(index, hidden);
    }
}

bool PopUpButton::isItemHidden(int index) const {
    const auto* list = qobject_cast<const QListView*>(view());
    return list && list->isRowHidden(index);
}

} // namespace quorvel
