/*
 * Lays out one edit tab and keeps its inspector area in step with the active layer and the
 * window's current tool. A layer change in the graphic view arrives by signal, goes to the glyph
 * inspector and the registered inspectors, and ends in a fresh choice between those and the tool's
 * own panes. The tool's panes are only borrowed: they are placed in the inspector area while shown
 * and detached again before the tab goes away.
 */
#include "host/shell/GSEditViewController.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSInspectorViewController.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/GlyphsPathPlugin.hpp"
#include "host/shell/InspectorViewGlyphController.hpp"
#include "host/shell/PluginRegistry.hpp"

namespace quorvel::host {

GSEditViewController::GSEditViewController(GSWindowController* windowController,
                                           std::vector<std::shared_ptr<GSLayer>> layers, QWidget* parent)
    : QWidget(parent), windowController_(windowController), graphicView_(new GSGraphicView(*this, this)),
      glyphInspector_(new InspectorViewGlyphController(this)), inspectorArea_(new QWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(graphicView_, 1);
    auto* inspectorLayout = new QHBoxLayout(inspectorArea_);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->addWidget(glyphInspector_, 1);
    layout->addWidget(inspectorArea_);
    glyphInspector_->awakeFromNib();
    addRegisteredInspectors();
    connect(graphicView_, &GSGraphicView::activeLayerDidChange, this, &GSEditViewController::activeLayerDidChange);
    // The layers go in last, once the inspectors exist and the signal is connected, so that a
    // change of active layer made here reaches them.
    graphicView_->setLayers(std::move(layers));
}

GSEditViewController::~GSEditViewController() {
    // Must run in the destructor body: the base class deletes child widgets, and a tool's pane
    // still inside the inspector area would be deleted with them.
    releaseToolPanes({});
}

std::shared_ptr<GSLayer> GSEditViewController::activeLayer() const {
    return graphicView_->activeLayer();
}

QString GSEditViewController::title() const {
    QStringList names;
    for (const auto& layer : graphicView_->layers()) {
        // A layer without a glyph adds nothing to the title, while a glyph without a name counts
        // as "?".
        if (auto glyph = layer->glyph()) {
            names << QString::fromStdString(glyph->name().value_or("?"));
        }
        // Four names are enough, so a long text gets a short title such as "a b c d …".
        if (names.size() == 4) {
            names << QStringLiteral("…");
            break;
        }
    }
    return names.isEmpty() ? tr("Empty") : names.join(QLatin1Char(' '));
}

GlyphsPathPlugin* GSEditViewController::currentTool() const {
    return windowController_ ? windowController_->currentTool() : nullptr;
}

void GSEditViewController::addRegisteredInspectors() {
    for (const auto& entry : PluginRegistry::shared().inspectors()) {
        // Entries are matched by name, so a repeated call adds just those this tab has not met
        // yet.
        if (std::find(inspectorNames_.begin(), inspectorNames_.end(), entry.name) != inspectorNames_.end()) {
            continue;
        }
        auto inspector = entry.make();
        // Noted before the null check, so a factory that made nothing is not asked again by this
        // tab.
        inspectorNames_.push_back(entry.name);
        if (!inspector) {
            continue;
        }
        inspector->setEditViewController(this);
        if (QWidget* view = inspector->view()) {
            inspectorArea_->layout()->addWidget(view);
        }
        // An inspector added to a tab already in use would otherwise show nothing until the next
        // layer change.
        if (auto layer = activeLayer()) {
            inspector->setRepresentedLayers({layer});
        }
        inspectors_.push_back(std::move(inspector));
    }
}

void GSEditViewController::activeLayerDidChange() {
    auto layer = activeLayer();
    glyphInspector_->setRepresentedObject(layer);
    NotificationCenter::defaultCenter().post(GSUpdateInterface);
    for (const auto& inspector : inspectors_) {
        // With no active layer the inspectors get an empty list, not a list holding a null.
        inspector->setRepresentedLayers(layer ? std::vector{layer} : std::vector<std::shared_ptr<GSLayer>>{});
    }
    updateInspectorPanes();
}

void GSEditViewController::releaseToolPanes(const std::vector<QWidget*>& kept) {
    for (const auto& pane : toolPanes_) {
        // The QPointer reads null once the tool has deleted a pane, so such a pane is skipped.
        if (pane && std::find(kept.begin(), kept.end(), pane.data()) == kept.end()) {
            inspectorArea_->layout()->removeWidget(pane);
            pane->hide();
            pane->setParent(nullptr);
        }
    }
    // Kept panes leave the list too; updateInspectorPanes() enters them again as it shows them.
    toolPanes_.clear();
}

void GSEditViewController::updateInspectorPanes() {
    auto* tool = currentTool();
    const bool inFront = windowController_ && windowController_->activeEditViewController() == this;
    // No value means the usual inspectors are shown, while an empty list from the tool still hides
    // them. A tab that is not in front gets no value and so gives its panes up.
    const auto panes = tool && inFront ? tool->inspectorViewControllers() : std::nullopt;
    releaseToolPanes(panes.value_or(std::vector<QWidget*>{}));
    glyphInspector_->setVisible(!panes);
    for (const auto& inspector : inspectors_) {
        if (QWidget* view = inspector->view()) {
            view->setVisible(!panes);
        }
    }
    if (!panes) {
        return;
    }
    for (QWidget* pane : *panes) {
        if (!pane) {
            continue;
        }
        // Removed first so that the panes stand in the tool's order.
        inspectorArea_->layout()->removeWidget(pane);
        inspectorArea_->layout()->addWidget(pane);
        pane->show();
        toolPanes_.emplace_back(pane);
    }
}

std::vector<QWidget*> GSEditViewController::toolInspectorPanes() const {
    std::vector<QWidget*> panes;
    // Leaves out panes the tool has deleted since they were shown.
    for (const auto& pane : toolPanes_) {
        if (pane) {
            panes.push_back(pane);
        }
    }
    return panes;
}

} // namespace quorvel::host
