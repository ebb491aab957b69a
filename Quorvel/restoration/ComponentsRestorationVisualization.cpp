/*
 * Turns the presented layer into two lists of outlines, one from the source layer and one from a
 * copy with the presented plan applied, and paints them side by side at one scale. A change of
 * plan or layer in the store rebuilds both lists through regenerate() and generateContent(); a
 * change of highlight only starts or stops the timer, whose frames redraw the same lists at
 * another opacity. The widget itself paints the card, and a child canvas lying on it calls
 * render(). Picking a layer writes to the store, and the picture follows from the store's signal.
 */
#include "Quorvel/restoration/ComponentsRestorationVisualization.hpp"

#include <cmath>
#include <unordered_map>

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/restoration/RestorationLogging.hpp"
#include "Quorvel/ui-kit/MenuHelpers.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSHint.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"

namespace quorvel {

using Visualization = ComponentsRestorationVisualization;
using Kind = Visualization::Layer::Shape::Kind;

namespace {

QString backgroundTitle(const std::string& displayName) {
    return QString::fromStdString(displayName) + QStringLiteral(" (Background)");
}

/// Draws what it is given by the picture it belongs to.
class Canvas : public QWidget {
public:
    explicit Canvas(Visualization& owner, const QElapsedTimer& pulse) : owner_(owner), pulse_(pulse) {
        setMinimumHeight(150);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a running pulse the moment is 0, where both sines in render() are 0 and
        // emphasised shapes look like the others.
        owner_.render(painter, QRectF(rect()), pulse_.isValid() ? pulse_.elapsed() / 1000.0 : 0.0);
    }

private:
    Visualization& owner_;
    const QElapsedTimer& pulse_;
};

QLabel* titleLabel(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(12);
    font.setCapitalization(QFont::SmallCaps);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Keeps the order of the layer's shapes, which is also the drawing order, and puts the corners of
// a path directly after it. Shapes that are neither paths nor components, and components or
// corners without a name, are left out. A name missing from `componentNames` stays as it is, so an
// empty map changes none.
Visualization::Layer Visualization::Layer::make(const host::GSLayer& layer,
                                                const std::map<std::string, std::string>& componentNames) {
    const auto mapped = [&](const std::string& name) {
        const auto found = componentNames.find(name);
        return found == componentNames.end() ? name : found->second;
    };
    std::unordered_map<const host::GSPath*, std::vector<std::shared_ptr<host::GSHint>>> corners;
    for (const auto& hint : layer.hints()) {
        // Hints that are no corners, or that lack an origin node or a path for it, end up in no
        // group and are not drawn.
        const auto node = hint->isCorner() ? hint->originNode() : nullptr;
        if (const auto path = node ? node->parentPath() : nullptr) {
            corners[path.get()].push_back(hint);
        }
    }
    Layer drawable;
    for (const auto& shape : layer.shapes()) {
        if (const auto path = std::dynamic_pointer_cast<host::GSPath>(shape)) {
            auto outline = path->bezierPath();
            // Uniting with a null rectangle gives the other one, so the first outline sets the
            // bounds instead of stretching them to the origin.
            drawable.bounds = drawable.bounds.united(outline.boundingRect());
            drawable.shapes.push_back({Kind::path, {}, std::move(outline)});
            for (const auto& hint : corners[path.get()]) {
                if (const auto name = hint->name()) {
                    drawable.shapes.push_back({Kind::hint, mapped(*name), hint->highlightPathForScale(1.0)});
                }
            }
        } else if (const auto component = std::dynamic_pointer_cast<host::GSComponent>(shape)) {
            if (const auto name = component->componentName()) {
                auto outline = component->bezierPath();
                drawable.bounds = drawable.bounds.united(outline.boundingRect());
                drawable.shapes.push_back({Kind::component, mapped(*name), std::move(outline)});
            }
        }
    }
    return drawable;
}

Visualization::Content Visualization::generateContent(const std::shared_ptr<host::GSLayer>& source,
                                                      const ComponentIntegrationPlan& plan,
                                                      const IntegrationThread& thread,
                                                      const std::shared_ptr<host::GSFont>& scratchFont) {
    if (!source) {
        return {};
    }
    const auto unchanged = [&] {
        auto layer = Layer::make(*source, {});
        return Content{layer, layer};
    };
    const auto font = source->font();
    if (!font) {
        qCCritical(log::componentsRestorationVisualization, "cannot generate content for source layer without a font");
        return unchanged();
    }
    // Previews add glyphs to the source's font: never to any font but the dialog's scratch copy.
    if (font != scratchFont) {
        return unchanged();
    }
    auto copy = source->copy();
    copy->setAssociatedMasterId(source->associatedMasterId());
    copy->setParent(source->glyph());
    IntegrationContext context;
    try {
        VersionRestorer::applyComponentIntegrationPlan(copy, font, thread, context, std::nullopt, plan);
    } catch (const std::exception& error) {
        // A plan that fails halfway may leave the copy partly changed, so the copy is dropped and
        // the source stands in for it.
        qCCritical(log::componentsRestorationVisualization, "error applying plan to restored layer: %s", error.what());
        return unchanged();
    }
    // The name map is read only after the plan has run. Both sides go through it, so a component
    // keeps one name, and with it one colour and one highlight, on the left and the right.
    return {Layer::make(*source, context.integratedComponentGlyphs),
            Layer::make(*copy, context.integratedComponentGlyphs)};
}

Visualization::ComponentsRestorationVisualization(ComponentsRestorationStore& store,
                                                  std::shared_ptr<host::GSFont> scratchFont, QWidget* parent)
    : QWidget(parent), store_(store), scratchFont_(std::move(scratchFont)), layerPicker_(new QComboBox) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    auto* titles = new QHBoxLayout;
    titles_ = {titleLabel(restorationString("component-restoration.visualization.comparison.layer-title.from-version")),
               titleLabel(restorationString("component-restoration.visualization.comparison.layer-title.restored"))};
    for (auto* title : titles_) {
        titles->addWidget(title, 1);
    }
    layout->addLayout(titles);
    layout->addWidget(new Canvas(*this, pulse_), 1);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addStretch(1);
    pickerRow->addWidget(layerPicker_);
    pickerRow->addStretch(1);
    layout->addLayout(pickerRow);

    // One item per layer with components, and per master layer; layers without components cannot be chosen.
    auto* model = qobject_cast<QStandardItemModel*>(layerPicker_->model());
    const auto& entries = store_.configuration().layers;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        const bool isMaster = entry.source->isMasterLayer();
        // An entry without components is kept only when it is a master layer and no background; it
        // is then added but disabled below.
        if (!(!entry.isBackground && isMaster) && entry.componentNames.empty()) {
            continue;
        }
        QString title =
            entry.isBackground ? backgroundTitle(entry.displayName) : QString::fromStdString(entry.source->nameUI());
        if (!isMaster) {
            title.prepend(QStringLiteral("    "));
        }
        // The item carries the index of its configuration entry, since skipped entries shift the
        // rows: with entries 0, 1 and 2 and entry 1 skipped, row 1 carries 2.
        layerPicker_->addItem(title, QVariant::fromValue<qulonglong>(i));
        auto* item = model->item(layerPicker_->count() - 1);
        QFont font = layerPicker_->font();
        font.setPointSizeF(12);
        font.setWeight(isMaster || entry.source->isSpecialLayer() || entry.source->isAnyColorLayer() ? QFont::DemiBold
                                                                                                     : QFont::Normal);
        item->setFont(font);
        item->setEnabled(!entry.componentNames.empty());
    }
    layerPicker_->setFrame(false);
    widenListToItems(*layerPicker_);
    // `activated` comes from a choice by the user, not from setCurrentIndex(), so
    // selectPresentedLayer() can move the picker without writing to the store again.
    connect(layerPicker_, &QComboBox::activated, this, [this](int index) {
        const auto entry = layerPicker_->itemData(index).toULongLong();
        store_.setPresentedLayer(store_.configuration().layers.at(entry).source);
    });

