/*
 * Turns a drag of selected rows into a QDrag whose picture is painted file by file. startDrag
 * collects the draggable rows and takes one mime data object for all of them; dragPixmap then asks
 * the model again, row by row, for the file's URL and icon, and dragLabel paints a single label
 * without touching the model. Labels are laid out in points but stacked in device pixels, so the
 * pixel ratio is taken off for stacking and set again on the result.
 */
#include "Quorvel/working-copy/FileListView.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace quorvel {

FileListView::FileListView(QWidget* parent) : QTreeView(parent) {
    setTextElideMode(Qt::ElideMiddle);
}

QImage FileListView::dragLabel(const QIcon& icon, const QString& name, const QFont& font, const QPalette& palette,
                               double scale) {
    const QFontMetricsF metrics(font);
    constexpr double iconSide = 16, spacing = 3, padding = 4, below = 1;
    constexpr double top = 5, bottom = 4, side = 6;
    const double capsuleWidth = padding + metrics.horizontalAdvance(name) + padding;
    const double capsuleHeight = metrics.height() + below;
    const double contentHeight = std::max(iconSide, capsuleHeight);
    // With a name 50 points wide and a font 15 high, the capsule is 58 × 16 and the label
    // 6+16+3+58+6 = 89 by 5+16+4 = 25 points. At scale 1.5 that is 133.5 × 37.5, rounded up to 134
    // × 38 pixels so that no edge is cut off.
    const QSizeF size(side + iconSide + spacing + capsuleWidth + side, top + contentHeight + bottom);
    QImage image(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = top + contentHeight / 2;
    icon.paint(&painter, QRectF(side, middle - iconSide / 2, iconSide, iconSide).toAlignedRect());
    const QRectF capsule(side + iconSide + spacing, middle - capsuleHeight / 2, capsuleWidth, capsuleHeight);
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsuleHeight / 2, capsuleHeight / 2);
    painter.fillPath(shape, palette.color(QPalette::Active, QPalette::Highlight));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // This overload takes the baseline, hence the ascent; the extra point of capsule height stays
    // below the text.
    painter.drawText(QPointF(capsule.left() + padding, capsule.top() + metrics.ascent()), name);
    painter.end();
    return image;
}

QPixmap FileListView::dragPixmap(const QModelIndexList& rows) const {
    const double scale = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : 1.0;
    std::vector<QImage> labels;
    for (const QModelIndex& row : rows) {
        const QModelIndex file = row.siblingAtColumn(0);
        if (!(model()->flags(file) & Qt::ItemIsDragEnabled)) {
            continue;
        }
        // The model hands over ownership of the mime data, and here it serves only to learn the
        // row's URL. A row without one gets no label.
        const std::unique_ptr<QMimeData> data(model()->mimeData({file}));
        if (!data || data->urls().isEmpty()) {
            continue;
        }
        const QString name = QFileInfo(data->urls().front().toLocalFile()).fileName();
        labels.push_back(dragLabel(file.data(Qt::DecorationRole).value<QIcon>(), name, font(), palette(), scale));
    }
    if (labels.empty()) {
        return {};
    }
    int width = 0;
    int height = 0;
    for (const auto& label : labels) {
        width = std::max(width, label.width());
        height += label.height();
    }
    QImage stacked(width, height, QImage::Format_ARGB32_Premultiplied);
    stacked.fill(Qt::transparent);
    QPainter painter(&stacked);
    int y = 0;
    for (const auto& label : labels) {
        QImage plain = label;
        // With the ratio left on, drawImage would shrink the label to its size in points, while y
        // and the stacked image count device pixels.
        plain.setDevicePixelRatio(1.0);
        painter.drawImage(0, y, plain);
        y += label.height();
    }
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(stacked);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

void FileListView::startDrag(Qt::DropActions supportedActions) {
    QModelIndexList rows;
    for (const QModelIndex& index : selectionModel()->selectedRows(0)) {
        if (model()->flags(index) & Qt::ItemIsDragEnabled) {
            rows << index;
        }
    }
    if (rows.isEmpty()) {
        return;
    }
    QMimeData* data = model()->mimeData(rows);
    if (!data) {
        return;
    }
    // From here the drag owns the mime data.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QPixmap labels = dragPixmap(rows);
    if (!labels.isNull()) {
        drag->setPixmap(labels);
        drag->setHotSpot(QPoint(6, 5));
    }
    drag->exec(supportedActions, defaultDropAction());
}

} // namespace quorvel
