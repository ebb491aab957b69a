/*
 * Paints an outline of the differences between two sides: row backgrounds, key cells, value cells
 * and the titles above the values. drawRow fills a row from rowBackground and then lets the base
 * view draw the cells; the delegates ask rowBackground again to choose text colours that read on
 * that fill. Column sizing goes through contentWidth, which opens a measuring record that the
 * value delegate's sizeHint fills with the widths of both sides. Once such widths reach
 * setValueSides, value cells and header split the column with the same sourceHalfWidth, so the
 * titles stand over their values. Measuring and painting lay out a value separately, so a change
 * to one has to be made in the other too.
 */
#include "Quorvel/diff-view/DiffOutlineView.hpp"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "Quorvel/diff-view/DiffOutlineModel.hpp"
#include "Quorvel/diff-view/DiffViewStrings.hpp"
#include "Quorvel/diff-view/KeyIcons.hpp"
#include "Quorvel/diff-view/ValueText.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/platform/AccessibilityDisplay.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/Contrast.hpp"
#include "Quorvel/ui-kit/InterfaceAppearance.hpp"
#include "Quorvel/ui-kit/NameElision.hpp"
#include "host/GSGlyphsInfo.hpp"

namespace quorvel {

using Status = DiffItem::Status;
using Assets::ColorName;

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

// The full-strength row colour of a status; statusColor thins it out for weaker states. The light
// variants are taken in a dark appearance too, which is why the delegates have to adjust their
// text to the row.
QColor selectionColor(Status status) {
    switch (status) {
    case Status::equal:
        return QColor(142, 142, 147); // system grey
    case Status::added:
        return Assets::color(ColorName::statusAddedSelection, false);
    case Status::deleted:
        return Assets::color(ColorName::statusDeletedSelection, false);
    case Status::modified:
        break;
    }
    return Assets::color(ColorName::statusModifiedSelection, false);
}

// Unchanged rows get a transparent colour, which stays invisible whatever withAlpha does to it.
QColor statusTextColor(Status status, bool dark = false) {
    switch (status) {
    case Status::added:
        return Assets::color(ColorName::statusAdded, dark);
    case Status::deleted:
        return Assets::color(ColorName::statusDeleted, dark);
    case Status::modified:
        return Assets::color(ColorName::statusModified, dark);
    case Status::equal:
        break;
    }
    return QColor(Qt::transparent);
}

/// The 8 × 8 tile of a stencil pattern in white on clear: two plus signs for added rows, 45-degree stripes for
/// deleted ones. Made once; `tinted` colours a copy for each fill.
const QImage& stencilTile(Status status) {
    const auto make = [](const std::vector<QLineF>& lines) {
        QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::FlatCap));
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        return tile;
    };
    // Two plus signs, centred on (2.5, 5.5) and (6.5, 1.5). The second runs over the tile's edge:
    // its horizontal bar covers x 4 to 9, so the last unit is drawn at 0 to 1, and its upright
    // covers y -1 to 4, so the first unit is drawn at 7 to 8. The half coordinates let a 1-wide
    // line fill whole pixels.
    static const QImage added = make(
        {{0, 5.5, 5, 5.5}, {2.5, 3, 2.5, 8}, {4, 1.5, 8, 1.5}, {6.5, 0, 6.5, 4}, {0, 1.5, 1, 1.5}, {6.5, 7, 6.5, 8}});
    // The lines y = x + 4 and y = x - 4. The first leaves the tile at the bottom at x = 4, just
    // where the second enters at the top, so the stripes run on without a break from tile to tile.
    static const QImage deleted = make({{-4, 0, 8, 12}, {0, -4, 12, 8}});
    // Whatever is not added gets the stripes, so callers have to sort out the other statuses
    // first, as drawRow does.
    return status == Status::added ? added : deleted;
}

QBrush stencilBrush(Status status, const QColor& color) {
    // Copied because the tile is a shared static: painting on it directly would tint the stencil
    // for later fills.
    QImage tile = stencilTile(status).copy();
    QPainter painter(&tile);
    // SourceIn keeps the alpha of what is already in the tile and takes the colour from the fill:
    // clear pixels stay clear, white ones become the given colour with their antialiased edges
    // intact.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tile.rect(), color);
    // Painting has to end before the brush takes the image, so that it gets a finished tile no
    // painter is still working on.
    painter.end();
    return QBrush(tile);
}

/// The colour of the stencil over an added or deleted row: faint white on a dark row, faint green or red on a
/// light one. White on the pale selection colours could not be seen, so the row's own lightness decides, not
/// whether it is selected.
QColor stencilColor(Status status, bool isSelected, bool onDarkRow) {
    const bool added = status == Status::added;
    if (onDarkRow) {
        return QColor::fromRgbF(1, 1, 1, added ? (isSelected ? 0.08F : 0.04F) : (isSelected ? 0.1F : 0.05F));
    }
    const float alpha = isSelected ? 0.1F : (added ? 0.06F : 0.05F);
    return added ? QColor::fromRgbF(0, 0.5F, 0, alpha) : QColor::fromRgbF(0.5F, 0, 0, alpha);
}

// The model hands its item out as an untyped pointer under itemRole. An invalid index, or one
// whose data holds no such pointer, gives null, so callers test the result before use.
DiffItem* itemAt(const QModelIndex& index) {
    return index.isValid() ? static_cast<DiffItem*>(index.data(DiffOutlineModel::itemRole).value<void*>()) : nullptr;
}

} // namespace

