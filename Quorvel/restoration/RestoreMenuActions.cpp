/*
 * Builds the restore menu items and turns a click on one of them into a running restore.
 * makeRestoreActions stores the shared info in each action and connects it to a slot. The slot
 * picks the VersionRestorer operation, senderInfo reads the info back from the clicked action, and
 * the restore then runs as a detached task. When a glyph restore succeeds, the active place of the
 * edit tab is filled with the restored glyph and the current one.
 */
#include "Quorvel/restoration/RestoreMenuActions.hpp"

#include <QAction>

#include "Quorvel/restoration/RestorationLogging.hpp"
#include "Quorvel/restoration/RestorationStrings.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"

namespace quorvel {

namespace {

// A sender that is no action, data of another type and a stored null pointer all come out as null,
// so the caller has one case to handle.
std::shared_ptr<RestorationInfo> infoOf(QObject* sender) {
    auto* action = qobject_cast<QAction*>(sender);
    if (!action || !action->data().canConvert<std::shared_ptr<RestorationInfo>>()) {
        return nullptr;
    }
    return action->data().value<std::shared_ptr<RestorationInfo>>();
}

} // namespace

// With A B C in the line, B active and the glyphs R and O given, the line becomes A R O C and R is
// active at index 1.
void replaceActiveLayersWithGlyphs(host::GSGraphicView& view,
                                   const std::vector<std::shared_ptr<host::GSGlyph>>& glyphs) {
    auto active = view.activeLayer();
    const auto master = active ? active->associatedMasterId() : std::string();
    std::vector<std::shared_ptr<host::GSLayer>> replacing;
    for (const auto& glyph : glyphs) {
        auto layer = glyph ? glyph->layerForId(master) : nullptr;
        // A glyph without a layer for this master is shown by its first layer; null glyphs and
        // glyphs without layers are left out.
        if (!layer && glyph && glyph->countOfLayers() > 0) {
            layer = glyph->objectInLayersAtIndex(0);
        }
        if (layer) {
            replacing.push_back(layer);
        }
    }
    // Only the active place changes: the designer's text around it stays as typed.
    auto layers = view.layers();
    // Without an active layer this is the end position, 3 for a line of three. With one, the
    // position stays usable after the erase below because it is then at most the new size.
    const std::size_t at = active ? view.activeIndex() : layers.size();
    if (active) {
        layers.erase(layers.begin() + std::ptrdiff_t(at));
    }
    layers.insert(layers.begin() + std::ptrdiff_t(at), replacing.begin(), replacing.end());
    view.setLayers(std::move(layers));
    if (!replacing.empty()) {
        view.setActiveIndex(at);
    }
}

RestoreMenuActions::RestoreMenuActions(host::GSEditViewController* editViewController, QObject* parent)
    : QObject(parent), editViewController_(editViewController) {}

// The actions belong to parent, while handler only receives their signals. Each action's data
// shares ownership of the info, which therefore lives at least as long as the items.
std::vector<QAction*> RestoreMenuActions::makeRestoreActions(const std::shared_ptr<RestorationInfo>& info,
                                                             RestoreMenuActions* handler, QObject* parent) {
    struct Item {
        const char* titleKey;
        void (RestoreMenuActions::*slot)();
    };
    static constexpr Item items[] = {
        {"action.restore-glyph-as-replacement.title.generic", &RestoreMenuActions::restoreGlyphReplaceCurrent},
        {"action.restore-glyph-as-alternative.title.generic", &RestoreMenuActions::restoreGlyphAsAlternativeGlyph},
        {"action.restore-layer-as-replacement.title.generic", &RestoreMenuActions::restoreLayerReplaceCurrent},
        {"action.restore-layer-as-backup.title.generic", &RestoreMenuActions::restoreLayerAsBackupLayer},
        {"action.restore-layer-as-background.title.generic", &RestoreMenuActions::restoreLayerAsBackground},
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
std::shared_ptr<RestorationInfo> RestoreMenuActions::senderInfo(const char* kind) {
    // sender() is set only while a slot runs from a signal, so the info is read here, before the
    // coroutine starts. A slot called directly ends in the error branch.
    auto info = infoOf(sender());
    if (!info) {
        qCCritical(log::restorationHandler, "restoring %s failed: invalid restore info", kind);
        host::GSApplication::shared().beep();
    }
    return info;
}

void RestoreMenuActions::startGlyph(GlyphOperation operation) {
    if (auto info = senderInfo("glyph")) {
        detachTask(performGlyphRestoration(std::move(operation), std::move(info)));
    }
}

void RestoreMenuActions::startLayer(LayerOperation operation) {
    if (auto info = senderInfo("layer")) {
        detachTask(performLayerRestoration(std::move(operation), std::move(info)));
    }
}

QCoro::Task<void> RestoreMenuActions::performGlyphRestoration(GlyphOperation operation,
                                                              std::shared_ptr<RestorationInfo> info) {
    // The restore may wait for a dialog, and this object or its edit view can be gone by then.
    // After the wait members are reached through the guarded pointer alone; info and operation
    // live in the coroutine's own frame.
    QPointer<RestoreMenuActions> self(this);
    auto glyph = co_await operation(info);
    // A null glyph means the restore failed or was cancelled, and the tab stays as it is.
    if (!glyph || !self || !self->editViewController_) {
        co_return;
    }
    if (auto* view = self->editViewController_->graphicView()) {
        replaceActiveLayersWithGlyphs(*view, {glyph, info->baseGlyph_});
    }
}

// Needs no handler object and touches no tab: for a replacement, restoreLayer switches the tabs
// itself.
QCoro::Task<void> RestoreMenuActions::performLayerRestoration(LayerOperation operation,
                                                              std::shared_ptr<RestorationInfo> info) {
    co_await operation(std::move(info));
}

void RestoreMenuActions::restoreGlyphReplaceCurrent() {
    startGlyph(&VersionRestorer::restoreGlyphAsReplacement);
}
void RestoreMenuActions::restoreGlyphAsAlternativeGlyph() {
    startGlyph(&VersionRestorer::restoreGlyphAsAlternative);
}
void RestoreMenuActions::restoreLayerReplaceCurrent() {
    startLayer(&VersionRestorer::restoreLayerAsReplacement);
}
void RestoreMenuActions::restoreLayerAsBackupLayer() {
    startLayer(&VersionRestorer::restoreLayerAsBackupLayer);
}
void RestoreMenuActions::restoreLayerAsBackground() {
    startLayer(&VersionRestorer::restoreLayerAsBackground);
}

} // namespace quorvel