    // 30 ms between frames is about 33 frames a second. Updating this widget also repaints the
    // canvas on top of it.
    animation_.setInterval(30);
    connect(&animation_, &QTimer::timeout, this, [this] { update(); });
    connect(&store_, &ComponentsRestorationStore::presentedPlanDidChange, this, &Visualization::regenerate);
    connect(&store_, &ComponentsRestorationStore::presentedLayerDidChange, this, [this] {
        selectPresentedLayer();
        regenerate();
    });
    connect(&store_, &ComponentsRestorationStore::highlightDidChange, this, &Visualization::highlightDidChange);
    auto& preferences = Preferences::shared();
    connect(&preferences, &Preferences::canvasColorDidChange, this, [this] { update(); });
    connect(&preferences, &Preferences::canvasBackgroundColorDidChange, this, [this] { update(); });
    connect(&preferences, &Preferences::editViewAppearanceDidChange, this, &Visualization::setAppearance);
    // setAppearance() casts and changes this effect, so it must be in place before the first call,
    // and it must stay an opacity effect.
    layerPicker_->setGraphicsEffect(new QGraphicsOpacityEffect);
    setAppearance(preferences.editViewAppearance());
    selectPresentedLayer();
    regenerate();
}

void Visualization::setAppearance(Appearance appearance) {
    appearance_ = appearance;
    const bool dark = appearance == Appearance::dark;
    // The secondary text colour of the canvas's own scheme, not the dialog's.
    QColor secondary = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    secondary.setAlphaF(0.5);
    for (auto* title : titles_) {
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, secondary);
        title->setPalette(palette);
    }
    static_cast<QGraphicsOpacityEffect*>(layerPicker_->graphicsEffect())->setOpacity(dark ? 0.7 : 0.6);
    update();
}