DiffOutlineView::DiffOutlineView(QWidget* parent) : EnhancedOutlineView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the tree take the height of one row for the rest. This holds because the delegates'
    // size hints all return the view's rowHeight; a delegate with heights of its own would break
    // the layout.
    setUniformRowHeights(true);
    // No focus frame: it greyed the whole row (and the hint on it); the emphasized selection shows the focus.
    setAllColumnsShowFocus(false);
    // Right clicks arrive as the customContextMenuRequested signal, so whoever owns the view
    // builds the menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setTextElideMode(Qt::ElideMiddle);
    // The selection is part of the row background this view paints itself.
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Highlight, Qt::transparent);
    // Selected text keeps the normal text colour; the style's highlighted colour is meant for a
    // highlight that is not drawn here.
    palette.setBrush(QPalette::HighlightedText, palette.brush(QPalette::Text));
    setPalette(palette);
    connect(&UserDefaults::standard(), &UserDefaults::valueDidChange, this, [this](const QString& key) {
        using namespace AccessibilityDisplay;
        // A repaint is enough, since the size hints in this view do not depend on either setting.
        if (key == QLatin1String(differentiateWithoutColorKey) || key == QLatin1String(increaseContrastKey)) {
            viewport()->update();
        }
    });
}

// Null when no model is set or it is of another type; rowBackground checks for that before it
// looks up a move's counterpart.
DiffOutlineModel* DiffOutlineView::diffModel() const {
    return qobject_cast<DiffOutlineModel*>(model());
}

// Focus alone is not enough: a view can hold the focus of a window that is in the background, and
// its selection should then look subdued.
bool DiffOutlineView::isEmphasized() const {
    return hasFocus() && isActiveWindow();
}

// Three strengths of one colour: 15 % for a plain row, 50 % for a selected row without emphasis,
// full for the emphasized selection. An unchanged row has no fill until it is selected, when it
// turns grey.
QColor DiffOutlineView::statusColor(Status status, bool isSelected, bool isEmphasized) {
    if (status == Status::equal && !isSelected) {
        return QColor(Qt::transparent);
    }
    const QColor color = selectionColor(status);
    if (!isSelected) {
        return withAlpha(color, 0.15);
    }
    return isEmphasized ? color : withAlpha(color, 0.5);
}

// Works out a row's fill, whether it joins its selected neighbours and whether a separator goes
// above it. It depends on the selection, the focus and the rows next to it, so it is computed anew
// on each call. Without an item or a selection model the default background is returned.
DiffOutlineView::RowBackground DiffOutlineView::rowBackground(const QModelIndex& index) const {
    RowBackground background;
    DiffItem* item = itemAt(index);
    if (!item || !selectionModel()) {
        return background;
    }
    // Selection is looked up in column 0, which stands for the whole row. An invalid index, as
    // above the first row or below the last, counts as not selected.
    const auto selected = [&](const QModelIndex& row) {
        return row.isValid() && selectionModel()->isSelected(row.siblingAtColumn(0));
    };
    const QModelIndex first = index.siblingAtColumn(0);
    const bool isSelected = selected(first);
    // Neighbours are taken in display order, across levels of the tree: the row above may be a
    // child of an expanded sibling. Expanding or collapsing can therefore change how a row joins
    // and whether it has a separator.
    const QModelIndex previous = indexAbove(first);
    const QModelIndex next = indexBelow(first);
    const bool previousSelected = selected(previous);
    background.joinsPrevious = isSelected && previousSelected;
    background.joinsNext = isSelected && selected(next);

    bool counterpartSelected = false;
    // When one end of a move is selected, the other end is tinted as well. A row that is itself
    // selected skips this, because its own selection colour takes precedence.
    const auto move = item->move();
    if (!isSelected && move && diffModel()) {
        counterpartSelected = selected(diffModel()->indexOf(*move->counterpart));
    }
    // A container whose changes its children show counts as unchanged unless it is selected.
    const auto effective = [](const DiffItem& shown, bool shownSelected) {
        return shown.status() == Status::modified && !shown.isAtomic() && !shownSelected ? Status::equal
                                                                                         : shown.status();
    };
    // A separator goes only between two rows of the same kind: both selected or both not, and both
    // changed or both unchanged. Two added rows get one; an added row below an unchanged one does
    // not, as the edge of the fill already parts them. The first row has no previous item and so
    // no separator.
    if (DiffItem* previousItem = itemAt(previous); previousItem && isSelected == previousSelected) {
        const bool ownEqual = effective(*item, isSelected) == Status::equal;
        const bool previousEqual = effective(*previousItem, previousSelected) == Status::equal;
        background.drawsSeparator = ownEqual == previousEqual;
    }
    // The order of the cases is their precedence: own selection, then a selected counterpart, then
    // the plain status. A moved row takes the modified colour when selected, whatever its status
    // says.
    if (isSelected) {
        background.fill = statusColor(move ? Status::modified : item->status(), true, isEmphasized());
    } else if (counterpartSelected) {
        // Drawn as a selection without emphasis, at 50 %, even if this view has the focus, so the
        // counterpart can be told from the row that is really selected.
        background.fill = statusColor(Status::modified, true, false);
    } else if (item->status() == Status::modified && !item->isAtomic()) {
        background.fill = QColor(Qt::transparent);
    } else {
        background.fill = statusColor(item->status(), false, false);
    }
    return background;
}

