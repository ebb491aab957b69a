/*
 * Holds the application's shared state: the open documents, the key window, the settings, the undo
 * group and the main menu. Opening a file leads through openDocument to addDocument, which joins a
 * document to the list, the undo group and a new window; closeDocument undoes these steps after
 * offering to save. Focus changes decide which font the menu commands and undo act on, as the
 * commands look up the key window's document when they are triggered. Settings pass through
 * defaultsValue and setDefaultsValue, which fall back to memory when the settings file can't be
 * used. The constructor needs an existing QApplication to follow focus, and willTerminate must run
 * while events can still be processed.
 */
#include "host/shell/GSApplication.hpp"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUndoGroup>
#include <QWidget>
#include <QWindow>

#include "foundation/BackgroundWork.hpp"
#include "foundation/HashedLogValue.hpp"
#include "foundation/RegularFile.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/FontScripting.hpp"
#include "host/shell/GSExportInstanceOperation.hpp"
#include "host/shell/GSOpenPanel.hpp"
#include "host/shell/GSScripting.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/PluginLoader.hpp"
#include "host/shell/PluginRegistry.hpp"

namespace quorvel::host {
namespace {

constexpr int maximumRecentDocuments = 10;
const QString recentDocumentsKey = QStringLiteral("GSRecentDocuments");
// The value is a list of reporter class names; a reporter missing from it is hidden.
const QString visibleReportersKey = QStringLiteral("visibleReporters");

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

/// The settings file the plug-in's store shares: Quorvel.ini in the organisation's folder of the user's
/// configuration folder.
QString settingsPath() {
    // With Qt's usual Linux locations this gives ~/.config/org.quorvel/Quorvel.ini.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/org.quorvel/Quorvel.ini");
}

} // namespace

// Runs in the constructor's initialiser list, before the menu is built. A null result is a valid
// state: defaultsValue and setDefaultsValue then work on unsavedDefaults_ for the rest of the run.
std::unique_ptr<QSettings> GSApplication::openSettings() {
    const QString path = settingsPath();
    // QSettings would wait for good reading a pipe, and its save would replace a device with a file.
    const auto refusal = RegularFile::refusalToKeep(path.toStdString());
    if (!refusal) {
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    // The log gets the path only in hashed form; the error entry below shows it in full to the
    // user. The description is printed through %s, so its text must end in a null character.
    qWarning("settings file %s not used (%s): default settings, no change saved",
             log::hashed(path.toStdString()).c_str(), RegularFile::description(*refusal).data());
    const GSErrorEntry error{"The settings were not read.",
                             "The settings file “" + path.toStdString() + "” is not used (" +
                                 std::string(RegularFile::description(*refusal)) +
                                 "): the application starts with its default settings and saves no change of them."};
    // Shown once the application runs.
    QMetaObject::invokeMethod(
        this, [this, error] { presentErrors({error}); }, Qt::QueuedConnection);
    return nullptr;
}

// The first call constructs the object, so code that runs inside the constructor must not call
// shared(): entering the initialisation of a static local again is undefined. The object is not
// deleted here, so it isn't destroyed with the program's statics, when Qt's application object may
// already be gone.
GSApplication& GSApplication::shared() {
    static auto* application = new GSApplication();
    return *application;
}

GSApplication::GSApplication()
    : mainMenu_(new MainMenu(this)), undoGroup_(new QUndoGroup(this)), defaults_(openSettings()),
      pluginLoader_(std::make_unique<PluginLoader>()) {
    // The whole text must be a number: "3412" sets buildNumber_ to 3412, while "3412b" or an empty
    // value leaves it as it was.
    if (const char* build = std::getenv("QUORVEL_HOST_BUILD_NUMBER"); build && *build) {
        bool ok = false;
        const int number = QString::fromUtf8(build).toInt(&ok);
        if (ok) {
            buildNumber_ = number;
        }
    }
    // The menu asks for the visible reporters while it is built, so defaults_ must be set by then.
    buildMainMenu();
    // Work still on Qt's own pool ends with the rest; added first, so it runs after the plug-ins' steps.
    BackgroundWork::shared().addShutdownStep([] {
        if (auto* pool = QThreadPool::globalInstance()) {
            pool->waitForDone();
        }
    });
    // Looked up by name, as plug-ins find the host's export.
    registerClass("GSExportInstanceOperation", &GSExportInstanceOperation::staticMetaObject);
    registerScriptingFunctions();
    // Without a QApplication the cast gives null and no focus is followed: keyWindow_ is then not
    // set from here, and the commands that need a font find none.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this] { focusChanged(); });
        // A window without a focusable widget becomes key without any change of focus widget.
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] { focusChanged(); });
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                Q_EMIT applicationDidBecomeActive();
                NotificationCenter::defaultCenter().post(NSApplicationDidBecomeActiveNotification);
            }
        });
    }
}

