#include "host/shell/GSDocument.hpp"

#include "host/FileTransaction.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/DocumentUndoManager.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel::host {
namespace {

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
    auto font = GSFont::open(path);
    std::shared_ptr<GSDocument> document(new GSDocument());
    document->fileURL_ = path;
    document->fileTarget_ = fileTarget(path);
    document->setFont(std::move(font));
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
    font_->stampEditedGlyphs();
    saveToURL(*fileURL_, true);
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
    if (fileURL_ != path) {
        fileURL_ = path;
        font_->setTempData(GSFont::GSFontFilePathKey, path.string());
        Q_EMIT fileURLDidChange();
    }
    undoStack_->setClean();
    setEditedWithoutUndo(false);
    NotificationCenter::defaultCenter().post(GSDocumentWasSavedSuccessfully, shared_from_this());
}

void GSDocument::revertToSaved() {
    if (!fileURL_) {
        throw FontFileError("\"" + displayName() + "\" has no file to revert to");
    }
    const auto target = fileTarget(*fileURL_);
    auto font = GSFont::open(*fileURL_);
    fileTarget_ = target;
    undoManager_->closeOpenGroup();
    undoStack_->clear();
    setFont(std::move(font));
    setEditedWithoutUndo(false);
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
