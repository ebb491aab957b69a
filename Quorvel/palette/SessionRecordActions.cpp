/*
 * Builds the menu of actions for one recorded version of a font file and carries those actions
 * out. makeRecordActionsMenu boxes the Record into the items and holds the session weakly; a
 * triggered item goes through a main-thread entry point that checks its data, beeps when it cannot
 * act, and otherwise starts a coroutine. The coroutines openInNewWindow, saveToFile and
 * openTabWith load on other threads and do their interface work inside performDisplayAction.
 * ChangesetStore's memory cache links the two halves: openTabWith fills it, and the menu reads its
 * change counts from it without loading anything.
 */
#include "Quorvel/palette/SessionRecordActions.hpp"

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/model/QtText.hpp"

#include <array>
#include <random>
#include <system_error>
#include <unordered_set>

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/changesets/GitChangesetCoordinator.hpp"
#include "Quorvel/core/FontExtensions.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/core/Logging.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/core/TextAttributes.hpp"
#include "Quorvel/palette/PaletteStrings.hpp"
#include "Quorvel/platform/BackgroundThreads.hpp"
#include "Quorvel/platform/FreedesktopNotificationCenter.hpp"
#include "Quorvel/proofer/FontProoferComparison.hpp"
#include "Quorvel/proofer/ProofWriter.hpp"
#include "Quorvel/proofer/ProoferStrings.hpp"
#include "Quorvel/restoration/RestorationInfo.hpp"
#include "Quorvel/restoration/RestoreMenuActions.hpp"
#include "Quorvel/restoration/VersionRestorer.hpp"
#include "Quorvel/ui-kit/ActionErrorDisplay.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/MenuHelpers.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"
#include "Quorvel/ui-kit/UserNotificationsCoordinator.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel::palette {

