/*
 * Builds the list of maintain, remove and insert steps that turns one sequence into another,
 * working on numbers that stand for the elements' keys. numberedDifference receives the middles
 * left between a common prefix and suffix and aligns them exactly when the table of source times
 * target cells is within a limit, otherwise by anchors. assembleDifference then shifts the
 * middle's indices to whole-sequence ones and adds the common ends, after which removals and
 * insertions of the same key are linked as moves. positionalUnifiedDifference stands apart: it
 * goes by the two counts alone and compares nothing.
 */
#include "foundation/UnifiedDifference.hpp"

#include <algorithm>
#include <unordered_map>

namespace quorvel {

namespace detail {

namespace {

using Operation = UnifiedDifferenceOperation;

/// The positions of each id in a segment of ids, to set the bits of the positions holding one id. Ids that occur
/// often keep their bits ready (within a byte budget), so that a row of a much repeated key costs its words only.
class PositionsById {
public:
    // Starts over for a new segment while keeping the vectors' capacity. The ready rows have to go
    // too, since their bits stand for positions in the previous segment.
    void index(std::span<const std::uint32_t> ids, std::size_t budgetBytes) {
        byId_.clear();
        byId_.reserve(ids.size());
        for (std::size_t k = 0; k < ids.size(); ++k) {
            byId_.emplace_back(ids[k], static_cast<std::uint32_t>(k));
        }
        // Sorting by id and then position puts all positions of one id in one stretch, which
        // setBits finds by binary search.
        std::sort(byId_.begin(), byId_.end());
        // Rounded up: 64 ids need one word, 65 need two.
        words_ = (ids.size() + 63) / 64;
        ready_.clear();
        readyBits_.clear();
        budgetWords_ = budgetBytes / sizeof(std::uint64_t);
    }

    // Expects words to hold words_ zeroed words: the slow path below only adds bits, whereas the
    // ready path overwrites the whole row. An id that is not in the segment sets nothing.
    void setBits(std::uint32_t id, std::uint64_t* words) {
        // Position 0 is the lowest there is, so this finds the first pair of the id, or the place
        // where it would be.
        const auto first = std::lower_bound(byId_.begin(), byId_.end(), std::pair<std::uint32_t, std::uint32_t>{id, 0});
        auto last = first;
        while (last != byId_.end() && last->first == id) {
            ++last;
        }
        if (static_cast<std::size_t>(last - first) >= denseCount) {
            auto found = ready_.find(id);
            // Rows are granted first come, first served. With rows of 100 words and a budget of
            // 250, two ids get one, and further frequent ids are set bit by bit on each call.
            if (found == ready_.end() && readyBits_.size() + words_ <= budgetWords_) {
                // Remembers an offset, not a pointer, because the resize that follows may move the
                // storage.
                found = ready_.emplace(id, readyBits_.size()).first;
                readyBits_.resize(readyBits_.size() + words_);
                for (auto at = first; at != last; ++at) {
                    // Position 70 lands in word 1, bit 6.
                    readyBits_[found->second + at->second / 64] |= std::uint64_t{1} << (at->second % 64);
                }
            }
            if (found != ready_.end()) {
                std::copy_n(readyBits_.begin() + static_cast<std::ptrdiff_t>(found->second), words_, words);
                return;
            }
        }
        for (auto at = first; at != last; ++at) {
            words[at->second / 64] |= std::uint64_t{1} << (at->second % 64);
        }
    }

private:
    // Occurrences in the segment from which a ready row is considered; below it, setting the few
    // bits one by one is enough.
    static constexpr std::size_t denseCount = 128;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byId_;
    std::size_t words_ = 0;
    std::size_t budgetWords_ = 0;
    // Id to the offset in readyBits_ where its row of words_ words starts.
    std::unordered_map<std::uint32_t, std::size_t> ready_;
    std::vector<std::uint64_t> readyBits_;
};

/// Aligns segments of the numbered middles exactly.
class SegmentAligner {
public:
    // Keeps the spans and a reference to the options, so the ids and the options must outlive the
    // aligner.
    SegmentAligner(std::span<const std::uint32_t> sourceIds, std::span<const std::uint32_t> targetIds,
                   const DifferenceOptions& options)
        : sourceIds_(sourceIds), targetIds_(targetIds), options_(options) {}

