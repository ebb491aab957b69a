/*
 * Puts chosen differences of a font document back to their base values by running writers on the
 * open document and then saving it. DiscardTransaction::make() turns a subject into a lane, which
 * pairs the items to write with their handlers; perform() asks for confirmation where needed, runs
 * the lane and collects the edits that failed. A lane saves only when its writes worked and the
 * document held no other unsaved edits. That save runs in a later turn of the event loop, after
 * another check that the document still belongs to the same file, and its result goes to the
 * outcome handler.
 */
#include "Quorvel/restoration/DiscardTransaction.hpp"

#include <QCoro/QCoroSignal>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/model/GlyphChangeStamp.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/restoration/RestorationLogging.hpp"
#include "Quorvel/ui-kit/ProductWindowTitle.hpp"
#include "glyphs-format/DiffUserInfo.hpp"
#include "host/GSFont.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"

namespace quorvel {

namespace {

std::optional<DiscardWriter> handlerFor(const DiscardWriterTable& table, const DiffItem& item) {
    return table.match(item.path());
}

} // namespace

// No table means no writer at all: with a null result editItemsFor() gives nothing, so canEdit()
// is false and make() builds no lane.
const DiscardWriterTable* discardWriterTable(const DiffBaseLocation& location) {
    switch (location.kind) {
    case DiffBaseLocation::Kind::glyph:
        return &DiscardWriters::glyph();
    case DiffBaseLocation::Kind::font:
        return &DiscardWriters::font();
    case DiffBaseLocation::Kind::fontOrder:
        return nullptr;
    }
    return nullptr;
}

// MARK: - Subjects

std::vector<std::shared_ptr<host::GSDocument>> DiscardSubject::documents() const {
    std::vector<std::shared_ptr<host::GSDocument>> found;
    const auto add = [&](const Container& container) {
        if (const auto* path = std::get_if<AbsoluteFilePath>(&container)) {
            if (auto document = core::fontDocument(*path)) {
                found.push_back(std::move(document));
            }
        } else if (auto document = std::get<std::shared_ptr<host::GSDocument>>(container)) {
            found.push_back(std::move(document));
        }
    };
    if (const auto* files = std::get_if<Files>(&value)) {
        for (const auto& path : files->paths) {
            add(path);
        }
    } else {
        add(std::get<Items>(value).container);
    }
    return found;
}

// A document given directly may hold unsaved edits; ObjectLane::perform() then leaves it unsaved.
// For paths, the documents found must be free of them. A path without a document is no obstacle
// here, because none_of is true for an empty list.
bool DiscardSubject::isDiscardable() const {
    if (const auto* items = std::get_if<Items>(&value);
        items && std::holds_alternative<std::shared_ptr<host::GSDocument>>(items->container)) {
        return true;
    }
    const auto documents = this->documents();
    return std::none_of(documents.begin(), documents.end(),
                        [](const auto& document) { return document->isDocumentEdited(); });
}

// MARK: - Lanes

namespace {

/// The items whose base values a discard of `handleItems` writes: each handle item's own handler, else those of all
/// its changed items below it, else its nearest ancestor's. Nothing when some handle item has none of them.
std::optional<std::vector<std::shared_ptr<DiffItem>>>
editItemsFor(const std::vector<std::shared_ptr<DiffItem>>& sourceHandleItems,
             const OutlineDiff::Environment& environment) {
    const auto* table = discardWriterTable(environment.baseLocation);
    if (!table) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<DiffItem>> editItems;
    const auto add = [&](const std::shared_ptr<DiffItem>& item) {
        // Two handle items can lead to the same item, for instance a shared ancestor, and its
        // writer must run once. The list keeps the order of first finding.
        if (std::find(editItems.begin(), editItems.end(), item) == editItems.end()) {
            editItems.push_back(item);
        }
    };
    for (const auto& handle : sourceHandleItems) {
        if (handlerFor(*table, *handle)) {
            add(handle);
            continue;
        }
        std::vector<std::shared_ptr<DiffItem>> below;
        const auto terminals = handle->changedTerminalItems(DeltaSide::target);
        // A handle item without changed terminal items counts as not covered and goes on to its
        // ancestors.
        bool everyTerminal = !terminals.empty();
        for (const auto& terminal : terminals) {
            std::shared_ptr<DiffItem> found;
            // Climbs from the changed item towards the handle item, so the nearest handler wins
            // and the write stays narrow. It stops short of the handle item, which is known to
            // have none.
            for (auto item = terminal; item && item != handle; item = item->parent()) {
                if (handlerFor(*table, *item)) {
                    found = item;
                    break;
                }
            }
            // One change without a handler makes the finds for the others useless: writing only
            // those would discard just a part of the handle item. They wait in `below` and are
            // dropped.
            if (!found) {
                everyTerminal = false;
                break;
            }
            below.push_back(found);
        }
        if (everyTerminal) {
            for (const auto& item : below) {
                add(item);
            }
            continue;
        }
        std::shared_ptr<DiffItem> ancestor;
        for (auto item = handle->parent(); item; item = item->parent()) {
            if (handlerFor(*table, *item)) {
                ancestor = item;
                break;
            }
        }
        if (!ancestor) {
            return std::nullopt;
        }
        add(ancestor);
    }
    return editItems;
}

} // namespace

bool DiscardTransaction::ObjectLane::canEdit(const std::vector<std::shared_ptr<DiffItem>>& sourceHandleItems,
                                             const OutlineDiff::Environment& environment) {
    // For no handle items the search answers an empty list, not nothing, so emptiness is checked
    // apart.
    return !sourceHandleItems.empty() && editItemsFor(sourceHandleItems, environment).has_value();
}

// Tries each handle item alone, so one that cannot be written does not drag the others into the
// answer. For such an item it repeats the climb of editItemsFor() from the changed terminal items
// and names those that meet no handler below the handle item. A handle item that an ancestor can
// write counts as written and is skipped.
std::vector<std::shared_ptr<DiffItem>>
DiscardTransaction::ObjectLane::changesWithoutWriter(const std::vector<std::shared_ptr<DiffItem>>& sourceHandleItems,
                                                     const OutlineDiff::Environment& environment) {
    std::vector<std::shared_ptr<DiffItem>> found;
    const auto* table = discardWriterTable(environment.baseLocation);
    const auto add = [&](const std::shared_ptr<DiffItem>& item) {
        if (std::find(found.begin(), found.end(), item) == found.end()) {
            found.push_back(item);
        }
    };
    for (const auto& handle : sourceHandleItems) {
        if (table && editItemsFor({handle}, environment)) {
            continue;
        }
        const auto terminals = handle->changedTerminalItems(DeltaSide::target);
        bool named = false;
        for (const auto& terminal : terminals) {
            bool written = false;
            for (auto item = terminal; table && item && item != handle && !written; item = item->parent()) {
                written = handlerFor(*table, *item).has_value();
            }
            if (!written) {
                // A whole element added or removed is one change: the top of its subtree, not its last value.
                auto top = terminal;
                // Climbs while the parent has the same status and is not the handle item. An added
                // value in an added element of a modified list ends at the element; a modified
                // value stays where it is.
                while (top->parent() && top->parent() != handle && top->status() != DiffItem::Status::modified &&
                       top->parent()->status() == top->status()) {
                    top = top->parent();
                }
                add(top);
                named = true;
            }
        }
        // This is left for a handle item with no changed terminal items, which then stands for
        // itself.
        if (!named) {
            add(handle);
        }
    }
    return found;
}

std::optional<DiscardTransaction::ObjectLane>
DiscardTransaction::ObjectLane::make(std::shared_ptr<host::GSDocument> document,
                                     std::vector<std::shared_ptr<DiffItem>> sourceHandleItems,
                                     OutlineDiff::Environment environment) {
    // The file URL is needed twice: to save to, and to notice later that the document has moved.
    if (!document || !document->fileURL() || sourceHandleItems.empty()) {
        return std::nullopt;
    }
    // A glyph put back whole goes back to its version's stamp too: the save before stamped it.
    sourceHandleItems = GlyphChangeStamp::withStampsAlong(std::move(sourceHandleItems), environment.baseLocation);
    const auto* table = discardWriterTable(environment.baseLocation);
    auto gathered = editItemsFor(sourceHandleItems, environment);
    if (!table || !gathered) {
        return std::nullopt;
    }
    const auto& editItems = *gathered;
    DiffItem::ItemSet set;
    for (const auto& item : editItems) {
        set.insert(item.get());
    }
    // From here on `environment` and `sourceHandleItems` are moved from and must not be read; the
    // table and the edit items had to be worked out before.
    ObjectLane lane{document, *document->fileURL(), std::move(environment), std::move(sourceHandleItems), {}};
    // With at least one handle item `editItems` has a front, since a handle item either leads to
    // an item in the list or ends the search. The items to write are then taken from the tree for
    // this set, not from the list, so their handlers are looked up again, and a miss refuses the
    // lane instead of writing a part of it.
    for (const auto& item : editItems.front()->root()->containedHandleItems(set, DeltaSide::target)) {
        auto handler = handlerFor(*table, *item);
        if (!handler) {
            qCCritical(log::editing, "unexpected: no edit handler matches the edit item at %s",
                       pathText(item->path()).c_str());
            return std::nullopt;
        }
        lane.operations.push_back({item, *handler});
    }
    return lane;
}

void DiscardTransaction::ObjectLane::perform(std::vector<EditScope>& failedEdits, const OutcomeHandler& report) const {
    // A document saved elsewhere since: its writes and its save would land in a file the designer left.
    if (document->fileURL() != fileURL) {
        qCCritical(log::editing, "document moved from %s since the discard was prepared; nothing discarded",
                   fileURL.string().c_str());
        // This failure goes to the caller as a file scope, without a call of `report`; if no path
        // can be made from the string it is only logged.
        if (auto path = AbsoluteFilePath::raw(fileURL.string())) {
            failedEdits.emplace_back(std::move(*path));
        }
        return;
    }
    // A save would take the designer's other unsaved edits to disk with the discard, unasked.
    const bool heldUnsavedEdits = document->isDocumentEdited();
    // The edited flag above is read before the writes, because afterwards it could no longer tell
    // the discard's own edits from the designer's.
    auto font = document->font();
    auto root = sourceHandleItems.front()->root();
    std::vector<std::shared_ptr<DiffItem>> failed;
    root->withoutSignaling([&] {
        // Sets the staging state on the whole tree and then clears it on the chosen handle items,
        // so the ones to discard are marked by being unstaged. The reverse order would stage them
        // again.
        root->updateStagingState(true, false);
        for (const auto& handle : sourceHandleItems) {
            handle->updateStagingState(false, false);
        }
        // The format versions come from both sides of the font info summary, and a side without a
        // summary stays empty. Without summaries only the target side is set, from the open font,
        // or to 3 when there is no font.
        std::optional<Delta<std::uint8_t>> versions;
        if (const auto& userInfo = environment.itemContext.userInfo) {
            if (auto summaries = userInfo->fontInfoSummary()) {
                versions = Delta<std::uint8_t>::fromSides(
                    summaries->source() ? std::optional(summaries->source()->formatVersion()) : std::nullopt,
                    summaries->target() ? std::optional(summaries->target()->formatVersion()) : std::nullopt);
            }
        }
        const DiscardWriter::Info info{
            environment.baseLocation,
            versions.value_or(Delta<std::uint8_t>::target(static_cast<std::uint8_t>(font ? font->formatVersion() : 3))),
            font};
        // Stamps last: a write after one would be an edit that the next save stamps.
        for (const bool stamps : {false, true}) {
            // Each pass goes from the last operation to the first and takes only its own kind, so
            // an operation runs once: A, B, stamp, C are written as C, B, A, stamp. A failed write
            // is noted and the others still run.
            for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
                if ((it->handler.label == DiscardWriters::lastChangeHandlerLabel) == stamps &&
                    !it->handler.discard(it->item, info)) {
                    failed.push_back(it->item);
                }
            }
        }
    });
    for (const auto& item : failed) {
        failedEdits.emplace_back(item->path());
        qCCritical(log::editing, "failed to edit item: %s", pathText(item->path()).c_str());
    }
    const auto tell = [&](Outcome outcome) {
        if (report) {
            report(outcome, document->displayName());
        }
    };
    // Failures are told before other unsaved edits when both apply. Neither case saves, so a
    // partly done discard does not reach the file by this route.
    if (!failed.empty()) {
        tell(Outcome::unsavedAfterFailures);
    } else if (heldUnsavedEdits) {
        qCInfo(log::editing, "document at %s holds other unsaved edits; the discard stays unsaved with them",
               fileURL.string().c_str());
        tell(Outcome::unsavedBesideOtherEdits);
    } else {
        // The save runs once control is back in the event loop, when the transaction may already
        // be gone. It therefore works on its own copy of the lane, which also keeps the document
        // alive.
        QTimer::singleShot(0, [lane = *this, report] { lane.save(report); });
    }
}

