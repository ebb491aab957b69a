// The comparison tool's panes in the inspector area: the host's glyph inspector, read-only, showing the current
// layer (or, in the alternative mode, the compared one), and the comparison inspector.

#include <cmath>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Quorvel/comparison/ComparisonInspector.hpp"
#include "Quorvel/comparison/ComparisonTool.hpp"
#include "Quorvel/comparison/LayerComparisonInfo.hpp"
#include "Quorvel/core/FontExtensions.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/core/Session.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSInspectorViewController.hpp"
#include "host/shell/InspectorViewGlyphController.hpp"

namespace quorvel {
namespace {

// Tested with & against the writing direction, so a direction counts as vertical whenever this bit
// is set, whatever its other bits are.
constexpr int verticalWritingBit = 4;

// Containers and labels match none of these classes. Push buttons, check boxes and radio buttons
// all match through QAbstractButton.
bool isControl(const QWidget& widget) {
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QComboBox*>(&widget) ||
           qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
           qobject_cast<const QAbstractSlider*>(&widget) || qobject_cast<const QTextEdit*>(&widget) ||
           qobject_cast<const QPlainTextEdit*>(&widget);
}

/// The version's layer matching a layer of the open font: its glyph matched by name or code point, then the layer.
std::shared_ptr<host::GSLayer> versionLayer(const LayerComparisonInfo& info, const host::GSLayer& layer) {
    // The glyph lookup runs inside withValue's callback, where the compared font is available as a
    // reference. A layer without a glyph skips the lookup and ends, like a failed match, in null.
    const auto glyph = layer.glyph();
    const auto versionGlyph = glyph ? info.comparison.compFont.withValue(
                                          [&](const host::GSFont& font) { return core::matchingGlyph(font, *glyph); })
                                    : nullptr;
    return versionGlyph ? core::matchingLayer(*versionGlyph, layer) : nullptr;
}

} // namespace

// Each lookup runs only if the one before it succeeded, so a missing edit view, active layer,
// session or comparison ends in the same nullopt. Otherwise the glyph inspector comes first, if
// there is one, and the comparison inspector follows in any case.
std::optional<std::vector<QWidget*>> ComparisonTool::inspectorViewControllers() {
    auto* controller = editViewController();
    const auto layer = controller ? controller->graphicView()->activeLayer() : nullptr;
    const auto session = layer ? this->session() : nullptr;
    const auto comparison = session ? session->comparisonInfo(layer).first : nullptr;
    auto info = comparison ? LayerComparisonInfo::make(*comparison) : std::nullopt;
    if (!info) {
        return std::nullopt;
    }
    std::vector<QWidget*> panes;
    // Has to run before info is moved into the comparison inspector below, because layerInspector
    // still reads both layers from it.
    if (QWidget* glyphInspector = layerInspector(*info)) {
        panes.push_back(glyphInspector);
    }
    auto& inspector = comparisonInspector();
    inspector.setLayerComparisonInfo(std::move(info));
    inspector.refresh();
    panes.push_back(inspector.view());
    return panes;
}

// Built on first use and kept, so later calls return the same object. It learns its tool before
// any caller can reach it.
ComparisonInspector& ComparisonTool::comparisonInspector() {
    if (!comparisonInspector_) {
        comparisonInspector_ = std::make_unique<ComparisonInspector>();
        comparisonInspector_->setComparisonTool(this);
    }
    return *comparisonInspector_;
}

void ComparisonTool::refreshComparisonInspector() {
    // Going through the accessor makes this work before the panes were ever requested: the
    // inspector is then created here.
    comparisonInspector().reflectActiveLayerAlignment();
}

// Visits direct children and recurses, so each descendant is tested once, while the passed view
// itself is not. Containers stay enabled, since Qt would otherwise disable everything inside them.
void ComparisonTool::disableControls(QWidget& view) {
    for (QWidget* child : view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (isControl(*child)) {
            child->setEnabled(false);
        }
        disableControls(*child);
    }
}

std::shared_ptr<host::GSLayer> ComparisonTool::neighbourLayer(int offset) const {
    auto* controller = editViewController();
    if (!controller) {
        return nullptr;
    }
    const auto& view = *controller->graphicView();
    // Signed arithmetic is needed here: with the first layer active, an offset of -1 must give -1,
    // not wrap to a huge unsigned index.
    const auto count = std::ptrdiff_t(view.layers().size());
    const auto active = std::ptrdiff_t(view.activeIndex());
    const auto index = active + offset;
    // The active index is checked too, because it is used for a transform below. An empty view,
    // with count 0, returns here.
    if (active >= count || index < 0 || index >= count) {
        return nullptr;
    }
    // On the same line when the origins lie less than half a line apart across the writing direction.
    const QPointF activeOrigin = view.transformForLayer(std::size_t(active)).map(QPointF());
    const QPointF origin = view.transformForLayer(std::size_t(index)).map(QPointF());
    const bool vertical = controller->writingDirection() & verticalWritingBit;
    const double distance =
        vertical ? std::abs(origin.x() - activeOrigin.x()) : std::abs(origin.y() - activeOrigin.y());
    // With a line height of 1000, a neighbour whose origin is 0 away is returned, but one 500 or
    // more away gives null, since the comparison is strict.
    return distance < view.lineHeight() * 0.5 ? view.layers()[std::size_t(index)] : nullptr;
}

QWidget* ComparisonTool::layerInspector(const LayerComparisonInfo& info) {
    auto* controller = editViewController();
    if (!controller) {
        return nullptr;
    }
    const auto& shown = isAlternativeMode() ? info.compLayer() : info.comparison.baseLayer;
    const auto glyph = shown ? shown->glyph() : nullptr;
    // The icon category wins over the writing direction. Without a shown layer or its glyph, the
    // writing direction alone decides.
    const char* className = glyph && glyph->category() == "Icon" ? "InspectorViewIconController"
                            : controller->writingDirection() & verticalWritingBit
                                ? "InspectorViewGlyphVerticalController"
                                : "InspectorViewGlyphController";
    // An empty entry means the class was not tried yet. A filled entry holding a null pointer
    // means there is no widget to show.
    auto& made = hostInspectors_[className];
    if (!made) {
        // Tried once: a class the host lacks stays unavailable.
        auto inspector = host::makeHostInspector(className);
        if (inspector) {
            disableControls(*inspector);
        }
        // The QPointer does not own the widget. It turns null if the widget is deleted elsewhere,
        // and the check below then returns no inspector.
        made = QPointer<QWidget>(inspector.release());
    }
    QWidget* inspector = *made;
    if (!inspector) {
        return nullptr;
    }
    if (auto* glyphInspector = qobject_cast<host::InspectorViewGlyphController*>(inspector)) {
        auto previous = neighbourLayer(-1);
        auto next = neighbourLayer(+1);
        // The neighbours come from the edit view and so belong to the open font. In the
        // alternative mode they are exchanged for their matches in the compared font, so that they
        // fit the layer shown; one without a match becomes null.
        if (isAlternativeMode()) {
            previous = previous ? versionLayer(info, *previous) : nullptr;
            next = next ? versionLayer(info, *next) : nullptr;
        }
        glyphInspector->setPreviousLayer(std::move(previous));
        glyphInspector->setNextLayer(std::move(next));
        glyphInspector->setRepresentedObject(shown);
    }
    // Repeated on each call, so controls that were enabled or added since the last one end up
    // disabled as well.
    disableControls(*inspector);
    return inspector;
}

} // namespace quorvel
