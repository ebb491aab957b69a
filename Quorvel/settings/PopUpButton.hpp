#pragma once

// A pop-up button whose items carry integer tags, as the settings' menus identify their choices.
//
//     auto* picker = new PopUpButton(this);
//     picker->addItem("Tight", 20);
//     picker->selectItemWithTag(20);

#include <QComboBox>

#include <optional>

namespace quorvel {

class PopUpButton : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    void addItem(const QString& title, int tag);
    /// The index of the first item with the tag; none when no item has it.
    [[nodiscard]] std::optional<int> indexOfItemWithTag(int tag) const;
    /// The selected item's tag; none when nothing is selected.
    [[nodiscard]] std::optional<int> selectedTag() const;
    /// Selects the item; false, with the selection unchanged, when no item has the tag.
    bool selectItemWithTag(int tag);
    /// Sets the item's title; false when no item has the tag.
    bool setTitleOfItemWithTag(int tag, const QString& title);
    /// Hides or shows the item in the menu (a hidden item can still be the selected one).
    void setItemHidden(int index, bool hidden);
    [[nodiscard]] bool isItemHidden(int index) const;

Q_SIGNALS:
    /// The user chose an item (not sent for selections made in code).
    void itemChosen();
};

} // namespace quorvel
