/*
 * Lays a row of glyph layers out on one baseline, paints it and turns mouse and key events into
 * calls on the controller's current tool. Positions are not cached: scale() and
 * transformForLayer() derive them from the widget size, the layer widths, zoom_ and scroll_, and
 * painting and hit testing share that transform, so they agree. The tool may take over the drawing
 * of a layer, and the view draws its own version when it declines. A gesture runs from press to
 * release with dragging_ set, its points given in the active layer's font units.
 */
#include "host/shell/GSGraphicView.hpp"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "host/GSAnchor.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSReporterPlugin.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/GlyphsPathPlugin.hpp"
#include "host/shell/PluginRegistry.hpp"

namespace quorvel::host {
namespace {

constexpr double margin = 40;

// The painter works in font units while layers are drawn, so a plain pen would scale with the
// zoom; a cosmetic one keeps its width in pixels.
QPen cosmeticPen(const QColor& color, double width = 1) {
    QPen pen(color, width);
    pen.setCosmetic(true);
    return pen;
}

std::vector<std::shared_ptr<GSReporterPlugin>> visibleReporters() {
    auto& application = GSApplication::shared();
    std::vector<std::shared_ptr<GSReporterPlugin>> visible;
    for (const auto& reporter : PluginRegistry::shared().reporters()) {
        if (application.isReporterVisible(*reporter)) {
            visible.push_back(reporter);
        }
    }
    return visible;
}

} // namespace

GSGraphicView::GSGraphicView(GSEditViewController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // tools follow the mouse
    setAutoFillBackground(false);
}

void GSGraphicView::setLayers(std::vector<std::shared_ptr<GSLayer>> layers) {
    layers_ = std::move(layers);
    // The index is reset before the signal, so a listener that calls activeLayer() gets the first
    // new layer, or null when the list is empty.
    activeIndex_ = 0;
    update();
    Q_EMIT activeLayerDidChange();
}

std::shared_ptr<GSLayer> GSGraphicView::activeLayer() const {
    return activeIndex_ < layers_.size() ? layers_[activeIndex_] : nullptr;
}

void GSGraphicView::setActiveIndex(std::size_t index) {
    if (index < layers_.size() && index != activeIndex_) {
        activeIndex_ = index;
        update();
        Q_EMIT activeLayerDidChange();
    }
}

// The first layer that has a font decides for the whole row, since the layers share one scale. The
// floor of 16 keeps scale() from dividing by zero.
double GSGraphicView::unitsPerEm() const {
    for (const auto& layer : layers_) {
        if (auto font = layer->font()) {
            return std::max(16u, font->unitsPerEm());
        }
    }
    return 1000;
}

double GSGraphicView::lineHeight() const {
    return 1.5 * unitsPerEm() * scale();
}

// With a height of 830 and 1000 units per em this is (830 - 80) / 1500 = 0.5 at zoom 1. A widget
// no taller than both margins would give zero or less; the floor of 0.01 keeps the transform
// invertible.
double GSGraphicView::scale() const {
    // At zoom 1 an em and a half fills the height.
    return std::max(0.01, (height() - 2 * margin) / (1.5 * unitsPerEm())) * zoom_;
}

void GSGraphicView::setZoom(double zoom) {
    setZoom(zoom, QRectF(rect()).center());
}

void GSGraphicView::setZoom(double zoom, QPointF anchor) {
    // Taken before zoom_ changes, because fontPoint() depends on it. If the held point then maps
    // to x = 340 for an anchor at 300, scroll_.x() gets -40, which also makes up for a changed
    // centring of the line.
    const QPointF held = fontPoint(anchor);
    zoom_ = std::clamp(zoom, 0.05, 64.0);
    // The font point under the anchor stays there: the scroll takes up what the scale moved.
    scroll_ += anchor - transformForLayer(activeIndex_).map(held);
    update();
}

// The y scale is negative because font units count upwards and view pixels downwards. For a width
// of 800, a scale of 0.5, no scroll and layers 600 and 400 wide, the line takes 500 pixels, so
// layer 0 starts at 150 and layer 1 at 450. An index past the end gives the line's right end.
QTransform GSGraphicView::transformForLayer(std::size_t index) const {
    const double s = scale();
    // The line is centred while it fits, else it starts at the margin.
    double lineWidth = 0;
    for (const auto& layer : layers_) {
        lineWidth += layer->width() * s;
    }
    double x = std::max(margin, (width() - lineWidth) / 2) + scroll_.x();
    for (std::size_t i = 0; i < index && i < layers_.size(); ++i) {
        x += layers_[i]->width() * s;
    }
    const double baseline = margin + 1.05 * unitsPerEm() * s + scroll_.y();
    return QTransform(s, 0, 0, -s, x, baseline);
}

QPointF GSGraphicView::fontPoint(QPointF viewPoint) const {
    return transformForLayer(activeIndex_).inverted().map(viewPoint);
}

bool GSGraphicView::darkMode() const {
    return GSApplication::shared().defaultsValue(QStringLiteral("GSEditViewDarkMode")).toBool();
}

// Only x is tested, so a point above or below a glyph still hits its layer. The range is half
// open: a point on a shared edge belongs to the right-hand layer, and a layer of zero width is
// never hit.
std::optional<std::size_t> GSGraphicView::layerIndexForPoint(QPointF viewPoint) const {
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        const QPointF p = transformForLayer(i).inverted().map(viewPoint);
        if (p.x() >= 0 && p.x() < layers_[i]->width()) {
            return i;
        }
    }
    return std::nullopt;
}

