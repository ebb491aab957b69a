#pragma once

// A toolbar item that summarises a repository: local changes, commits ready to push and to pull. Nothing in the
// program supplies these counts yet, so an item shows only what it was given: without counts it shows the
// branch mark and its tip names the item — never sample numbers, nor "no local changes" that nobody counted.
//
//     registerRepositoryToolbarItem();   // every document window's tool bar gets the item; a click opens the
//                                        // repository window of that window's document

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QToolButton>

#include "host/shell/GSToolbar.hpp"

namespace quorvel {

class GitRepositoryToolbarItem : public QToolButton {
    Q_OBJECT

public:
    struct Counts {
        std::optional<std::int64_t> localChanges;
        std::optional<std::int64_t> unpushedCommits;
        std::optional<std::int64_t> unpulledCommits;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    explicit GitRepositoryToolbarItem(QWidget* parent = nullptr);

    void setCounts(Counts counts);
    const Counts& counts() const { return counts_; }

    /// The lines of the help text: "N local changes", "N commits ready to push" and "N commits ready to pull" for
    /// the counts that are present; empty without counts.
    static QString helpText(const Counts& counts);
    /// The label's text pieces: the local count, "↑N" and "↓N" for the counts that are present.
    static QString labelText(const Counts& counts);

private:
    Counts counts_;
};

/// Stands in front of a window tool bar's own delegate, passes everything on and adds the repository item at the
/// end of the allowed and default items.
class ToolbarDelegate final : public host::GSToolbarDelegate {
public:
    /// The bundle identifier followed by ".gitRepository".
    static const std::string& repositoryItemIdentifier();

    void setWrappedDelegate(std::weak_ptr<host::GSToolbarDelegate> delegate) { wrapped_ = std::move(delegate); }
    /// What a click on the repository item runs; the item is the sender.
    void setAction(host::GSToolbarItem::Action action) { action_ = std::move(action); }

    std::vector<std::string> toolbarAllowedItemIdentifiers(host::GSToolbar& toolbar) override;
    std::vector<std::string> toolbarDefaultItemIdentifiers(host::GSToolbar& toolbar) override;
    std::vector<std::string> toolbarSelectableItemIdentifiers(host::GSToolbar& toolbar) override;
    std::vector<std::string> toolbarImmovableItemIdentifiers(host::GSToolbar& toolbar) override;
    bool toolbarCanInsertItem(host::GSToolbar& toolbar, const std::string& identifier, int index) override;
    /// The repository item: titled "Repository" (also in the palette), high visibility priority, its view a
    /// GitRepositoryToolbarItem without counts; other identifiers are the wrapped delegate's.
    std::unique_ptr<host::GSToolbarItem>
    toolbarItemForItemIdentifier(host::GSToolbar& toolbar, const std::string& identifier, bool willBeInserted) override;
    void toolbarWillAddItem(host::GSToolbar& toolbar, host::GSToolbarItem& item) override;
    void toolbarDidRemoveItem(host::GSToolbar& toolbar, host::GSToolbarItem& item) override;

private:
    std::weak_ptr<host::GSToolbarDelegate> wrapped_;
    host::GSToolbarItem::Action action_;
};

/// Opens the repository window of the document whose window shows the item (showing it and making it key);
/// beeps when the window has no document, or its document no session with a repository.
void openRepositoryWindowFromToolbarItem(host::GSToolbarItem& item);

/// Puts the repository item into every document window's tool bar, now and later, opening the repository window
/// on a click; false when it was registered already.
bool registerRepositoryToolbarItem();

} // namespace quorvel