// Draws the background under the cells: fill, then stencil, then separator, and the base class
// last, since anything filled after it would cover the text.
void DiffOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const RowBackground background = rowBackground(index);
    // Top and height come from the option, but left and width from the viewport, so the fill spans
    // the visible width however the columns are sized or scrolled.
    const QRectF rowRect(0, option.rect.top(), viewport()->width(), option.rect.height());
    const QRectF r = rowRect.adjusted(10, 0, -10, 0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-height rectangles added below overlap the rounded one. Under the default odd-even
    // rule the overlap would count as outside and leave holes in the fill.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(r, 5, 5);
    // Squares off the two upper corners by covering the top half, so that the row runs straight
    // into the selected one above. The next block does the same for the lower corners.
    if (background.joinsPrevious) {
        path.addRect(QRectF(r.x(), r.y(), r.width(), r.height() * 0.5));
    }
    if (background.joinsNext) {
        path.addRect(QRectF(r.x(), r.y() + r.height() * 0.5, r.width(), r.height() * 0.5));
    }
    painter->fillPath(path, background.fill);
    const bool isSelected = selectionModel() && selectionModel()->isSelected(index.siblingAtColumn(0));
    // Added and deleted rows differ by a pattern as well as by colour when the designer asks for it.
    if (const DiffItem* item = itemAt(index); item &&
                                              (item->status() == Status::added || item->status() == Status::deleted) &&
                                              AccessibilityDisplay::shouldDifferentiateWithoutColor()) {
        // The fill may be translucent or clear, so its own lightness says little. It is laid over
        // the base colour first, and the result decides between the white and the coloured
        // stencil.
        const QColor row = Contrast::over(background.fill, palette().color(QPalette::Base));
        // Ties the pattern to the painter's origin rather than to the row, so the tiles of
        // neighbouring rows line up.
        painter->setBrushOrigin(0, 0);
        painter->fillPath(
            path, stencilBrush(item->status(), stencilColor(item->status(), isSelected, row.lightnessF() < 0.5)));
    }
    // One unit high at the top edge, and 5 shorter at either end, which is the corner radius, so
    // it stays clear of the rounded corners.
    if (background.drawsSeparator) {
        painter->fillRect(
            QRectF(r.x() + 5, r.y(), r.width() - 10, 1),
            Assets::color(isSelected ? ColorName::diffItemRowSeparatorSelected : ColorName::diffItemRowSeparator,
                          palette()));
    }
    // Restored before the base class draws, so that antialiasing and the brush origin set above do
    // not leak into the cells.
    painter->restore();
    EnhancedOutlineView::drawRow(painter, option, index);
}

