#include "host/shell/GSDocument.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "foundation/BackgroundWork.hpp"
#include "host/ApplicationThread.hpp"
#include "host/FileTransaction.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/DocumentUndoManager.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel::host {
namespace {

Hook<const DiskChangeAnswerer>& diskChangeAnswerer() {
    static Hook<const DiskChangeAnswerer> hook;
    return hook;
}

// The designer decides on the window: the files are theirs and a collaborator's at once.
DiskChangeAnswerer::Answer askOnWindow(GSDocument& document) {
    QMessageBox box(
        QMessageBox::Warning, QObject::tr("The font was changed by another program"),
        QObject::tr("“%1” was changed on disk by another program (a checkout, a pull or a script) since "
                    "you opened or last saved it. Keeping your version writes it over those changes; a copy of "
                    "the other program's files is kept in “%2”.")
            .arg(QString::fromStdString(document.displayName()),
                 QString::fromStdString(GSDocument::replacedFilesFolder().string())),
        QMessageBox::Cancel, document.windowController());
    auto* reload = box.addButton(QObject::tr("Reload and Drop My Changes"), QMessageBox::DestructiveRole);
    auto* keep = box.addButton(QObject::tr("Keep My Version"), QMessageBox::AcceptRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == reload) {
        return DiskChangeAnswerer::Answer::reload;
    }
    return box.clickedButton() == keep ? DiskChangeAnswerer::Answer::keepMine : DiskChangeAnswerer::Answer::cancel;
}

// A document's file as the platform names it: absolute, without "." or "..", and without the trailing slash a
// package folder may be given with (its name would be empty).
std::filesystem::path documentPath(const std::filesystem::path& given) {
    auto path = std::filesystem::absolute(given).lexically_normal();
    return path.has_filename() || !path.has_parent_path() ? path : path.parent_path();
}

std::filesystem::path fileTarget(const std::filesystem::path& path) {
    return FileTransaction::resolvedPath(path).lexically_normal();
}

} // namespace

GSDocument::GSDocument() : undoStack_(new QUndoStack(this)) {
    watchDelay_ = new QTimer(this);
    watchDelay_->setSingleShot(true);
    // One checkout writes many files: they are looked at together.
    watchDelay_->setInterval(200);
    connect(watchDelay_, &QTimer::timeout, this, [this] { checkFilesOnDisk(); });
    undoManager_ = std::make_shared<DocumentUndoManager>(undoStack_);
    connect(undoStack_, &QUndoStack::cleanChanged, this, [this] {
        const bool edited = isDocumentEdited();
        if (edited != lastEdited_) {
            lastEdited_ = edited;
            Q_EMIT documentEditedDidChange(edited);
        }
    });
}

GSDocument::~GSDocument() {
    // The font may outlive its document (a script holds it): it keeps no undo manager of ours.
    if (font_ && font_->undoManager() == undoManager_.get()) {
        font_->disableUndo();
    }
    undoManager_.reset();
}

std::shared_ptr<GSDocument> GSDocument::open(const std::filesystem::path& given) {
    const auto path = documentPath(given);
    // Read before the font: a change made while it is read shows as a change.
    auto state = FontDiskState::read(path);
    auto font = GSFont::open(path);
    std::shared_ptr<GSDocument> document(new GSDocument());
    document->fileURL_ = path;
    document->fileTarget_ = fileTarget(path);
    document->diskState_ = std::move(state);
    document->setFont(std::move(font));
    document->watchFiles();
    return document;
}

std::shared_ptr<GSDocument> GSDocument::untitled(std::shared_ptr<GSFont> font, std::string displayName) {
    if (font && font->parent()) {
        font = font->copy();
    }
    std::shared_ptr<GSDocument> document(new GSDocument());
    document->untitledName_ = displayName.empty() ? "Untitled" : std::move(displayName);
    document->setFont(font ? std::move(font) : std::make_shared<GSFont>());
    return document;
}

GSWindowController* GSDocument::windowController() const {
    return qobject_cast<GSWindowController*>(windowController_.data());
}

void GSDocument::setWindowController(GSWindowController* controller) {
    windowController_ = controller;
}

std::string GSDocument::displayName() const {
    return fileURL_ ? fileURL_->filename().string() : untitledName_;
}

void GSDocument::setFont(std::shared_ptr<GSFont> font) {
    if (font_ && font_->undoManager() == undoManager_.get()) {
        font_->disableUndo();
    }
    font_ = std::move(font);
    font_->setUndoManager(undoManager_);
    if (fileURL_) {
        font_->setTempData(GSFont::GSFontFilePathKey, fileURL_->string());
    }
    // The font's parent is this document; set once the document is held by a shared pointer.
    if (auto self = weak_from_this().lock()) {
        font_->setParent(self);
    }
    Q_EMIT fontDidChange();
}