    // Appends the steps for source [s0, s1) and target [t0, t1) to out, with indices counted from
    // the start of the middles.
    void align(std::size_t s0, std::size_t s1, std::size_t t0, std::size_t t1,
               std::vector<IntermediateOperation>& out) {
        const auto source = sourceIds_.subspan(s0, s1 - s0);
        const auto target = targetIds_.subspan(t0, t1 - t0);
        // Only the shorter side's bits are asked for; its positions are indexed by the other side's ids.
        const bool byColumns = target.size() > source.size();
        // One side alone is indexed, the target on a tie. Only the mask that looks up ids of the
        // other side then gives meaningful bits.
        positions_.index(byColumns ? source : target, options_.maxTableBytes / 4);
        auto sourceMask = [&](std::size_t i, std::uint64_t* words) { positions_.setBits(source[i], words); };
        auto targetMask = [&](std::size_t j, std::uint64_t* words) { positions_.setBits(target[j], words); };
        auto equal = [&](std::size_t i, std::size_t j) { return source[i] == target[j]; };
        // out may already hold steps of earlier segments, which must not be shifted again below.
        const std::size_t first = out.size();
        alignByCommonSubsequence(source.size(), target.size(), sourceMask, targetMask, equal, options_, out);
        for (auto it = out.begin() + static_cast<std::ptrdiff_t>(first); it != out.end(); ++it) {
            // The alignment counts from the start of the segment: with s0 at 10, source index 3
            // becomes 13. Removals and insertions have both indices shifted as well, though only
            // the one that fits their kind is read later.
            it->sourceIndex += static_cast<std::int64_t>(s0);
            it->targetIndex += static_cast<std::int64_t>(t0);
        }
    }

private:
    std::span<const std::uint32_t> sourceIds_;
    std::span<const std::uint32_t> targetIds_;
    const DifferenceOptions& options_;
    PositionsById positions_;
};

/// The pairs of ids that occur exactly once in each segment, longest run ascending on both sides.
std::vector<std::pair<std::size_t, std::size_t>> uniqueAnchors(std::span<const std::uint32_t> sourceIds,
                                                               std::span<const std::uint32_t> targetIds, std::size_t s0,
                                                               std::size_t s1, std::size_t t0, std::size_t t1) {
    // Counts stop at 2, which is enough to tell "exactly once" from "more often".
    struct Seen {
        std::uint32_t sourceCount = 0;
        std::uint32_t targetCount = 0;
        std::size_t targetPosition = 0;
    };
    std::unordered_map<std::uint32_t, Seen> seen;
    seen.reserve(s1 - s0);
    for (std::size_t i = s0; i < s1; ++i) {
        auto& entry = seen[sourceIds[i]];
        entry.sourceCount = std::min<std::uint32_t>(entry.sourceCount + 1, 2);
    }
    for (std::size_t j = t0; j < t1; ++j) {
        // find rather than operator[], so that ids missing from the source add no entries.
        const auto found = seen.find(targetIds[j]);
        if (found != seen.end()) {
            found->second.targetCount = std::min<std::uint32_t>(found->second.targetCount + 1, 2);
            // Overwritten by each further occurrence, which does no harm: the position is used
            // only when the count stayed at 1.
            found->second.targetPosition = j;
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> candidates;
    // Goes in source order, so the candidates already ascend on the source side and only their
    // target positions remain to be ordered.
    for (std::size_t i = s0; i < s1; ++i) {
        const auto& entry = seen[sourceIds[i]];
        if (entry.sourceCount == 1 && entry.targetCount == 1) {
            candidates.emplace_back(i, entry.targetPosition);
        }
    }
    // Longest strictly increasing run of target positions, by patience sorting.
    std::vector<std::size_t> tails;
    // tails[l] is the candidate that ends a run of length l + 1 at the lowest target position so
    // far, and previous links each candidate to the one before it in its run. For target positions
    // 5, 2, 7, 3 the tails go [0], [1], [1, 2], [1, 3], which gives the run 2, 3.
    std::vector<std::size_t> previous(candidates.size(), SIZE_MAX);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        auto at = std::lower_bound(
            tails.begin(), tails.end(), candidates[k].second,
            [&](std::size_t tail, std::size_t position) { return candidates[tail].second < position; });
        if (at != tails.begin()) {
            previous[k] = *(at - 1);
        }
        if (at == tails.end()) {
            tails.push_back(k);
        } else {
            *at = k;
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> anchors(tails.size());
    // Follows the links back from the end of the longest run and fills the slots from last to
    // first. The final step may set k to SIZE_MAX, but by then slot is 0 and the loop ends.
    for (std::size_t k = tails.empty() ? SIZE_MAX : tails.back(), slot = tails.size(); slot > 0; k = previous[k]) {
        anchors[--slot] = candidates[k];
    }
    return anchors;
}

/// Aligns middles too large to compare pair by pair: keys unique on both sides anchor the alignment, the gaps
/// between anchors are trimmed and aligned exactly when small enough, anchored again otherwise, and replaced
/// whole when they hold no anchor. Work is kept on an explicit stack so that deep nesting needs no deep recursion.
void alignAnchored(std::span<const std::uint32_t> sourceIds, std::span<const std::uint32_t> targetIds,
                   std::uint64_t exactCells, const DifferenceOptions& options,
                   std::vector<IntermediateOperation>& out) {
    struct Task {
        bool maintainRun; // maintain (s0 + k, t0 + k) for k below s1 − s0; else a segment to align
        std::size_t s0, s1, t0, t1;
    };
    SegmentAligner aligner(sourceIds, targetIds, options);
    const auto maintain = [&out](std::size_t s0, std::size_t t0, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            out.push_back(IntermediateOperation::maintain(s0 + k, t0 + k));
        }
    };
    std::vector<Task> tasks{{false, 0, sourceIds.size(), 0, targetIds.size()}};
    while (!tasks.empty()) {
        // Copies the task, as pop_back destroys the original and the bounds are changed below.
        auto [maintainRun, s0, s1, t0, t1] = tasks.back();
        tasks.pop_back();
        if (maintainRun) {
            maintain(s0, t0, s1 - s0);
            continue;
        }
        const auto source = sourceIds.subspan(s0, s1 - s0);
        const auto target = targetIds.subspan(t0, t1 - t0);
        const auto [prefix, suffix] = commonEnds(source.size(), target.size(),
                                                 [&](std::size_t i, std::size_t j) { return source[i] == target[j]; });
        maintain(s0, t0, prefix);
        s0 += prefix;
        t0 += prefix;
        s1 -= suffix;
        t1 -= suffix;
        // Pushed before anything inside the segment, so the common suffix is taken last and the
        // steps in out stay in forward order.
        if (suffix > 0) {
            tasks.push_back({true, s1, s1 + suffix, t1, t1 + suffix});
        }
        const std::size_t n = s1 - s0;
        const std::size_t m = t1 - t0;
        if (n == 0 || m == 0) {
            replaceSegment(s0, s1, t0, t1, out);
            continue;
        }
        if (!exceedsCells(n, m, exactCells)) {
            aligner.align(s0, s1, t0, t1, out);
            continue;
        }
        // Uniqueness is counted within this segment only, so an id that repeats in the whole may
        // still anchor a smaller gap. Each split takes the anchors out of the gaps, so the
        // segments keep shrinking and the loop ends.
        const auto anchors = uniqueAnchors(sourceIds, targetIds, s0, s1, t0, t1);
        if (anchors.empty()) {
            replaceSegment(s0, s1, t0, t1, out);
            continue;
        }
        // Pushed last gap first, so that they are taken in forward order.
        std::size_t nextSource = s1;
        std::size_t nextTarget = t1;
        for (auto anchor = anchors.rbegin(); anchor != anchors.rend(); ++anchor) {
            // For segment 0–10 by 0–12 with anchors (3, 4) and (6, 9), the tasks come off the
            // stack as gap 0–3 by 0–4, anchor, gap 4–6 by 5–9, anchor, gap 7–10 by 10–12. Gaps may
            // be empty.
            tasks.push_back({false, anchor->first + 1, nextSource, anchor->second + 1, nextTarget});
            tasks.push_back({true, anchor->first, anchor->first + 1, anchor->second, anchor->second + 1});
            nextSource = anchor->first;
            nextTarget = anchor->second;
        }
        tasks.push_back({false, s0, nextSource, t0, nextTarget});
    }
}

} // namespace

bool exceedsCells(std::size_t n, std::size_t m, std::uint64_t limit) noexcept {
    // The product is formed in 128 bits: 2^33 by 2^33 cells would wrap to 0 in 64 bits and look
    // small. A product equal to the limit still passes as within it.
    return static_cast<UnsignedInt128>(n) * m > limit;
}

// Gives exactly one operation per middle record, in the same order; numberedDifference relies on
// that to find the operation of record k at prefix + k.
std::vector<UnifiedDifferenceOperation> assembleDifference(std::size_t n, std::size_t m, std::size_t prefix,
                                                           std::size_t suffix,
                                                           std::span<const IntermediateOperation> middle) {
    std::vector<Operation> result;
    result.reserve(prefix + middle.size() + suffix);
    for (std::size_t k = 0; k < prefix; ++k) {
        result.push_back(Operation::maintain(static_cast<std::int64_t>(k), static_cast<std::int64_t>(k)));
    }
    const auto offset = static_cast<std::int64_t>(prefix);
    for (const auto& record : middle) {
        switch (record.kind) {
        case IntermediateOperation::Kind::remove:
            result.push_back(Operation::remove(offset + record.sourceIndex));
            break;
        case IntermediateOperation::Kind::insert:
            result.push_back(Operation::insert(offset + record.targetIndex));
            break;
        case IntermediateOperation::Kind::maintain:
            result.push_back(Operation::maintain(offset + record.sourceIndex, offset + record.targetIndex));
            break;
        }
    }
    for (std::size_t k = 0; k < suffix; ++k) {
        // The suffix is counted from the two ends, as the lengths may differ: n = 10, m = 12 and a
        // suffix of 2 give (8, 10) and (9, 11).
        result.push_back(
            Operation::maintain(static_cast<std::int64_t>(n - suffix + k), static_cast<std::int64_t>(m - suffix + k)));
    }
    return result;
}

// sourceIds and targetIds number the middles only, while n and m count the whole sequences. Equal
// keys must carry equal ids, and each id must be below idCount, since it indexes the move tables
// directly.
std::vector<UnifiedDifferenceOperation> numberedDifference(std::size_t n, std::size_t m, std::size_t prefix,
                                                           std::size_t suffix, std::span<const std::uint32_t> sourceIds,
                                                           std::span<const std::uint32_t> targetIds,
                                                           std::size_t idCount, const DifferenceOptions& options) {
    std::vector<IntermediateOperation> middle;
    middle.reserve(sourceIds.size() + targetIds.size());
    const std::uint64_t exactCells = options.maxAlignedCells.value_or(keyedDifferenceAlignedCellLimit);
    if (sourceIds.empty() || targetIds.empty()) {
        replaceAll(sourceIds.size(), targetIds.size(), middle);
    } else if (!exceedsCells(sourceIds.size(), targetIds.size(), exactCells)) {
        SegmentAligner(sourceIds, targetIds, options).align(0, sourceIds.size(), 0, targetIds.size(), middle);
    } else {
        // The flag is only ever raised here, never cleared, and the report is optional.
        if (options.report != nullptr) {
            options.report->approximate = true;
        }
        alignAnchored(sourceIds, targetIds, exactCells, options, middle);
    }

    // A key removed exactly once and inserted exactly once is a move; `none` marks a key not seen, `many` one seen
    // more than once.
    constexpr std::int64_t none = -2;
    // Both marks are negative, so partner can rule out either case with one test for values below
    // 0.
    constexpr std::int64_t many = -1;
    std::vector<std::int64_t> removedAt(idCount, none);
    std::vector<std::int64_t> insertedAt(idCount, none);
    // The first position replaces none, and whatever follows turns the slot into many for good:
    // -2, then 4, then -1, then -1 again.
    auto note = [](std::int64_t& slot, std::int64_t position) { slot = slot == none ? position : many; };
    // Maintained records are passed over, so a key that is also kept elsewhere can still count as
    // a move.
    for (const auto& record : middle) {
        if (record.kind == IntermediateOperation::Kind::remove) {
            note(removedAt[sourceIds[static_cast<std::size_t>(record.sourceIndex)]], record.sourceIndex);
        } else if (record.kind == IntermediateOperation::Kind::insert) {
            note(insertedAt[targetIds[static_cast<std::size_t>(record.targetIndex)]], record.targetIndex);
        }
    }
    // own serves only to check that this side is unique as well. With a prefix of 2, a key removed
    // at middle index 1 and inserted at 5 gets moveTargetIndex 7 on the removal and
    // moveSourceIndex 3 on the insertion.
    auto partner = [&](std::int64_t own, std::int64_t other) -> std::optional<std::int64_t> {
        if (own < 0 || other < 0) {
            return std::nullopt;
        }
        return other + static_cast<std::int64_t>(prefix);
    };
    auto result = assembleDifference(n, m, prefix, suffix, middle);
    for (std::size_t k = 0; k < middle.size(); ++k) {
        auto& step = result[prefix + k].step;
        if (auto* removal = std::get_if<Operation::Remove>(&step)) {
            const auto id = sourceIds[static_cast<std::size_t>(middle[k].sourceIndex)];
            removal->moveTargetIndex = partner(removedAt[id], insertedAt[id]);
        } else if (auto* insertion = std::get_if<Operation::Insert>(&step)) {
            const auto id = targetIds[static_cast<std::size_t>(middle[k].targetIndex)];
            insertion->moveSourceIndex = partner(insertedAt[id], removedAt[id]);
        }
    }
    return result;
}

} // namespace detail

std::vector<UnifiedDifferenceOperation> positionalUnifiedDifference(std::size_t sourceCount, std::size_t targetCount) {
    std::vector<UnifiedDifferenceOperation> result;
    result.reserve(std::max(sourceCount, targetCount));
    for (std::size_t k = 0; k < std::min(sourceCount, targetCount); ++k) {
        result.push_back(
            UnifiedDifferenceOperation::maintain(static_cast<std::int64_t>(k), static_cast<std::int64_t>(k)));
    }
    // At most one of these two loops runs. Counts 3 and 5 give maintain 0 to 2 and insert 3 and 4;
    // counts 5 and 3 give the same maintains and remove 3 and 4.
    for (std::size_t t = sourceCount; t < targetCount; ++t) {
        result.push_back(UnifiedDifferenceOperation::insert(static_cast<std::int64_t>(t)));
    }
    for (std::size_t s = targetCount; s < sourceCount; ++s) {
        result.push_back(UnifiedDifferenceOperation::remove(static_cast<std::int64_t>(s)));
    }
    return result;
}

} // namespace quorvel