void DiscardTransaction::ObjectLane::save(const OutcomeHandler& report) const {
    const auto tell = [&](Outcome outcome) {
        if (report) {
            report(outcome, document->displayName());
        }
    };
    if (document->fileURL() != fileURL) {
        qCCritical(log::editing, "document moved from %s before its save post edit; not saved",
                   fileURL.string().c_str());
        tell(Outcome::saveFailed);
        return;
    }
    try {
        document->saveToURL(fileURL, true);
        qCInfo(log::editing, "did save document at %s post edit", fileURL.string().c_str());
        tell(Outcome::saved);
    } catch (const std::exception& error) {
        qCCritical(log::editing, "error saving document at %s post edit: %s", fileURL.string().c_str(), error.what());
        // The discard stays in the open document only: the designer must hear that the file still holds the change.
        host::GSApplication::shared().presentErrors(
            {{"The document “" + document->displayName() + "” could not be saved after the discard", error.what()}});
        tell(Outcome::saveFailed);
    }
}

QString DiscardTransaction::outcomeText(Outcome outcome, const std::string& documentName) {
    const QString name = QString::fromStdString(documentName);
    switch (outcome) {
    case Outcome::saved:
        return QStringLiteral("Discarded and saved “%1”.").arg(name);
    case Outcome::unsavedBesideOtherEdits:
        return QStringLiteral("Discarded in the open “%1”, not saved yet: it holds other unsaved edits, and the "
                              "discard is saved with them.")
            .arg(name);
    case Outcome::unsavedAfterFailures:
        return QStringLiteral("Some changes could not be discarded; the others are in the open “%1”, not saved.")
            .arg(name);
    case Outcome::saveFailed:
        return QStringLiteral("Discarded in the open “%1”, but it could not be saved.").arg(name);
    }
    return {};
}

