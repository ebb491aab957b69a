#pragma once

// One "Discard Change" of the structural diff view: the selected diff items become operations (each the smallest
// element an edit handler writes as a whole), which write the base values into the open font document of the
// file; the document is saved afterwards when every write succeeded and it held no other unsaved edits (those
// are the designer's to save). Files whose documents have unsaved edits are refused; changes that could not be
// discarded are listed in an alert.
//
//     auto transaction = DiscardTransaction::make(DiscardSubject::items(handleItems, environment, container), context);
//     if (transaction && co_await transaction->perform()) { delegate->didDiscard(); }
//
// Main thread only. The operations find their handlers in DiscardWriters: the glyph table for a diff rooted at one
// glyph, the font table for a whole font file.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "Quorvel/model/OutlineDiff.hpp"
#include "Quorvel/restoration/DiscardWriter.hpp"
#include "foundation/AbsoluteFilePath.hpp"

namespace quorvel::host {
class GSDocument;
}

namespace quorvel {

/// What is discarded: whole files, or diff items with their diff's environment and where the changed version lives.
struct DiscardSubject {
    /// The changed version: the file at a path (written through its open document), or an open document.
    using Container = std::variant<AbsoluteFilePath, std::shared_ptr<host::GSDocument>>;
    struct Files {
        std::vector<AbsoluteFilePath> paths;
    };
    struct Items {
        std::vector<std::shared_ptr<DiffItem>> handleItems;
        OutlineDiff::Environment environment;
        Container container;
    };
    std::variant<Files, Items> value;

    static DiscardSubject files(std::vector<AbsoluteFilePath> paths) { return {Files{std::move(paths)}}; }
    static DiscardSubject items(std::vector<std::shared_ptr<DiffItem>> handleItems,
                                OutlineDiff::Environment environment, Container container) {
        return {Items{std::move(handleItems), std::move(environment), std::move(container)}};
    }

    /// The open documents of the subject (files without one contribute nothing).
    std::vector<std::shared_ptr<host::GSDocument>> documents() const;
    /// An open document is always discardable; files only while none of their documents has unsaved edits.
    bool isDiscardable() const;
};

class DiscardTransaction {
public:
    enum class Container { file, buffer };
    enum class Undoability { none, some, all };

    struct Context {
        bool containsMultipleDistinctChanges = false;
        /// Alerts are window-modal on it; application-modal without one.
        QPointer<QWidget> presentingWindow;
    };

    /// A change that could not be discarded: a diff item's path, or a whole file.
    using EditScope = std::variant<DiscardWriter::Path, AbsoluteFilePath>;

    /// What became of the discard in a document, for the designer to hear: it is written to disk at once only
    /// when the document holds nothing else unsaved.
    enum class Outcome {
        saved,
        /// Written into the open document beside its other unsaved edits; saved with them.
        unsavedBesideOtherEdits,
        /// Some writes failed; the others stay in the open document, unsaved.
        unsavedAfterFailures,
        /// Written into the open document, whose save failed (an alert says why).
        saveFailed,
    };
    /// Told on the main thread once per document, after its save when it is saved.
    using OutcomeHandler = std::function<void(Outcome outcome, const std::string& documentName)>;
    /// The sentence that tells it.
    static QString outcomeText(Outcome outcome, const std::string& documentName);

    /// The part of a discard that concerns one document.
    struct ObjectLane {
        struct Operation {
            std::shared_ptr<DiffItem> item;
            DiscardWriter handler;
        };

        std::shared_ptr<host::GSDocument> document;
        std::filesystem::path fileURL;
        OutlineDiff::Environment environment;
        std::vector<std::shared_ptr<DiffItem>> sourceHandleItems;
        std::vector<Operation> operations;

        /// Whether a discard of the handle items finds a handler on, below or above each of them: what a file
        /// that is not open can be offered before it is read.
        static bool canEdit(const std::vector<std::shared_ptr<DiffItem>>& sourceHandleItems,
                            const OutlineDiff::Environment& environment);
        /// The changes that keep a discard of the handle items from being offered: below a handle item with no
        /// handler on, below or above it, each changed item that no handler writes (the top of a wholly added or
        /// removed element; the handle item itself when nothing below it changed); each once. Empty when canEdit
        /// answers true.
        static std::vector<std::shared_ptr<DiffItem>>
        changesWithoutWriter(const std::vector<std::shared_ptr<DiffItem>>& sourceHandleItems,
                             const OutlineDiff::Environment& environment);
        /// Nothing without a file, without handle items, or when some handle item has no handler on it, below it
        /// or above it.
        static std::optional<ObjectLane> make(std::shared_ptr<host::GSDocument> document,
                                              std::vector<std::shared_ptr<DiffItem>> sourceHandleItems,
                                              OutlineDiff::Environment environment);
        /// Writes the base values, last operation first; records the failures. Saves the document on a later turn
        /// when nothing failed and it held no unsaved edits before; otherwise the discard stays an undoable,
        /// unsaved edit beside them. `report` hears which.
        void perform(std::vector<EditScope>& failedEdits, const OutcomeHandler& report = {}) const;
        void save(const OutcomeHandler& report = {}) const;
        std::string debugDescription() const;
    };

    /// Nothing for a subject that is not discardable, for files, for a file that is not open, or without a lane.
    static std::shared_ptr<DiscardTransaction> make(const DiscardSubject& subject, Context context);

    Container container() const { return container_; }
    const std::vector<ObjectLane>& objectLanes() const { return lanes_; }
    const Context& context() const { return context_; }
    std::vector<std::shared_ptr<host::GSDocument>> documents() const;
    Undoability undoability() const;

    /// True when the lanes ran (also when some writes failed); false when refused or declined.
    QCoro::Task<bool> perform();
    /// Who hears what became of each document's discard.
    void setOutcomeHandler(OutcomeHandler handler) { outcomeHandler_ = std::move(handler); }

    std::string debugDescription() const;

    // The alerts
    static QCoro::Task<void> showUnsavedDocumentsAlert(std::vector<std::string> documentNames, QWidget* window);
    static QCoro::Task<bool> confirmDiscard(bool isPartiallyUndoable, bool isMultiple, QWidget* window);
    static QCoro::Task<void> showFailedEditsAlert(std::vector<EditScope> failedEdits, QWidget* window);
    /// The informative text of the unsaved-documents alert.
    static QString unsavedDocumentsText(const std::vector<std::string>& documentNames);
    /// The informative text of the failure alert.
    static QString failedEditsText(const std::vector<EditScope>& failedEdits);

private:
    DiscardTransaction() = default;
    Container container_ = Container::file;
    std::vector<ObjectLane> lanes_;
    Context context_;
    OutcomeHandler outcomeHandler_;
};

/// The edit-handler table of a diff rooted at a location: glyph, whole font, none for the glyph order.
const DiscardWriterTable* discardWriterTable(const DiffBaseLocation& location);

} // namespace quorvel
