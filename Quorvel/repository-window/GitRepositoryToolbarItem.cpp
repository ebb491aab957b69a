/*
 * Builds the repository tool bar item and slips it into tool bars that already have a delegate.
 * Registration wraps a tool bar's existing delegate in a ToolbarDelegate, which answers for its
 * own identifier and forwards other requests to the wrapped one. The wrapped delegate is held
 * weakly and locked at each call, so once it is gone the answers shrink to empty lists, false or
 * null, plus the repository item. A click runs the stored action, which walks from the item to its
 * document's session and presents the dashboard.
 */
#include "Quorvel/repository-window/GitRepositoryToolbarItem.hpp"

#include <QStringList>

#include "Quorvel/core/Session.hpp"
#include "Quorvel/repository-window/Dashboard.hpp"
#include "Quorvel/repository-window/RepositoryWindowStrings.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/Bundle.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/PluginRegistry.hpp"

namespace quorvel {

GitRepositoryToolbarItem::GitRepositoryToolbarItem(QWidget* parent) : QToolButton(parent) {
    setObjectName(QString::fromStdString(ToolbarDelegate::repositoryItemIdentifier()));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Starts from the widget's current font, so family and other attributes stay and just size and
    // weight change.
    QFont font = this->font();
    font.setPointSizeF(11);
    font.setWeight(QFont::Medium);
    setFont(font);
    // Runs the normal update with empty counts, so label, tip and accessible name are set before
    // anyone supplies numbers.
    setCounts({});
}

void GitRepositoryToolbarItem::setCounts(Counts counts) {
    counts_ = counts;
    setText(labelText(counts_));
    // Without counts nothing is known about changes: the tip names the item instead.
    const QString help = helpText(counts_);
    setToolTip(help.isEmpty() ? strings::text(strings::toolbar(), "item.title") : help);
    setAccessibleName(strings::text(strings::toolbar(), "item.title"));
}

// Tests presence, not value: a count of 0 still gives a line, while an absent one gives none.
// Local changes 3 and unpushed 0 with no unpulled count yield "3 local changes" and "0 commits
// ready to push" on two lines. The empty result is what makes setCounts fall back to the title.
QString GitRepositoryToolbarItem::helpText(const Counts& counts) {
    QStringList lines;
    if (counts.localChanges) {
        lines << QStringLiteral("%1 local changes").arg(*counts.localChanges);
    }
    if (counts.unpushedCommits) {
        lines << QStringLiteral("%1 commits ready to push").arg(*counts.unpushedCommits);
    }
    if (counts.unpulledCommits) {
        lines << QStringLiteral("%1 commits ready to pull").arg(*counts.unpulledCommits);
    }
    return lines.join(QLatin1Char('\n'));
}

// The branch mark comes first whatever the counts are, so the label is never empty. Counts of 3, 0
// and 2 give "⎇ 3 ↑0 ↓2"; with just the unpulled count of 2 it is "⎇ ↓2".
QString GitRepositoryToolbarItem::labelText(const Counts& counts) {
    QStringList pieces;
    pieces << QStringLiteral("⎇");
    if (counts.localChanges) {
        pieces << QString::number(*counts.localChanges);
    }
    if (counts.unpushedCommits) {
        pieces << QStringLiteral("↑%1").arg(*counts.unpushedCommits);
    }
    if (counts.unpulledCommits) {
        pieces << QStringLiteral("↓%1").arg(*counts.unpulledCommits);
    }
    return pieces.join(QLatin1Char(' '));
}

// Built once and returned by reference to a static, so callers may keep the reference. Listing,
// insertion and creation of the item all compare or use this one string, and they must agree for
// the item to appear.
const std::string& ToolbarDelegate::repositoryItemIdentifier() {
    static const std::string identifier = std::string(bundleIdentifier) + ".gitRepository";
    return identifier;
}

std::vector<std::string> ToolbarDelegate::toolbarAllowedItemIdentifiers(host::GSToolbar& toolbar) {
    const auto wrapped = wrapped_.lock();
    // The wrapped delegate's identifiers keep their order, and without it the list holds the
    // repository item alone.
    auto identifiers = wrapped ? wrapped->toolbarAllowedItemIdentifiers(toolbar) : std::vector<std::string>{};
    identifiers.push_back(repositoryItemIdentifier());
    return identifiers;
}

std::vector<std::string> ToolbarDelegate::toolbarDefaultItemIdentifiers(host::GSToolbar& toolbar) {
    const auto wrapped = wrapped_.lock();
    auto identifiers = wrapped ? wrapped->toolbarDefaultItemIdentifiers(toolbar) : std::vector<std::string>{};
    identifiers.push_back(repositoryItemIdentifier());
    return identifiers;
}

// Passed on without adding the repository item, as are the immovable identifiers: a click on it
// runs an action rather than selecting it.
std::vector<std::string> ToolbarDelegate::toolbarSelectableItemIdentifiers(host::GSToolbar& toolbar) {
    const auto wrapped = wrapped_.lock();
    return wrapped ? wrapped->toolbarSelectableItemIdentifiers(toolbar) : std::vector<std::string>{};
}

std::vector<std::string> ToolbarDelegate::toolbarImmovableItemIdentifiers(host::GSToolbar& toolbar) {
    const auto wrapped = wrapped_.lock();
    return wrapped ? wrapped->toolbarImmovableItemIdentifiers(toolbar) : std::vector<std::string>{};
}

bool ToolbarDelegate::toolbarCanInsertItem(host::GSToolbar& toolbar, const std::string& identifier, int index) {
    // Answered before the wrapped delegate is consulted, since the identifier is this class's own
    // and insertion must work at any index, even after the wrapped delegate is gone.
    if (identifier == repositoryItemIdentifier()) {
        return true;
    }
    const auto wrapped = wrapped_.lock();
    return wrapped && wrapped->toolbarCanInsertItem(toolbar, identifier, index);
}

std::unique_ptr<host::GSToolbarItem> ToolbarDelegate::toolbarItemForItemIdentifier(host::GSToolbar& toolbar,
                                                                                   const std::string& identifier,
                                                                                   bool willBeInserted) {
    // willBeInserted plays no part for the repository item: every request builds a new item with a
    // new view.
    if (identifier == repositoryItemIdentifier()) {
        auto item = std::make_unique<host::GSToolbarItem>(identifier);
        const QString title = strings::text(strings::toolbar(), "item.title");
        item->setLabel(title);
        item->setPaletteLabel(title);
        item->setVisibilityPriority(host::GSToolbarItem::highVisibilityPriority);
        auto* view = new GitRepositoryToolbarItem();
        // Taken from the view just built, which has no counts yet, so the item's tip is the title.
        item->setToolTip(view->toolTip());
        item->setView(view);
        // Copies the action as it is now, so setAction has to come before the first item is
        // requested.
        item->setAction(action_);
        return item;
    }
    const auto wrapped = wrapped_.lock();
    return wrapped ? wrapped->toolbarItemForItemIdentifier(toolbar, identifier, willBeInserted) : nullptr;
}

// Forwarded for the repository item too, so the wrapped delegate also hears of an item it did not
// create.
void ToolbarDelegate::toolbarWillAddItem(host::GSToolbar& toolbar, host::GSToolbarItem& item) {
    if (const auto wrapped = wrapped_.lock()) {
        wrapped->toolbarWillAddItem(toolbar, item);
    }
}

void ToolbarDelegate::toolbarDidRemoveItem(host::GSToolbar& toolbar, host::GSToolbarItem& item) {
    if (const auto wrapped = wrapped_.lock()) {
        wrapped->toolbarDidRemoveItem(toolbar, item);
    }
}

void openRepositoryWindowFromToolbarItem(host::GSToolbarItem& item) {
    Q_ASSERT(isMainThread());
    // Each step passes null on to the next, so a gap anywhere between item and coordinator ends in
    // the single check below.
    const auto* window = item.toolbar() ? item.toolbar()->windowController() : nullptr;
    const auto* document = window ? window->document() : nullptr;
    const auto font = document ? document->font() : nullptr;
    const auto session = font ? core::sessionOfFont(*font) : nullptr;
    const auto coordinator = session ? session->coordinator() : nullptr;
    if (!coordinator) {
        systemBeep();
        return;
    }
    Dashboard::present(coordinator);
}

bool registerRepositoryToolbarItem() {
    return host::PluginRegistry::shared().registerToolbarDelegate(
        ToolbarDelegate::repositoryItemIdentifier(), [](std::weak_ptr<host::GSToolbarDelegate> wrapped) {
            auto delegate = std::make_shared<ToolbarDelegate>();
            delegate->setWrappedDelegate(std::move(wrapped));
            delegate->setAction(openRepositoryWindowFromToolbarItem);
            return delegate;
        });
}

} // namespace quorvel