// Outlines the row a context menu belongs to. In a run of selected rows the outline follows the
// shape of the run: a middle row gets just its two sides, an end row an outline open towards its
// neighbour.
void DiffOutlineView::drawContextMenuHighlight(QPainter& painter, const QModelIndex& row) const {
    const QModelIndex first = row.siblingAtColumn(0);
    const QRect cell = visualRect(first);
    const QRectF rect(0, cell.top(), viewport()->width(), cell.height());
    const auto selected = [&](const QModelIndex& index) {
        return index.isValid() && selectionModel() && selectionModel()->isSelected(index.siblingAtColumn(0));
    };
    const bool isSelected = selected(first);
    const bool previousSelected = selected(indexAbove(first));
    const bool nextSelected = selected(indexBelow(first));
    const bool onEmphasized = isSelected && isEmphasized();
    const DiffItem* item = itemAt(first);
    const QColor stroke =
        onEmphasized ? QColor(Qt::white) : statusColor(item ? item->status() : Status::equal, true, true);
    // The 2-wide stroke reaches 1 to either side of its line. With k = 0 the line lies at 11 and
    // covers 10 to 12, flush with the row's fill, which starts at 10. With k = 1 it covers 11 to
    // 13 and leaves a rim of the selection colour outside the white.
    const double k = onEmphasized ? 1 : 0;
    const QRectF r1 = rect.adjusted(11 + k, 0, -(11 + k), 0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(stroke, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    if (isSelected && previousSelected && nextSelected) {
        painter.drawLine(QPointF(r1.left(), r1.top()), QPointF(r1.left(), r1.bottom()));
        painter.drawLine(QPointF(r1.right(), r1.top()), QPointF(r1.right(), r1.bottom()));
    } else {
        // For an end row the shape is made twice as high and the clip cuts off the half in the
        // neighbour. Take a row from 0 to 24 with k = 0: the shape runs from 1 to 23. With the
        // previous row selected it moves up to -21 and grows to 44, so it still ends at 23 and its
        // top is cut. With the next row selected it runs from 1 to 45 and its bottom is cut.
        QRectF shape = r1.adjusted(0, 1 + k, 0, -(1 + k));
        if (isSelected && previousSelected) {
            shape.moveTop(shape.top() - shape.height());
        }
        // At most one of the two neighbours is selected here, since the case of both was handled
        // above.
        if (isSelected && (previousSelected || nextSelected)) {
            shape.setHeight(shape.height() * 2);
        }
        // Without the clip, the doubled shape would show its far end in the neighbouring row.
        painter.setClipRect(rect);
        painter.drawRoundedRect(shape, 4 - k, 4 - k);
    }
    painter.restore();
}

// The handler sees a key first. If it returns true, the event is accepted and the base class does
// not get it, so navigation and type-select are skipped for that key; otherwise the usual handling
// follows.
void DiffOutlineView::keyPressEvent(QKeyEvent* event) {
    if (keyPressHandler_ && keyPressHandler_(event)) {
        event->accept();
        return;
    }
    EnhancedOutlineView::keyPressEvent(event);
}

void DiffOutlineView::keyboardSearch(const QString& search) {
    // The space bar stages; it never starts or extends a type-select search.
    if (search == QStringLiteral(" ")) {
        return;
    }
    EnhancedOutlineView::keyboardSearch(search);
}

void DiffOutlineView::setRowHeight(double height) {
    // Rounded to whole pixels and kept at 1 or more: 17.5 becomes 18, and zero or a negative
    // height becomes 1. The size hints read this value, hence the new layout.
    rowHeight_ = std::max(1, static_cast<int>(std::lround(height)));
    scheduleDelayedItemsLayout();
}

void DiffOutlineView::setValueIndentation(double indentSize, OutlineDiffItemIndentation indentValue) {
    // A repaint only. The unit also enters the value delegate's sizeHint, so a width from
    // contentWidth holds for the unit in force when it was measured.
    valueIndentationUnit_ = indentationWidth(indentValue, indentSize);
    viewport()->update();
}

// Returns the column's width and, if asked, the widest source and the widest target separately.
// These may come from different rows: with rows of 80 + 40 and 50 + 90, the width follows the
// second row, 140 and the gap, while the sides are 80 and 90. Their sum can therefore exceed the
// width returned, a case sourceHalfWidth has to handle.
int DiffOutlineView::contentWidth(int column, ValueSides* sides) const {
    if (!sides) {
        return sizeHintForColumn(column);
    }
    // While this is set, sizeHint calls made by sizeHintForColumn report to it through
    // noteValueSides. The exchange after the call takes the result and closes the record in one
    // step, so later size hints leave no trace.
    measuring_ = ValueSides{};
    const int width = sizeHintForColumn(column);
    *sides = *std::exchange(measuring_, std::nullopt);
    return width;
}

void DiffOutlineView::noteValueSides(const ValueSides& sides) const {
    // Outside a measurement this does nothing, so the delegate can report from every size hint
    // without knowing who asked.
    if (measuring_) {
        measuring_->source = std::max(measuring_->source, sides.source);
        measuring_->target = std::max(measuring_->target, sides.target);
    }
}

void DiffOutlineView::setValueSides(const ValueSides& sides) {
    // Cells and header both derive their split from these widths, so both are repainted together,
    // and only when something has changed.
    if (sides != valueSides_) {
        valueSides_ = sides;
        viewport()->update();
        header()->viewport()->update();
    }
}

// Splits what is left after the gap. With 200 available, sides of 60 and 60 get the even split,
// 100. Sides of 130 and 40 give the source 130, and sides of 30 and 150 give it 50, so that the
// longer side still fits whole. Sides of 120 and 100 do not fit together, and the source gets 200
// × 120 / 220, about 109.
double DiffOutlineView::sourceHalfWidth(double columnWidth, const ValueSides& sides) {
    const double available = std::max(0.0, columnWidth - valueSidesGap);
    const double needed = sides.source + sides.target;
    if (needed > available) {
        // Too narrow for both (rows out of sight were never measured): each side gives up its share.
        return needed > 0 ? available * sides.source / needed : available / 2;
    }
    // The bounds are in order here because both sides together fit into the available width;
    // std::clamp requires that.
    return std::clamp(available / 2, sides.source, available - sides.target);
}

// MARK: Key cells

void DiffOutlineKeyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // Prepares the style option, changes it and hands it straight to the style. The base
    // delegate's paint would fill in an option of its own from the index and so lose the colours,
    // state and elision set here.
    QStyleOptionViewItem styled = option;
    initStyleOption(&styled, index);
    DiffItem* item = itemAt(index);
    // Keys of unchanged rows are faint, except at an end of a move, where the row does have
    // something to tell.
    if (item && item->status() == Status::equal && !item->moveSide()) {
        styled.palette.setColor(QPalette::Text, option.palette.color(QPalette::PlaceholderText));
    }
    // A dark appearance's light text would vanish on the pale selection colours.
    if (option.state & QStyle::State_Selected) {
        const QColor row = Contrast::over(view_->rowBackground(index).fill, option.palette.color(QPalette::Base));
        styled.palette.setColor(QPalette::Text, Contrast::readable(styled.palette.color(QPalette::Text), row));
    }
    // With these flags gone, the style draws no highlight or focus of its own over the row and
    // uses the Text colour adjusted above. The selection test before this reads the original
    // option, which keeps its flags.
    styled.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    // Keys of one family differ at their ends ("Acircumflexhookabove", "Acircumflexhookabove.001"): cut, the
    // middle goes.
    elideNameInCell(styled);
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &styled, painter, widget);
}

// The base size hint goes through this method as well, so the icon size set here counts in the
// measured width as it does in the painted cell.
void DiffOutlineKeyDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    DiffOutlineCellDelegate::initStyleOption(option, index);
    // A glyph's icon comes as a QIcon (a layer's symbol as an image, at its own size).
    if (index.data(Qt::DecorationRole).typeId() == QMetaType::QIcon) {
        option->decorationSize = QSize(KeyIcons::glyphIconSide, KeyIcons::glyphIconSide);
    }
}

// MARK: Value cells

DiffOutlineValueDelegate::DiffOutlineValueDelegate(DiffOutlineView* view, DiffOutlineModel* model)
    : DiffOutlineCellDelegate(view), model_(model) {}

// Shared base of the key and value delegates. The state is changed on a copy, so that no focus
// frame is drawn around a single cell.
void DiffOutlineCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QStyleOptionViewItem unfocused = option;
    unfocused.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, unfocused, index);
}