GSApplication::~GSApplication() = default;

// Plug-ins are told first, while background work and events still run; only then is the background
// work ended.
void GSApplication::willTerminate() {
    pluginLoader_->terminatePlugins();
    // Background work may still hand its last references to this thread. Let it end and deliver them while events
    // can run: Qt destroys leftover events under a lock that the objects they hold need when they end. Work that
    // waits for this thread to take its result is served meanwhile.
    BackgroundWork::shared().shutdownServing(
        [] { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); },
        [] {
            // An empty queued call: its only effect is to wake processEvents above, which
            // otherwise sleeps in WaitForMoreEvents until some event arrives.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        });
}

// Both focus signals lead here, often for the same change, so an unchanged window returns at once
// and the notifications go out once per change. The window is null when the application loses
// focus; the menu is still validated then, but nothing is announced.
void GSApplication::focusChanged() {
    QWidget* window = QApplication::activeWindow();
    if (window == keyWindow_) {
        return;
    }
    keyWindow_ = window;
    if (auto* controller = keyWindowController()) {
        // Set only for a font's window. When a panel or another window becomes key,
        // lastFontWindow_ and the active undo stack stay with the last font, which
        // frontmostFontDocument relies on.
        lastFontWindow_ = controller;
        undoGroup_->setActiveStack(controller->document() ? controller->document()->undoStack() : nullptr);
    }
    // Comes after keyWindow_ and the undo stack are set, because validators such as hasDocument
    // read the new key window.
    mainMenu_->validateAll();
    if (window) {
        Q_EMIT windowDidBecomeKey(window);
        NotificationCenter::defaultCenter().post(NSWindowDidBecomeKeyNotification, window);
    }
}

// Null when no window is key or when the key window is not a font's window; qobject_cast accepts
// null.
GSWindowController* GSApplication::keyWindowController() const {
    return qobject_cast<GSWindowController*>(keyWindow_.data());
}

// Answers a plain pointer without ownership. Code that keeps a document beyond the call needs a
// shared pointer from documents_, as closing drops the list's reference.
GSDocument* GSApplication::currentFontDocument() const {
    if (auto* controller = keyWindowController()) {
        return controller->document();
    }
    return nullptr;
}

// Unlike currentFontDocument, this still finds the font while another window, such as a panel, is
// key. A hidden last window doesn't count.
GSDocument* GSApplication::frontmostFontDocument() const {
    if (auto* document = currentFontDocument()) {
        return document;
    }
    return lastFontWindow_ && lastFontWindow_->isVisible() ? lastFontWindow_->document() : nullptr;
}

// Opening the same file twice answers the same document, so two documents never edit one file by
// this route. A failed open throws before remember and addDocument, leaving the recent list and
// the open documents unchanged.
std::shared_ptr<GSDocument> GSApplication::openDocument(const std::filesystem::path& path, bool display) {
    std::error_code ec;
    for (const auto& document : documents_) {
        // Compares the files themselves, so a symbolic link or a relative path to an open font
        // matches too. With the error code, a file that can't be examined gives false instead of
        // an exception. Documents not yet saved have no URL and are skipped.
        if (document->fileURL() && std::filesystem::equivalent(*document->fileURL(), path, ec)) {
            if (display && document->windowController()) {
                document->windowController()->showWindow();
            }
            return document;
        }
    }
    auto document = GSDocument::open(path);
    remember(path);
    addDocument(document, display);
    return document;
}

// Only reads the font: the document gets no window, no place in documents_ and no recent entry
// until a caller passes it to addDocument.
std::shared_ptr<GSDocument> GSApplication::makeDocumentWithContentsOfURL(const std::filesystem::path& path) {
    return GSDocument::open(path);
}

// Adding a document already listed does nothing, so it can't get a second window or undo stack.
// The window controller is created even when display is false; openDocument can then show it
// later. The change is announced last, when the list and the window are both ready.
void GSApplication::addDocument(std::shared_ptr<GSDocument> document, bool display) {
    if (std::find(documents_.begin(), documents_.end(), document) != documents_.end()) {
        return;
    }
    documents_.push_back(document);
    undoGroup_->addStack(document->undoStack());
    auto* controller = new GSWindowController(document);
    document->setWindowController(controller);
    if (display) {
        controller->showWindow();
    }
    Q_EMIT documentsDidChange();
}

// Answers false when the document stays open: the user cancelled, the save failed, or the save
// dialog was dismissed. Quit depends on this to stop. A document that isn't in the list answers
// true, as there is nothing left to close.
bool GSApplication::closeDocument(GSDocument& document, bool askToSave) {
    if (askToSave && document.isDocumentEdited()) {
        const auto answer = QMessageBox::question(
            document.windowController(), tr("Save changes?"),
            tr("Do you want to save the changes you made in “%1”?").arg(QString::fromStdString(document.displayName())),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel) {
            return false;
        }
        if (answer == QMessageBox::Save) {
            try {
                if (document.fileURL()) {
                    document.save();
                } else {
                    saveDocumentAs(document);
                    // saveDocumentAs reports no cancellation. A document that still has no URL was
                    // not saved, so closing stops here rather than losing the edits.
                    if (!document.fileURL()) {
                        return false;
                    }
                }
            } catch (const std::exception& error) {
                QMessageBox::warning(document.windowController(), tr("The font could not be saved"), error.what());
                return false;
            }
        }
    }
    auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& d) { return d.get() == &document; });
    if (it == documents_.end()) {
        return true;
    }
    const auto keep = *it; // alive until its window is gone
    // The document leaves the list and the undo group before its window closes, so anything
    // reacting to the closing no longer finds it among the open documents.
    documents_.erase(it);
    undoGroup_->removeStack(document.undoStack());
    if (auto* controller = document.windowController()) {
        controller->closeWithoutAsking();
    }
    Q_EMIT documentsDidChange();
    return true;
}

