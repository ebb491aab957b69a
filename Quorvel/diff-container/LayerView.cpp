/*
 * Paints a layer snapshot scaled to fit the widget, with the selected parts in a highlight colour.
 * setSubject() and setSelection() store what to show and ask for a repaint; paintEvent() then fits
 * a box to the canvas and hands everything to draw(), which works from its arguments alone.
 * Geometry is drawn in font units under a scaling transform, with sizes multiplied by the length
 * of one canvas point, while labels are drawn in canvas points. The selection is a tree of keys
 * and indexes that selectionOf() splits by kind, and its indexes must match the order of the
 * snapshot's lists.
 */
#include "Quorvel/diff-container/LayerView.hpp"

#include "Quorvel/ui-kit/Assets.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

using Node = GlyphsUI::Node;

/// One canvas point in layer units and the transforms of the drawing.
struct Contexts {
    QTransform layer;   ///< layer units to the painter's coordinates
    QTransform slanted; ///< the layer's with the italic skew about the slant height
    double unit;        ///< one canvas point in layer units
};

// The width is in the painter's current units: callers drawing in font units pass multiples of one
// canvas point. The miter limit is above Qt's default of 2, so sharp corners keep their points for
// longer before they are cut off.
QPen strokePen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
    QPen pen(color, width, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

/// The selected elements of one kind: none, all (each without a sub-tree), or those at the index steps.
struct KindSelection {
    enum class Kind { none, all, some } kind = Kind::none;
    const PropertyList::PathSet* tree = nullptr;

    /// The sub-tree of a selected element (empty for all), or null when it is not selected.
    const PropertyList::PathSet* element(std::size_t index) const {
        // Static because its address is returned and must outlive the call.
        static const PropertyList::PathSet nothing;
        switch (kind) {
        case Kind::none:
            return nullptr;
        case Kind::all:
            return &nothing;
        case Kind::some:
            // The tree can be dereferenced here because selectionOf() sets it whenever it returns
            // this kind.
            return (*tree)[std::int64_t(index)];
        }
        return nullptr;
    }
};

KindSelection selectionOf(const PropertyList::PathSet& selection, const char* key) {
    // Emptiness means different things by depth: an empty set at the top selects nothing, while an
    // empty sub-tree below a key selects every element of that kind. The top level therefore has
    // to be tested first.
    if (selection.isEmpty()) {
        return {};
    }
    const auto* tree = selection[ByteString(key)];
    if (!tree) {
        return {};
    }
    return {tree->isEmpty() ? KindSelection::Kind::all : KindSelection::Kind::some, tree};
}

/// A rounded pill around a text measured in canvas points, in device coordinates.
void drawPill(QPainter& painter, const QRectF& textRect, const QColor& background) {
    const QRectF pill = textRect.adjusted(-3, -1, 3, 1);
    // Leaves the painter without a pen, so callers must set one again before they draw the text.
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(pill, 3.5, 3.5);
}

void drawSelectedNode(QPainter& painter, std::int64_t n, const std::vector<Node>& nodes, double unit,
                      const QColor& color) {
    const auto count = std::int64_t(nodes.size());
    // Indexes come from the selection and may not fit the snapshot's nodes; this check also guards
    // the modulo below against a count of zero.
    if (n < 0 || n >= count) {
        return;
    }
    // Wraps around in both directions, since a segment can run across the start of the node list.
    // With 4 nodes, -1 gives (-1 + 4) % 4 = 3 and 5 gives (1 + 4) % 4 = 1.
    const auto at = [&](std::int64_t i) -> const Node& { return nodes[std::size_t(((i % count) + count) % count)]; };
    // A node of unknown type matches no type and so ends up as a square or a circle at the bottom
    // of this function.
    const auto isType = [](const Node& node, Node::NodeType type) {
        return node.type.knownValue() && *node.type.knownValue() == type;
    };
    const Node& node = nodes[std::size_t(n)];
    const QPointF p = node.position;
    if (isType(node, Node::NodeType::offCurve)) {
        painter.setPen(strokePen(color, 1.4 * unit));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(p, 3 * unit, 3 * unit);
        std::vector<const Node*> targets;
        const Node& next = at(n + 1);
        if (isType(next, Node::NodeType::offCurve)) {
            targets.push_back(&at(n - 1));
            if (!isType(at(n + 2), Node::NodeType::cubicCurve)) {
                targets.push_back(&next);
            }
        } else {
            targets.push_back(&next);
        }
        painter.setPen(strokePen(color, 1.4 * unit, Qt::RoundCap));
        for (const Node* target : targets) {
            painter.drawLine(p, target->position);
        }
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (isType(node, Node::NodeType::quadraticCurve)) {
        QPainterPath diamond;
        diamond.moveTo(p.x() - 5 * unit, p.y());
        diamond.lineTo(p.x(), p.y() - 5 * unit);
        diamond.lineTo(p.x() + 5 * unit, p.y());
        diamond.lineTo(p.x(), p.y() + 5 * unit);
        diamond.closeSubpath();
        painter.drawPath(diamond);
        return;
    }
    // An unknown connection is not sharp and gets the circle.
    const bool sharp = node.connection.knownValue() && *node.connection.knownValue() == Node::Connection::sharp;
    if (sharp) {
        painter.drawRect(QRectF(p.x() - 3 * unit, p.y() - 3 * unit, 6 * unit, 6 * unit));
    } else {
        painter.drawEllipse(p, 3.5 * unit, 3.5 * unit);
    }
}

QFont labelFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(11);
    return font;
}

} // namespace

