#pragma once

// The edit view's canvas: a line of layers side by side on a common baseline, the active one drawn with its
// metrics, outlines, nodes, components and anchors, the others filled. It zooms (wheel with Control, View ▸ Zoom)
// and hands the mouse to the window's current tool in font units of the active layer.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <QTransform>
#include <QWidget>

namespace quorvel::host {

class GSEditViewController;
class GSLayer;

class GSGraphicView : public QWidget {
    Q_OBJECT

public:
    explicit GSGraphicView(GSEditViewController& controller, QWidget* parent = nullptr);

    const std::vector<std::shared_ptr<GSLayer>>& layers() const { return layers_; }
    void setLayers(std::vector<std::shared_ptr<GSLayer>> layers);
    std::size_t activeIndex() const { return activeIndex_; }
    std::shared_ptr<GSLayer> activeLayer() const;
    void setActiveIndex(std::size_t index);

    /// View pixels per font unit.
    double scale() const;
    double zoom() const { return zoom_; }
    /// Zooms about the view's centre: what is there stays there.
    void setZoom(double zoom);
    /// Zooms about a view point (the mouse's): the font point under it stays under it.
    void setZoom(double zoom, QPointF anchor);
    /// The height of a line of text in view pixels: an em and a half.
    double lineHeight() const;
    /// Font units → view coordinates for the layer at `index`.
    QTransform transformForLayer(std::size_t index) const;
    /// A view point in font units relative to the active layer's origin.
    QPointF fontPoint(QPointF viewPoint) const;

    bool darkMode() const;

    GSEditViewController& controller() const { return controller_; }
    /// The index of the layer under a view point; none between or beside the layers.
    std::optional<std::size_t> layerIndexForPoint(QPointF viewPoint) const;
    /// How far the line is scrolled, in view pixels; a hand tool moves it.
    QPointF scrollPosition() const { return scroll_; }
    void scrollPoint(QPointF position);
    /// The baseline, metric lines and advance-width edges of `layer` (the painter in its font units).
    void drawMetrics(QPainter& painter, const GSLayer& layer) const;
    /// Tool tips for parts of the view, in view coordinates.
    void addToolTipRect(const QRectF& rect, const QString& text);
    void removeAllToolTips() { toolTips_.clear(); }
    QSize sizeHint() const override { return {800, 500}; }

Q_SIGNALS:
    void activeLayerDidChange();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawActiveLayer(QPainter& painter, const GSLayer& layer) const;
    std::size_t layerIndexAt(QPointF viewPoint) const;
    double unitsPerEm() const;

    GSEditViewController& controller_;
    std::vector<std::shared_ptr<GSLayer>> layers_;
    std::size_t activeIndex_ = 0;
    double zoom_ = 1;
    bool dragging_ = false;
    QPointF scroll_;
    std::vector<std::pair<QRectF, QString>> toolTips_;
};

} // namespace quorvel::host
