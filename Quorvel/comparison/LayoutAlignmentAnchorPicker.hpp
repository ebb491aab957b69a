#pragma once

// A row of cells, one per layout anchor, each a small tile in which two weights of one letter are aligned at the
// cell's anchor and drawn with the comparison theme, the anchor's name below it. The selected cell is ringed; a
// click selects a cell.
//
//     auto* picker = new LayoutAlignmentAnchorPicker({LayoutAnchor::leading, LayoutAnchor::center}, anchor, theme);
//     connect(picker, &LayoutAlignmentAnchorPicker::selectedAnchorDidChange, store, &Store::setAnchor);
//
// Main thread only.

#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "Quorvel/model/ComparisonTheme.hpp"
#include "Quorvel/model/LayerAlignment.hpp"

namespace quorvel {

class LayoutAlignmentAnchorPicker : public QWidget {
    Q_OBJECT

public:
    /// One anchor's cell: the preview tile and the anchor's name.
    class Cell : public QAbstractButton {
    public:
        static constexpr QSize tileSize{67, 44};
        static constexpr double cornerRadius = 5;
        static constexpr double ringWidth = 2.5;
        static constexpr int labelSpacing = 4;

        Cell(LayoutAnchor anchor, QWidget* parent = nullptr);

        LayoutAnchor anchor() const { return anchor_; }
        /// Whether the cell is the picker's selected one.
        bool isSelected() const { return isChecked(); }
        void setTheme(const DisplayTheme& theme);
        /// The tile's place in the cell.
        QRectF tileRect() const;
        /// The ring's colour: gray in an inactive window or a disabled row, else the accent colour.
        QColor ringColor() const;

        QSize sizeHint() const override;
        QSize minimumSizeHint() const override { return sizeHint(); }

    protected:
        void paintEvent(QPaintEvent* event) override;
        void changeEvent(QEvent* event) override;

    private:
        QFont labelFont() const;

        LayoutAnchor anchor_;
        DisplayTheme theme_;
    };

    LayoutAlignmentAnchorPicker(std::vector<LayoutAnchor> availableAnchors, LayoutAnchor selectedAnchor,
                                DisplayTheme theme, QWidget* parent = nullptr);

    const std::vector<LayoutAnchor>& availableAnchors() const { return availableAnchors_; }
    LayoutAnchor selectedAnchor() const { return selectedAnchor_; }
    /// Rings the anchor's cell; announces only a change.
    void setSelectedAnchor(LayoutAnchor anchor);
    const DisplayTheme& theme() const { return theme_; }
    /// Redraws every preview with the theme.
    void setTheme(const DisplayTheme& theme);
    /// In the order of `availableAnchors`.
    const std::vector<Cell*>& cells() const { return cells_; }

Q_SIGNALS:
    void selectedAnchorDidChange(quorvel::LayoutAnchor anchor);

private:
    std::vector<LayoutAnchor> availableAnchors_;
    LayoutAnchor selectedAnchor_;
    DisplayTheme theme_;
    std::vector<Cell*> cells_;
};

} // namespace quorvel