// A miss counts as the active layer, so a press beside the line goes to the tool rather than
// changing the layer.
std::size_t GSGraphicView::layerIndexAt(QPointF viewPoint) const {
    return layerIndexForPoint(viewPoint).value_or(activeIndex_);
}

void GSGraphicView::scrollPoint(QPointF position) {
    scroll_ = position;
    update();
}

void GSGraphicView::addToolTipRect(const QRectF& rect, const QString& text) {
    toolTips_.emplace_back(rect, text);
}

bool GSGraphicView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (const auto& [rect, text] : toolTips_) {
            if (rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), text, this, rect.toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void GSGraphicView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = darkMode();
    painter.fillRect(rect(), dark ? QColor(30, 30, 30) : Qt::white);
    const QColor ink = dark ? QColor(230, 230, 230) : Qt::black;
    const auto reporters = visibleReporters();
    GlyphsPathPlugin* tool = controller_.currentTool();
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        const auto& layer = *layers_[i];
        painter.save();
        painter.setTransform(transformForLayer(i));
        if (i == activeIndex_) {
            drawActiveLayer(painter, layer);
        } else if (!tool || !tool->drawLayer(painter, layers_[i], false, *this)) {
            bool fill = true;
            for (const auto& reporter : reporters) {
                reporter->drawBackgroundForInactiveLayer(painter, layer, *this);
                // The reporter is asked before fill is tested, so each one gets the call even
                // after another has refused; a single refusal leaves the layer unfilled.
                fill = reporter->needsExtraMainOutlineDrawingForInactiveLayer(layer) && fill;
            }
            if (fill) {
                painter.fillPath(layer.bezierPath(), ink);
            }
        }
        painter.restore();
    }
}

void GSGraphicView::drawMetrics(QPainter& painter, const GSLayer& layer) const {
    const QColor metricColor = darkMode() ? QColor(90, 90, 90) : QColor(200, 200, 200);
    const double width = layer.width();
    const double s = scale();
    const auto master = layer.associatedFontMaster();

    // Metrics: baseline, x-height, cap height, ascender, descender, and the advance width.
    painter.setPen(cosmeticPen(metricColor));
    // Without a master only the baseline is drawn across, and the width edges below run from -200
    // to 800.
    std::vector<double> heights{0};
    if (master) {
        heights.push_back(master->xHeightForLayer(&layer));
        heights.push_back(master->capHeightForLayer(&layer));
        heights.push_back(master->ascenderForLayer(&layer));
        heights.push_back(master->descenderForLayer(&layer));
    }
    const double extent = 40 / s;
    for (double y : heights) {
        painter.drawLine(QPointF(-extent, y), QPointF(width + extent, y));
    }
    const double top = master ? master->ascenderForLayer(&layer) : 800;
    const double bottom = master ? master->descenderForLayer(&layer) : -200;
    painter.drawLine(QPointF(0, bottom), QPointF(0, top));
    painter.drawLine(QPointF(width, bottom), QPointF(width, top));
}

