/*
 * Shows a row of checkable tiles and keeps one anchor chosen among them. A click on a cell runs
 * setSelectedAnchor, the same path that callers use, which checks the cell, stores the anchor and
 * then signals a change. The picker holds the theme and hands it to its cells, which repaint
 * themselves. A cell keeps no selection flag of its own: its ring and label weight follow the
 * button's checked state.
 */
#include "Quorvel/comparison/LayoutAlignmentAnchorPicker.hpp"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "Quorvel/comparison/GlyphSample.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/Precondition.hpp"

namespace quorvel {
namespace {

// Room for the half of the ring that lies outside the tile.
constexpr int ringMargin = 2;
constexpr int rowSpacing = 14;
constexpr int labelPointSize = 12;
const QColor gray(142, 142, 147);
const QColor lightBackground(255, 255, 255);
const QColor darkBackground(30, 30, 30);
const QColor shadow(0, 0, 0, 77); // black at 30 %

} // namespace

LayoutAlignmentAnchorPicker::Cell::Cell(LayoutAnchor anchor, QWidget* parent)
    : QAbstractButton(parent), anchor_(anchor) {
    // The checked state is the selection, and an exclusive button group works only on checkable
    // buttons.
    setCheckable(true);
    const QString name = QString::fromStdString(description(anchor));
    setText(name);
    setAccessibleName(name);
    // Cells stay at their size hint; the stretch at the end of the picker's row takes the spare
    // width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LayoutAlignmentAnchorPicker::Cell::setTheme(const DisplayTheme& theme) {
    theme_ = theme;
    update();
}

QFont LayoutAlignmentAnchorPicker::Cell::labelFont() const {
    QFont font = this->font();
    font.setPixelSize(labelPointSize);
    font.setWeight(isSelected() ? QFont::DemiBold : QFont::Normal);
    return font;
}

QSize LayoutAlignmentAnchorPicker::Cell::sizeHint() const {
    // Wide enough for the label in its heavier weight, so selecting does not resize the row.
    QFont heavier = font();
    heavier.setPixelSize(labelPointSize);
    heavier.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(heavier);
    // A label 80 wide gives 84 with both margins; one narrower than the tile gives 67 + 4 = 71.
    const int width = std::max(tileSize.width(), metrics.horizontalAdvance(text())) + 2 * ringMargin;
    return {width, ringMargin + tileSize.height() + ringMargin + labelSpacing + metrics.height()};
}

// Centred because a long label can make the cell wider than the tile: in a cell 84 wide the tile
// starts at 8.5.
QRectF LayoutAlignmentAnchorPicker::Cell::tileRect() const {
    return {(width() - tileSize.width()) / 2.0, double(ringMargin), double(tileSize.width()),
            double(tileSize.height())};
}

QColor LayoutAlignmentAnchorPicker::Cell::ringColor() const {
    if (!window()->isActiveWindow() || !isEnabled()) {
        return gray;
    }
    return palette().color(QPalette::Active, QPalette::Highlight);
}

void LayoutAlignmentAnchorPicker::Cell::changeEvent(QEvent* event) {
    // Both events change what is painted without any setter being called: the ring's colour
    // depends on the active window and the enabled state, the opacity on the latter.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange) {
        update();
    }
    QAbstractButton::changeEvent(event);
}

// Paints from the bottom up: scheme background, shadow, canvas colour, sample, pressed wash, ring,
// label. The shadow lies under the canvas colour, so an opaque canvas leaves only its lower rim in
// view.
void LayoutAlignmentAnchorPicker::Cell::paintEvent(QPaintEvent*) {
    QUORVEL_ASSERT_MAIN_THREAD();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.5);
    }
    const QRectF tile = tileRect();
    QPainterPath shape;
    shape.addRoundedRect(tile, cornerRadius, cornerRadius);
    // The tile takes the canvas's colour scheme, the label the window's.
    const bool dark = theme_.editor.canvasColorScheme == ColorScheme::dark;
    painter.fillPath(shape, dark ? darkBackground : lightBackground);
    // The canvas casts the shadow: a clear canvas casts none.
    QColor canvasShadow = shadow;
    // The alphas multiply: a half-transparent canvas turns the 30 % shadow into about 15 %.
    canvasShadow.setAlphaF(shadow.alphaF() * theme_.editor.canvasColor.alphaF());
    painter.fillPath(shape.translated(0, 1), canvasShadow);
    painter.fillPath(shape, theme_.editor.canvasColor);
    painter.save();
    // The sample is drawn from (0, 0), so the origin moves to the tile's corner; the restore puts
    // it back for the ring and the label, which use cell coordinates.
    painter.translate(tile.topLeft());
    GlyphSample::drawAnchorCellSample(painter, tile.size(), anchor_, theme_.comparison);
    painter.restore();
    if (isDown()) {
        QColor wash = gray;
        wash.setAlphaF(0.15);
        painter.fillPath(shape, wash);
    }
    if (isSelected()) {
        // The stroke is centred on the tile's edge, so 1.25 of its 2.5 falls outside and fits into
        // the margin of 2.
        QPen ring(ringColor(), ringWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        ring.setMiterLimit(10);
        painter.strokePath(shape, ring);
    }
    painter.setFont(labelFont());
    painter.setPen(palette().color(QPalette::WindowText));
    // Only the top edge places the text, as it is aligned to the top; the rectangle's height
    // merely has to be large enough.
    const QRectF label(0, tile.bottom() + ringMargin + labelSpacing, width(), height());
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text());
}

LayoutAlignmentAnchorPicker::LayoutAlignmentAnchorPicker(std::vector<LayoutAnchor> availableAnchors,
                                                         LayoutAnchor selectedAnchor, DisplayTheme theme,
                                                         QWidget* parent)
    : QWidget(parent), availableAnchors_(std::move(availableAnchors)), selectedAnchor_(selectedAnchor),
      theme_(std::move(theme)) {
    QUORVEL_ASSERT_MAIN_THREAD();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rowSpacing);
    // One checked cell at a time; clicking the checked one keeps it.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const LayoutAnchor anchor : availableAnchors_) {
        auto* cell = new Cell(anchor, this);
        cell->setTheme(theme_);
        cell->setChecked(anchor == selectedAnchor_);
        group->addButton(cell);
        layout->addWidget(cell, 0, Qt::AlignVCenter);
        // Qt emits clicked for a click but not for setChecked, so checking a cell from
        // setSelectedAnchor does not come back here.
        connect(cell, &QAbstractButton::clicked, this, [this, anchor] { setSelectedAnchor(anchor); });
        // The picker owns the cells as their Qt parent; the vector only points to them.
        cells_.push_back(cell);
    }
    layout->addStretch();
}

// The cell is checked before the early return, so its ring is right even when the anchor is
// unchanged. The anchor is stored before the signal, so a slot reads the new value, and one that
// sets the same anchor again ends at the early return.
void LayoutAlignmentAnchorPicker::setSelectedAnchor(LayoutAnchor anchor) {
    QUORVEL_ASSERT_MAIN_THREAD();
    for (auto* cell : cells_) {
        if (cell->anchor() == anchor) {
            cell->setChecked(true);
        }
    }
    if (anchor == selectedAnchor_) {
        return;
    }
    selectedAnchor_ = anchor;
    Q_EMIT selectedAnchorDidChange(anchor);
}

void LayoutAlignmentAnchorPicker::setTheme(const DisplayTheme& theme) {
    QUORVEL_ASSERT_MAIN_THREAD();
    theme_ = theme;
    for (auto* cell : cells_) {
        cell->setTheme(theme_);
    }
}

} // namespace quorvel