namespace {

using RecordActions::TabKind;

QString fileName(const Record& record) {
    return toQString(record.filePath.lastComponent().value_or(""));
}

QWidget* documentWindow(const core::Session& session) {
    const auto document = session.document();
    return document ? document->windowController() : nullptr;
}

// Unboxes an item's data. The exact type comparison refuses values that Qt could merely convert to
// a Record, so an item without data, or one carrying a string such as the commit hash, gives
// nothing and the callers beep.
std::optional<Record> recordOf(const QVariant& object) {
    if (!object.isValid() || !object.canConvert<Record>() || object.metaType() != QMetaType::fromType<Record>()) {
        return std::nullopt;
    }
    return object.value<Record>();
}

bool isGlyphKind(TabKind kind) {
    return kind == TabKind::changedGlyphs || kind == TabKind::addedGlyphs || kind == TabKind::modifiedGlyphs;
}

/// Whether a change passes the tab's kind.
bool keeps(TabKind kind, FontChangeset::Status status) {
    // The changed kinds take whatever status a change has, while the added and modified kinds take
    // just their own. An added layer therefore passes changedLayers and addedLayers but not
    // modifiedLayers.
    switch (kind) {
    case TabKind::changedGlyphs:
    case TabKind::changedLayers:
        return true;
    case TabKind::addedGlyphs:
    case TabKind::addedLayers:
        return status == FontChangeset::Status::added;
    case TabKind::modifiedGlyphs:
    case TabKind::modifiedLayers:
        return status == FontChangeset::Status::modified;
    }
    return false;
}

// A function-local static, built on first use, so installing a panel does not depend on the order
// in which globals are initialised.
Hook<const RecordActions::SavePanel>& installedSavePanel() {
    static Hook<const RecordActions::SavePanel> hook;
    return hook;
}

Hook<UserNotificationCenter>& installedSaveNotificationCenter() {
    static Hook<UserNotificationCenter> hook;
    return hook;
}

/// Puts a copy of `source` (a file or a package folder) at `destination`. A file already there is replaced only
/// once the copy is complete beside it, so a failure never loses it.
void placeReplacingExisting(const std::filesystem::path& source, const std::filesystem::path& destination) {
    namespace fs = std::filesystem;
    std::random_device random;
    // Names a hidden neighbour of the destination, for example ".Sans.glyphs.saving-123" for
    // "Sans.glyphs". Staying in the same folder matters: a rename works only within one file
    // system, which a system temporary folder might not share.
    const auto sibling = [&](std::string_view purpose) {
        return destination.parent_path() /
               ("." + destination.filename().string() + "." + std::string(purpose) + "-" + std::to_string(random()));
    };
    const auto fresh = sibling("saving");
    try {
        fs::copy(source, fresh, fs::copy_options::recursive);
    } catch (...) {
        // The half-written copy is removed and the first error passed on. The error code keeps a
        // failed clean-up from throwing in its place. Up to here the destination has not been
        // touched.
        std::error_code ignored;
        fs::remove_all(fresh, ignored);
        throw;
    }
    std::error_code ec;
    // symlink_status looks at the destination itself, so a link to a folder counts as a link and
    // is replaced like a file. Passing `ec` makes a missing destination an ordinary answer instead
    // of an exception.
    const bool folderInvolved = fs::is_directory(fresh) || fs::is_directory(fs::symlink_status(destination, ec));
    // One rename is enough for a file over a file, and for a file or a folder where nothing exists
    // yet. The longer way below is left for an existing destination when either side is a folder.
    if (!folderInvolved || !fs::exists(fs::symlink_status(destination, ec))) {
        fs::rename(fresh, destination, ec); // replaces a file atomically
        if (ec) {
            std::error_code ignored;
            fs::remove_all(fresh, ignored);
            throw fs::filesystem_error("cannot save the version", fresh, destination, ec);
        }
        return;
    }
    // A folder cannot replace another in one step: the old one steps aside until the new one is in place.
    const auto previous = sibling("replaced");
    fs::rename(destination, previous);
    fs::rename(fresh, destination, ec);
    // The new copy did not get into place, so the old item is moved back under its own name before
    // the error is reported.
    if (ec) {
        std::error_code ignored;
        fs::rename(previous, destination, ignored);
        fs::remove_all(fresh, ignored);
        throw fs::filesystem_error("cannot save the version", fresh, destination, ec);
    }
    // The new version is in place by now, so trouble with deleting the old one is not reported as
    // a failed save.
    fs::remove_all(previous, ec);
}

/// A restore text of the restoring layer with the names put in as they are: the Markdown that marks them in the
/// template is dropped first, so no name is read as markup.
template <class... Names> QString restoreText(const std::string& key, const Names&... names) {
    const auto plain =
        QString::fromStdString(core::AttributedText::fromMarkdown(restorationString(key).toStdString()).string());
    // QString::arg cannot be called without arguments, so texts that take no names return here.
    // With several names, one call fills the places in a single pass, and a name that itself
    // contains "%2" is left as it is.
    if constexpr (sizeof...(Names) == 0) {
        return plain;
    } else {
        return plain.arg(names...);
    }
}

/// The "Restoration" item: a submenu with the glyph heading, the two glyph restores, a separator, the layer heading
/// and the three layer restores, each explained in its tool tip.
QAction* makeRestorationItem(const std::shared_ptr<RestorationInfo>& info, RestoreMenuActions* handler,
                             QObject* parent) {
    const auto& table = restorationStrings();
    const QString glyph = toQString(info->baseGlyphName_);
    // Without a base font there is nothing to ask for another name, so the glyph's own name stands
    // in.
    const QString alternative =
        info->baseFont_ ? toQString(info->baseFont_->saveNameForName(info->baseGlyphName_)) : glyph;
    const QString restored = toQString(info->restorationGlyphName_);
    const QString layer = info->baseLayer_ ? toQString(info->baseLayer_->nameUI()) : QString();
    const QString restoredLayer = info->restorationLayer_ ? toQString(info->restorationLayer_->nameUI()) : QString();
    // The names the layer restores give: the present time for the current layer's backup, the version's date for
    // a layer restored as a backup layer.
    const QString now = restorationDateText(QDateTime::currentDateTime());
    const QString versionDate = restorationDateText(info->versionDate());

    auto* item = new QAction(strings::text(table, "restoration"), parent);
    // Without a parent, since `parent` need not be a widget. The menu lives until the item is
    // destroyed and in turn owns the restore actions and headings made with it as parent.
    auto* submenu = new QMenu();
    // QMenu does not show its actions' tool tips by default, and here they carry the explanations.
    submenu->setToolTipsVisible(true);
    QObject::connect(item, &QObject::destroyed, submenu, &QObject::deleteLater);
    // In menu order: glyph as replacement, as alternative; layer as replacement, as backup layer, as background.
    const auto restores = RestoreMenuActions::makeRestoreActions(info, handler, submenu);
    // Texts and actions are matched by position alone, so this order has to follow
    // makeRestoreActions. Within a text, the order of the names follows the template's numbered
    // places: the first name fills %1, the second %2.
    const std::array<std::pair<QString, QString>, 5> texts{{
        {restoreText("action.restore-glyph-as-replacement.title.specific"),
         restoreText("action.restore-glyph-as-replacement.description.specific", glyph, alternative, restored)},
        {restoreText("action.restore-glyph-as-alternative.title.specific", alternative),
         restoreText("action.restore-glyph-as-alternative.description.specific", restored, alternative, glyph)},
        {restoreText("action.restore-layer-as-replacement.title.specific"),
         restoreText("action.restore-layer-as-replacement.description.specific", now, restoredLayer)},
        {restoreText("action.restore-layer-as-backup.title.specific"),
         restoreText("action.restore-layer-as-backup.description.specific", restoredLayer, versionDate)},
        {restoreText("action.restore-layer-as-background.title.specific"),
         restoreText("action.restore-layer-as-background.description.specific", restoredLayer)},
    }};
    for (std::size_t index = 0; index < restores.size() && index < texts.size(); ++index) {
        restores[index]->setText(menuItemTitle(texts[index].first));
        restores[index]->setToolTip(texts[index].second);
    }
    submenu->addAction(headingMenuItem(strings::text(table, "heading.glyph").arg(glyph), false, submenu));
    // The split between the headings is by position too: the first two actions are the glyph
    // restores and the rest, from index 2 on, are the layer restores.
    submenu->addAction(restores[0]);
    submenu->addAction(restores[1]);
    submenu->addSeparator();
    submenu->addAction(headingMenuItem(strings::text(table, "heading.layer").arg(layer), false, submenu));
    for (std::size_t index = 2; index < restores.size(); ++index) {
        submenu->addAction(restores[index]);
    }
    item->setMenu(submenu);
    return item;
}

// Starts a task nobody waits for. Its result is dropped, so what the user should see of a failure
// has to be shown within the task.
void startTask(QCoro::Task<void> task) {
    QCoro::connect(std::move(task), qApp, [] {});
}

} // namespace