std::string DiscardTransaction::ObjectLane::debugDescription() const {
    std::string text = "ObjectLane(" + document->displayName() + ") {\n";
    for (const auto& operation : operations) {
        text += "  Operation(" + operation.item->description() + ", " + operation.handler.debugDescription() + ")\n";
    }
    return text + "}";
}

// MARK: - Transactions

std::shared_ptr<DiscardTransaction> DiscardTransaction::make(const DiscardSubject& subject, Context context) {
    if (!subject.isDiscardable()) {
        return nullptr;
    }
    const auto* items = std::get_if<DiscardSubject::Items>(&subject.value);
    // A subject made of whole files has no handle items to write and gets no transaction, even
    // when it is discardable.
    if (!items) {
        return nullptr;
    }
    std::shared_ptr<host::GSDocument> document;
    if (const auto* path = std::get_if<AbsoluteFilePath>(&items->container)) {
        document = core::fontDocument(*path);
    } else {
        document = std::get<std::shared_ptr<host::GSDocument>>(items->container);
    }
    if (!document) {
        return nullptr;
    }
    auto lane = ObjectLane::make(document, items->handleItems, items->environment);
    if (!lane) {
        return nullptr;
    }
    std::shared_ptr<DiscardTransaction> transaction(new DiscardTransaction());
    // perform() needs to know how the document was given: one given by path is checked for unsaved
    // edits once more, one given directly is not.
    transaction->container_ =
        std::holds_alternative<AbsoluteFilePath>(items->container) ? Container::file : Container::buffer;
    transaction->lanes_.push_back(std::move(*lane));
    transaction->context_ = std::move(context);
    return transaction;
}

