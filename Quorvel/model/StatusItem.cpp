/*
 * Holds a row's entry and content, and tells observers before either one changes. The setters
 * share one order: check the thread, send willChange(), then assign. Copying walks down the
 * listings and builds new items from the leaves up.
 */
#include "Quorvel/model/StatusItem.hpp"
#include "diff-tree/MainThread.hpp"

namespace quorvel {

StatusItem::StatusItem(StatusEntry entry, Content content) : entry_(std::move(entry)), content_(std::move(content)) {}

void StatusItem::setEntry(StatusEntry entry) {
    QUORVEL_ASSERT_MAIN_THREAD();
    // A directly connected slot still reads the old entry here; the new one is in place only after
    // the signal returns.
    Q_EMIT willChange();
    entry_ = std::move(entry);
}

void StatusItem::setContent(Content content) {
    QUORVEL_ASSERT_MAIN_THREAD();
    Q_EMIT willChange();
    content_ = std::move(content);
}

void StatusItem::replace(StatusEntry entry, Content content) {
    QUORVEL_ASSERT_MAIN_THREAD();
    // One signal covers both assignments, so observers are not told twice about a single update.
    Q_EMIT willChange();
    entry_ = std::move(entry);
    content_ = std::move(content);
}

std::shared_ptr<StatusItem> StatusItem::deepCopy() const {
    QUORVEL_ASSERT_MAIN_THREAD();
    if (const auto* children = content_.asListing()) {
        std::vector<std::shared_ptr<StatusItem>> copies;
        copies.reserve(children->size());
        for (const auto& child : *children) {
            // Copying the vector alone would share the child items, as it holds shared pointers.
            copies.push_back(child->deepCopy());
        }
        return std::make_shared<StatusItem>(entry_, Content::listing(std::move(copies)));
    }
    return std::make_shared<StatusItem>(entry_, content_);
}

} // namespace quorvel
