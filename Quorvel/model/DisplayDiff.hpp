#pragma once

// What is shown for one row of the working copy: which file or file part, which side of its status, the digest
// of its inputs and the content.

#include "Quorvel/model/DiffDigest.hpp"
#include "Quorvel/model/OutlineDiff.hpp"
#include "Quorvel/model/StatusEntry.hpp"
#include "foundation/Delta.hpp"
#include "git/FileDiff.hpp"
#include "git/StagingStatus.hpp"

#include <optional>
#include <variant>

namespace quorvel {

struct DisplayDiff {
    struct Info {
        /// The file or file part a diff names, by its path on each side. A real path and a virtual file's path are
        /// never the same identifier, even with equal paths.
        struct ID {
            enum class Kind : std::uint8_t { system, virtualFile };
            Kind kind;
            Delta<RelativeFilePath> paths;
            friend bool operator==(const ID&, const ID&) = default;
        };

        StatusEntry statusEntry;
        ID id;
        /// The half of a two-sided status that a text diff shows: x staged, y unstaged.
        std::optional<git::StagingStatus::Side> side;
        DiffDigest digest;
    };

    struct VirtualizedFile {};
    struct Directory {};
    using Content = std::variant<git::FileDiff, OutlineDiff, VirtualizedFile, Directory>;

    Info info;
    Content content;

    /// The identifier of a row asked for as a whole: transition(HEAD path, working-tree path); a virtual row names
    /// its part, the base file's paths with the tag appended.
    static Info::ID rowIdentifier(const StatusEntry& entry);
    /// The identifier of a text diff by the paths of the Git diff's old and new file; none without either.
    static std::optional<Info::ID> textDiffIdentifier(std::optional<RelativeFilePath> oldPath,
                                                      std::optional<RelativeFilePath> newPath);
    /// The side a text diff shows: the only changed side, else the favoured one.
    static git::StagingStatus::Side textDiffSide(const git::StagingStatus& status, git::StagingStatus::Side favoring);
    /// A row that is not a leaf (a folder, or a file shown as virtual files): nothing to diff, no digest.
    static std::optional<DisplayDiff> withoutDiff(const StatusEntry& entry);
};

/// The answer to a request for a row's diff: new content, or only a new info when the caller's digest equals the
/// digest of the request's inputs.
struct DisplayDiffResult {
    std::variant<DisplayDiff, DisplayDiff::Info> value;

    const DisplayDiff* uncachedContent() const { return std::get_if<DisplayDiff>(&value); }
    const DisplayDiff::Info* contentMatchesCache() const { return std::get_if<DisplayDiff::Info>(&value); }

    /// Whether the content the caller holds may be kept; decided before any parsing.
    static bool matchesCache(const std::optional<DiffDigest>& cached, const DiffDigest& inputs) {
        return cached && *cached == inputs;
    }
};

} // namespace quorvel