std::vector<std::shared_ptr<host::GSDocument>> DiscardTransaction::documents() const {
    std::vector<std::shared_ptr<host::GSDocument>> documents;
    for (const auto& lane : lanes_) {
        documents.push_back(lane.document);
    }
    return documents;
}

// One undoable operation beside one that is not gives `some`; two that are not give `none`. A lane
// without operations counts as undoable and leaves `all` standing, so perform() asks nothing for
// it.
DiscardTransaction::Undoability DiscardTransaction::undoability() const {
    bool all = true;
    bool some = false;
    for (const auto& lane : lanes_) {
        some = some || lane.operations.empty();
        for (const auto& operation : lane.operations) {
            all = all && operation.handler.isUndoable;
            some = some || operation.handler.isUndoable;
        }
    }
    return all ? Undoability::all : some ? Undoability::some : Undoability::none;
}

QCoro::Task<bool> DiscardTransaction::perform() {
    // The window can close while the coroutine is suspended at an alert; the guarded pointer then
    // turns null and later alerts open without a parent. The transaction itself must stay alive
    // until the task ends, because its members are read after the alerts.
    QPointer<QWidget> window = context_.presentingWindow;
    // Edits may have come since make() looked, so a document given by path is checked again before
    // anything is written.
    if (container_ == Container::file) {
        std::vector<std::string> edited;
        for (const auto& document : documents()) {
            if (document->isDocumentEdited()) {
                edited.push_back(document->displayName());
            }
        }
        if (!edited.empty()) {
            co_await showUnsavedDocumentsAlert(std::move(edited), window);
            co_return false;
        }
    }
    const auto undoability = this->undoability();
    // The setting skips only the question about undoing; the check for unsaved documents above
    // still applies.
    const bool suppressed =
        UserDefaults::standard().boolValue(QString::fromUtf8(keys::gitDiscardChangeAlertSuppression));
    if (undoability != Undoability::all && !suppressed) {
        if (!co_await confirmDiscard(undoability == Undoability::some, context_.containsMultipleDistinctChanges,
                                     window)) {
            co_return false;
        }
    }
    std::vector<EditScope> failedEdits;
    for (const auto& lane : lanes_) {
        lane.perform(failedEdits, outcomeHandler_);
    }
    if (!failedEdits.empty()) {
        co_await showFailedEditsAlert(std::move(failedEdits), window);
    }
    // true says that the lanes were run, not that each write worked: failures were shown above,
    // and a save may still be waiting in the event loop. The returns of false come before any
    // write.
    co_return true;
}