// The width follows the content, but the height is the view's, which keeps rows uniform whatever
// font or icon a cell has.
QSize DiffOutlineCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), view_->rowHeight()};
}

namespace {

/// The symbol of a node's type in a 16 × 16 canvas: a square for corners, a circle for smooth nodes, a small
/// circle for off-curve points; larger and filled on a prominent (selected, focused) row.
void drawNodeSymbol(QPainter* painter, const QRectF& canvas, std::string_view type, bool prominent,
                    const QPalette& palette) {
    const QPointF center = canvas.center();
    const auto square = [&](double side) { return QRectF(center.x() - side / 2, center.y() - side / 2, side, side); };
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Draws the shape twice: first with a white pen 3 wide, then in colour. An outlined symbol
    // keeps 1 of white on both sides of its line, a filled one 1.5 around it, which sets it off
    // from a tinted row.
    const auto outlined = [&](const QRectF& shape, const QColor& color, bool round) {
        const auto draw = [&] { round ? painter->drawEllipse(shape) : painter->drawRect(shape); };
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Qt::white, 3));
        draw();
        if (prominent) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
        } else {
            painter->setPen(QPen(color, 1));
        }
        draw();
    };
    // Sizes as plain and prominent: corners 8 and 10, smooth nodes 9 and 11, off-curve points 6
    // and 8. The off-curve points take fixed greys and have no white edge.
    switch (ValueText::nodeSymbol(type)) {
    case ValueText::NodeSymbol::corner:
        outlined(square(prominent ? 10 : 8), Preferences::shared().cornerNodeColor(), false);
        break;
    case ValueText::NodeSymbol::smooth:
        outlined(square(prominent ? 11 : 9), Preferences::shared().smoothNodeColor(), true);
        break;
    case ValueText::NodeSymbol::offCurve:
        if (prominent) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(Qt::lightGray));
            painter->drawEllipse(square(8));
        } else {
            painter->setPen(QPen(QColor(Qt::gray), 1));
            painter->setBrush(palette.color(QPalette::Base));
            painter->drawEllipse(square(6));
        }
        break;
    }
    painter->restore();
}

/// What a value puts before its text: a colour label's swatch or a node's symbol.
double valueSymbolWidth(const DiffOutlineValue& value) {
    // These widths include the space before the text: the swatch is 13 wide and starts at 0.5, the
    // node symbol is 16, which leaves about 6 in both cases. drawValue indents its text by the
    // same number, so measuring and drawing agree.
    if (value.as<DiffOutlineValue::ColorLabel>() || value.as<DiffOutlineValue::CustomColorLabel>()) {
        return 20;
    }
    return value.as<DiffOutlineValue::Node>() ? 22 : 0;
}

// Used in measuring and in drawing; with two different values a hint could be cut in a column
// sized to fit it.
constexpr double valueHintSpacing = 6;
constexpr double valueSidesGap = DiffOutlineView::valueSidesGap;