// Drawing goes from back to front: metrics, reporter and tool backgrounds, outlines, tool
// foreground, reporter foregrounds. The layer must be the active one, as the tool is handed
// layers_[activeIndex_].
void GSGraphicView::drawActiveLayer(QPainter& painter, const GSLayer& layer) const {
    const bool dark = darkMode();
    const QColor ink = dark ? QColor(230, 230, 230) : Qt::black;
    const double s = scale();
    auto& view = const_cast<GSGraphicView&>(*this);
    GlyphsPathPlugin* tool = controller_.currentTool();
    if (!tool || !tool->drawMetricsForLayer(painter, layer, view)) {
        drawMetrics(painter, layer);
    }

    for (const auto& reporter : visibleReporters()) {
        reporter->drawBackgroundForLayer(painter, layer, *this);
    }
    if (tool) {
        tool->drawBackground(painter, layer, *this);
    }
    // When the tool has drawn the layer itself, the outlines and nodes below are skipped, but the
    // foreground hooks still run in their usual order.
    if (tool && tool->drawLayer(painter, layers_[activeIndex_], true, view)) {
        tool->drawForeground(painter, layer, *this);
        for (const auto& reporter : visibleReporters()) {
            reporter->drawForegroundForLayer(painter, layer, *this);
        }
        return;
    }

    // Filled outline, components shaded, then the layer's own paths with their nodes.
    painter.fillPath(layer.bezierPath(), dark ? QColor(200, 200, 200, 60) : QColor(0, 0, 0, 40));
    for (const auto& component : layer.components()) {
        painter.fillPath(component->bezierPath(), dark ? QColor(120, 160, 220, 140) : QColor(80, 110, 170, 120));
    }
    painter.setPen(cosmeticPen(ink, 1.2));
    painter.setBrush(Qt::NoBrush);
    const double nodeSize = 4 / s;
    for (const auto& path : layer.paths()) {
        painter.setPen(cosmeticPen(ink, 1.2));
        painter.drawPath(path->openBezierPath().isEmpty() ? path->bezierPath() : path->openBezierPath());
        const auto& nodes = path->nodes();
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            const auto& node = nodes[n];
            const QPointF p = node->position();
            if (node->type() == GSNode::offcurve) {
                // Handle to the neighbouring on-curve node.
                painter.setPen(cosmeticPen(QColor(140, 140, 140)));
                // Adding the size before subtracting keeps the unsigned index from wrapping: for n
                // = 0 of 12 nodes it gives 11. Of two handles between on-curve nodes 0 and 3,
                // handle 1 joins node 0 and handle 2, whose predecessor is a handle, joins node 3.
                const auto& prev = nodes[(n + nodes.size() - 1) % nodes.size()];
                const auto& next = nodes[(n + 1) % nodes.size()];
                const auto& anchor = prev->type() != GSNode::offcurve ? prev : next;
                painter.drawLine(anchor->position(), p);
                painter.setBrush(Qt::white);
                painter.drawEllipse(p, nodeSize * 0.8, nodeSize * 0.8);
            } else {
                painter.setPen(cosmeticPen(ink));
                painter.setBrush(node->connection() == GSNode::smooth ? QColor(60, 170, 80) : QColor(40, 100, 220));
                if (node->connection() == GSNode::smooth) {
                    painter.drawEllipse(p, nodeSize, nodeSize);
                } else {
                    painter.drawRect(QRectF(p.x() - nodeSize, p.y() - nodeSize, 2 * nodeSize, 2 * nodeSize));
                }
            }
            // Without this the next path would be filled with the last node's colour.
            painter.setBrush(Qt::NoBrush);
        }
    }

    // Anchors with their names (text drawn upright).
    for (const auto& anchor : layer.anchors()) {
        const QPointF p = anchor->position();
        painter.setPen(cosmeticPen(QColor(200, 40, 40)));
        painter.setBrush(QColor(230, 70, 70));
        painter.drawEllipse(p, nodeSize, nodeSize);
        // Mapped to view pixels before the transform is reset; under the flipped y axis the name
        // would be mirrored.
        const QPointF at = painter.transform().map(p);
        painter.save();
        painter.resetTransform();
        painter.setPen(QColor(200, 40, 40));
        painter.drawText(at + QPointF(6, -4), QString::fromStdString(anchor->name().value_or("")));
        painter.restore();
    }
    painter.setBrush(Qt::NoBrush);

    if (tool) {
        tool->drawForeground(painter, layer, *this);
    }
    for (const auto& reporter : visibleReporters()) {
        reporter->drawForegroundForLayer(painter, layer, *this);
    }
}

