/*
 * Draws a scrolling grid of a font's glyphs and turns mouse and key input into a selection or a
 * glyphActivated signal. Painting, hit testing and scrolling share one geometry: a fixed cell size
 * and a column count taken from the viewport's width, so a change to one of these calculations
 * must be matched in the others. A paint draws just the cells in view and lets the registered
 * callbacks draw over each. The selection is a glyph index, not a glyph, and is dropped when
 * another font is set.
 */
#include "host/shell/GSFontViewController.hpp"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSCallbackHandler.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel::host {

GSFontIconView::GSFontIconView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A quarter of a cell, 26 pixels, for each scroll step.
    verticalScrollBar()->setSingleStep(cellHeight / 4);
}

void GSFontIconView::setFont(std::shared_ptr<GSFont> font) {
    font_ = std::move(font);
    selected_.reset();
    updateScrollRange();
    viewport()->update();
}

void GSFontIconView::setMasterId(std::string masterId) {
    masterId_ = std::move(masterId);
    viewport()->update();
}

std::shared_ptr<GSLayer> GSFontIconView::layerForGlyph(const GSGlyph& glyph) const {
    std::string masterId = masterId_;
    // An id the font does not know falls back to its first master. Only the local copy changes, so
    // masterId_ applies again once a font has that master.
    if (font_ && !font_->fontMasterForId(masterId)) {
        const auto& masters = font_->fontMasters();
        masterId = masters.empty() ? std::string() : masters.front()->id();
    }
    if (auto layer = glyph.layerForId(masterId)) {
        return layer;
    }
    // A glyph without a layer for the master shows its first one; null comes back when it has
    // none, and drawCell() then leaves out the outline.
    const auto layers = glyph.layers();
    return layers.empty() ? nullptr : layers.front();
}

std::size_t GSFontIconView::columns() const {
    // At least one column, since callers divide by this even when the viewport is narrower than a
    // cell. A width of 450 gives 5 columns.
    return std::max(1, viewport()->width() / cellWidth);
}

QRect GSFontIconView::cellRect(std::size_t index) const {
    // With 5 columns and the bar at 50, index 7 is row 1, column 2, so its cell starts at x 168
    // and y 104 - 50 = 54.
    const auto row = static_cast<int>(index / columns());
    const auto column = static_cast<int>(index % columns());
    return {column * cellWidth, row * cellHeight - verticalScrollBar()->value(), cellWidth, cellHeight};
}

std::pair<std::size_t, std::size_t> GSFontIconView::visibleRange() const {
    if (!font_) {
        return {0, 0};
    }
    const int top = verticalScrollBar()->value();
    const auto firstRow = static_cast<std::size_t>(top / cellHeight);
    // Rounded up so that a row cut by the lower edge is still drawn: top 50 and height 300 give
    // 453 / 104 = 4, that is rows 0 to 3. The limit to the glyph count below covers a last row
    // that is not full.
    const auto lastRow = static_cast<std::size_t>((top + viewport()->height() + cellHeight - 1) / cellHeight);
    const std::size_t count = font_->countOfGlyphs();
    return {std::min(count, firstRow * columns()), std::min(count, lastRow * columns())};
}