// Counts the changes that can still be shown in the given font, glyphs first and layers second. A
// changed glyph missing from the font is skipped with its layers, and a changed layer is skipped
// when the glyph no longer has it. With A added, B modified and C modified but gone from the font,
// the glyph counts are total 2, added 1, modified 1.
std::pair<ChangeCounts, ChangeCounts> changeCounts(const FontChangeset& changeset, const host::GSFont& font,
                                                   const std::optional<std::filesystem::path>& fileURL) {
    ChangeCounts glyphs;
    ChangeCounts layers;
    const auto count = [](ChangeCounts& counts, FontChangeset::Status status) {
        ++counts.total;
        // Each call raises the total and exactly one of the other two, so total is always added
        // plus modified.
        ++(status == FontChangeset::Status::added ? counts.added : counts.modified);
    };
    for (const auto& [name, changed] : changeset.glyphs) {
        const auto glyph = font.glyphForName(name);
        if (!glyph) {
            continue;
        }
        count(glyphs, changed.info.status);
        // The changeset identifies layers by storage name, so the glyph's layers are turned into
        // the same keys first. Two layers sharing a name make one key and are counted once.
        std::unordered_set<LayerID> keys;
        for (const auto& layer : glyph->sortedLayers()) {
            keys.insert(LayerID(core::storageLayerName(*layer, fileURL)));
        }
        for (const auto& [key, info] : changed.layers) {
            if (keys.contains(key)) {
                count(layers, info.status);
            }
        }
    }
    return {glyphs, layers};
}

