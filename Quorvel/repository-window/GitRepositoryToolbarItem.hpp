#pragma once

// A toolbar item that summarises a repository: local changes, commits ready to push and to pull. Nothing in the
// program supplies these counts yet, so an item shows only what it was given: without counts it shows the
// branch mark and says "no local changes" — never sample numbers.
//
//     ToolbarDelegate delegate;                    // in front of a window toolbar's own delegate
//     delegate.setWrappedDelegate(&windowDelegate);
//     auto* item = delegate.itemForIdentifier(ToolbarDelegate::repositoryItemIdentifier(), true);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QToolButton>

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

    /// The lines of the help text: "N local changes" or "no local changes", then "N commits ready to push" and
    /// "N commits ready to pull" for the counts that are present.
    static QString helpText(const Counts& counts);
    /// The label's text pieces: the local count, "↑N" and "↓N" for the counts that are present.
    static QString labelText(const Counts& counts);

private:
    Counts counts_;
};

/// A window toolbar's delegate: what items it allows and makes.
class ToolbarDelegateProtocol {
public:
    virtual ~ToolbarDelegateProtocol() = default;
    virtual std::vector<std::string> allowedItemIdentifiers() const { return {}; }
    virtual std::vector<std::string> defaultItemIdentifiers() const { return {}; }
    virtual std::vector<std::string> selectableItemIdentifiers() const { return {}; }
    virtual bool canInsertItem(const std::string&, int) const { return false; }
    /// A new item for the identifier, owned by the caller; null when the delegate has none.
    virtual QWidget* itemForIdentifier(const std::string&, bool /*willBeInserted*/) { return nullptr; }
};

/// Stands in front of another toolbar delegate, passes everything on and adds the repository item.
class ToolbarDelegate final : public ToolbarDelegateProtocol {
public:
    /// The bundle identifier followed by ".gitRepository".
    static const std::string& repositoryItemIdentifier();

    void setWrappedDelegate(std::weak_ptr<ToolbarDelegateProtocol> delegate) { wrapped_ = std::move(delegate); }

    std::vector<std::string> allowedItemIdentifiers() const override;
    std::vector<std::string> defaultItemIdentifiers() const override;
    std::vector<std::string> selectableItemIdentifiers() const override;
    bool canInsertItem(const std::string& identifier, int index) const override;
    QWidget* itemForIdentifier(const std::string& identifier, bool willBeInserted) override;

private:
    std::weak_ptr<ToolbarDelegateProtocol> wrapped_;
};

} // namespace quorvel
