#pragma once

// The outline of the structural diff: rows painted by the status of their item (the selection run joined into
// one rounded shape, a one-point separator between rows of the same kind), a key column that names each item
// and a value column that shows its source and target values side by side.
//
//     auto* view = new DiffOutlineView(parent);
//     view->setModel(model);   // a DiffOutlineModel

#include <functional>
#include <optional>

#include <QHeaderView>
#include <QStyledItemDelegate>

#include <utility>
#include <vector>

#include "Quorvel/diff-view/DiffOutlineValue.hpp"
#include "Quorvel/model/OutlineDiffItemIndentation.hpp"
#include "Quorvel/ui-kit/EnhancedOutlineView.hpp"
#include "diff-tree/DiffItem.hpp"

namespace quorvel {

class DiffOutlineModel;

class DiffOutlineView final : public EnhancedOutlineView {
    Q_OBJECT

public:
    using Value = DiffOutlineValue;

    explicit DiffOutlineView(QWidget* parent = nullptr);

    /// The fill of a row: full strength when selected in an active view, half when selected otherwise, a light
    /// tint when not selected; clear for an unchanged row that is not selected.
    static QColor statusColor(DiffItem::Status status, bool isSelected, bool isEmphasized);

    /// What a row's background is made of; computed from the item, the selection and the neighbours.
    struct RowBackground {
        QColor fill;
        bool drawsSeparator = false;
        bool joinsPrevious = false;
        bool joinsNext = false;
    };
    RowBackground rowBackground(const QModelIndex& index) const;
    /// Whether a selection is drawn emphasized: the view has the focus in the active window.
    bool isEmphasized() const;

    /// Called for a key press before the default handling; answers whether it consumed the press.
    void setKeyPressHandler(std::function<bool(QKeyEvent*)> handler) { keyPressHandler_ = std::move(handler); }

    /// The indentation of the value column per outline level.
    void setValueIndentation(double indentSize, OutlineDiffItemIndentation indentValue);
    double valueIndentationUnit() const { return valueIndentationUnit_; }
    struct ValueSides;
    /// The width the widest of the shown rows' cells of a column asks for; with `sides`, also what each half of the
    /// value column needs, each side measured on its own.
    int contentWidth(int column, ValueSides* sides = nullptr) const;

    /// Between the source and the target half of a two-sided value column.
    static constexpr double valueSidesGap = 8;
    /// What each half of a two-sided value column needs: the widest source value (with the hint after it) and the
    /// widest target value, each with its row's indentation.
    struct ValueSides {
        double source = 0;
        double target = 0;
        bool operator==(const ValueSides&) const = default;
    };
    /// Called by the value cells for each row measured.
    void noteValueSides(const ValueSides& sides) const;
    /// The sides the value column was last fitted to; each half is laid out by them.
    void setValueSides(const ValueSides& sides);
    const ValueSides& valueSides() const { return valueSides_; }
    /// How wide the source half of a two-sided value column `columnWidth` wide is: the middle when both halves
    /// hold their values there, else where the source values end (as far as the target values leave room).
    static double sourceHalfWidth(double columnWidth, const ValueSides& sides);
    double sourceHalfWidth(double columnWidth) const { return sourceHalfWidth(columnWidth, valueSides_); }
    /// The height of every row.
    void setRowHeight(double height);
    int rowHeight() const { return rowHeight_; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    /// A 2-point frame in the row's status colour 11 points inside the row (white on the emphasized selection),
    /// open towards selected neighbours so that a selection run keeps one outline.
    void drawContextMenuHighlight(QPainter& painter, const QModelIndex& row) const override;

private:
    DiffOutlineModel* diffModel() const;

    std::function<bool(QKeyEvent*)> keyPressHandler_;
    double valueIndentationUnit_ = 8;
    int rowHeight_ = 24;
    ValueSides valueSides_;
    /// The widest sides of the rows being measured, while measureValueSides runs.
    mutable std::optional<ValueSides> measuring_;
};

/// The outline's header: the value column says whether it shows the values of an added file, of a deleted file,
/// or before and after a change, over the two halves of its cells.
class DiffOutlineHeaderView final : public QHeaderView {
    Q_OBJECT

public:
    enum class Label { added, deleted, modified };

    explicit DiffOutlineHeaderView(QWidget* parent = nullptr);
    void setLabel(Label label);
    Label label() const { return label_; }

    /// The titles of a value section and where each stands; none below 80 points (the plain title is drawn).
    /// "After" stands over the target half, which starts `sourceWidth` and the gap after the frame's leading edge;
    /// without one the halves are even.
    static std::vector<std::pair<QString, QRectF>> valueTitles(Label label, const QRectF& frame,
                                                               Qt::LayoutDirection direction,
                                                               std::optional<double> sourceWidth = std::nullopt);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    Label label_ = Label::modified;
};

/// The cells of every column: rows as high as the outline's row height.
class DiffOutlineCellDelegate : public QStyledItemDelegate {
public:
    explicit DiffOutlineCellDelegate(DiffOutlineView* view) : QStyledItemDelegate(view), view_(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// The row background shows selection and focus; cells draw no focus frame of their own.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    DiffOutlineView* view_;
};

/// Draws the key column: the item's name in the font of its style, tertiary for unchanged rows.
class DiffOutlineKeyDelegate final : public DiffOutlineCellDelegate {
public:
    using DiffOutlineCellDelegate::DiffOutlineCellDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    /// A key's icon at its own size, which it knows without being drawn.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

/// Draws the value column: one cell for an added or deleted file, the source and the target side by side
/// otherwise, changed values marked in the status colour.
class DiffOutlineValueDelegate final : public DiffOutlineCellDelegate {
public:
    DiffOutlineValueDelegate(DiffOutlineView* view, DiffOutlineModel* model);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// As wide as the row's values (and the hint after the source) need, each side whole; reports the two sides to
    /// the view while it measures them.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// How a cell's width `available` is shared between a value and the hint after it (how it changed), each asked
    /// for at its full width: the value first, and the hint what is left after `spacing`, none when nothing is.
    struct Widths {
        double value = 0;
        double hint = 0;
        bool operator==(const Widths&) const = default;
    };
    static Widths valueAndHintWidths(double available, double value, double hint, double spacing);

    /// The font of a code point's name after its code: the value font a point smaller, all letters as small
    /// capitals, tracked.
    static QFont characterNameFont(const QFont& valueFont);
    /// A code point's name as it is set in that font: lower case, which its small capitals show as capitals.
    static QString characterNameText(const QString& name);
    /// The width a code and its name take in the painter's font and the name's font.
    static double unicodeWidth(const QFont& valueFont, const QString& code, const std::optional<QString>& name);
    /// Draws the code in the painter's font and after it the name in its own font, the name cut at its head when
    /// the rectangle is short; the code keeps its whole width.
    static void drawUnicode(QPainter& painter, const QRectF& rect, const QString& code,
                            const std::optional<QString>& name);

private:
    DiffOutlineModel* model_;
};

} // namespace quorvel