// The heavier weight is wider, so hints have to be measured in this font and not in the value's.
QFont hintFont(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

/// The width a value and its hint take whole in `font`.
double valueWidth(const QFont& font, const DiffOutlineValue& value, const std::optional<QString>& hint) {
    // An empty value takes no room even if there is a hint, because drawValue draws neither in
    // that case.
    if (value.isEmpty()) {
        return 0;
    }
    const QString text = ValueText::plainText(value, host::GSGlyphsInfo::labelColors());
    double width = valueSymbolWidth(value) + QFontMetricsF(font).horizontalAdvance(text);
    // A code point is drawn as a code and a name in two fonts, so the width of its plain text is
    // replaced, not added to. Nothing is lost by that, as such a value has no symbol in front.
    if (const auto* unicode = value.as<DiffOutlineValue::Unicode>()) {
        const auto shown = ValueText::unicode(unicode->text);
        width = DiffOutlineValueDelegate::unicodeWidth(font, shown.code, shown.name);
    }
    if (hint && !hint->isEmpty()) {
        width += valueHintSpacing + QFontMetricsF(hintFont(font)).horizontalAdvance(*hint);
    }
    return width;
}

/// What a value cell is drawn on: the row's status, whether the row is the emphasized selection, the appearance
/// and the opaque colour of the row behind the cell.
struct CellLook {
    Status status = Status::equal;
    QPalette palette;
    bool prominent = false;
    bool dark = false;
    bool highContrast = false;
    QColor background;
};

/// The mark behind a changed value: a tint of the status colour (white on the emphasized selection), at full
/// strength in high contrast.
QColor valueMarkColor(const CellLook& look) {
    // White replaces the status colour on the emphasized selection, whose fill is itself a
    // full-strength status colour that a tint of the same hue would hardly show on.
    const QColor color = look.prominent ? QColor(Qt::white) : statusTextColor(look.status, look.dark);
    if (look.highContrast) {
        return color;
    }
    return withAlpha(color, look.prominent ? 0.25 : (look.dark ? 0.3 : 0.15));
}

/// One value in a cell: its text, marked in the status colour when the row is modified, a node's symbol before
/// it, and after it the hint of how it changed (the source cell of a modified row only).
void drawValue(QPainter* painter, const QRectF& rect, const DiffOutlineValue& value, const CellLook& look,
               const std::optional<QString>& hint) {
    // Narrows the text's rectangle step by step: the symbol takes room on the left, then the hint
    // on the right, and the text gets what remains. The painter's font has to be the cell's font
    // already, since all measuring here starts from it.
    const Status status = look.status;
    const QPalette& palette = look.palette;
    const bool prominent = look.prominent;
    if (value.isEmpty()) {
        return;
    }
    const QString text = ValueText::plainText(value, host::GSGlyphsInfo::labelColors());
    QRectF textRect = rect;
    textRect.setLeft(textRect.left() + valueSymbolWidth(value));
    std::optional<QColor> swatch;
    if (const auto* label = value.as<DiffOutlineValue::ColorLabel>()) {
        swatch = ValueText::colorLabel(label->text, host::GSGlyphsInfo::labelColors()).color;
    } else if (const auto* custom = value.as<DiffOutlineValue::CustomColorLabel>()) {
        swatch = ValueText::customColorLabel(*custom).color;
    }
    if (swatch) {
        const QRectF circle(rect.x() + 0.5, rect.center().y() - 6.5, 13, 13);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(*swatch);
        painter->setPen(QPen(withAlpha(palette.color(QPalette::Text), 0.7), 1));
        painter->drawEllipse(circle);
        painter->restore();
    }
    if (const auto* node = value.as<DiffOutlineValue::Node>()) {
        drawNodeSymbol(painter, QRectF(rect.x(), rect.center().y() - 8, 16, 16), node->type.value, prominent, palette);
    }
    const QFontMetricsF metrics(painter->font());
    if (hint && !hint->isEmpty()) {
        const QFont font = hintFont(painter->font());
        const QFontMetricsF hintMetrics(font);
        constexpr double spacing = valueHintSpacing;
        // The hint yields its room before the value does: the value is what the row is about.
        const auto widths = DiffOutlineValueDelegate::valueAndHintWidths(
            textRect.width(), metrics.horizontalAdvance(text), hintMetrics.horizontalAdvance(*hint), spacing);
        // A hint with no room left is dropped altogether, and the value then keeps the full width,
        // without the spacing.
        if (widths.hint > 0) {
            const QRectF hintRect(textRect.right() - widths.hint, textRect.y(), widths.hint, textRect.height());
            painter->save();
            painter->setFont(font);
            // White, as on a dark selection, vanished on the light ones: the status colour, darkened or lightened
            // until it reads on whatever the row is.
            painter->setPen(Contrast::readable(statusTextColor(Status::modified, look.dark), look.background));
            painter->drawText(hintRect, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine,
                              hintMetrics.elidedText(*hint, Qt::ElideRight, widths.hint));
            painter->restore();
            textRect.setRight(hintRect.left() - spacing);
        }
    }
    const QRectF rectForText = textRect;
    const auto* unicode = value.as<DiffOutlineValue::Unicode>();
    // Set for Unicode values only. They are measured and drawn in two parts further down, and the
    // elided plain text is not used for them.
    const auto codePoint = unicode ? std::optional(ValueText::unicode(unicode->text)) : std::nullopt;
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rectForText.width());
    QColor foreground =
        status == Status::equal ? palette.color(QPalette::PlaceholderText) : palette.color(QPalette::Text);
    if (status == Status::modified) {
        // The mark is as wide as the text that is drawn, not as the cell. The limit to the
        // rectangle below matters for code points, whose width is measured whole, before any
        // elision of the name.
        const double drawnWidth =
            codePoint ? DiffOutlineValueDelegate::unicodeWidth(painter->font(), codePoint->code, codePoint->name)
                      : metrics.horizontalAdvance(shown);
        QRectF marked(rectForText.x(), rectForText.y() + (rectForText.height() - metrics.height()) / 2,
                      std::min(drawnWidth, rectForText.width()), metrics.height());
        painter->fillRect(marked, valueMarkColor(look));
        if (look.highContrast) {
            foreground = prominent ? QColor(Qt::black) : QColor(Qt::white);
        }
    }
    // Secondary texts stay faint; the others must read on the row, the pale selection colours included.
    painter->setPen(status == Status::equal ? foreground : Contrast::readable(foreground, look.background));
    // drawUnicode fits and elides the name itself, with the pen colour set just above.
    if (codePoint) {
        DiffOutlineValueDelegate::drawUnicode(*painter, rectForText, codePoint->code, codePoint->name);
        return;
    }
    painter->drawText(rectForText, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

// The space between a code and its name, in the value font.
constexpr double unicodeNameSpacing = 6;

} // namespace

// One size smaller than the value, but not below 1: 13 points become 12. A font set in pixels
// reports a point size of -1, so it is reduced by its pixel size instead.
QFont DiffOutlineValueDelegate::characterNameFont(const QFont& valueFont) {
    QFont font = valueFont;
    if (valueFont.pointSizeF() > 0) {
        font.setPointSizeF(std::max(1.0, valueFont.pointSizeF() - 1));
    } else {
        font.setPixelSize(std::max(1, valueFont.pixelSize() - 1));
    }
    font.setCapitalization(QFont::SmallCaps);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return font;
}

QString DiffOutlineValueDelegate::characterNameText(const QString& name) {
    // Small capitals are made from lowercase letters; a name left in capitals would be drawn at
    // full height.
    return name.toLower();
}

// Adds up the same parts drawUnicode places: the code, the spacing, and the name in its own font
// and case. If the two differ, marks and columns no longer fit the text.
double DiffOutlineValueDelegate::unicodeWidth(const QFont& valueFont, const QString& code,
                                              const std::optional<QString>& name) {
    double width = QFontMetricsF(valueFont).horizontalAdvance(code);
    if (name) {
        width += unicodeNameSpacing +
                 QFontMetricsF(characterNameFont(valueFont)).horizontalAdvance(characterNameText(*name));
    }
    return width;
}

void DiffOutlineValueDelegate::drawUnicode(QPainter& painter, const QRectF& rect, const QString& code,
                                           const std::optional<QString>& name) {
    const QFont valueFont = painter.font();
    const QFontMetricsF metrics(valueFont);
    // The code has first claim on the room. In a rectangle 100 wide, a code of 40 lets the name
    // start at 46 with 54 left; a code of 94 or more leaves no room and the name is omitted.
    const double codeWidth = std::min(metrics.horizontalAdvance(code), rect.width());
    painter.drawText(QRectF(rect.left(), rect.top(), codeWidth + 1, rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, code);
    const double left = rect.left() + codeWidth + unicodeNameSpacing;
    if (!name || left >= rect.right()) {
        return;
    }
    // The name sits on the code's baseline.
    const QFont nameFont = characterNameFont(valueFont);
    const QFontMetricsF nameMetrics(nameFont);
    // Centring the smaller name on its own would lift it off the code's line. The baseline is
    // worked out from the value font's centred line instead, and drawText with a point takes its y
    // as the baseline.
    const double baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    // Cut at the start, so the end of the name, where similar characters tend to differ, stays
    // visible.
    const QString shown = nameMetrics.elidedText(characterNameText(*name), Qt::ElideLeft, rect.right() - left);
    painter.save();
    painter.setFont(nameFont);
    painter.drawText(QPointF(left, baseline), shown);
    painter.restore();
}

DiffOutlineValueDelegate::Widths DiffOutlineValueDelegate::valueAndHintWidths(double available, double value,
                                                                              double hint, double spacing) {
    // The value is served first and the hint gets the rest after the spacing. With 100 available
    // and spacing 6, a value of 70 and a hint of 40 become 70 and 24; a value of 95 leaves nothing
    // for the hint, and one of 120 is cut to 100. Negative input counts as zero.
    available = std::max(0.0, available);
    Widths widths;
    widths.value = std::min(std::max(0.0, value), available);
    widths.hint = std::clamp(available - widths.value - spacing, 0.0, std::max(0.0, hint));
    return widths;
}

// Draws one value across the cell if the whole diff is an addition or a deletion, otherwise source
// and target side by side. The layout follows the root's status and not the row's, so the columns
// stay the same down the outline.
void DiffOutlineValueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    DiffItem* item = itemAt(index);
    if (!item) {
        return;
    }
    if (const auto move = item->move(); move && move->side == DeltaSide::source) {
        return; // the source side of a move shows no values
    }
    const int level = index.data(DiffOutlineModel::levelRole).toInt();
    // Values step in with the depth of their row; sizeHint adds the same amount to its widths.
    const double indentation = view_->valueIndentationUnit() * level;
    QRectF rect = QRectF(option.rect).adjusted(indentation, 0, 0, 0);
    // Without a root status the outline is laid out as modified, with two halves. sizeHint makes
    // the same choice.
    const auto rootStatus = model_->rootStatus().value_or(Status::modified);
    painter->save();
    // drawValue and its helpers read the font back from the painter, so it has to be set before
    // them.
    painter->setFont(option.font);
    const InterfaceAppearance shown = appearance(option.palette);
    CellLook look;
    look.status = item->status();
    look.palette = option.palette;
    // White marks only on the emphasized selection; the pale one of an unfocused outline keeps the status colours.
    look.prominent = (option.state & QStyle::State_Selected) && view_->isEmphasized();
    look.dark = isDark(shown);
    look.highContrast = isHighContrast(shown);
    // The same fill drawRow has put under this cell, made opaque, so contrast is judged against
    // what is really there.
    look.background = Contrast::over(view_->rowBackground(index).fill, option.palette.color(QPalette::Base));
    const auto source = model_->displayValue(*item, DeltaSide::source);
    const auto target = model_->displayValue(*item, DeltaSide::target);
    if (rootStatus == Status::added) {
        drawValue(painter, rect, target, look, std::nullopt);
    } else if (rootStatus == Status::deleted) {
        drawValue(painter, rect, source, look, std::nullopt);
    } else {
        // Each half as wide as its own values: the source's hint made both as wide as the widest of them.
        const double sourceWidth = view_->sourceHalfWidth(option.rect.width());
        const double targetWidth = std::max(0.0, option.rect.width() - sourceWidth - valueSidesGap);
        // The split is made on the full cell and the indentation is taken inside each half. With a
        // source half of 140 and an indentation of 20, the source text has 120 and the target
        // starts 20 after the gap, so the line between the halves stays put at every level.
        QRectF left(option.rect.x() + indentation, rect.y(), std::max(0.0, sourceWidth - indentation), rect.height());
        QRectF right(option.rect.x() + sourceWidth + valueSidesGap + indentation, rect.y(),
                     std::max(0.0, targetWidth - indentation), rect.height());
        const auto hint = ValueText::modificationHint(source, target, item->status() == Status::modified);
        drawValue(painter, left, source, look, hint);
        drawValue(painter, right, target, look, std::nullopt);
    }
    painter->restore();
}

// Follows the cases of paint, so that a column of this width shows its values whole, and reports
// both sides to the view on the way.
QSize DiffOutlineValueDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize base = DiffOutlineCellDelegate::sizeHint(option, index);
    DiffItem* item = itemAt(index);
    if (!item) {
        return base;
    }
    if (const auto move = item->move(); move && move->side == DeltaSide::source) {
        // No values are painted for this side of a move, so it must not widen the column; the
        // height is still that of a normal row.
        return {0, base.height()};
    }
    // A little air after the text, as the key column has.
    constexpr double trailing = 6;
    const double indentation = view_->valueIndentationUnit() * index.data(DiffOutlineModel::levelRole).toInt();
    const auto rootStatus = model_->rootStatus().value_or(Status::modified);
    const auto source = model_->displayValue(*item, DeltaSide::source);
    const auto target = model_->displayValue(*item, DeltaSide::target);
    double width = 0;
    if (rootStatus == Status::added || rootStatus == Status::deleted) {
        width = indentation + valueWidth(option.font, rootStatus == Status::added ? target : source, std::nullopt);
    } else {
        const auto hint = ValueText::modificationHint(source, target, item->status() == Status::modified);
        // The trailing space is part of the target side, so the split leaves room for it too. It
        // is taken off again in the width below, because the return adds it for both layouts: a
        // source of 100 and a target text of 80 report 100 and 86 and return 186 plus the gap. The
        // source needs none, as the gap follows it.
        const DiffOutlineView::ValueSides sides{indentation + valueWidth(option.font, source, hint),
                                                indentation + valueWidth(option.font, target, std::nullopt) + trailing};
        view_->noteValueSides(sides);
        width = sides.source + valueSidesGap + sides.target - trailing;
    }
    // Rounded up, since a width short by a fraction would already elide the text.
    return {int(std::ceil(width + trailing)), base.height()};
}

} // namespace quorvel