void GSGraphicView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const std::size_t index = layerIndexAt(event->position());
    // A press on another layer only makes it active. The tool sees nothing of that click:
    // dragging_ stays false, so the moves and the release are not passed on either.
    if (index != activeIndex_) {
        setActiveIndex(index);
        return;
    }
    if (auto* tool = controller_.currentTool()) {
        dragging_ = true;
        tool->mouseDown(*this, fontPoint(event->position()), event->modifiers());
        update();
    }
}

void GSGraphicView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so a tool that declines it gets an
    // ordinary press and can start a drag.
    if (auto* tool = controller_.currentTool();
        tool && tool->mouseDoubleDown(*this, fontPoint(event->position()), event->modifiers())) {
        update();
        return;
    }
    mousePressEvent(event);
}

void GSGraphicView::contextMenuEvent(QContextMenuEvent* event) {
    auto* tool = controller_.currentTool();
    if (!tool) {
        return;
    }
    QMenu menu(this);
    const auto items = tool->defaultContextMenu(&menu);
    if (items.empty()) {
        return;
    }
    for (QAction* item : items) {
        menu.addAction(item);
    }
    menu.exec(event->globalPos());
}

void GSGraphicView::mouseMoveEvent(QMouseEvent* event) {
    auto* tool = controller_.currentTool();
    if (tool && dragging_) {
        tool->mouseDragged(*this, fontPoint(event->position()), event->modifiers());
        update();
    } else if (tool && event->buttons() == Qt::NoButton) {
        tool->mouseMoved(*this, fontPoint(event->position()), event->modifiers());
    }
}

void GSGraphicView::mouseReleaseEvent(QMouseEvent* event) {
    if (auto* tool = controller_.currentTool(); tool && dragging_) {
        dragging_ = false;
        tool->mouseUp(*this, fontPoint(event->position()), event->modifiers());
        update();
        // Sent after each gesture although the index may be the same, so listeners can reread a
        // layer the tool has edited.
        Q_EMIT activeLayerDidChange();
    }
}

void GSGraphicView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // The two factors are inverses, so one step in and one step out return to the same zoom
        // unless the clamp in setZoom() cut in.
        setZoom(zoom_ * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1), event->position());
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

void GSGraphicView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape is used up only when the tool had something to cancel; otherwise it goes on like
        // other keys.
        if (auto* tool = controller_.currentTool(); tool && tool->cancelOperation()) {
            return;
        }
    }
    if (event->modifiers() == Qt::NoModifier && !event->text().isEmpty()) {
        if (auto* controller = controller_.windowController()) {
            if (controller->selectToolWithTrigger(event->text().toStdString())) {
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

} // namespace quorvel::host
