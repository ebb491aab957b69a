#pragma once

// The pure rules of the working copy's status tree: how folders add up the status of their rows, how HEAD corrects
// a folder's status, the staging state of virtual files, the glyph order of a package and the order of listings.
//
//     auto status = aggregateStatus({git::StagingStatus::onlyX(added), git::StagingStatus::onlyY(modified)});
//     // xy(A, M)

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Quorvel/model/VirtualFile.hpp"
#include "git/StagingStatus.hpp"
#include "plist/PropertyListDiff.hpp"

namespace quorvel {

struct StatusEntry;

/// The status of a folder from its rows, side by side: one letter where every row that has the side agrees, "M"
/// where they differ, no side where no row has it. None for no rows.
std::optional<git::StagingStatus> aggregateStatus(std::span<const git::StagingStatus> statuses);

/// Whether a folder of that status is checked against HEAD: some side is not "M".
bool isNontrivialStatus(const git::StagingStatus& status);

/// A folder's status corrected by its HEAD tree of `headEntryCount` direct entries: untracked and added become
/// modified; deleted becomes modified when the folder lists fewer rows than HEAD holds.
git::StagingStatus headAdjustedStatus(const git::StagingStatus& status, std::size_t listingCount,
                                      std::size_t headEntryCount);

/// The glyph name a package's glyph file stands for ("A_.glyph" → "A", "_notdef.glyph" → ".notdef").
std::string glyphNameForGlyphFile(std::string_view fileName);

/// Staged top-level keys of a file: true when the key's whole value is staged, false when only parts of it are.
using StagedKeys = std::unordered_map<ByteString, bool>;

/// The staged keys that the cached staged paths stand for; `changedKeys` fill the answer when the whole file is
/// staged (the one empty path). A later path of a key decides over an earlier one.
StagedKeys stagedTopLevelKeys(std::span<const PropertyList::Diff::Path> stagedPaths, const KeySet& changedKeys);

/// The status of a file's virtual files before their staged keys are known: added, deleted and modified stay,
/// copied becomes added, every other letter modified.
git::StagingStatus virtualFileBaseStatus(const git::StagingStatus& status);

/// A virtual file's own status: the base status when nothing is known of the staged keys; unstaged when none of
/// its keys is staged; staged when each of its changed keys is staged whole; mixed otherwise.
git::StagingStatus virtualFileStatus(const KeySet& keySet, const std::optional<StagedKeys>& stagedKeys,
                                     const git::StagingStatus& baseStatus, const KeySet& changedKeys);

/// A package's glyph names in order, first occurrence kept, with the position of each name.
class GlyphOrder {
public:
    GlyphOrder() = default;
    explicit GlyphOrder(std::vector<std::string> names);

    const std::vector<std::string>& names() const { return names_; }
    /// The position of a name; none when the order does not hold it.
    std::optional<std::size_t> position(const std::string& name) const;

    friend bool operator==(const GlyphOrder& a, const GlyphOrder& b) { return a.names_ == b.names_; }

private:
    /// The slot of `name` in `slots_`: the one holding it, or the empty one where it would go.
    std::size_t slotOf(std::string_view name) const;

    std::vector<std::string> names_;
    /// Open addressing over `names_` (a position plus one; 0 for an empty slot): a large package's order holds
    /// tens of thousands of names, which a node per name made slow to build.
    std::vector<std::uint32_t> slots_;
};

/// The glyph names of an order file: an array of strings. None (with the reason in `failure`) for text that is no
/// property list, a top level that is no array, or any element that is no string.
std::optional<std::vector<std::string>> parseGlyphOrder(std::string_view bytes, std::string* failure = nullptr);

/// The positions that GlyphOrder would give `names` in an order file's glyphs, none for a name it does not hold;
/// none at all where parseGlyphOrder fails (with the same reason). Copies none of the order's names: a large
/// package's order holds tens of thousands, of which a pass only looks up its changed glyphs.
std::optional<std::vector<std::optional<std::size_t>>>
glyphOrderPositions(std::string_view bytes, std::span<const std::string> names, std::string* failure = nullptr);

/// The working-tree order with the glyphs that only HEAD still has (deleted in the working tree) standing between
/// the same neighbours as in HEAD.
std::optional<GlyphOrder> mergeGlyphOrders(const std::optional<std::vector<std::string>>& head,
                                           const std::optional<std::vector<std::string>>& workingTree);

/// The order of display names: numeric runs by value, letter case ignored, then byte order so that names that
/// compare the same still have one order.
bool displayNameLess(std::string_view a, std::string_view b);
/// The order of rows in a listing: sort index, then display name.
bool statusEntryLess(const StatusEntry& a, const StatusEntry& b);

} // namespace quorvel