// The session may be null: the counts are then left out, and the items that need a session beep
// when triggered. The restoration item appears only when both the info and its handler are given
// and the info is about this very record.
std::vector<QAction*> makeRecordActionsMenu(const std::shared_ptr<core::Session>& session, const Record& record,
                                            QObject* parent, const std::shared_ptr<RestorationInfo>& restorationInfo,
                                            RestoreMenuActions* restorationHandler) {
    const auto& table = strings::actions();
    // The menu must not keep a closed document's session alive, so the items hold it weakly and
    // lock it when triggered.
    const std::weak_ptr<core::Session> weakSession = session;
    const QVariant boxed = QVariant::fromValue(record);
    std::vector<QAction*> items;
    const auto item = [&](const QString& title, QVariant data, std::function<void(QAction*)> perform) {
        auto* action = new QAction(menuItemTitle(title), parent);
        action->setData(std::move(data));
        // The action is also the context of the connection, so the connection ends with it and the
        // captured pointer is not used afterwards.
        QObject::connect(action, &QAction::triggered, action, [action, perform] { perform(action); });
        return action;
    };
    const auto separator = [&] {
        auto* action = new QAction(parent);
        action->setSeparator(true);
        return action;
    };
    // Wraps a body that needs the session. The record is read from the action's data at the moment
    // of the trigger, so one body can serve items with different data.
    const auto withSession = [weakSession](auto body) {
        return [weakSession, body](QAction* action) {
            if (const auto session = weakSession.lock()) {
                body(session, action->data());
            } else {
                systemBeep();
            }
        };
    };

    items.push_back(headingMenuItem(
        toQString(quorvel::strings::formatted(table.text("file-from-version.heading.leading", "%@ from Version:"),
                                              fileName(record).toStdString())),
        false, parent));
    items.push_back(item(strings::text(table, "open-in-new-window.button"), boxed,
                         withSession(RecordActions::openFileAtVersionInNewWindow)));
    items.push_back(item(strings::text(table, "save-to.button.continuation"), boxed,
                         withSession(RecordActions::saveFileAtVersionTo)));
    if (restorationInfo && restorationHandler && restorationInfo->record == record) {
        items.push_back(separator());
        items.push_back(makeRestorationItem(restorationInfo, restorationHandler, parent));
    }
    items.push_back(separator());

    std::optional<std::pair<ChangeCounts, ChangeCounts>> counts;
    const auto document = session ? session->document() : nullptr;
    if (document && document->fileURL() && document->font()) {
        // Only a changeset already in memory is used, so building the menu waits for no repository
        // read. On a miss `counts` stays empty, and the entries below are enabled and show no
        // numbers.
        if (const auto changeset = ChangesetStore::memoryCache().value(ChangesetStore::key(record))) {
            counts = changeCounts(*changeset, *document->font(), document->fileURL());
        }
    }
    // Builds the glyph item or the layer item with its submenu; the two differ in string keys, tab
    // kinds and which half of `counts` they read.
    const auto tabItem = [&](bool layers) {
        const std::string kind = layers ? "layers" : "glyphs";
        const auto key = [&](std::string_view rest) {
            return strings::text(table, "action.new-tab-with-changed-" + kind + std::string(rest));
        };
        const auto perform = [&](TabKind tab) {
            return withSession([tab](const std::shared_ptr<core::Session>& session, const QVariant& object) {
                RecordActions::openTab(session, object, tab);
            });
        };
        const auto changed = layers ? TabKind::changedLayers : TabKind::changedGlyphs;
        auto* parentItem = item(key(".title"), boxed, perform(changed));
        auto* submenu = new QMenu();
        QObject::connect(parentItem, &QObject::destroyed, submenu, &QObject::deleteLater);
        const std::optional<ChangeCounts> kindCounts =
            counts ? std::optional(layers ? counts->second : counts->first) : std::nullopt;
        // The member pointer picks the number for the entry. With total 3, added 0 and modified 3,
        // the first entry ends in 3, the added one is disabled, and the modified one ends in 3.
        const auto entry = [&](const QString& title, TabKind tab, int ChangeCounts::*count) {
            auto* action = item(title, boxed, perform(tab));
            // `item` creates the action under `parent`; moving it here lets it be deleted together
            // with the submenu.
            action->setParent(submenu);
            if (kindCounts) {
                const int value = (*kindCounts).*count;
                if (value == 0) {
                    action->setEnabled(false);
                } else {
                    // No badges in these menus: the count stands where a shortcut would.
                    action->setText(menuItemTitle(title) + "\t" + QString::number(value));
                }
            }
            submenu->addAction(action);
        };
        entry(key(".added-modified.title"), changed, &ChangeCounts::total);
        submenu->addSeparator();
        entry(key(".added.title"), layers ? TabKind::addedLayers : TabKind::addedGlyphs, &ChangeCounts::added);
        entry(key(".modified.title"), layers ? TabKind::modifiedLayers : TabKind::modifiedGlyphs,
              &ChangeCounts::modified);
        // Needs known counts: a total of zero disables the whole item, while unknown counts leave
        // it enabled, since the changeset may be loaded on demand.
        if (kindCounts && kindCounts->total == 0) {
            parentItem->setEnabled(false);
        }
        parentItem->setMenu(submenu);
        items.push_back(parentItem);
    };
    tabItem(false);
    tabItem(true);
    // Comparing in Font Proofer needs its companion plug-in in the host and the application.
    if (proofer::isFontProoferAvailable()) {
        items.push_back(separator());
        items.push_back(item(toQString(proofer::strings::text("compare-in-font-proofer")), boxed,
                             withSession(proofer::compareInFontProofer)));
    }
    items.push_back(separator());
    const auto hash = record.commit.id.description();
    // Carries the hash as a string instead of the boxed record, because copyCommitHash accepts
    // nothing else. The title shows only the short display code. No session is involved, so
    // copying still works after the session has gone.
    items.push_back(item(toQString(quorvel::strings::formatted(
                             table.text("copy-commit-hash.with-display-hash", "Copy Commit Hash \u201c%@\u2026\u201d"),
                             record.commit.id.displayCode())),
                         toQString(hash), [](QAction* action) { RecordActions::copyCommitHash(action->data()); }));
    return items;
}