// The values are matched by position, so their order must stay in step with the members of Colors.
// The last one is a fixed grey that does not follow the palette.
LayerView::Colors LayerView::Colors::of(const QPalette& palette) {
    using Assets::ColorName;
    return Colors{Assets::color(ColorName::previewLayerBackgroundColor, palette),
                  Assets::color(ColorName::previewSecondaryMetricLine, palette),
                  Assets::color(ColorName::previewPrimaryMetricLine, palette),
                  Assets::color(ColorName::previewComponentFill, palette),
                  Assets::color(ColorName::statusModified, palette),
                  Assets::color(ColorName::badgeBackground, palette),
                  Assets::color(ColorName::badgeForeground, palette),
                  QColor(142, 142, 147)};
}

LayerView::LayerView(DeltaSide side, QWidget* parent) : QWidget(parent), side_(side), busy_(new QProgressBar) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    busy_->setRange(0, 0); // indeterminate
    busy_->setTextVisible(false);
    layout->addWidget(busy_, 0, Qt::AlignCenter);
    // Shown again only by setSubject() while its resource is loading.
    busy_->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LayerView::setSubject(Resource<GlyphsUI::Layer> subject) {
    subject_ = std::move(subject);
    busy_->setVisible(subject_.isLoading());
    // update() only schedules a paint, so setting the subject and the selection one after the
    // other normally costs a single repaint.
    update();
}

void LayerView::setSelection(PropertyList::PathSet selection) {
    selection_ = std::move(selection);
    update();
}

// Centres the largest box with the layer's proportions in the canvas, less 2% at the left and
// right and 10% at the top and bottom. A 1000 x 500 canvas leaves 960 x 400; an advance of 500 at
// 1000 upm gives a 200 x 400 box at (400, 50), and an advance of 5000 gives 960 x 192.
QRectF LayerView::fittedBox(QSizeF canvas, double advance, std::uint32_t upm) {
    const QRectF inset(0.02 * canvas.width(), 0.1 * canvas.height(), 0.96 * canvas.width(), 0.8 * canvas.height());
    // A box of zero height makes the scale zero, at which draw() returns without painting.
    if (inset.width() <= 0 || inset.height() <= 0) {
        return QRectF(inset.center(), QSizeF(0, 0));
    }
    const double a = std::max(advance, 0.0) / double(upm == 0 ? 1000 : upm);
    const double r = inset.width() / inset.height();
    QSizeF size = inset.size();
    // The division is sound because a exceeds a positive ratio here. An advance of zero takes the
    // other branch and gives a box with no width but full height, so the scale stays usable.
    if (r < a) {
        size = QSizeF(inset.width(), inset.width() / a);
    } else if (r > a) {
        size = QSizeF(inset.height() * a, inset.height());
    }
    QRectF box(QPointF(), size);
    box.moveCenter(inset.center());
    return box;
}

// In canvas points: a box 100 high gives 5.6, and from a height of 250 on the result stays at 8.
double LayerView::metricLineOverhang(double boxHeight) {
    return std::clamp(0.016 * boxHeight + 4, 3.0, 8.0);
}