std::string DiscardTransaction::debugDescription() const {
    std::string lanes = "[";
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        lanes += (i ? ", " : "") + lanes_[i].debugDescription();
    }
    return std::string("DiscardTransaction(container: ") + (container_ == Container::file ? "file" : "buffer") +
           ", containsMultipleDistinctChanges: " + (context_.containsMultipleDistinctChanges ? "true" : "false") +
           ", objectLanes: " + lanes + "])";
}

// MARK: - Alerts

namespace {

/// Shows the box window-modal on `window` (application-modal without one) and answers the button pressed.
QCoro::Task<QAbstractButton*> present(QMessageBox* box, QWidget* window) {
    // The box is a child of `window` and is deleted with it, so after the wait it is reached only
    // through the guard.
    QPointer<QMessageBox> guard(box);
    titleWithProductName(*box);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    co_await qCoro(box, &QMessageBox::finished);
    QAbstractButton* clicked = guard ? guard->clickedButton() : nullptr;
    // deleteLater() leaves the box and its buttons alive until control is back in the event loop;
    // a caller may compare the returned pointer at once but must not keep it.
    if (guard) {
        guard->deleteLater();
    }
    co_return clicked;
}

} // namespace

QString DiscardTransaction::unsavedDocumentsText(const std::vector<std::string>& documentNames) {
    if (documentNames.size() == 1) {
        return QStringLiteral("Save the document “%1” before discarding changes.")
            .arg(QString::fromStdString(documentNames.front()));
    }
    QStringList names;
    for (const auto& name : documentNames) {
        names.push_back(QString::fromStdString(name));
    }
    return QStringLiteral("Save the following documents before discarding changes:\n\n%1").arg(names.join('\n'));
}