namespace RecordActions {

// Puts the commit's display code between stem and extension, so versions of one file get different
// names: "Sans.glyphs" at a1b2c3d becomes "Sans-a1b2c3d.glyphs". A path without an extension gets
// "txt".
QString proposedFileName(const Record& record) {
    const auto stem = record.filePath.stem().value_or("");
    const auto extension = record.filePath.extension().value_or("txt");
    return toQString(stem) + "-" + toQString(record.commit.id.displayCode()) + "." + toQString(extension);
}

QString savePanelTitle(const Record& record) {
    // The count is passed on as seconds, so the committer time has to be in whole seconds. The
    // result is shown in local time.
    const auto date = QDateTime::fromSecsSinceEpoch(record.commit.committer.time.time_since_epoch().count());
    return toQString(
               strings::actions().text("save-panel.file-from-commit.title", "Save \u201c%1\u201d from commit %2 (%3)"))
        .arg(fileName(record), toQString(record.commit.id.displayCode()),
             QLocale().toString(date, QLocale::LongFormat));
}

HookInstallation installSavePanel(SavePanel panel) {
    return installedSavePanel().install(std::make_shared<const SavePanel>(std::move(panel)));
}

HookInstallation installNotificationCenter(std::shared_ptr<UserNotificationCenter> center) {
    return installedSaveNotificationCenter().install(std::move(center));
}

// The coroutine takes the session and the record by value, so both live in its frame and it can go
// on after this call has returned and the menu is gone.
void openFileAtVersionInNewWindow(const std::shared_ptr<core::Session>& session, const QVariant& object) {
    QUORVEL_PRECONDITION(isMainThread(), "record actions run on the main thread");
    const auto record = recordOf(object);
    if (!record || !session) {
        systemBeep();
        return;
    }
    QCoro::connect(openInNewWindow(session, *record), qApp, [](const auto&) {});
}

void saveFileAtVersionTo(const std::shared_ptr<core::Session>& session, const QVariant& object) {
    QUORVEL_PRECONDITION(isMainThread(), "record actions run on the main thread");
    const auto record = recordOf(object);
    if (!record || !session) {
        systemBeep();
        return;
    }
    startTask(saveToFile(session, *record));
}

void openTab(const std::shared_ptr<core::Session>& session, const QVariant& object, TabKind kind) {
    QUORVEL_PRECONDITION(isMainThread(), "record actions run on the main thread");
    const auto record = recordOf(object);
    const auto document = session ? session->document() : nullptr;
    // Checks before starting what the kind of tab needs: glyph tabs the font, layer tabs the
    // file's location, which takes part in forming the storage names that layers are matched by.
    const bool ready = record && document && document->windowController() &&
                       (isGlyphKind(kind) ? bool(document->font()) : document->fileURL().has_value());
    if (!ready) {
        systemBeep();
        return;
    }
    QCoro::connect(openTabWith(session, *record, kind), qApp, [](bool) {});
}

void copyCommitHash(const QVariant& object) {
    QUORVEL_PRECONDITION(isMainThread(), "record actions run on the main thread");
    // Only an exact QString is taken, so a boxed record handed in by mistake beeps and leaves the
    // clipboard as it was.
    if (object.metaType() != QMetaType::fromType<QString>()) {
        systemBeep();
        return;
    }
    QGuiApplication::clipboard()->setText(object.toString());
}

QCoro::Task<std::shared_ptr<host::GSDocument>> openInNewWindow(std::shared_ptr<core::Session> session, Record record) {
    // The operation is moved away and finishes later, so it hands its result back through this
    // shared slot. The inner pointer stays null unless the operation reaches its last statement.
    auto opened = std::make_shared<std::shared_ptr<host::GSDocument>>();
    // A coroutine lambda reads its captures from the closure, not from its own frame, so the
    // function object given to performDisplayAction has to last until the task ends.
    std::function<QCoro::Task<void>()> operation = [session, record, opened]() -> QCoro::Task<void> {
        const auto coordinator = session->requireCoordinator();
        const auto handle = session->status()->beginOperation();
        // Ends the progress operation on each way out, including an exception thrown from an
        // awaited future.
        struct End {
            std::shared_ptr<core::Status::ProgressHandle> handle;
            ~End() { handle->status->endOperation(handle->id); }
        } end{handle};
        const auto id = record.id();
        // Through the shared cache: a version already loaded (the active one) is not loaded again.
        QFuture<std::shared_ptr<host::GSFont>> copying = qt::runInBackground(BackgroundPool::git, [coordinator, id] {
            // The cached font is shared with other users of the cache, so the window gets a copy
            // that can be edited without changing theirs. Copying runs on the git pool together
            // with the load.
            return coordinator->cachedFont(id).withValue([](const host::GSFont& font) { return font.copy(); });
        });
        auto copy = co_await copying;
        // Interface updates are held back while the temporary data is removed, before a document
        // exists to show the font. The two calls belong together.
        copy->stopUpdateInterface();
        core::removeQuorvelTempData(*copy);
        copy->enableUpdateInterface();
        auto document = host::GSDocument::untitled(std::move(copy));
        host::GSApplication::shared().addDocument(document, true);
        *opened = std::move(document);
    };
    auto action =
        performDisplayAction(documentWindow(*session), "openFileAtVersionInNewWindow(_:)", {}, std::move(operation));
    co_await std::move(action);
    co_return *opened;
}

QCoro::Task<void> saveToFile(std::shared_ptr<core::Session> session, Record record) {
    // Read before the panel opens, so without a coordinator the user is not asked for a place that
    // could not be filled. The operation captures it and keeps it through the export.
    const auto coordinator = session->coordinator();
    if (!coordinator) {
        co_return;
    }
    const auto title = savePanelTitle(record);
    const auto prompt = strings::text(strings::actions(), "save-panel.file-from-commit.confirm-button");
    std::optional<std::filesystem::path> chosen;
    // An installed panel takes the place of the dialog and answers with a path, or with nothing
    // when cancelled.
    if (const auto panel = installedSavePanel().get()) {
        chosen = (*panel)(title, prompt, proposedFileName(record));
    } else {
        QFileDialog dialog(nullptr, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        dialog.selectFile(proposedFileName(record));
        // exec runs an event loop of its own until the dialog closes, so other work can happen in
        // between; the session and record held by this coroutine stay valid meanwhile.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = std::filesystem::path(dialog.selectedFiles().front().toStdString());
        }
    }
    if (!chosen) {
        co_return;
    }
    // Nothing has been written so far, so a path that cannot be taken as absolute ends the task
    // without a trace on disk.
    const auto destination = AbsoluteFilePath::raw(chosen->string());
    if (!destination) {
        co_return;
    }
    std::function<QCoro::Task<void>()> operation = [session, coordinator, record,
                                                    destination = *destination]() -> QCoro::Task<void> {
        const auto handle = session->status()->beginOperation();
        struct End {
            std::shared_ptr<core::Status::ProgressHandle> handle;
            ~End() { handle->status->endOperation(handle->id); }
        } end{handle};
        QFuture<std::shared_ptr<TemporaryFileStage>> exporting = coordinator->loadFile(record);
        const auto stage = co_await exporting;
        const std::filesystem::path target(std::string(destination.bytes()));
        // Copies out of the stage, so this has to come before stage->end(). If placing the file
        // throws, the notification below is not sent.
        placeReplacingExisting(std::filesystem::path(std::string(stage->filePath().bytes())), target);
        stage->end();
        UserNotificationContent content;
        content.title = strings::text(strings::actions(), "notification.did-save-version.title");
        content.subtitle = QString::fromStdString(target.filename().string());
        content.categoryIdentifier = UserNotificationsCoordinator::categoryIdentifier();
        content.userInfo.insert(UserNotificationsCoordinator::fileKey,
                                QUrl::fromLocalFile(QString::fromStdString(target.string())).toString());
        const UserNotificationRequest request{UserNotificationsCoordinator::saveFileRequestIdentifier(), content};
        // The installed centre is kept until the announcement is made.
        auto installed = installedSaveNotificationCenter().get();
        UserNotificationCenter* center = installed ? installed.get() : &FreedesktopNotificationCenter::current();
        // Fires 200 milliseconds later, when this coroutine may already be finished, which is why
        // the request is captured by value. Using qApp as context drops the call if the
        // application object goes first.
        QTimer::singleShot(200, qApp, [installed, center, request] { center->add(request); });
    };
    auto action = performDisplayAction(documentWindow(*session), "saveFileAtVersionTo(_:)", {}, std::move(operation));
    co_await std::move(action);
}

// Gives true once the tab has been added. It checks window and font again because it can be called
// without going through openTab.
QCoro::Task<bool> openTabWith(std::shared_ptr<core::Session> session, Record record, TabKind kind) {
    const auto document = session->document();
    // A QPointer becomes null when the window controller is destroyed, which can happen while the
    // changeset is loading. The operation therefore tests it again after the wait.
    QPointer<host::GSWindowController> controller = document ? document->windowController() : nullptr;
    const auto font = document ? document->font() : nullptr;
    const auto fileURL = document ? document->fileURL() : std::nullopt;
    if (!controller || !font) {
        systemBeep();
        co_return false;
    }
    auto opened = std::make_shared<bool>(false);
    const std::string name =
        isGlyphKind(kind) ? "openTabWithGlyphs(sender:glyphPredicate:)" : "openTabWithLayers(sender:layerPredicate:)";
    std::function<QCoro::Task<void>()> operation = [session, record, kind, controller, font, fileURL,
                                                    opened]() -> QCoro::Task<void> {
        const auto id = ChangesetStore::key(record);
        auto changeset = ChangesetStore::memoryCache().value(id);
        if (!changeset) {
            // May stay null when the session has no coordinator; the load is then given a null
            // reader. The lambda holds the shared pointer so that the raw one passed on remains
            // valid on the background thread.
            std::shared_ptr<ChangesetCoordinator> reader;
            if (const auto coordinator = session->coordinator()) {
                reader = GitChangesetCoordinator::make(coordinator);
            }
            QFuture<std::optional<FontChangeset>> loading = qt::runInBackground(
                BackgroundPool::git, [record, reader] { return ChangesetStore::load(record, reader.get()); });
            changeset = co_await loading;
            if (!changeset) {
                systemBeep();
                co_return;
            }
            // Stored under the key that makeRecordActionsMenu looks up, so the next menu for this
            // record can show counts.
            ChangesetStore::insert(id, *changeset);
        }
        if (!controller) {
            co_return;
        }
        if (isGlyphKind(kind)) {
            std::vector<std::shared_ptr<host::GSGlyph>> kept;
            for (const auto& glyph : font->glyphs()) {
                const auto glyphName = glyph->name();
                // A glyph without a name cannot be in the changeset and is treated as not found.
                // The walk follows the font, so the tab keeps the font's order and leaves out
                // changed glyphs it no longer has.
                const auto changed = glyphName ? changeset->glyphs.find(*glyphName) : changeset->glyphs.end();
                if (changed != changeset->glyphs.end() && keeps(kind, changed->second.info.status)) {
                    kept.push_back(glyph);
                }
            }
            // An empty tab is not opened: with addedGlyphs and a changeset of modified glyphs
            // only, this beeps and the result stays false.
            if (kept.empty()) {
                systemBeep();
                co_return;
            }
            controller->addTabWithGlyphs(kept);
        } else {
            std::vector<std::shared_ptr<host::GSLayer>> kept;
            const auto current = session->document();
            // Takes the font the document has now, after the wait, so that the layers handed to
            // the tab belong to it. The font from the start is used only if the document is gone.
            const auto currentFont = current ? current->font() : font;
            for (const auto& glyph : currentFont->glyphs()) {
                const auto glyphName = glyph->name();
                const auto changed = glyphName ? changeset->glyphs.find(*glyphName) : changeset->glyphs.end();
                if (changed == changeset->glyphs.end()) {
                    continue;
                }
                for (const auto& layer : glyph->sortedLayers()) {
                    // The key is formed the same way as in changeCounts, with the same file
                    // location, so the layers opened here correspond to those the menu counted.
                    const auto entry = changed->second.layers.find(LayerID(core::storageLayerName(*layer, fileURL)));
                    if (entry != changed->second.layers.end() && keeps(kind, entry->second.status)) {
                        kept.push_back(layer);
                    }
                }
            }
            if (kept.empty()) {
                systemBeep();
                co_return;
            }
            controller->addTabWithLayers(kept);
        }
        *opened = true;
        // The flag is set before this wait, so it tells whether the tab was opened, not how
        // loading the record turned out.
        co_await session->loadAndRepresentRecord(record);
    };
    auto action = performDisplayAction(nullptr, name, {}, std::move(operation));
    co_await std::move(action);
    co_return *opened;
}

} // namespace RecordActions

} // namespace quorvel::palette