void GSDocument::setEditedWithoutUndo(bool edited) {
    editedWithoutUndo_ = edited;
    const bool now = isDocumentEdited();
    if (now != lastEdited_) {
        lastEdited_ = now;
        Q_EMIT documentEditedDidChange(now);
    }
}

void GSDocument::save() {
    if (!fileURL_) {
        throw FontFileError("\"" + displayName() + "\" has no file yet: save it under a name first");
    }
    // The designer's save stamps the edited glyphs; a program's saveToURL (a discard writing the base values
    // back) writes the font as it is, so that it can match the version it came from.
    undoManager_->closeOpenGroup();
    // Another program changed the files since they were read or written: its work must not go unasked.
    auto now = FontDiskState::read(*fileURL_, &diskState_);
    if (!now.empty() && !now.holdsTheSameAs(diskState_)) {
        const auto answerer = diskChangeAnswerer().get();
        const auto answer = !isDocumentEdited() ? DiskChangeAnswerer::Answer::reload
                            : answerer          ? answerer->filesDidChange(*this)
                                                : askOnWindow(*this);
        if (answer == DiskChangeAnswerer::Answer::cancel) {
            return;
        }
        if (answer == DiskChangeAnswerer::Answer::reload) {
            revertToSaved();
            return;
        }
        keepCopyOfReplacedFiles(now);
    }
    font_->stampEditedGlyphs();
    saveToURL(*fileURL_, true);
}

std::filesystem::path GSDocument::replacedFilesFolder() {
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString()) /
           "Replaced Files";
}

void GSDocument::keepCopyOfReplacedFiles(const FontDiskState& now) const {
    namespace fs = std::filesystem;
    const auto stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz")).toStdString();
    const auto folder = replacedFilesFolder() / (fileURL_->filename().string() + " " + stamp);
    const auto& before = diskState_.files();
    try {
        for (const auto& [relative, file] : now.files()) {
            const auto known = before.find(relative);
            if (known != before.end() && known->second.digest == file.digest && !file.digest.empty()) {
                continue;
            }
            const auto source = relative.empty() ? *fileURL_ : *fileURL_ / relative;
            const auto target = folder / (relative.empty() ? fileURL_->filename().string() : relative);
            fs::create_directories(target.parent_path());
            FileTransaction transaction;
            transaction.stage(target, readFontFileBytes(source));
            transaction.commit();
        }
    } catch (const std::exception& error) {
        throw FontFileError("cannot keep a copy of what another program wrote into " + fileURL_->string() + " in " +
                            folder.string() + ": " + error.what() + "; nothing was saved");
    }
}

HookInstallation GSDocument::installDiskChangeAnswerer(std::shared_ptr<const DiskChangeAnswerer> answerer) {
    return diskChangeAnswerer().install(std::move(answerer));
}

void GSDocument::saveToURL(const std::filesystem::path& given, bool overwrite) {
    const auto path = documentPath(given);
    std::error_code ec;
    const bool ownFile = fileURL_ && std::filesystem::equivalent(*fileURL_, path, ec);
    if (!overwrite && !ownFile && std::filesystem::exists(path, ec)) {
        throw FontFileError(path.string() + ": a file of that name exists");
    }
    // The document's own file replaced by a link since it was read (a checkout, another program): the save would
    // write wherever the link leads, which the user never chose.
    const auto target = fileTarget(path);
    if (fileURL_ == path && target != path && target != fileTarget_) {
        throw FontFileError("cannot save " + path.string() + ": it is now a symbolic link to " + target.string() +
                            ", not the file that was opened; save it under a name to choose where it goes");
    }
    undoManager_->closeOpenGroup();
    font_->save(path);
    fileTarget_ = target;
    const bool moved = fileURL_ != path;
    if (moved || ownFile) {
        // What this save wrote is what the document holds now; only the written files are read again.
        diskState_ = FontDiskState::read(path, moved ? nullptr : &diskState_);
        ++diskGeneration_;
    }
    if (moved) {
        fileURL_ = path;
        font_->setTempData(GSFont::GSFontFilePathKey, path.string());
        Q_EMIT fileURLDidChange();
    }
    watchFiles();
    undoStack_->setClean();
    setEditedWithoutUndo(false);
    NotificationCenter::defaultCenter().post(GSDocumentWasSavedSuccessfully, shared_from_this());
}