double Visualization::layerPickerOpacity() const {
    return static_cast<QGraphicsOpacityEffect*>(layerPicker_->graphicsEffect())->opacity();
}

// Moves the picker to the item whose entry has the presented layer as its source. When no item has
// it, for instance because its entry was skipped, the picker keeps its current item.
void Visualization::selectPresentedLayer() {
    const auto& entries = store_.configuration().layers;
    for (int index = 0; index < layerPicker_->count(); ++index) {
        if (entries.at(layerPicker_->itemData(index).toULongLong()).source == store_.presentedLayer()) {
            layerPicker_->setCurrentIndex(index);
            return;
        }
    }
}

void Visualization::regenerate() {
    content_ = generateContent(store_.presentedLayer(), store_.presentedPlan(), store_.thread(), scratchFont_);
    update();
}

void Visualization::highlightDidChange() {
    if (store_.highlight().kind == ComponentsRestorationStore::Selection::Kind::empty) {
        animation_.stop();
        // An invalid pulse timer makes the canvas draw at moment 0, so the emphasis ends at the
        // resting opacity.
        pulse_.invalidate();
    } else if (!animation_.isActive()) {
        // Moving from one emphasised component to another keeps the pulse's phase.
        pulse_.start();
        animation_.start();
    }
    update();
}

void Visualization::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& preferences = Preferences::shared();
    const bool isBackground = std::dynamic_pointer_cast<host::GSBackgroundLayer>(store_.presentedLayer()) != nullptr;
    QPainterPath card;
    // Half a pixel inwards puts the one pixel wide border on pixel centres and keeps it inside the
    // widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(card, isBackground ? preferences.canvasBackgroundColor() : preferences.canvasColor());
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(card);
}

