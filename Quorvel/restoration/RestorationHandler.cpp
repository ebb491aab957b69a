/*
 * Offers menu actions that bring a glyph or layer back from another version, and runs the chosen
 * one. Each action carries its RestorationInfo as data; the slot it triggers reads that info from
 * the sender and starts a detached coroutine with the matching operation. After a glyph operation
 * the edit view is updated to show the result next to the base glyph, while a layer operation
 * needs no further step here.
 */
#include "Quorvel/restoration/RestorationHandler.hpp"

#include <QAction>

#include "Quorvel/restoration/RestorationLogging.hpp"
#include "Quorvel/restoration/RestorationStrings.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"

namespace quorvel {

namespace {

// Gives null when the sender is no QAction, which includes a slot called directly with no sender,
// or when its data holds no RestorationInfo.
std::shared_ptr<RestorationInfo> infoOf(QObject* sender) {
    auto* action = qobject_cast<QAction*>(sender);
    if (!action || !action->data().canConvert<std::shared_ptr<RestorationInfo>>()) {
        return nullptr;
    }
    return action->data().value<std::shared_ptr<RestorationInfo>>();
}

} // namespace

// Puts one layer per glyph where the active layer was. Null glyphs and glyphs without layers are
// skipped.
void replaceActiveLayersWithGlyphs(host::GSGraphicView& view,
                                   const std::vector<std::shared_ptr<host::GSGlyph>>& glyphs) {
    auto active = view.activeLayer();
    // With no active layer the id stays empty, and the choice is left to the lookup and its
    // fallback below.
    const auto master = active ? active->associatedMasterId() : std::string();
    std::vector<std::shared_ptr<host::GSLayer>> replacing;
    for (const auto& glyph : glyphs) {
        auto layer = glyph ? glyph->layerForId(master) : nullptr;
        // A glyph that has no layer for this master is still shown, by its first layer.
        if (!layer && glyph && glyph->countOfLayers() > 0) {
            layer = glyph->objectInLayersAtIndex(0);
        }
        if (layer) {
            replacing.push_back(layer);
        }
    }
    // Only the active place changes: the designer's text around it stays as typed.
    auto layers = view.layers();
    // With layers A, B, C and B active, at is 1, and two new layers G and H give A, G, H, C. With
    // nothing active, at is 3 and they go to the end.
    const std::size_t at = active ? view.activeIndex() : layers.size();
    if (active) {
        layers.erase(layers.begin() + std::ptrdiff_t(at));
    }
    layers.insert(layers.begin() + std::ptrdiff_t(at), replacing.begin(), replacing.end());
    view.setLayers(std::move(layers));
    // The index is set only after setLayers, since it refers to the new list, where it points at
    // the first inserted layer.
    if (!replacing.empty()) {
        view.setActiveIndex(at);
    }
}

RestorationHandler::RestorationHandler(host::GSEditViewController* editViewController, QObject* parent)
    : QObject(parent), editViewController_(editViewController) {}

// The actions belong to parent, and the caller gets them in menu order. All of them share the one
// info, and the handler must be a live object when they are connected.
std::vector<QAction*> RestorationHandler::makeRestoreActions(const std::shared_ptr<RestorationInfo>& info,
                                                             RestorationHandler* handler, QObject* parent) {
    struct Item {
        const char* titleKey;
        void (RestorationHandler::*slot)();
    };
    static constexpr Item items[] = {
        {"action.restore-glyph-as-replacement.title.generic", &RestorationHandler::restoreGlyphReplaceCurrent},
        {"action.restore-glyph-as-alternative.title.generic", &RestorationHandler::restoreGlyphAsAlternativeGlyph},
        {"action.restore-layer-as-replacement.title.generic", &RestorationHandler::restoreLayerReplaceCurrent},
        {"action.restore-layer-as-backup.title.generic", &RestorationHandler::restoreLayerAsBackupLayer},
        {"action.restore-layer-as-background.title.generic", &RestorationHandler::restoreLayerAsBackground},
    };
    std::vector<QAction*> actions;
    for (const auto& item : items) {
        auto* action = new QAction(restorationString(item.titleKey), parent);
        action->setData(QVariant::fromValue(info));
        QObject::connect(action, &QAction::triggered, handler, item.slot);
        actions.push_back(action);
    }
    return actions;
}

/// The sender's info, or nothing after logging and beeping for an item without one.
std::shared_ptr<RestorationInfo> RestorationHandler::senderInfo(const char* kind) {
    // sender() is valid only while the slot runs, so the info is fetched here, before any
    // coroutine starts.
    auto info = infoOf(sender());
    if (!info) {
        qCCritical(log::restorationHandler, "restoring %s failed: invalid restore info", kind);
        host::GSApplication::shared().beep();
    }
    return info;
}

// Returns without waiting for the restoration to finish; without a valid info nothing is started.
void RestorationHandler::startGlyph(GlyphOperation operation) {
    if (auto info = senderInfo("glyph")) {
        detachTask(performGlyphRestoration(std::move(operation), std::move(info)));
    }
}

void RestorationHandler::startLayer(LayerOperation operation) {
    if (auto info = senderInfo("layer")) {
        detachTask(performLayerRestoration(std::move(operation), std::move(info)));
    }
}

// The operation and info are taken by value so that the coroutine keeps them alive after
// startGlyph has returned.
QCoro::Task<void> RestorationHandler::performGlyphRestoration(GlyphOperation operation,
                                                              std::shared_ptr<RestorationInfo> info) {
    // The handler can be destroyed while the operation is suspended. The QPointer then turns null,
    // so members are reached only through self after the await.
    QPointer<RestorationHandler> self(this);
    auto glyph = co_await operation(info);
    if (!glyph || !self || !self->editViewController_) {
        co_return;
    }
    if (auto* view = self->editViewController_->graphicView()) {
        // The restored glyph comes first and therefore becomes the active one, with the base glyph
        // right after it for comparison.
        replaceActiveLayersWithGlyphs(*view, {glyph, info->baseGlyph_});
    }
}

// Touches no member after the await, so it needs no guard against the handler going away.
QCoro::Task<void> RestorationHandler::performLayerRestoration(LayerOperation operation,
                                                              std::shared_ptr<RestorationInfo> info) {
    co_await operation(std::move(info));
}

void RestorationHandler::restoreGlyphReplaceCurrent() {
    startGlyph(&IntegrationCoordinator::restoreGlyphAsReplacement);
}
void RestorationHandler::restoreGlyphAsAlternativeGlyph() {
    startGlyph(&IntegrationCoordinator::restoreGlyphAsAlternative);
}
void RestorationHandler::restoreLayerReplaceCurrent() {
    startLayer(&IntegrationCoordinator::restoreLayerAsReplacement);
}
void RestorationHandler::restoreLayerAsBackupLayer() {
    startLayer(&IntegrationCoordinator::restoreLayerAsBackupLayer);
}
void RestorationHandler::restoreLayerAsBackground() {
    startLayer(&IntegrationCoordinator::restoreLayerAsBackground);
}

} // namespace quorvel
