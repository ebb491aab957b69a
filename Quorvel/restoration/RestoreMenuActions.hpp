#pragma once

// The target of the five restore menu items: each item carries a RestorationInfo as its data, and its action
// starts the matching restore. After a glyph restore the edit view shows the restored glyph beside the current one.
//
//     auto* handler = new RestoreMenuActions(editViewController, tool);
//     for (auto* action : RestoreMenuActions::makeRestoreActions(info, handler, menu)) { menu->addAction(action); }

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QObject>
#include <QPointer>

#include "Quorvel/restoration/VersionRestorer.hpp"
#include "host/shell/GSEditViewController.hpp"

class QAction;

Q_DECLARE_METATYPE(std::shared_ptr<quorvel::RestorationInfo>)

namespace quorvel::host {
class GSGraphicView;
}

namespace quorvel {

/// Puts the glyphs, each by its layer of the active layer's master, in place of the active layer (at the end of a
/// line without one); the first of them becomes active and the rest of the line stays.
void replaceActiveLayersWithGlyphs(host::GSGraphicView& view,
                                   const std::vector<std::shared_ptr<host::GSGlyph>>& glyphs);

/// Runs a task to its end without anyone waiting for it.
template <class T> void detachTask(QCoro::Task<T> task) {
    QCoro::connect(std::move(task), qApp, [](auto&&...) {});
}

class RestoreMenuActions : public QObject {
    Q_OBJECT
public:
    explicit RestoreMenuActions(host::GSEditViewController* editViewController, QObject* parent = nullptr);

    host::GSEditViewController* editViewController() const { return editViewController_; }

    /// The five restore items, each with `handler` as target and `info` as data, in menu order.
    static std::vector<QAction*> makeRestoreActions(const std::shared_ptr<RestorationInfo>& info,
                                                    RestoreMenuActions* handler, QObject* parent);

    using GlyphOperation = std::function<QCoro::Task<std::shared_ptr<host::GSGlyph>>(std::shared_ptr<RestorationInfo>)>;
    using LayerOperation = std::function<QCoro::Task<std::shared_ptr<host::GSLayer>>(std::shared_ptr<RestorationInfo>)>;
    /// Runs a glyph restore; then shows the restored glyph and the info's base glyph in the edit view, if any.
    QCoro::Task<void> performGlyphRestoration(GlyphOperation operation, std::shared_ptr<RestorationInfo> info);
    static QCoro::Task<void> performLayerRestoration(LayerOperation operation, std::shared_ptr<RestorationInfo> info);

public Q_SLOTS:
    // The sender is a QAction whose data holds the RestorationInfo.
    void restoreGlyphReplaceCurrent();
    void restoreGlyphAsAlternativeGlyph();
    void restoreLayerReplaceCurrent();
    void restoreLayerAsBackupLayer();
    void restoreLayerAsBackground();

private:
    std::shared_ptr<RestorationInfo> senderInfo(const char* kind);
    void startGlyph(GlyphOperation operation);
    void startLayer(LayerOperation operation);

    QPointer<host::GSEditViewController> editViewController_;
};

} // namespace quorvel