// The box is in canvas points and must be centred vertically, as fittedBox() makes it: after the
// flip its top offset serves as the gap below it. The painter may already carry a transform; it is
// kept and restored at the end.
void LayerView::draw(QPainter& painter, QSizeF canvas, const GlyphsUI::Layer& layer, const QRectF& box,
                     const PropertyList::PathSet& selection, const Colors& colors) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double upm = layer.upm == 0 ? 1000 : layer.upm;
    const double s = box.height() / upm;
    // Written as a negated comparison so that NaN is rejected as well.
    if (!(s > 0) || !std::isfinite(s)) {
        painter.restore();
        return;
    }
    // One canvas point in font units. A box 400 high at 1000 upm has s = 0.4 and u = 2.5, so a pen
    // of width u comes out one point wide at any zoom.
    const double u = 1 / s;
    // y up: the canvas flipped, then the box's corner, the scale, and the descender on the box's bottom edge.
    QTransform flip;
    // Of the calls on one QTransform the last acts first on a point, whereas *= appends a later
    // step. With descender -200, s = 0.4, box top 50 and canvas height 500, y = -200 goes to 0,
    // then 50, then 500 - 50 = 450, the bottom edge of the box.
    flip.translate(0, canvas.height());
    flip.scale(1, -1);
    QTransform layerTransform;
    layerTransform.translate(box.left(), box.top());
    layerTransform.scale(s, s);
    layerTransform.translate(0, -layer.descender);
    layerTransform *= flip;
    layerTransform *= painter.transform();
    QTransform slanted = layerTransform;
    if (std::abs(layer.italicAngle * 180 / 3.14159265358979323846) > 0.001) {
        const double t = std::tan(layer.italicAngle);
        // Shifts x by (y - slantHeight) * t, so points at the slant height stay put. With t = 0.2
        // and a slant height of 250, a point at y = 750 moves right by 100 units.
        slanted = QTransform(1, 0, t, 1, -layer.slantHeight * t, 0) * layerTransform;
    }
    const QTransform device = painter.transform();

    // Em box and metric lines, slanted.
    painter.setTransform(slanted);
    painter.fillRect(QRectF(0, layer.descender, layer.advance, upm), colors.layerBackground);
    const double e = metricLineOverhang(box.height()) * u;
    double left = -e;
    double right = layer.advance + e;
    // With no advance the lines would be mere stubs, so they span the outlines instead, always
    // including x = 0. Bounds from -300 to -50 give lines from -300 - e to e.
    if (layer.advance == 0) {
        const QRectF bounds = layer.closedOutline.boundingRect().united(layer.openOutline.boundingRect());
        left = std::min(bounds.left(), 0.0) - e;
        right = std::max(bounds.right(), 0.0) + e;
    }
    painter.setPen(strokePen(colors.secondaryMetricLine, u));
    for (const auto& metric : layer.metrics) {
        painter.drawLine(QPointF(left, metric.offset), QPointF(right, metric.offset));
    }
    QPainterPath primary;
    for (const double y : {layer.descender, layer.descender + upm}) {
        primary.moveTo(left, y);
        primary.lineTo(right, y);
    }
    primary.moveTo(0, layer.descender - e);
    primary.lineTo(0, layer.descender + upm + e);
    // At zero advance this line would coincide with the one at x = 0.
    if (layer.advance > 0) {
        primary.moveTo(layer.advance, layer.descender - e);
        primary.lineTo(layer.advance, layer.descender + upm + e);
    }
    painter.strokePath(primary, strokePen(colors.primaryMetricLine, u));

    // Shapes, upright.
    painter.setTransform(layerTransform);
    const QColor shapeGray = withOpacity(colors.gray, 0.6);
    const auto shapes = selectionOf(selection, "shapes");
    for (std::size_t i = 0; i < layer.shapes.size(); ++i) {
        const auto* shape = layer.shapes[i].knownValue();
        // Skipped but still counted, because the selection's indexes refer to positions that
        // include unknown shapes.
        if (!shape) {
            continue;
        }
        const PropertyList::PathSet* selected = shapes.element(i);
        if (const auto* component = std::get_if<GlyphsUI::Component>(shape)) {
            if (component->closedOutline) {
                painter.fillPath(*component->closedOutline, selected ? colors.modified : colors.componentFill);
            }
            if (component->openOutline) {
                // The highlight goes first and the thin grey line on top, leaving one point of
                // colour visible on either side.
                if (selected) {
                    painter.strokePath(*component->openOutline, strokePen(colors.modified, 3 * u));
                }
                painter.strokePath(*component->openOutline, strokePen(shapeGray, u));
            }
            continue;
        }
        const auto& path = std::get<GlyphsUI::Path>(*shape);
        if (selected) {
            // Three cases: no entry for nodes highlights the whole outline, an empty one marks
            // every node, and a filled one marks only the nodes it lists. Indexes out of range are
            // dropped in drawSelectedNode().
            const auto* nodes = (*selected)[ByteString("nodes")];
            if (!nodes) {
                painter.strokePath(path.outline, strokePen(colors.modified, 3 * u));
            } else if (nodes->isEmpty()) {
                for (std::size_t n = 0; n < path.nodes.size(); ++n) {
                    drawSelectedNode(painter, std::int64_t(n), path.nodes, u, colors.modified);
                }
            } else {
                for (const auto& [step, below] : nodes->branches()) {
                    if (const auto* index = step.indexValue()) {
                        drawSelectedNode(painter, *index, path.nodes, u, colors.modified);
                    }
                }
            }
        }
        painter.strokePath(path.outline, strokePen(shapeGray, u));
    }

    // The whole layer, anchors, guides.
    painter.strokePath(layer.closedOutline, strokePen(colors.gray, u));
    painter.strokePath(layer.openOutline, strokePen(colors.gray, u));
    const auto anchors = selectionOf(selection, "anchors");
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < layer.anchors.size(); ++i) {
        const bool selected = anchors.element(i) != nullptr;
        painter.setBrush(selected ? colors.modified : withOpacity(colors.gray, 0.3));
        const double radius = (selected ? 3.5 : 1.5) * u;
        painter.drawEllipse(layer.anchors[i].position, radius, radius);
    }
    const auto guides = selectionOf(selection, "guides");
    for (std::size_t i = 0; i < layer.guides.size(); ++i) {
        const auto& guide = layer.guides[i];
        // A guide has no ends, so it is drawn 100000 units both ways from its position to run past
        // the edges of the canvas.
        const QPointF direction(100000 * std::cos(guide.angle), 100000 * std::sin(guide.angle));
        const bool selected = guides.element(i) != nullptr;
        // Set anew for each guide, because a selected one leaves the painter without a pen after
        // its dot.
        painter.setPen(selected ? strokePen(colors.modified, 1.4 * u)
                                : strokePen(withOpacity(colors.gray, 0.2), 0.7 * u));
        painter.drawLine(guide.position - direction, guide.position + direction);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.modified);
            painter.drawEllipse(guide.position, 3.5 * u, 3.5 * u);
        }
    }

    // Labels are drawn upright in canvas points at their layer positions.
    painter.setTransform(device);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    // Names appear only for anchors picked by index; when the anchors are selected as a whole,
    // their dots are highlighted without labels.
    if (anchors.kind == KindSelection::Kind::some) {
        for (const auto& [step, below] : anchors.tree->branches()) {
            const auto* index = step.indexValue();
            if (!index || *index < 0 || std::size_t(*index) >= layer.anchors.size()) {
                continue;
            }
            const auto& anchor = layer.anchors[std::size_t(*index)];
            // layerTransform already contains the painter's own transform, which is active again
            // here. Undoing it gives canvas points and keeps it from being applied twice.
            const QPointF at = layerTransform.map(anchor.position) * device.inverted();
            const QString text = QString::fromStdString(anchor.name);
            const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
            const QRectF textRect(at.x() + 8, at.y() - size.height() / 2, size.width(), size.height());
            drawPill(painter, textRect, colors.badgeBackground);
            painter.setPen(colors.badgeForeground);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
    if (!selection.isEmpty() && selection[ByteString("width")]) {
        // The bar along the baseline needs font units and its label canvas points, hence the
        // switch there and back.
        painter.setTransform(layerTransform);
        painter.setPen(strokePen(colors.modified, 3 * u));
        painter.drawLine(QPointF(0, 0), QPointF(layer.advance, 0));
        painter.setTransform(device);
        const QString text = QLocale().toString(layer.advance);
        const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
        const QPointF centre = layerTransform.map(QPointF(layer.advance / 2, 0)) * device.inverted();
        const QRectF textRect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                              size.height());
        drawPill(painter, textRect, colors.modified);
        painter.setPen(Qt::white);
        painter.drawText(textRect, Qt::AlignCenter, text);
    }
    painter.restore();
}

void LayerView::paintEvent(QPaintEvent*) {
    // While loading or without a layer nothing is painted, which leaves the parent's background
    // and any busy bar in view.
    const auto* layer = subject_.value();
    if (!layer) {
        return;
    }
    QPainter painter(this);
    const QSizeF canvas = size();
    draw(painter, canvas, *layer, fittedBox(canvas, layer->advance, layer->upm), selection_, Colors::of(palette()));
}

} // namespace quorvel