QStringList GSApplication::recentDocumentPaths() const {
    return defaultsValue(recentDocumentsKey).toStringList();
}

// The newest path comes first and appears once. With ten other paths stored, a new one makes
// eleven and the last is dropped; a path already stored only moves to the front. Paths are made
// absolute so that the entry doesn't depend on the working directory, but they are compared as
// text, so a link and its target are two entries.
void GSApplication::remember(const std::filesystem::path& path) {
    auto paths = recentDocumentPaths();
    const auto text = qtPath(std::filesystem::absolute(path));
    paths.removeAll(text);
    paths.prepend(text);
    while (paths.size() > maximumRecentDocuments) {
        paths.removeLast();
    }
    setDefaultsValue(recentDocumentsKey, paths);
}

void GSApplication::beep() {
    ++beepCount_;
    QApplication::beep();
}

// On Qt's offscreen platform the errors are still handed over, with the flag that the window can't
// be shown.
void GSApplication::presentErrors(const std::vector<GSErrorEntry>& errors) {
    const bool canShow = QGuiApplication::platformName() != QStringLiteral("offscreen");
    GSPresentErrorsWindowController::shared().presentErrors(errors, canShow);
}

// A stored value wins over the registered one. A key in neither gives an invalid QVariant, which
// converts to an empty list or false, so the recent documents need no registered default.
QVariant GSApplication::defaultsValue(const QString& key) const {
    static const QVariantMap registered{
        {QStringLiteral("SampleTextsList"),
         QStringList{QStringLiteral("Hamburgefonstiv"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                     QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QStringLiteral("0123456789")}},
        {visibleReportersKey, QStringList{}},
        {QStringLiteral("GSEditViewDarkMode"), false},
    };
    if (!defaults_) {
        return unsavedDefaults_.value(key, registered.value(key));
    }
    return defaults_->value(key, registered.value(key));
}

// Without a settings file the value lasts until the application ends. If the file is refused at
// this moment the new value is dropped, and defaultsValue goes on answering the former one.
void GSApplication::setDefaultsValue(const QString& key, const QVariant& value) {
    if (!defaults_) {
        unsavedDefaults_.insert(key, value);
        return;
    }
    // A settings file that became something else meanwhile is left alone.
    if (!RegularFile::refusalToKeep(defaults_->fileName().toStdString())) {
        defaults_->setValue(key, value);
    }
}

// A second registration under the same name replaces the first.
void GSApplication::registerClass(std::string name, std::any value) {
    classes_[std::move(name)] = std::move(value);
}

// Searching by string_view needs a map whose comparison accepts it without a std::string. The
// result is a copy; the caller must any_cast it to the exact type registered, such as const
// QMetaObject* for the export operation.
std::optional<std::any> GSApplication::classNamed(std::string_view name) const {
    if (auto it = classes_.find(name); it != classes_.end()) {
        return it->second;
    }
    return std::nullopt;
}

// The function reads buildNumber_ when a script calls it, through this object, which must
// therefore outlive the scripting functions.
void GSApplication::registerScriptingFunctions() {
    auto& scripting = GSScripting::shared();
    scripting.registerFunction("GSApplication.buildNumber", [this](const QVariantList&) { return buildNumber_; });
    registerFontScriptingFunctions(scripting);
}

bool GSApplication::isReporterVisible(const GSReporterPlugin& reporter) const {
    return defaultsValue(visibleReportersKey).toStringList().contains(QString::fromStdString(reporter.className()));
}

// Stores the choice, tells the reporter if its state changed, then brings the menu and the font
// windows in line. Asking for the state already stored calls neither willActivate nor
// willDeactivate, but still refreshes both.
void GSApplication::setReporterVisible(const GSReporterPlugin& reporter, bool visible) {
    auto names = defaultsValue(visibleReportersKey).toStringList();
    const auto name = QString::fromStdString(reporter.className());
    const bool wasVisible = names.contains(name);
    // Removing before adding keeps the name in the list at most once.
    names.removeAll(name);
    if (visible) {
        names.push_back(name);
    }
    // Stored before the menu items are checked: setChecked fires the toggled handler, which
    // compares with the stored choice and stops when they agree.
    setDefaultsValue(visibleReportersKey, names);
    if (wasVisible != visible) {
        for (const auto& registered : PluginRegistry::shared().reporters()) {
            if (registered->className() == reporter.className()) {
                visible ? registered->willActivate() : registered->willDeactivate();
            }
        }
    }
    for (auto* item : reporterItems_) {
        if (item->data().toString() == name) {
            item->setChecked(visible);
        }
    }
    for (const auto& document : documents_) {
        if (auto* controller = document->windowController()) {
            controller->redraw();
        }
    }
}

// Rebuilds the reporters' switches from the registry, at first from buildMainMenu and again
// whenever the roles change. It does nothing until the View menu and the separator exist.
void GSApplication::updateReporterMenuItems() {
    QMenu* view = mainMenu_->submenuWithTag(MainMenu::viewTag);
    if (!view || !reportersSeparator_) {
        return;
    }
    for (auto* item : reporterItems_) {
        view->removeAction(item);
        delete item;
    }
    reporterItems_.clear();
    // One "Show …" switch per reporter, after the zoom items, in registration order; plug-in items elsewhere in the
    // menu keep their places.
    int index = MainMenu::indexOfItem(view, reportersSeparator_) + 1;
    for (const auto& reporter : PluginRegistry::shared().reporters()) {
        auto* item = new QAction(tr("Show %1").arg(QString::fromStdString(reporter->title())), view);
        MainMenu::setActionName(item, "toggleReporter:");
        item->setCheckable(true);
        // Set before toggled is connected, so showing the stored state doesn't count as a choice
        // by the user.
        item->setChecked(isReporterVisible(*reporter));
        item->setShortcut(reporter->keyEquivalent());
        item->setData(QString::fromStdString(reporter->className()));
        // The menu holds reporters only weakly, so an item doesn't keep a plug-in's object alive;
        // once it is gone, the handlers do nothing.
        std::weak_ptr<GSReporterPlugin> weak = reporter;
        // The default may change elsewhere (the plug-in's preferences): validation shows the stored choice.
        MainMenu::setValidator(item, [this, item, weak] {
            if (auto reporter = weak.lock()) {
                item->setChecked(isReporterVisible(*reporter));
            }
            return true;
        });
        connect(item, &QAction::toggled, this, [this, weak](bool checked) {
            // setChecked from the validator or from setReporterVisible also fires toggled. Only a
            // state that differs from the stored one is a new choice; without this test the two
            // methods could call each other.
            if (auto reporter = weak.lock(); reporter && isReporterVisible(*reporter) != checked) {
                setReporterVisible(*reporter, checked);
            }
        });
        MainMenu::insertItem(view, item, index++);
        reporterItems_.push_back(item);
    }
}

void GSApplication::runOpenPanel() {
    GSOpenPanel panel(keyWindow_);
    if (panel.exec() != QDialog::Accepted) {
        return;
    }
    const auto paths = panel.chosenPaths();
    for (const auto& path : paths) {
        // Each file has its own try, so one that can't be read is reported and the remaining ones
        // still open.
        try {
            openDocument(path.toStdString());
        } catch (const std::exception& error) {
            QMessageBox::warning(keyWindow_, tr("The font could not be opened"), error.what());
        }
    }
}

// Returns normally when the user cancels, leaving the document and its URL as they were;
// closeDocument checks the URL to notice this. Save errors are thrown to the caller, which shows
// them.
void GSApplication::saveDocumentAs(GSDocument& document) {
    // The dialog asks before replacing a file, so the save may overwrite.
    // A font is saved in the form it was read in (a file, a package, a UFO).
    const auto kind = document.font()->storageKind();
    const QString extension = kind == GSFont::StorageKind::package ? QStringLiteral(".glyphspackage")
                              : kind == GSFont::StorageKind::ufo   ? QStringLiteral(".ufo")
                                                                   : QStringLiteral(".glyphs");
    auto suggested = QString::fromStdString(document.displayName());
    // A package font named "Sans" is suggested as "Sans.glyphspackage"; a name that already ends
    // in the extension is kept.
    if (!suggested.endsWith(extension)) {
        suggested += extension;
    }
    const auto path = QFileDialog::getSaveFileName(document.windowController(), tr("Save Font"), suggested,
                                                   tr("Fonts (*%1)").arg(extension));
    if (!path.isEmpty()) {
        // Runs only once a path is chosen, so a cancelled dialog doesn't touch the glyphs, and
        // before the save, so its changes are in the font being written.
        document.font()->stampEditedGlyphs();
        document.saveToURL(path.toStdString(), true);
    }
}

void GSApplication::buildMainMenu() {
    // Wraps a command on a font. The document is looked up when the command runs, not when the
    // menu is built, so one item serves whichever font is in front. Exceptions are caught here
    // because they must not travel through Qt's signal delivery.
    auto withDocument = [this](auto&& action) {
        return [this, action] {
            if (auto* document = currentFontDocument()) {
                try {
                    action(*document);
                } catch (const std::exception& error) {
                    QMessageBox::warning(keyWindow_, tr("The command failed"), error.what());
                }
            } else {
                beep();
            }
        };
    };
    auto hasDocument = [this] { return currentFontDocument() != nullptr; };
    auto add = [](QMenu* menu, const QString& title, std::string_view actionName, QKeySequence shortcut,
                  std::function<void()> action, std::function<bool()> validator = {}) {
        auto* item = menu->addAction(title);
        MainMenu::setActionName(item, actionName);
        item->setShortcut(shortcut);
        // The item is the connection's context, so deleting the item also ends the connection.
        QObject::connect(item, &QAction::triggered, item, [action] { action(); });
        if (validator) {
            MainMenu::setValidator(item, std::move(validator));
        }
        return item;
    };

    QMenu* file = mainMenu_->addSubmenu(tr("&File"), MainMenu::fileTag);
    add(file, tr("&Open…"), "openDocument:", QKeySequence::Open, [this] { runOpenPanel(); });
    QMenu* recent = file->addMenu(tr("Open &Recent"));
    // The submenu is rebuilt each time it opens, so it follows the stored list without being told
    // of changes. Each entry keeps its own copy of the path, as the list is only temporary.
    connect(recent, &QMenu::aboutToShow, recent, [this, recent] {
        recent->clear();
        for (const auto& path : recentDocumentPaths()) {
            recent->addAction(path, [this, path] {
                try {
                    openDocument(path.toStdString());
                } catch (const std::exception& error) {
                    QMessageBox::warning(keyWindow_, tr("The font could not be opened"), error.what());
                }
            });
        }
    });
    file->addSeparator();
    // The key window closes, whatever it is: a font's window closes its document, any other window just closes.
    add(
        file, tr("&Close"), "performClose:", QKeySequence::Close,
        [this] {
            if (auto* document = currentFontDocument()) {
                closeDocument(*document);
            } else if (auto* window = QApplication::activeWindow()) {
                window->close();
            } else {
                beep();
            }
        },
        [] { return QApplication::activeWindow() != nullptr; });
    add(file, tr("&Save"), "saveDocument:", QKeySequence::Save, withDocument([this](GSDocument& d) {
            if (d.fileURL()) {
                d.save();
            } else {
                saveDocumentAs(d);
            }
        }),
        hasDocument);
    add(file, tr("Save &As…"), "saveDocumentAs:", QKeySequence::SaveAs,
        withDocument([this](GSDocument& d) { saveDocumentAs(d); }), hasDocument);
    add(file, tr("Revert to Saved"), "revertDocumentToSaved:", {},
        withDocument([](GSDocument& d) { d.revertToSaved(); }), [this] {
            // Reverting needs both a file to read again and edits to discard; otherwise the item
            // is disabled.
            auto* d = currentFontDocument();
            return d && d->fileURL() && d->isDocumentEdited();
        });
    file->addSeparator();
    add(file, tr("&Quit"), "terminate:", QKeySequence::Quit, [this] {
        // closeDocument erases from documents_, so the loop runs over a copy. A refusal stops
        // quitting, but the documents closed before it stay closed.
        const auto documents = documents_;
        for (const auto& document : documents) {
            if (!closeDocument(*document)) {
                return;
            }
        }
        QCoreApplication::quit();
    });

    QMenu* edit = mainMenu_->addSubmenu(tr("&Edit"), MainMenu::editTag);
    // These actions follow the undo group's active stack, which focusChanged sets to the key
    // font's.
    auto* undo = undoGroup_->createUndoAction(edit);
    undo->setShortcut(QKeySequence::Undo);
    MainMenu::setActionName(undo, "undo:");
    edit->addAction(undo);
    auto* redo = undoGroup_->createRedoAction(edit);
    redo->setShortcut(QKeySequence::Redo);
    MainMenu::setActionName(redo, "redo:");
    edit->addAction(redo);

    QMenu* font = mainMenu_->addSubmenu(tr("F&ont"), MainMenu::fontTag);
    add(font, tr("Font &Info…"), "showFontInfoWindow:", QKeySequence(Qt::CTRL | Qt::Key_I),
        withDocument([](GSDocument& d) { d.windowController()->showFontInfoWindowWithTabSelected(0); }), hasDocument);

    QMenu* view = mainMenu_->addSubmenu(tr("&View"), MainMenu::viewTag);
    auto* zoomIn = add(view, tr("Zoom &In"), "zoomIn:", QKeySequence::ZoomIn,
                       withDocument([](GSDocument& d) { d.windowController()->zoomBy(1.25); }), hasDocument);
    // "+" shares its key with "=": zooming in must not need Shift.
    auto zoomInKeys = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    // setShortcuts replaces the shortcut given above, so the list starts from the platform's own
    // bindings and adds Ctrl+= to them.
    zoomInKeys << QKeySequence(Qt::CTRL | Qt::Key_Equal);
    zoomIn->setShortcuts(zoomInKeys);
    add(view, tr("Zoom &Out"), "zoomOut:", QKeySequence::ZoomOut,
        withDocument([](GSDocument& d) { d.windowController()->zoomBy(0.8); }), hasDocument);
    // Must be set before updateReporterMenuItems, which returns early without it. Plug-ins
    // registered later reach the menu through rolesDidChange.
    reportersSeparator_ = view->addSeparator();
    updateReporterMenuItems();
    connect(&PluginRegistry::shared(), &PluginRegistry::rolesDidChange, this, [this] { updateReporterMenuItems(); });

    QMenu* window = mainMenu_->addSubmenu(tr("&Window"), MainMenu::windowTag);
    add(window, tr("Errors"), "showErrors:", {}, [] {
        auto& errors = GSPresentErrorsWindowController::shared();
        errors.show();
        errors.raise();
    });
    add(window, tr("Python Console"), "showPythonConsole:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P),
        [] { GSScripting::shared().showConsole(); });
}

} // namespace quorvel::host
