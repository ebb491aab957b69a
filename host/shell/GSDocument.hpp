#pragma once

// A font document: a font, the file it came from (none for untitled documents), its undo stack and its window.
//
// fileURL, font and isDocumentEdited are observable: observe…() reports the current value at once and every change
// after it, until the context object is destroyed. Saving writes the font as it was read (a file or a package,
// untouched bytes unchanged) and posts "GSDocumentWasSavedSuccessfully" with the document as its object.
//
// The document watches its files: when another program (a checkout, a pull, a script) changes them, a document
// without unsaved edits reads them again, off the main thread, and takes the new font as a revert does; a document
// with edits asks, at its next save, whether to read the files again or to write over them (DiskChangeAnswerer).
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QUndoStack>

class QFileSystemWatcher;
class QTimer;

#include "foundation/Hook.hpp"
#include "host/FontDiskState.hpp"
#include "host/GSFont.hpp"

namespace quorvel::host {

class DocumentUndoManager;
class GSWindowController;
class GSDocument;

/// Asks the designer what a save of an edited document does with files another program changed since they were
/// read or last saved.
class DiskChangeAnswerer {
public:
    enum class Answer {
        reload,   ///< read the files again, dropping the edits
        keepMine, ///< write the document's font over them
        cancel,   ///< neither: nothing is saved or read
    };
    virtual ~DiskChangeAnswerer() = default;
    virtual Answer filesDidChange(GSDocument& document) const = 0;
};

class GSDocument : public QObject, public std::enable_shared_from_this<GSDocument> {
    Q_OBJECT

public:
    /// Reads the font at `path` (a .glyphs file or a .glyphspackage folder); the document's file is that path made
    /// absolute and normal, also in saveToURL. Throws FontFileError.
    static std::shared_ptr<GSDocument> open(const std::filesystem::path& path);
    /// An untitled document holding `font` (a copy is made when the font belongs to another document).
    static std::shared_ptr<GSDocument> untitled(std::shared_ptr<GSFont> font, std::string displayName = {});
    ~GSDocument() override;

    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
    std::shared_ptr<GSFont> font() const { return font_; }
    bool isDocumentEdited() const { return !undoStack_->isClean() || editedWithoutUndo_; }
    /// The name in the window title: the file name, else the untitled name.
    std::string displayName() const;

    QUndoStack* undoStack() const { return undoStack_; }
    GSWindowController* windowController() const;
    void setWindowController(GSWindowController* controller);

    /// The designer's save: gives the edited glyphs a new `lastChange`, then saves to fileURL; throws FontFileError
    /// (also for an untitled document, which needs saveToURL, and when the file was replaced by a symbolic link
    /// leading elsewhere than the file that was opened or last saved). When another program changed the files
    /// since they were read or last saved, a document without edits reads them again instead, and one with edits
    /// asks the DiskChangeAnswerer first.
    void save();
    /// Where a save that keeps the designer's version over files another program wrote first copies those files,
    /// in a folder per save named after the font and the time: the application's data folder, "Replaced Files".
    static std::filesystem::path replacedFilesFolder();
    /// Asks through `answerer` while the installation lasts; without one, a message box on the window.
    static HookInstallation installDiskChangeAnswerer(std::shared_ptr<const DiskChangeAnswerer> answerer);
    /// Looks at the files now (as the watcher does when they change): a document without edits whose files
    /// changed reads them again off the main thread. Answers at once.
    void checkFilesOnDisk();
    /// Whether a look at the files or a reading of them is still running.
    bool isCheckingFilesOnDisk() const { return diskCheckRunning_; }
    /// Saves the font as it is to `path` and makes it the document's file. An existing file other than the document's
    /// own is only replaced with `overwrite` (an untitled document never replaces a file unasked); throws
    /// FontFileError.
    void saveToURL(const std::filesystem::path& path, bool overwrite);
    /// Reads the file again, dropping every change and the undo history; throws FontFileError (the document
    /// keeps its font when the file cannot be read).
    void revertToSaved();
    /// Marks a change made without undo registration (the document then counts as edited until saved).
    void updateChangeCount() { setEditedWithoutUndo(true); }

    // Observation with an initial report.
    void observeFileURL(QObject* context, std::function<void(const std::optional<std::filesystem::path>&)> observer);
    void observeFont(QObject* context, std::function<void(const std::shared_ptr<GSFont>&)> observer);
    void observeDocumentEdited(QObject* context, std::function<void(bool)> observer);

Q_SIGNALS:
    void fileURLDidChange();
    void fontDidChange();
    void documentEditedDidChange(bool edited);

private:
    GSDocument();
    void setFont(std::shared_ptr<GSFont> font);
    void setEditedWithoutUndo(bool edited);
    /// Takes a font read from the document's file, with what the files held, as a revert does.
    void takeFontFromDisk(std::shared_ptr<GSFont> font, FontDiskState state);
    /// Watches the file and the folders and files of the font that an outside change touches.
    void watchFiles();
    void finishDiskCheck(std::uint64_t generation, std::shared_ptr<GSFont> font, FontDiskState state);
    /// Copies the files that differ between `now` and what was last read or written; throws FontFileError.
    void keepCopyOfReplacedFiles(const FontDiskState& now) const;

    std::optional<std::filesystem::path> fileURL_;
    /// Where fileURL_ led, through its symbolic links, when the font was last read or saved.
    std::filesystem::path fileTarget_;
    std::shared_ptr<GSFont> font_;
    std::string untitledName_;
    QUndoStack* undoStack_;
    std::shared_ptr<DocumentUndoManager> undoManager_;
    QPointer<QObject> windowController_; // a GSWindowController
    bool editedWithoutUndo_ = false;
    bool lastEdited_ = false;
    /// What the files held when the font was last read or written.
    FontDiskState diskState_;
    /// Moves with every read and write of the files: a look started before one of them tells nothing.
    std::uint64_t diskGeneration_ = 0;
    bool diskCheckRunning_ = false;
    bool diskCheckAgain_ = false;
    QFileSystemWatcher* watcher_ = nullptr; // a child, made at the first watch
    QTimer* watchDelay_ = nullptr;          // a child gathering the many changes of one checkout
};

} // namespace quorvel::host
