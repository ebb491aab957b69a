#include "Quorvel/repository-window/GitRepositoryToolbarItem.hpp"

#include <QStringList>

#include "Quorvel/repository-window/RepositoryWindowStrings.hpp"
#include "ui-kit/Bundle.hpp"

namespace quorvel {

GitRepositoryToolbarItem::GitRepositoryToolbarItem(QWidget* parent) : QToolButton(parent) {
    setObjectName(QString::fromStdString(ToolbarDelegate::repositoryItemIdentifier()));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont font = this->font();
    font.setPointSizeF(11);
    font.setWeight(QFont::Medium);
    setFont(font);
    setCounts({});
}

void GitRepositoryToolbarItem::setCounts(Counts counts) {
    counts_ = counts;
    setText(labelText(counts_));
    setToolTip(helpText(counts_));
    setAccessibleName(strings::text(strings::toolbar(), "item.title"));
}

QString GitRepositoryToolbarItem::helpText(const Counts& counts) {
    QStringList lines;
    lines << (counts.localChanges ? QStringLiteral("%1 local changes").arg(*counts.localChanges)
                                  : QStringLiteral("no local changes"));
    if (counts.unpushedCommits) {
        lines << QStringLiteral("%1 commits ready to push").arg(*counts.unpushedCommits);
    }
    if (counts.unpulledCommits) {
        lines << QStringLiteral("%1 commits ready to pull").arg(*counts.unpulledCommits);
    }
    return lines.join(QLatin1Char('\n'));
}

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

const std::string& ToolbarDelegate::repositoryItemIdentifier() {
    static const std::string identifier = std::string(bundleIdentifier) + ".gitRepository";
    return identifier;
}

std::vector<std::string> ToolbarDelegate::allowedItemIdentifiers() const {
    auto identifiers = wrapped_.expired() ? std::vector<std::string>{} : wrapped_.lock()->allowedItemIdentifiers();
    identifiers.push_back(repositoryItemIdentifier());
    return identifiers;
}

std::vector<std::string> ToolbarDelegate::defaultItemIdentifiers() const {
    auto identifiers = wrapped_.expired() ? std::vector<std::string>{} : wrapped_.lock()->defaultItemIdentifiers();
    identifiers.push_back(repositoryItemIdentifier());
    return identifiers;
}

std::vector<std::string> ToolbarDelegate::selectableItemIdentifiers() const {
    const auto wrapped = wrapped_.lock();
    return wrapped ? wrapped->selectableItemIdentifiers() : std::vector<std::string>{};
}

bool ToolbarDelegate::canInsertItem(const std::string& identifier, int index) const {
    if (identifier == repositoryItemIdentifier()) {
        return true;
    }
    const auto wrapped = wrapped_.lock();
    return wrapped && wrapped->canInsertItem(identifier, index);
}

QWidget* ToolbarDelegate::itemForIdentifier(const std::string& identifier, bool willBeInserted) {
    if (identifier == repositoryItemIdentifier()) {
        auto* item = new GitRepositoryToolbarItem();
        item->setWindowTitle(strings::text(strings::toolbar(), "item.title"));
        return item;
    }
    const auto wrapped = wrapped_.lock();
    return wrapped ? wrapped->itemForIdentifier(identifier, willBeInserted) : nullptr;
}

} // namespace quorvel