namespace quorvel {

// MARK: Header

DiffOutlineHeaderView::DiffOutlineHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

void DiffOutlineHeaderView::setLabel(Label label) {
    if (label != label_) {
        label_ = label;
        viewport()->update();
    }
}

// Returns the titles with their places, mirrored for right-to-left layouts. One title covers an
// added or deleted diff; a modified one gets two, placed by the source width if there is one and
// by an even split if not.
std::vector<std::pair<QString, QRectF>> DiffOutlineHeaderView::valueTitles(Label label, const QRectF& frame,
                                                                           Qt::LayoutDirection direction,
                                                                           std::optional<double> sourceWidth) {
    using diff_view_strings::outlineDiff;
    using diff_view_strings::text;
    // Too narrow for titles of its own; on the empty result paintSection falls back to the
    // standard header.
    if (frame.width() < 80) {
        return {};
    }
    const bool leftToRight = direction != Qt::RightToLeft;
    // Inset by 10 at the leading edge: a frame from 0 to 200 gives 10 to 200 from left to right
    // and 0 to 190 from right to left.
    const QRectF r(leftToRight ? frame.x() + 10 : frame.x(), frame.y(), frame.width() - 10, frame.height());
    switch (label) {
    case Label::added:
        return {{text(outlineDiff(), "table.column.added.title", "Added"), r}};
    case Label::deleted:
        return {{text(outlineDiff(), "table.column.deleted.title", "Deleted"), r}};
    case Label::modified:
        break;
    }
    if (sourceWidth) {
        // Over the cells' halves: "After" where the target values start, "Before" up to the gap before them.
        const double source = std::clamp(*sourceWidth, 0.0, frame.width());
        const double afterStart = source + DiffOutlineView::valueSidesGap;
        const double afterWidth = std::max(0.0, frame.width() - afterStart);
        const double beforeWidth = std::max(0.0, source - 10);
        const QRectF before(leftToRight ? r.x() : frame.right() - source, r.y(), beforeWidth, r.height());
        const QRectF after(leftToRight ? frame.x() + afterStart : frame.x(), r.y(), afterWidth, r.height());
        return {{text(outlineDiff(), "table.column.before.title", "Before"), before},
                {text(outlineDiff(), "table.column.after.title", "After"), after}};
    }
    // An even split with 8 between the titles: a frame from 0 to 200 gives "Before" 10 to 97 and
    // "After" 105 to 200.
    const double h = r.width() * 0.5;
    const QRectF before(leftToRight ? r.x() : r.x() + h + 8, r.y(), h - 8, r.height());
    const QRectF after(leftToRight ? r.x() + h : r.x(), r.y(), h, r.height());
    return {{text(outlineDiff(), "table.column.before.title", "Before"), before},
            {text(outlineDiff(), "table.column.after.title", "After"), after}};
}

void DiffOutlineHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The header finds the current split through its parent. If that is not a DiffOutlineView,
    // there is no source width and the titles share the section evenly.
    const auto* view = qobject_cast<const DiffOutlineView*>(parentWidget());
    const auto sourceWidth = view ? std::optional(view->sourceHalfWidth(rect.width())) : std::nullopt;
    const auto titles = logicalIndex == DiffOutlineModel::valueColumn
                            ? valueTitles(label_, rect, layoutDirection(), sourceWidth)
                            : std::vector<std::pair<QString, QRectF>>{};
    if (titles.empty()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    // Draws just the section's background and borders, without a label, as the titles are placed
    // by hand below.
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    painter->save();
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    painter->setFont(font);
    painter->setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font);
    for (const auto& [title, place] : titles) {
        // AlignLeading follows the layout direction, so a title starts at the right edge of its
        // place in a right-to-left layout.
        painter->drawText(place, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                          metrics.elidedText(title, Qt::ElideRight, place.width()));
    }
    painter->restore();
}

} // namespace quorvel