void Visualization::render(QPainter& painter, const QRectF& canvas, double seconds) const {
    const QRectF r = canvas.adjusted(12, 12, -12, -12);
    if (r.width() <= 0 || r.height() <= 0) {
        return;
    }
    // Each side gets 45 % of the width, which leaves 10 % for the arrow. With a drawing width of
    // 500 the boxes are 225 wide, the gap is 50, the arrow's line runs 20 to either side of the
    // middle, and its head reaches back 15.
    const double half = 0.45 * r.width();
    // The arrow between the two sides.
    {
        const double a = 0.04 * r.width();
        const double b = std::min(0.03 * r.width(), 20.0);
        const QPointF mid = r.center();
        QColor ink = appearance_ == Appearance::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        ink.setAlphaF(0.3);
        painter.setPen(QPen(ink, std::clamp(r.height() / 77, 2.0, 3.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(mid.x() - a, mid.y()), QPointF(mid.x() + a, mid.y()));
        painter.drawLine(QPointF(mid.x() + a - b, mid.y() - b), QPointF(mid.x() + a, mid.y()));
        painter.drawLine(QPointF(mid.x() + a - b, mid.y() + b), QPointF(mid.x() + a, mid.y()));
    }
    const auto& source = content_.source;
    const auto& restored = content_.restored;
    const double maxW = std::max(source.bounds.width(), restored.bounds.width());
    const double maxH = std::max(source.bounds.height(), restored.bounds.height());
    if (maxW <= 0 && maxH <= 0) {
        return;
    }
    // The tighter of the two fits decides, and an extent of 0 sets no limit. Boxes of 225 by 200
    // with largest bounds of 600 by 800 give min(0.375, 0.25) = 0.25 pixels a unit.
    const double s = std::min(maxW > 0 ? half / maxW : INFINITY, maxH > 0 ? r.height() / maxH : INFINITY);
    const auto& highlight = store_.highlight();
    // The sine swings the fill between 0.4 and 1.0, and the corner bands below between 0.2 and
    // 0.8. They begin at 0.7 and 0.5, the opacities of shapes that are not emphasised, so a pulse
    // starts without a jump.
    const double pulse = 0.7 + 0.3 * std::sin(5 * seconds);
    const double hintFrequency = highlight.kind == ComponentsRestorationStore::Selection::Kind::all ? 5 : 7;
    const double hintPulse = 0.5 + 0.3 * std::sin(hintFrequency * seconds);
    const auto drawLayer = [&](const Layer& layer, double dx) {
        // At scale 0.25 a box 225 pixels wide holds 900 units; bounds that begin at x 50 and are
        // 600 wide get an offset of (900 - 600) / 2 - 50 = 100 and so start at 150, with 150 left
        // on the other side.
        const QRectF& bounds = layer.bounds;
        // Each side centred in its box at the shared scale, so the larger one just fits.
        const double ox = (half / s - bounds.width()) * 0.5 - bounds.x();
        const double oy = (r.height() / s - bounds.height()) * 0.5 - bounds.y();
        painter.save();
        // Font units are drawn y-up from the bottom left of the drawing area.
        painter.translate(r.left(), canvas.height() - r.top());
        // The negative y factor turns Qt's downward axis up. Whatever follows is in font units,
        // including `dx` and the pen widths.
        painter.scale(s, -s);
        painter.translate(ox + dx, oy);
        for (const auto& shape : layer.shapes) {
            // A path has an empty name, which a selection of all includes as well; its case below
            // ignores the flag.
            const bool emphasised = highlight.includes(shape.name);
            switch (shape.kind) {
            case Kind::path:
                painter.setBrush(Qt::NoBrush);
                // The pen is scaled with the painter, so 1 / s comes out one pixel wide.
                painter.setPen(QPen(Qt::gray, 1 / s));
                painter.drawPath(shape.outline);
                break;
            case Kind::component: {
                QColor fill = store_.color(shape.name);
                fill.setAlphaF(std::clamp(emphasised ? pulse : 0.7, 0.0, 1.0));
                painter.fillPath(shape.outline, fill);
                break;
            }
            case Kind::hint: {
                QColor stroke = store_.color(shape.name);
                stroke.setAlphaF(std::clamp(emphasised ? hintPulse : 0.5, 0.0, 1.0));
                // Between 4 and 6 pixels after scaling: a drawing height of 190 gives 5.
                QPen pen(stroke, std::clamp(r.height() / 38, 4.0, 6.0) / s, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
                pen.setMiterLimit(10);
                painter.setBrush(Qt::NoBrush);
                painter.setPen(pen);
                painter.drawPath(shape.outline);
                break;
            }
            }
        }
        painter.restore();
    };
    drawLayer(source, 0);
    // Moves the restored side to the right end of the area: with the widths above, (500 - 225) /
    // 0.25 = 1100 units, or 275 pixels.
    drawLayer(restored, (r.width() - half) / s);
}

} // namespace quorvel
