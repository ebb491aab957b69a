#pragma once

// The working copy's file list: a tree whose dragged rows each carry a small label of their own, the file's icon
// beside its name on an accent-coloured capsule, instead of a picture of the rows.
//
//     auto* list = new FileListView;
//     list->setModel(model);                 // the model's mime data names the dragged files
//     QPixmap label = list->dragPixmap(list->selectionModel()->selectedRows());

#include <QTreeView>

namespace quorvel {

class FileListView final : public QTreeView {
    Q_OBJECT

public:
    explicit FileListView(QWidget* parent = nullptr);

    /// One file's label at `scale` device pixels per point: the icon (16 × 16) and 3 points on, the name in white
    /// on a capsule of the accent colour (4 points beside it, 1 below), with 5 points above, 4 below and 6 on either
    /// side.
    static QImage dragLabel(const QIcon& icon, const QString& name, const QFont& font, const QPalette& palette,
                            double scale);
    /// The labels of the draggable rows among `rows`, one under the other; null when none is draggable.
    QPixmap dragPixmap(const QModelIndexList& rows) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

} // namespace quorvel