void GSDocument::revertToSaved() {
    if (!fileURL_) {
        throw FontFileError("\"" + displayName() + "\" has no file to revert to");
    }
    const auto target = fileTarget(*fileURL_);
    auto state = FontDiskState::read(*fileURL_);
    auto font = GSFont::open(*fileURL_);
    fileTarget_ = target;
    takeFontFromDisk(std::move(font), std::move(state));
}

void GSDocument::takeFontFromDisk(std::shared_ptr<GSFont> font, FontDiskState state) {
    diskState_ = std::move(state);
    ++diskGeneration_;
    undoManager_->closeOpenGroup();
    undoStack_->clear();
    setFont(std::move(font));
    setEditedWithoutUndo(false);
    watchFiles();
}

void GSDocument::watchFiles() {
    if (!fileURL_) {
        return;
    }
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::fileChanged, watchDelay_, qOverload<>(&QTimer::start));
        connect(watcher_, &QFileSystemWatcher::directoryChanged, watchDelay_, qOverload<>(&QTimer::start));
    }
    auto* watcher = watcher_;
    // A file replaced by a rename leaves the watch: every path is watched anew.
    if (!watcher->files().isEmpty()) {
        watcher->removePaths(watcher->files());
    }
    if (!watcher->directories().isEmpty()) {
        watcher->removePaths(watcher->directories());
    }
    QStringList paths;
    const auto& path = *fileURL_;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        paths << QString::fromStdString(path.string());
        for (const auto& [relative, file] : diskState_.files()) {
            const auto slash = relative.find('/');
            paths << QString::fromStdString((path / relative.substr(0, slash)).string());
        }
    } else {
        paths << QString::fromStdString(path.string()) << QString::fromStdString(path.parent_path().string());
    }
    paths.removeDuplicates();
    watcher->addPaths(paths);
}

void GSDocument::checkFilesOnDisk() {
    if (!fileURL_) {
        return;
    }
    if (diskCheckRunning_) {
        diskCheckAgain_ = true;
        return;
    }
    diskCheckRunning_ = true;
    const auto generation = diskGeneration_;
    const bool readFont = !isDocumentEdited();
    const std::weak_ptr<GSDocument> weak = weak_from_this();
    try {
        // The result is taken on this thread; nobody waits for the work.
        (void)runInBackground(
            BackgroundPool::parsing, [weak, generation, readFont, path = *fileURL_, previous = diskState_] {
                auto state = FontDiskState::read(path, &previous);
                std::shared_ptr<GSFont> font;
                if (readFont && !state.empty() && !state.holdsTheSameAs(previous)) {
                    try {
                        font = GSFont::open(path);
                    } catch (const FontFileError&) {
                        // Half written (a checkout still running): the next change looks again.
                    }
                }
                postToApplicationThread([weak, generation, font = std::move(font), state = std::move(state)]() mutable {
                    if (auto self = weak.lock()) {
                        self->finishDiskCheck(generation, std::move(font), std::move(state));
                    }
                });
            });
    } catch (const std::exception&) {
        diskCheckRunning_ = false; // the application is ending
    }
}

void GSDocument::finishDiskCheck(std::uint64_t generation, std::shared_ptr<GSFont> font, FontDiskState state) {
    diskCheckRunning_ = false;
    // A save or a reading since the look started answers for the files.
    if (generation == diskGeneration_) {
        if (state.holdsTheSameAs(diskState_)) {
            diskState_ = std::move(state);
        } else if (font && !isDocumentEdited()) {
            takeFontFromDisk(std::move(font), std::move(state));
        }
        // Edited: the next save asks.
    }
    watchFiles();
    if (std::exchange(diskCheckAgain_, false)) {
        checkFilesOnDisk();
    }
}

void GSDocument::observeFileURL(QObject* context,
                                std::function<void(const std::optional<std::filesystem::path>&)> observer) {
    observer(fileURL_);
    connect(this, &GSDocument::fileURLDidChange, context, [this, observer] { observer(fileURL_); });
}

void GSDocument::observeFont(QObject* context, std::function<void(const std::shared_ptr<GSFont>&)> observer) {
    observer(font_);
    connect(this, &GSDocument::fontDidChange, context, [this, observer] { observer(font_); });
}

void GSDocument::observeDocumentEdited(QObject* context, std::function<void(bool)> observer) {
    observer(isDocumentEdited());
    connect(this, &GSDocument::documentEditedDidChange, context, observer);
}

} // namespace quorvel::host
