/*
 * Works out status letters for folders and virtual files, reads and merges glyph orders, and
 * compares entries for sorting. The staging rules treat the x and y sides of a status separately;
 * virtualFileStatus combines a base status with the map that stagedTopLevelKeys builds. Glyph
 * names are looked up in an open-addressed table whose slots hold a position plus one, zero
 * meaning free, and GlyphOrder and glyphOrderPositions share that scheme. The comparison functions
 * order by sort index, then by name with digit runs taken as numbers.
 */
#include "Quorvel/working-copy/StatusTreeRules.hpp"

#include <QCollator>
#include <QString>

#include <algorithm>

#include "Quorvel/model/StatusEntry.hpp"
#include "foundation/UnifiedDifference.hpp"
#include "host/GlyphFileName.hpp"
#include "plist/PropertyList.hpp"

namespace quorvel {

using git::FileStatus;
using git::StagingStatus;

namespace {

// One side of a folder's status while its rows are added up.
struct SideSum {
    // The first letter seen on this side; none as long as no row has one.
    std::optional<FileStatus> letter;
    // Set once two letters differ. It stays set, and later rows no longer matter.
    bool mixed = false;

    // Rows without a letter don't count: added, none, added gives added, while added, deleted
    // gives modified.
    void add(std::optional<FileStatus> value) {
        if (!value || mixed) {
            return;
        }
        if (!letter) {
            letter = value;
        } else if (*letter != *value) {
            mixed = true;
        }
    }
    std::optional<FileStatus> result() const { return mixed ? std::optional(FileStatus::modified) : letter; }
};

// A folder never keeps untracked or added here, both become modified. Deleted stays only if the
// listing has at least as many entries as the head: 3 listed of 5 gives modified, 5 of 5 stays
// deleted.
FileStatus adjusted(FileStatus letter, std::size_t listingCount, std::size_t headEntryCount) {
    switch (letter) {
    case FileStatus::untracked:
    case FileStatus::added:
        return FileStatus::modified;
    case FileStatus::deleted:
        return listingCount < headEntryCount ? FileStatus::modified : FileStatus::deleted;
    default:
        return letter;
    }
}

// Reduces a letter to added, deleted or modified. Copied counts as added, and what is left counts
// as modified.
std::optional<FileStatus> baseLetter(std::optional<FileStatus> letter) {
    if (!letter) {
        return std::nullopt;
    }
    switch (*letter) {
    case FileStatus::added:
    case FileStatus::deleted:
    case FileStatus::modified:
        return letter;
    case FileStatus::copied:
        return FileStatus::added;
    default:
        return FileStatus::modified;
    }
}

} // namespace

// The sides are summed independently: one row with only x added and another with only y modified
// give added in x and modified in y.
std::optional<StagingStatus> aggregateStatus(std::span<const StagingStatus> statuses) {
    SideSum x;
    SideSum y;
    for (const auto& status : statuses) {
        x.add(status.x());
        y.add(status.y());
    }
    return StagingStatus::make(x.result(), y.result());
}

bool isNontrivialStatus(const StagingStatus& status) {
    return (status.x() && *status.x() != FileStatus::modified) || (status.y() && *status.y() != FileStatus::modified);
}

StagingStatus headAdjustedStatus(const StagingStatus& status, std::size_t listingCount, std::size_t headEntryCount) {
    const auto side = [&](std::optional<FileStatus> letter) -> std::optional<FileStatus> {
        return letter ? std::optional(adjusted(*letter, listingCount, headEntryCount)) : std::nullopt;
    };
    // The result is dereferenced unchecked. That holds because each side keeps a letter exactly
    // where the given status has one, so a valid status stays valid.
    return *StagingStatus::make(side(status.x()), side(status.y()));
}

std::string glyphNameForGlyphFile(std::string_view fileName) {
    return host::glyphNameForFileName(fileName);
}

// Maps each staged top-level key to whether it is staged whole. A path of one component gives
// true, a longer one false, since only something inside the key is staged. A single empty path
// stands for the entire document, so all changed keys count as whole.
StagedKeys stagedTopLevelKeys(std::span<const PropertyList::Diff::Path> stagedPaths, const KeySet& changedKeys) {
    StagedKeys keys;
    if (stagedPaths.size() == 1 && stagedPaths.front().empty()) {
        for (const auto& key : changedKeys) {
            keys.emplace(key, true);
        }
        return keys;
    }
    for (const auto& path : stagedPaths) {
        // A path that doesn't begin with a key, such as an index into an array, names no top-level
        // key.
        if (path.empty() || !path.front().isKey()) {
            continue;
        }
        keys.insert_or_assign(*path.front().keyValue(), path.size() == 1);
    }
    return keys;
}

StagingStatus virtualFileBaseStatus(const StagingStatus& status) {
    return *StagingStatus::make(baseLetter(status.x()), baseLetter(status.y()));
}

// Without staged keys the base status stands. Otherwise, with keys a and b both changed, nothing
// staged gives only y, a alone staged whole gives both sides, and a and b staged whole give only
// x.
StagingStatus virtualFileStatus(const KeySet& keySet, const std::optional<StagedKeys>& stagedKeys,
                                const StagingStatus& baseStatus, const KeySet& changedKeys) {
    if (!stagedKeys) {
        return baseStatus;
    }
    // The outcome may need a side that the base status lacks, and modified fills in there.
    const FileStatus x = baseStatus.x().value_or(FileStatus::modified);
    const FileStatus y = baseStatus.y().value_or(FileStatus::modified);
    const bool anyStaged =
        std::any_of(keySet.begin(), keySet.end(), [&](const auto& key) { return stagedKeys->contains(key); });
    if (!anyStaged) {
        return StagingStatus::onlyY(y);
    }
    const bool allChangedStagedWhole = std::all_of(keySet.begin(), keySet.end(), [&](const auto& key) {
        // An unchanged key has nothing to stage and must not hold the file back from counting as
        // fully staged.
        if (!changedKeys.contains(key)) {
            return true;
        }
        const auto found = stagedKeys->find(key);
        return found != stagedKeys->end() && found->second;
    });
    return allChangedStagedWhole ? StagingStatus::onlyX(x) : StagingStatus::both(x, y);
}

namespace {

/// Empty slots for open addressing over `count` names: a power of two, at most half full.
std::vector<std::uint32_t> emptyNameSlots(std::size_t count) {
    // Half the slots stay free so that probing soon meets an empty one: 8 names get 16 slots, 9
    // get 32.
    std::size_t size = 16;
    while (size < count * 2) {
        size <<= 1;
    }
    return std::vector<std::uint32_t>(size, 0);
}

/// The slot of `name`: the one whose name (a position plus one, handed to `nameAt`) is `name`, or the empty one
/// where it would go.
template <class NameAt>
std::size_t slotOfName(const std::vector<std::uint32_t>& slots, const NameAt& nameAt, std::string_view name) {
    // The mask replaces a modulo, which works only for a power of two. A table without slots would
    // make it wrap around, so callers must not pass one.
    const auto mask = slots.size() - 1;
    auto slot = std::hash<std::string_view>{}(name)&mask;
    // Probing goes on to the next slot, wrapping at the end, until it meets the name or a free
    // slot. It ends only because the table is never full.
    while (slots[slot] != 0 && nameAt(slots[slot] - 1) != name) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

/// An order file decoded, checked to be an array of strings; none (with the reason in `failure`) for text that is
/// no property list, a top level that is no array, or any element that is no string.
std::optional<PropertyList> decodedGlyphOrder(std::string_view bytes, std::string* failure) {
    const auto fail = [&](std::string reason) -> std::optional<PropertyList> {
        if (failure) {
            *failure = std::move(reason);
        }
        return std::nullopt;
    };
    std::optional<PropertyList> list;
    // The decoder reports bad text by throwing; callers here get none and the reason instead.
    try {
        list = PropertyList::decode(bytes);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    if (!list->isArray()) {
        return fail("cannot read glyph order as array");
    }
    for (const auto& element : list->elements()) {
        // Later code dereferences the string view of each element unchecked and relies on this
        // test.
        if (!element.isString() || !element.stringView()) {
            return fail("nonStringElement");
        }
    }
    return list;
}

} // namespace

// The first occurrence of a name wins and later ones are dropped, so a, b, a keeps a at 0 and b at
// 1. Positions count only the names kept.
GlyphOrder::GlyphOrder(std::vector<std::string> names) : slots_(emptyNameSlots(names.size())) {
    names_.reserve(names.size());
    for (auto& name : names) {
        auto& slot = slots_[slotOf(name)];
        if (slot == 0) {
            names_.push_back(std::move(name));
            // The size after the push is the new name's position plus one, just what a slot
            // stores.
            slot = static_cast<std::uint32_t>(names_.size());
        }
    }
}

std::size_t GlyphOrder::slotOf(std::string_view name) const {
    return slotOfName(
        slots_, [&](std::size_t index) { return std::string_view(names_[index]); }, name);
}

std::optional<std::size_t> GlyphOrder::position(const std::string& name) const {
    // The lookup can't run on a table without slots, as its first read would be out of range.
    if (slots_.empty()) {
        return std::nullopt;
    }
    const auto found = slots_[slotOf(name)];
    return found == 0 ? std::nullopt : std::optional<std::size_t>(found - 1);
}

std::optional<std::vector<std::string>> parseGlyphOrder(std::string_view bytes, std::string* failure) {
    const auto decoded = decodedGlyphOrder(bytes, failure);
    if (!decoded) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    names.reserve(decoded->elements().size());
    for (const auto& element : decoded->elements()) {
        // The names are copied so that they outlive the decoded list. Duplicates stay in.
        names.emplace_back(*element.stringView());
    }
    return names;
}

// Gives one position per requested name, none for a name the order lacks; the whole result is none
// if the order can't be read. For the order a, b, a, c and the names c, x it answers 2 and none,
// because the second a takes up no position.
std::optional<std::vector<std::optional<std::size_t>>>
glyphOrderPositions(std::string_view bytes, std::span<const std::string> names, std::string* failure) {
    const auto decoded = decodedGlyphOrder(bytes, failure);
    if (!decoded) {
        return std::nullopt;
    }
    // The order's first occurrences, as GlyphOrder keeps them, without copying a name: the slots hold an index
    // plus one in the order's elements, `kept` the position of each first occurrence.
    const auto elements = decoded->elements();
    const auto nameAt = [&](std::size_t index) { return *elements[index].stringView(); };
    auto slots = emptyNameSlots(elements.size());
    std::vector<std::uint32_t> kept(elements.size(), 0);
    std::uint32_t count = 0;
    for (std::size_t index = 0; index < elements.size(); ++index) {
        if (auto& slot = slots[slotOfName(slots, nameAt, nameAt(index))]; slot == 0) {
            slot = static_cast<std::uint32_t>(index + 1);
            // Entries for repeated names keep their zero, which is never read, as slots point only
            // to first occurrences.
            kept[index] = count++;
        }
    }
    std::vector<std::optional<std::size_t>> positions;
    positions.reserve(names.size());
    for (const auto& name : names) {
        const auto slot = slots[slotOfName(slots, nameAt, name)];
        positions.push_back(slot == 0 ? std::nullopt : std::optional<std::size_t>(kept[slot - 1]));
    }
    return positions;
}

// If one order is missing, the other is used alone. With both, the working tree's order leads and
// names found only in the head keep their place: head a, b, c and working tree a, c give a, b, c.
std::optional<GlyphOrder> mergeGlyphOrders(const std::optional<std::vector<std::string>>& head,
                                           const std::optional<std::vector<std::string>>& workingTree) {
    if (!head && !workingTree) {
        return std::nullopt;
    }
    if (!workingTree) {
        return GlyphOrder(*head);
    }
    if (!head) {
        return GlyphOrder(*workingTree);
    }
    std::vector<std::string> merged;
    merged.reserve(workingTree->size() + head->size());
    for (const auto& operation : unifiedDifference(*head, *workingTree)) {
        std::visit(
            [&](const auto& step) {
                using Step = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<Step, UnifiedDifferenceOperation::Remove>) {
                    // A moved name is left out at its old place, because the step for its new
                    // place adds it.
                    if (!step.moveTargetIndex) {
                        merged.push_back((*head)[std::size_t(step.sourceIndex)]);
                    }
                } else {
                    merged.push_back((*workingTree)[std::size_t(step.targetIndex)]);
                }
            },
            operation.step);
    }
    return GlyphOrder(std::move(merged));
}

namespace {

// Runs of digits compare by their value, everything else by the collator with letter case ignored.
int compareNames(const QString& a, const QString& b) {
    // A collator is not to be shared between threads; status passes sort on worker threads.
    thread_local const QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    // Both names are walked run by run, a run being the longest stretch of only digits or only
    // other characters. For "a2" and "a10" the first runs are equal, then 2 comes before 10.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i].isDigit();
        const bool digitB = b[j].isDigit();
        qsizetype endA = i;
        while (endA < a.size() && a[endA].isDigit() == digitA) {
            ++endA;
        }
        qsizetype endB = j;
        while (endB < b.size() && b[endB].isDigit() == digitB) {
            ++endB;
        }
        int order = 0;
        if (digitA && digitB) {
            qsizetype startA = i;
            // Leading zeros are skipped but the last digit is kept, so "000" still compares as
            // "0", and "007" equals "7".
            while (startA + 1 < endA && a[startA] == QLatin1Char('0')) {
                ++startA;
            }
            qsizetype startB = j;
            while (startB + 1 < endB && b[startB] == QLatin1Char('0')) {
                ++startB;
            }
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text. Nothing is converted to an integer, so long runs can't overflow.
            const auto lengthA = endA - startA;
            const auto lengthB = endB - startB;
            order = lengthA != lengthB
                        ? (lengthA < lengthB ? -1 : 1)
                        : QStringView(a).mid(startA, lengthA).compare(QStringView(b).mid(startB, lengthB));
        } else {
            order = collator.compare(QStringView(a).mid(i, endA - i), QStringView(b).mid(j, endB - j));
        }
        if (order != 0) {
            return order;
        }
        i = endA;
        j = endB;
    }
    // One name has run out with all runs equal so far. The one with text left comes later, so "a"
    // sorts before "a1".
    return (i < a.size()) - (j < b.size());
}

} // namespace

bool displayNameLess(std::string_view a, std::string_view b) {
    const int order = compareNames(QString::fromUtf8(a.data(), qsizetype(a.size())),
                                   QString::fromUtf8(b.data(), qsizetype(b.size())));
    // Names such as "A1" and "a01" compare as equal above. The byte comparison then decides, so
    // different names always get a fixed order.
    return order != 0 ? order < 0 : a < b;
}

bool statusEntryLess(const StatusEntry& a, const StatusEntry& b) {
    if (a.sortIndex != b.sortIndex) {
        return a.sortIndex < b.sortIndex;
    }
    return displayNameLess(a.displayName, b.displayName);
}

} // namespace quorvel
