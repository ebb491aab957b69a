#pragma once

// The observable node of the working copy's tree: one per row, created, changed and copied on the main thread.
// A status update that finds a row again keeps its item and replaces entry and content, announcing it first.

#include "Quorvel/model/StatusEntry.hpp"

#include <QObject>

#include <memory>

namespace quorvel {

class StatusItem : public QObject {
    Q_OBJECT

public:
    using Content = StatusContent<std::shared_ptr<StatusItem>>;

    StatusItem(StatusEntry entry, Content content);

    const StatusEntry& entry() const { return entry_; }
    const Content& content() const { return content_; }

    /// Each sends willChange() first, then assigns.
    void setEntry(StatusEntry entry);
    void setContent(Content content);
    void replace(StatusEntry entry, Content content);

    /// A copy of the whole subtree that shares no item with it, so later in-place updates leave it unchanged.
    std::shared_ptr<StatusItem> deepCopy() const;

Q_SIGNALS:
    void willChange();

private:
    StatusEntry entry_;
    Content content_;
};

} // namespace quorvel
