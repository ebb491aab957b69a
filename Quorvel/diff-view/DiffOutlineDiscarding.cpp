// Discarding chosen changes from the outline's menus: the base values are written into the open font document of
// the file (with undo), or, when the file is not open, into a document read for the discard alone and saved.

#include "Quorvel/diff-view/DiffOutlineViewController.hpp"

#include <QAction>
#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QMainWindow>

#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/diff-view/DiffViewStrings.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/restoration/DiscardTransaction.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/WindowMessage.hpp"
#include "diff-tree/StagingWalks.hpp"
#include "foundation/HashedLogValue.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"

Q_DECLARE_LOGGING_CATEGORY(diffOutlineLog)

namespace quorvel {

using Status = DiffItem::Status;
using Item = DiffOutlineViewController::Item;

namespace {

/// How long the window tells what a discard did.
constexpr std::chrono::seconds discardOutcomeDuration(20);

/// The main window that holds the widget, or the one that the window holding it (a pop-over) belongs to.
QMainWindow* mainWindowOf(QWidget* widget) {
    for (QWidget* window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (auto* main = qobject_cast<QMainWindow*>(window)) {
            return main;
        }
    }
    return nullptr;
}

bool isAlertSuppressed() {
    return UserDefaults::standard().boolValue(QString::fromUtf8(keys::gitDiscardChangeAlertSuppression));
}

/// The font file or package that holds `path`: a package's glyph file is no font of its own.
AbsoluteFilePath fontHolding(const AbsoluteFilePath& path) {
    if (path.describes(WellKnownFileType::glyph) &&
        path.removingLastComponent().describes(WellKnownFileType::glyphspackageGlyphs)) {
        return path.removingLastComponent().removingLastComponent();
    }
    return path;
}

} // namespace

QString DiffOutlineViewController::DiscardOffer::title() const {
    using diff_view_strings::discard;
    using diff_view_strings::text;
    const bool undoable = transaction && transaction->undoability() == DiscardTransaction::Undoability::all;
    if (undoable || isAlertSuppressed()) {
        return containsMultipleDistinctChanges ? text(discard(), "discard-change.button.multiple", "Discard Changes")
                                               : text(discard(), "discard-change.button.single", "Discard Change");
    }
    return containsMultipleDistinctChanges
               ? text(discard(), "discard-change.button.multiple.continuation", "Discard Changes…")
               : text(discard(), "discard-change.button.single.continuation", "Discard Change…");
}

std::optional<DiffOutlineViewController::DiscardOffer>
DiffOutlineViewController::discardOffer(const std::vector<Item>& items) const {
    const auto& root = rootDiffItem();
    const auto* environment = this->environment();
    if (!root || rootStatus() != Status::modified || !environment || !presentation()->discarding) {
        return std::nullopt;
    }
    const bool hasChange = std::any_of(items.begin(), items.end(), [](const Item& item) {
        return item->status() != Status::equal || item->moveSide().has_value();
    });
    if (!hasChange) {
        return std::nullopt;
    }
    DiffItem::ItemSet set;
    for (const auto& item : items) {
        set.insert(item.get());
    }
    DiscardOffer offer;
    offer.handleItems = staging_walks::containedHandleItems(*root, set, DeltaSide::target);
    offer.containsMultipleDistinctChanges =
        offer.handleItems.size() >= 2 ||
        (offer.handleItems.size() == 1 && offer.handleItems.front()->containsMultipleDistinctChanges());
    const DiscardTransaction::Context context{offer.containsMultipleDistinctChanges, window()};
    const auto& container = presentation()->discarding->container;
    if (const auto* path = std::get_if<AbsoluteFilePath>(&container)) {
        if (core::fontDocument(*path)) {
            offer.transaction =
                DiscardTransaction::make(DiscardSubject::items(offer.handleItems, *environment, *path), context);
        } else if (DiscardTransaction::ObjectLane::canEdit(offer.handleItems, *environment)) {
            // Offered only where it can be done: the designer confirms before the file is read.
            offer.closedFile = *path;
        }
    } else if (auto document = std::get<std::weak_ptr<host::GSDocument>>(container).lock()) {
        offer.transaction = DiscardTransaction::make(
            DiscardSubject::items(offer.handleItems, *environment, std::move(document)), context);
    }
    if (!offer.isEnabled()) {
        offer.reason = unavailableReason(offer);
    }
    return offer;
}

QString DiffOutlineViewController::unavailableReason(const DiscardOffer& offer) const {
    using diff_view_strings::discard;
    using diff_view_strings::text;
    // This list shows the file, and the open document holds more: writing into it by the file's positions could
    // land on other values. The glyph's pop-over shows the document itself.
    const auto* path = std::get_if<AbsoluteFilePath>(&presentation()->discarding->container);
    const auto document = path ? core::fontDocument(*path) : nullptr;
    if (document && document->isDocumentEdited() &&
        DiscardTransaction::ObjectLane::canEdit(offer.handleItems, *environment())) {
        return text(discard(), "discard-change.unavailable.unsaved-edits",
                    "\u201c%@\u201d has unsaved edits: save it, or discard in the glyph\u2019s status pop-over.")
            .replace(QStringLiteral("%@"), QString::fromStdString(document->displayName()));
    }
    // Which changes, by the key that holds them ("unicode", "shapes"), and what to do instead.
    QStringList names;
    for (const auto& item : DiscardTransaction::ObjectLane::changesWithoutWriter(offer.handleItems, *environment())) {
        auto named = item;
        while (named->parent() && !named->path().empty() && named->path().back().isIndex()) {
            named = named->parent();
        }
        const auto name = QString::fromStdString(named->displayName());
        if (!name.isEmpty() && !names.contains(name)) {
            names.append(name);
        }
    }
    if (names.isEmpty()) {
        return text(discard(), "discard-change.unavailable.no-writer",
                    "Some of these changes cannot be discarded one by one.");
    }
    constexpr qsizetype namesShown = 3;
    const bool more = names.size() > namesShown;
    names = names.mid(0, namesShown);
    const QString list = QStringLiteral("\u201c") + names.join(QStringLiteral("\u201d, \u201c")) +
                         QStringLiteral("\u201d") + (more ? QStringLiteral(" \u2026") : QString());
    return text(discard(), "discard-change.unavailable.no-writer.named",
                "%@ cannot be discarded one by one: restore the glyph or layer from a version (Restoration in the "
                "palette), or edit it back.")
        .replace(QStringLiteral("%@"), list);
}

void DiffOutlineViewController::discard(const DiscardOffer& offer) {
    if (offer.transaction) {
        performDiscard(offer.transaction);
        return;
    }
    if (!offer.closedFile) {
        systemBeep();
        return;
    }
    // A document read for the discard alone is gone afterwards, and its undo with it: the user confirms first.
    if (isAlertSuppressed()) {
        discardInClosedFile(offer);
        return;
    }
    QPointer<DiffOutlineViewController> self(this);
    QCoro::connect(DiscardTransaction::confirmDiscard(false, offer.containsMultipleDistinctChanges, window()), this,
                   [self, offer](bool confirmed) {
                       if (!self) {
                           return;
                       }
                       if (confirmed) {
                           self->discardInClosedFile(offer);
                       } else {
                           Q_EMIT self->discardDidFinish(false);
                       }
                   });
}

void DiffOutlineViewController::discardInClosedFile(const DiscardOffer& offer) {
    const auto* environment = this->environment();
    std::shared_ptr<host::GSDocument> document;
    try {
        document = host::GSApplication::shared().makeDocumentWithContentsOfURL(
            std::filesystem::path(std::string(fontHolding(*offer.closedFile).bytes())));
    } catch (const std::exception& error) {
        qCCritical(diffOutlineLog, "cannot read the font at %s to discard changes: %s",
                   log::hashed(offer.closedFile->string()).c_str(), error.what());
    }
    std::shared_ptr<DiscardTransaction> transaction;
    if (document && environment) {
        // Written as an open document's buffer; the transaction saves it to its file.
        transaction =
            DiscardTransaction::make(DiscardSubject::items(offer.handleItems, *environment, document),
                                     DiscardTransaction::Context{offer.containsMultipleDistinctChanges, window()});
    }
    if (!transaction) {
        systemBeep();
        Q_EMIT discardDidFinish(false);
        return;
    }
    performDiscard(std::move(transaction));
}

void DiffOutlineViewController::performDiscard(std::shared_ptr<DiscardTransaction> transaction) {
    // The pop-over the outline may sit in closes with the discard: the window it belongs to tells the outcome.
    QPointer<QMainWindow> shown = mainWindowOf(this);
    // Over the outline the discard came from, when the window holds it: never over the controls beside it.
    QPointer<QWidget> area = shown && shown->isAncestorOf(this) ? outlineView() : nullptr;
    transaction->setOutcomeHandler([shown, area](DiscardTransaction::Outcome outcome, const std::string& documentName) {
        if (shown) {
            WindowMessage::show(*shown, DiscardTransaction::outcomeText(outcome, documentName), discardOutcomeDuration,
                                area);
        }
    });
    QPointer<DiffOutlineViewController> self(this);
    QCoro::connect(transaction->perform(), this, [self, transaction](bool performed) {
        if (!self) {
            return;
        }
        if (performed && self->presentation() && self->presentation()->discarding) {
            if (const auto& didDiscard = self->presentation()->discarding->delegate.didDiscard) {
                didDiscard();
            }
        }
        Q_EMIT self->discardDidFinish(performed);
    });
}

void DiffOutlineViewController::addDiscardItem(QMenu& menu, const std::vector<Item>& items) {
    auto offer = discardOffer(items);
    if (!offer) {
        return;
    }
    menu.addSeparator();
    QAction* action = menu.addAction(offer->title());
    action->setEnabled(offer->isEnabled());
    if (offer->isEnabled()) {
        connect(action, &QAction::triggered, this, [this, offer = std::move(*offer)] { discard(offer); });
        return;
    }
    // A greyed item says why, on a line of its own below it.
    action->setToolTip(offer->reason);
    menu.addAction(offer->reason)->setEnabled(false);
}

} // namespace quorvel
