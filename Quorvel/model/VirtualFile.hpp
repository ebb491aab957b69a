#pragma once

// A part of a property-list file (a set of its top-level keys) shown, diffed and staged as a file of its own, and
// the template that says how a file is cut into such parts.

#include "git/StagingStatus.hpp"
#include "git/StatusPath.hpp"
#include "plist/ByteString.hpp"
#include "plist/PropertyListDiff.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quorvel {

using KeySet = std::unordered_set<ByteString>;

struct VirtualFile {
    /// The short name of the part: one lower-case path component, words joined by hyphens ("layout-features").
    struct Tag {
        std::string rawValue;
        const std::string& description() const { return rawValue; }
        friend bool operator==(const Tag&, const Tag&) = default;
    };

    git::StatusPath baseFilePath;
    /// The part's own staging status, derived by the working copy from the base file and its staged keys.
    git::StagingStatus status;
    Tag tag;
    KeySet keySet;

    friend bool operator==(const VirtualFile&, const VirtualFile&) = default;
    std::size_t hash() const noexcept;
};

struct VirtualizationTemplate {
    struct Item {
        std::string displayName;
        VirtualFile::Tag tag;
    };
    struct Specific {
        Item item;
        KeySet keySet;
    };
    /// One part that a changed file is cut into, in display order.
    struct Part {
        Item item;
        /// The row's rank: the smallest 64-bit value for the non-specific part, that plus k for the k-th specific.
        std::int64_t sortIndex;
        KeySet keySet;
    };

    /// The top-level keys of a file's difference: every key of either version, and those whose value changed.
    struct TopLevelKeys {
        KeySet all;
        KeySet changed;
    };
    /// None unless the root is a dictionary that was updated, added or deleted.
    static std::optional<TopLevelKeys> topLevelKeys(const PropertyList::Diff& diff);

    /// Takes every top-level key that no specific item claims.
    Item nonSpecificItem;
    std::vector<Specific> specifics;

    /// The parts of a file whose versions differ by `diff`: the non-specific part when a changed key is unclaimed
    /// (with every present unclaimed key), then each specific part that shares a changed key (with its own key
    /// set). None when the file is not cut: the versions are equal or the root is not a dictionary.
    std::optional<std::vector<Part>> cut(const PropertyList::Diff& diff) const;

    /// The virtual files of those parts, with the status the caller derives for each key set.
    std::optional<std::vector<VirtualFile>>
    virtualFiles(const PropertyList::Diff& diff, const git::StatusPath& baseFilePath,
                 const std::function<git::StagingStatus(const KeySet&)>& statusOf) const;
};

} // namespace quorvel

template <> struct std::hash<quorvel::VirtualFile::Tag> {
    std::size_t operator()(const quorvel::VirtualFile::Tag& tag) const noexcept {
        return std::hash<std::string>{}(tag.rawValue);
    }
};

template <> struct std::hash<quorvel::VirtualFile> {
    std::size_t operator()(const quorvel::VirtualFile& file) const noexcept { return file.hash(); }
};