QString DiscardTransaction::failedEditsText(const std::vector<EditScope>& failedEdits) {
    QStringList lines;
    for (const auto& scope : failedEdits) {
        QString line;
        // A scope is either a path inside the document or a whole file. Components a and b of a
        // path become the line "• a → b".
        if (const auto* path = std::get_if<DiscardWriter::Path>(&scope)) {
            QStringList components;
            for (const auto& component : *path) {
                components.push_back(QString::fromStdString(component.description()));
            }
            line = components.join(QStringLiteral(" → "));
        } else {
            line = QString::fromStdString(std::get<AbsoluteFilePath>(scope).string());
        }
        lines.push_back(QStringLiteral("• ") + line);
    }
    return QStringLiteral("The following changes could not be discarded:\n\n") + lines.join('\n');
}

QCoro::Task<void> DiscardTransaction::showUnsavedDocumentsAlert(std::vector<std::string> documentNames,
                                                                QWidget* window) {
    auto* box = new QMessageBox(window);
    box->setText(QStringLiteral("Cannot discard changes in unsaved documents"));
    box->setInformativeText(unsavedDocumentsText(documentNames));
    co_await present(box, window);
}

QCoro::Task<bool> DiscardTransaction::confirmDiscard(bool isPartiallyUndoable, bool isMultiple, QWidget* window) {
    auto* box = new QMessageBox(window);
    box->setIcon(QMessageBox::Warning);
    box->setText(isMultiple ? QStringLiteral("Discard Changes") : QStringLiteral("Discard Change"));
    // The partly undoable case comes first, so its wording is used for one change and for several.
    box->setInformativeText(isPartiallyUndoable
                                ? QStringLiteral("Discarding cannot be undone for some of these changes.")
                            : isMultiple ? QStringLiteral("Discarding these changes cannot be undone.")
                                         : QStringLiteral("Discarding this change cannot be undone."));
    auto* discard = box->addButton(isMultiple ? QStringLiteral("Discard Changes") : QStringLiteral("Discard Change"),
                                   QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(discard);
    // Only the discard button counts as a yes: Cancel gives another button, and a box destroyed
    // with its window gives null.
    co_return co_await present(box, window) == static_cast<QAbstractButton*>(discard);
}

QCoro::Task<void> DiscardTransaction::showFailedEditsAlert(std::vector<EditScope> failedEdits, QWidget* window) {
    auto* box = new QMessageBox(window);
    box->setText(QStringLiteral("Some changes could not be discarded"));
    box->setInformativeText(failedEditsText(failedEdits));
    co_await present(box, window);
}

} // namespace quorvel
