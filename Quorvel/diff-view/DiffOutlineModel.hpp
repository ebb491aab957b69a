#pragma once

// The rows of the structural diff outline as a Qt item model: the top-level rows from the presented top items,
// the children of every kind of diff item (arrays by their display mode with folded runs of unchanged elements,
// dictionaries by their sort descriptor or key text, key-value pairs by their value), and per row the status,
// key and value columns. Rows are computed on first use and kept until the next presentation.
//
//     model.present(presentation, root, TopDiffItems::transparent(root));
//     auto item = model.item(view.currentIndex());

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractItemModel>
#include <QFont>
#include <QImage>

#include "Quorvel/diff-view/DiffOutlineValue.hpp"
#include "Quorvel/diff-view/KeyCellDescription.hpp"
#include "Quorvel/diff-view/KeyIcons.hpp"
#include "Quorvel/diff-view/OutlinePresentation.hpp"
#include "Quorvel/diff-view/TopDiffItems.hpp"
#include "diff-tree/ArrayDiffItem.hpp"

namespace quorvel {

class DiffOutlineModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column { statusColumn = 0, keyColumn = 1, valueColumn = 2, columnCount_ = 3 };
    enum Role {
        /// The row's DiffItem* (a pointer into the presented tree).
        itemRole = Qt::UserRole + 1,
        /// The item's status as an int.
        statusRole,
        /// The nesting level of the row, 0 at the top.
        levelRole,
    };

    explicit DiffOutlineModel(QObject* parent = nullptr);
    ~DiffOutlineModel() override;

    /// Shows new rows; the presentation's environment names the schema.
    void present(std::shared_ptr<const OutlinePresentation> presentation, std::shared_ptr<DiffItem> root,
                 TopDiffItems topItems);
    const std::shared_ptr<const OutlinePresentation>& presentation() const { return presentation_; }
    const std::shared_ptr<DiffItem>& rootItem() const { return root_; }
    const TopDiffItems& topItems() const { return topItems_; }
    const OutlineDiff::Environment* environment() const {
        return presentation_ ? &presentation_->environment : nullptr;
    }
    bool isStaging() const { return presentation_ && presentation_->staging; }

    /// The combined status of the top items; none without top items.
    std::optional<DiffItem::Status> rootStatus() const;

    /// The row's item; null for the invisible root.
    std::shared_ptr<DiffItem> item(const QModelIndex& index) const;
    /// The index of an item in the rows loaded so far; invalid when it has none.
    QModelIndex indexOf(const DiffItem& item, int column = 0) const;
    /// The rows below an item, or the top-level rows for null.
    std::vector<std::shared_ptr<DiffItem>> childItems(const std::shared_ptr<DiffItem>& item) const;

    /// The value a side of an item shows in the value column.
    DiffOutlineValue displayValue(DiffItem& item, DeltaSide side) const;
    KeyCellDescription keyCellDescription(DiffItem& item) const;

    /// The font of a name in the key column.
    static QFont keyFont(const PropertyListDiffPathComponentDisplayName& name);
    /// The pictures of the key column, drawn when painted.
    const KeyIcons& keyIcons() const { return keyIcons_; }

    /// Whether a row may be selected: a change or one half of a move.
    static bool isSelectable(const DiffItem& item);

    /// Asked when a checkbox is clicked; the receiver changes the staging and writes the index.
    void setToggleHandler(std::function<void(DiffItem&, bool stage)> handler) { toggle_ = std::move(handler); }
    /// Repaints the status column of every loaded row (after the staging flags changed).
    void stagingDidChange();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// The value column's title ("Added", "Deleted", "Before/After").
    void setValueColumnTitle(QString title);

private:
    struct Node;
    Node* node(const QModelIndex& index) const;
    const std::vector<std::unique_ptr<Node>>& children(Node& node) const;
    std::vector<std::shared_ptr<DiffItem>> rowsOf(DiffItem& item) const;
    std::vector<std::shared_ptr<DiffItem>> dictionaryRows(DictionaryDiffItem& dictionary,
                                                          const std::vector<std::uint32_t>& displayIndices) const;
    std::vector<std::uint32_t> dictionaryDisplayElementIndices(DictionaryDiffItem& dictionary) const;
    ArrayDiffItem::ItemsDisplayMode childItemsDisplayMode(DiffItem& array) const;
    void emitStatusChanged(Node& node);

    std::shared_ptr<const OutlinePresentation> presentation_;
    std::shared_ptr<DiffItem> root_;
    TopDiffItems topItems_;
    std::unique_ptr<Node> invisibleRoot_;
    std::function<void(DiffItem&, bool stage)> toggle_;
    QString valueColumnTitle_;
    mutable KeyIcons keyIcons_;
};

} // namespace quorvel