void GSFontIconView::updateScrollRange() {
    const std::size_t count = font_ ? font_->countOfGlyphs() : 0;
    // Rounded up for a partly filled last row: 11 glyphs in 5 columns need 3 rows, 312 pixels, so
    // a viewport 300 high can scroll by 12.
    const auto rows = static_cast<int>((count + columns() - 1) / columns());
    verticalScrollBar()->setRange(0, std::max(0, rows * cellHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void GSFontIconView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change the column count, and with it the number of rows.
    updateScrollRange();
}

void GSFontIconView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(viewport()->rect(), palette().base());
    // Without a font the range is empty, so drawCell(), which uses font_ unchecked, is not
    // reached.
    const auto [first, last] = visibleRange();
    for (std::size_t index = first; index < last; ++index) {
        drawCell(painter, index, cellRect(index));
    }
}

void GSFontIconView::drawCell(QPainter& painter, std::size_t index, const QRect& rect) {
    const auto glyph = font_->glyphAtIndex(index);
    if (!glyph) {
        return;
    }
    const auto layer = layerForGlyph(*glyph);
    painter.save();
    const bool selected = selected_ == index;
    painter.fillRect(rect.adjusted(1, 1, -1, -1),
                     selected ? palette().highlight().color().lighter(170) : palette().base().color());
    if (auto color = glyph->color()) {
        painter.fillRect(QRect(rect.left() + 1, rect.top() + 1, rect.width() - 2, 4), *color);
    }
    painter.setPen(palette().mid().color());
    painter.drawRect(rect.adjusted(0, 0, -1, -1));

    constexpr int labelHeight = 18;
    const QRect glyphArea = rect.adjusted(6, 8, -6, -labelHeight);
    if (layer) {
        // The lower limit of 16 keeps the scale finite for a font that gives 0 units per em. The
        // area is 104 - 8 - 18 = 78 pixels high, so 1000 units per em give a scale of 78 / 1300 =
        // 0.06, and the baseline lies 16.8 pixels above the area's bottom.
        const double upm = std::max(16u, font_->unitsPerEm());
        const double s = glyphArea.height() / (1.3 * upm);
        const double width = layer->width();
        const double x = glyphArea.center().x() - width * s / 2;
        const double baseline = glyphArea.bottom() - 0.28 * upm * s;
        // The negative vertical scale turns the font's upward y axis into the painter's downward
        // one.
        painter.setTransform(QTransform(s, 0, 0, -s, x, baseline), true);
        painter.fillPath(layer->bezierPath(), palette().text().color());
        // Back to plain pixels, or the label below would be drawn in glyph units.
        painter.resetTransform();
    }
    painter.setPen(palette().text().color());
    QFont labelFont = painter.font();
    // pointSizeF() is -1 for a font sized in pixels; the minimum covers that case too.
    labelFont.setPointSizeF(std::max(6.0, labelFont.pointSizeF() * 0.75));
    painter.setFont(labelFont);
    const QRect label(rect.left() + 2, rect.bottom() - labelHeight, rect.width() - 4, labelHeight);
    const QString name = QString::fromStdString(glyph->name().value_or(""));
    painter.drawText(label, Qt::AlignCenter, painter.fontMetrics().elidedText(name, Qt::ElideMiddle, label.width()));
    painter.restore();

    // A second save and restore around the callbacks keeps their changes to the painter out of the
    // next cell. The pointers are borrowed for the call, and the layer may be null.
    painter.save();
    GSCallbackArguments arguments;
    arguments.font = font_.get();
    arguments.glyph = glyph.get();
    arguments.layer = layer.get();
    arguments.rect = rect;
    arguments.painter = &painter;
    GSCallbackHandler::performCallbacks(GSDrawFontViewCallbackName, arguments);
    painter.restore();
}

std::optional<std::size_t> GSFontIconView::indexAt(QPoint point) const {
    // Rejects the strip right of the last column. With 5 columns, x 430 would otherwise divide to
    // column 5 and hit the first cell of the next row.
    if (!font_ || point.x() >= static_cast<int>(columns()) * cellWidth) {
        return std::nullopt;
    }
    const int y = point.y() + verticalScrollBar()->value();
    const auto index =
        static_cast<std::size_t>(y / cellHeight) * columns() + static_cast<std::size_t>(point.x() / cellWidth);
    // The blank places after the last glyph give no index.
    return index < font_->countOfGlyphs() ? std::optional(index) : std::nullopt;
}

void GSFontIconView::selectGlyphAtIndex(std::size_t index) {
    if (!font_ || index >= font_->countOfGlyphs()) {
        return;
    }
    selected_ = index;
    const QRect rect = cellRect(index);
    // Scrolls just far enough to bring the cell in: a top of -30 with the bar at 50 moves it to
    // 20. A cell already in view leaves the bar alone.
    if (rect.top() < 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top());
    } else if (rect.bottom() > viewport()->height()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.bottom() - viewport()->height());
    }
    viewport()->update();
}

void GSFontIconView::mousePressEvent(QMouseEvent* event) {
    if (auto index = indexAt(event->position().toPoint())) {
        selectGlyphAtIndex(*index);
    }
}

void GSFontIconView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (auto index = indexAt(event->position().toPoint())) {
        // Selection is not repeated here, as the first press of the double click has already made
        // it.
        Q_EMIT glyphActivated(*index);
    }
}

void GSFontIconView::keyPressEvent(QKeyEvent* event) {
    // With nothing selected, Return goes on to the base class like other keys.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && selected_) {
        Q_EMIT glyphActivated(*selected_);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

GSFontViewController::GSFontViewController(GSWindowController* windowController, QWidget* parent)
    : QWidget(parent), windowController_(windowController), iconView_(new GSFontIconView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iconView_);
}

} // namespace quorvel::host
