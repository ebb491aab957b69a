/*
 * Turns a repository's reference names into nested menu items. listReferences reads HEAD and the
 * names; makeReferenceMenuItems groups them into branches, remotes and tags, sorts each group and
 * passes it to treeItems, which builds leaves and folders through hierarchicalOrder.
 * makeReferencePickerItems awaits the reading on the coordinator's queue and wraps the result in
 * one submenu item. Display names decide order and nesting, while the full name decides the check
 * mark and is kept as the leaf's data. Items start under the caller's parent and move to a QMenu
 * once they are put in a submenu.
 */
#include "Quorvel/palette/ReferencePicker.hpp"

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/model/QtText.hpp"

#include <algorithm>
#include <map>

#include <QAction>
#include <QCollator>
#include <QLoggingCategory>
#include <QMenu>

#include <QCoro/QCoroFuture>

#include "Quorvel/core/Logging.hpp"
#include "Quorvel/model/HierarchicalOrder.hpp"
#include "Quorvel/palette/PaletteStrings.hpp"
#include "Quorvel/ui-kit/MenuHelpers.hpp"
#include "git/Reference.hpp"
#include "git/Repository.hpp"

namespace quorvel::palette {

namespace {

// Splits at "/" and drops empty pieces: "feature/ui" gives {feature, ui}, "a//b/" gives {a, b},
// and an empty name gives no components.
std::vector<std::string> pathOf(const DisplayReference& reference) {
    std::vector<std::string> components;
    std::string_view rest = reference.displayName;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto piece = rest.substr(0, slash);
        if (!piece.empty()) {
            components.emplace_back(piece);
        }
        // With no slash left, the substr above has already taken the whole rest, so the empty view
        // ends the loop.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return components;
}

// Compares by locale collation rather than by bytes. Names that compare equal keep the order they
// came in, because the sort is stable.
void sortByDisplayName(std::vector<DisplayReference>& references) {
    QCollator collator;
    std::stable_sort(references.begin(), references.end(), [&](const auto& a, const auto& b) {
        return collator.compare(toQString(a.displayName), toQString(b.displayName)) < 0;
    });
}

// Takes over the items: each is moved from its earlier parent to the new menu and is deleted with
// it. A QMenu accepts only a widget as parent and `parent` is a plain QObject, so the menu has
// none; it is tied to the returned action instead and is deleted from the event loop after that
// action is destroyed.
QAction* submenuItem(const QString& title, const std::vector<QAction*>& items, QObject* parent) {
    auto* menu = new QMenu(title);
    for (auto* item : items) {
        item->setParent(menu);
        menu->addAction(item);
    }
    auto* action = new QAction(title, parent);
    action->setMenu(menu);
    QObject::connect(action, &QObject::destroyed, menu, &QObject::deleteLater);
    return action;
}

/// The tree of one sorted set; none when its paths conflict or one is nested deeper than a tree shows.
std::optional<std::vector<QAction*>> treeItems(const std::vector<DisplayReference>& references,
                                               const std::optional<std::string>& head, QObject* parent) {
    using Entry = HierarchicalOrderEntry<DisplayReference, std::string>;
    std::vector<Entry> entries;
    for (const auto& reference : references) {
        entries.push_back({reference, pathOf(reference)});
    }
    // Records leaves and folders alike, since after a conflict there is no tree through which to
    // find them.
    std::vector<QAction*> made;
    auto leaf = [&](const DisplayReference& reference, const std::string& name) {
        auto* item = new QAction(menuItemTitle(toQString(name)), parent);
        item->setCheckable(true);
        // Compares full names, so a tag and a branch shown under the same text are not both
        // checked.
        item->setChecked(head && reference.name == *head);
        item->setData(toQString(reference.name));
        made.push_back(item);
        return item;
    };
    auto folder = [&](std::vector<QAction*> children, std::span<const std::string>, const std::string& name) {
        auto* item = submenuItem(menuItemTitle(toQString(name)), children, parent);
        made.push_back(item);
        return item;
    };
    std::optional<std::vector<QAction*>> tree;
    try {
        tree =
            hierarchicalOrder<QAction*, DisplayReference, std::string>(std::span<const Entry>(entries), folder, leaf);
    } catch (const HierarchicalOrderError&) {
        // A name nested deeper than a menu can show (a repository's packed references may hold any): left out as
        // conflicting names are.
    }
    if (!tree) {
        // Items made before the conflict was found are dropped with it.
        for (auto* item : made) {
            // Deletes only what still sits directly under `parent` or has no parent. A child
            // already moved into a folder's menu goes with that menu, whose deleteLater waits for
            // the event loop, so the pointers this loop has yet to visit stay valid.
            if (!item->parent() || item->parent() == parent) {
                delete item;
            }
        }
        return std::nullopt;
    }
    return tree;
}

QAction* separator(QObject* parent) {
    auto* item = new QAction(parent);
    item->setSeparator(true);
    return item;
}

} // namespace

ReferenceListing listReferences(const git::Repository& repository) {
    ReferenceListing listing;
    const auto head = repository.head();
    listing.head = head ? head->name() : "HEAD";
    repository.iterateReferenceNames(
        [&](std::string_view name) { listing.references.push_back(parseReferenceName(name)); });
    return listing;
}

std::vector<QAction*> makeReferenceMenuItems(const std::vector<DisplayReference>& references,
                                             const std::optional<std::string>& head, QObject* parent) {
    using Kind = DisplayReference::Category::Kind;
    std::vector<DisplayReference> branches;
    std::vector<DisplayReference> tags;
    std::vector<std::pair<std::string, std::vector<DisplayReference>>> remotes;
    for (const auto& reference : references) {
        switch (reference.category.kind) {
        case Kind::head:
            branches.push_back(reference);
            break;
        case Kind::tag:
            tags.push_back(reference);
            break;
        case Kind::remote: {
            auto group = std::find_if(remotes.begin(), remotes.end(),
                                      [&](const auto& entry) { return entry.first == reference.category.remoteName; });
            if (group == remotes.end()) {
                remotes.push_back({reference.category.remoteName, {}});
                // push_back may move the vector's storage and invalidate `group`, so it is taken
                // again as the last element.
                group = std::prev(remotes.end());
            }
            group->second.push_back(reference);
            break;
        }
        case Kind::other:
            break;
        }
    }
    sortByDisplayName(branches);
    sortByDisplayName(tags);
    QCollator collator;
    std::stable_sort(remotes.begin(), remotes.end(), [&](const auto& a, const auto& b) {
        return collator.compare(toQString(a.first), toQString(b.first)) < 0;
    });

    const auto& table = strings::palette();
    std::vector<QAction*> items;
    // Matches the literal that listReferences falls back to when the repository gives no head. The
    // item is disabled because it only shows the state.
    if (head && *head == "HEAD") {
        auto* item = new QAction(QStringLiteral("HEAD"), parent);
        item->setCheckable(true);
        item->setChecked(true);
        item->setEnabled(false);
        items.push_back(item);
        items.push_back(separator(parent));
    }
    // A conflict among the branches drops this heading and its items together; the remotes and
    // tags below are still built.
    if (auto tree = treeItems(branches, head, parent)) {
        auto* heading =
            headingMenuItem(strings::text(table, "reference-picker.branches.heading.continuation"), false, parent);
        heading->setEnabled(false);
        items.push_back(heading);
        items.insert(items.end(), tree->begin(), tree->end());
    }
    if (!remotes.empty()) {
        items.push_back(separator(parent));
        auto* heading =
            headingMenuItem(strings::text(table, "reference-picker.remotes.heading.continuation"), false, parent);
        heading->setEnabled(false);
        items.push_back(heading);
        for (auto& [remote, group] : remotes) {
            sortByDisplayName(group);
            // Each remote has its own tree, so a conflict inside one remote leaves out that remote
            // alone.
            if (auto tree = treeItems(group, head, parent)) {
                items.push_back(submenuItem(toQString(remote), *tree, parent));
            }
        }
    }
    if (!tags.empty()) {
        // The separator waits for the tree, so conflicting tags leave no stray line at the end of
        // the menu.
        if (auto tree = treeItems(tags, head, parent)) {
            items.push_back(separator(parent));
            items.push_back(submenuItem(strings::text(table, "reference-picker.tags.heading"), *tree, parent));
        }
    }
    return items;
}

// `parent` is a bare pointer used again after the wait, so it has to outlive the task.
QCoro::Task<std::vector<QAction*>> makeReferencePickerItems(std::shared_ptr<GitCoordinator> coordinator,
                                                            std::uint64_t sessionID, QObject* parent) {
    // Named, not a temporary of the awaited expression: GCC 12 destroys such temporaries twice in coroutines.
    QFuture<ReferenceListing> reading =
        coordinator->read([](git::Repository& repository) { return listReferences(repository); });
    // Let go while waiting: a closed palette's coordinator ends at once, waiting for this read, and is not kept
    // past the application's end by a task never resumed.
    coordinator.reset();
    // Declared outside the try block because the value is assigned in it and read after it.
    std::optional<ReferenceListing> listing;
    try {
        listing = co_await reading;
    } catch (const std::exception& error) {
        qCCritical(log::session).noquote() << QString("%1: Git error: %2").arg(sessionID).arg(error.what());
        co_return std::vector<QAction*>{};
    }
    const auto title = strings::text(strings::palette(), "reference-picker.heading");
    auto* picker = submenuItem(title, makeReferenceMenuItems(listing->references, listing->head, parent), parent);
    // Left enabled: a disabled item would not open its submenu here, and the list is there to be read.
    co_return std::vector<QAction*>{picker};
}

} // namespace quorvel::palette
