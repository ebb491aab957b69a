/*
 * Splits a property list diff into virtual files by its top-level keys. First keysOf() collects
 * all keys and the changed ones, then cut() groups them by the template's specifics, with one
 * extra part for keys that no specific claims. Finally virtualFiles() asks the caller for the
 * status of each part and builds the files. A diff without dictionary keys to split gives none all
 * the way up, which differs from an empty list of parts.
 */
#include "Quorvel/model/VirtualFile.hpp"

#include <limits>

namespace quorvel {

std::size_t VirtualFile::hash() const noexcept {
    std::size_t keys = 0;
    for (const auto& key : keySet) {
        keys += std::hash<ByteString>{}(key); // independent of the set's iteration order
    }
    std::size_t h = std::hash<git::StatusPath>{}(baseFilePath);
    h = h * 31 + std::hash<git::StagingStatus>{}(status);
    h = h * 31 + std::hash<Tag>{}(tag);
    return h * 31 + keys;
}

namespace {

using Keys = VirtualizationTemplate::TopLevelKeys;

std::optional<Keys> keysOf(const PropertyList::Diff& diff) {
    Keys keys;
    // In an added or deleted dictionary every key counts as changed. The lambda fills the outer
    // keys by reference and returns a copy of them.
    const auto wholeDictionary = [&](const PropertyList* value) -> std::optional<Keys> {
        if (!value || !value->isDictionary()) {
            return std::nullopt;
        }
        for (const auto& entry : value->entries()) {
            keys.all.insert(entry.key.string());
            keys.changed.insert(entry.key.string());
        }
        return keys;
    };
    switch (diff.kind()) {
    case PropertyList::Diff::Kind::added:
        return wholeDictionary(diff.asAdded());
    case PropertyList::Diff::Kind::deleted:
        return wholeDictionary(diff.asDeleted());
    case PropertyList::Diff::Kind::update: {
        const auto* update = diff.asUpdate();
        if (update->kind() != PropertyList::Diff::UpdatedValue::Kind::dictionary) {
            return std::nullopt;
        }
        for (const auto& [key, element] : update->entries()) {
            keys.all.insert(key.string());
            // Unchanged keys go into all only; cut() needs them to list the full key set of the
            // non-specific part.
            if (element.diff.isChange()) {
                keys.changed.insert(key.string());
            }
        }
        return keys;
    }
    // Equal values and replacements offer no keys to compare, so they give none, as does a value
    // that is not a dictionary.
    case PropertyList::Diff::Kind::equal:
    case PropertyList::Diff::Kind::replacement:
        break;
    }
    return std::nullopt;
}

bool intersects(const KeySet& a, const KeySet& b) {
    // Walks the smaller set and looks up in the larger, which keeps the lookups few. std::tie
    // binds references, so neither set is copied.
    const auto& [small, large] = a.size() <= b.size() ? std::tie(a, b) : std::tie(b, a);
    for (const auto& key : small) {
        if (large.contains(key)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<VirtualizationTemplate::TopLevelKeys>
VirtualizationTemplate::topLevelKeys(const PropertyList::Diff& diff) {
    return keysOf(diff);
}

std::optional<std::vector<VirtualizationTemplate::Part>>
VirtualizationTemplate::cut(const PropertyList::Diff& diff) const {
    const auto keys = keysOf(diff);
    // None means that the diff cannot be cut; a dictionary update without changed keys passes and
    // yields an empty list.
    if (!keys) {
        return std::nullopt;
    }
    KeySet claimed;
    for (const auto& specific : specifics) {
        claimed.insert(specific.keySet.begin(), specific.keySet.end());
    }
    std::vector<Part> parts;
    constexpr std::int64_t first = std::numeric_limits<std::int64_t>::min();
    bool unclaimedChange = false;
    for (const auto& key : keys->changed) {
        unclaimedChange = unclaimedChange || !claimed.contains(key);
    }
    // With specifics {a} and {b}, keys a, b, c, d and changes in a and c, the unclaimed change c
    // creates a part holding {c, d}. The part for {a} follows, and {b} is left out as nothing in
    // it changed.
    if (unclaimedChange) {
        KeySet unclaimed;
        for (const auto& key : keys->all) {
            if (!claimed.contains(key)) {
                unclaimed.insert(key);
            }
        }
        parts.push_back({nonSpecificItem, first, std::move(unclaimed)});
    }
    for (std::size_t k = 0; k < specifics.size(); ++k) {
        if (intersects(specifics[k].keySet, keys->changed)) {
            // The number comes from the position in specifics, not in parts, so it stays the same
            // whichever other parts appear: the second specific gets first + 2 even when the first
            // is skipped. The part carries the specific's full key set, including keys the diff
            // does not contain.
            parts.push_back({specifics[k].item, first + std::int64_t(k + 1), specifics[k].keySet});
        }
    }
    return parts;
}

std::optional<std::vector<VirtualFile>>
VirtualizationTemplate::virtualFiles(const PropertyList::Diff& diff, const git::StatusPath& baseFilePath,
                                     const std::function<git::StagingStatus(const KeySet&)>& statusOf) const {
    auto parts = cut(diff);
    if (!parts) {
        return std::nullopt;
    }
    std::vector<VirtualFile> files;
    files.reserve(parts->size());
    for (auto& part : *parts) {
        // Must come before the next line, which moves the key set out of the part.
        const auto status = statusOf(part.keySet);
        files.push_back({baseFilePath, status, part.item.tag, std::move(part.keySet)});
    }
    return files;
}

} // namespace quorvel
