#pragma once

// The four differences of two sequences. Each answers the list of `UnifiedDifferenceOperation`s that turns the
// source into the target: every source position once (removed or maintained), every target position once (inserted
// or maintained), positions ascending on each side, and between two maintained pairs every removal before every
// insertion. Only the keyed difference pairs moves. Sequences are random-access ranges indexed from 0; a function
// handed in may throw, and its exception passes through unchanged. Memory and size bounds: DifferenceOptions.hpp.

#include "foundation/DifferenceAlignment.hpp"
#include "foundation/DifferenceOptions.hpp"
#include "foundation/Precondition.hpp"
#include "foundation/UnifiedDifferenceOperation.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <ranges>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {

namespace detail {

/// The lengths of the common prefix and of the common suffix, which never reaches into the prefix.
template <class Equal> std::pair<std::size_t, std::size_t> commonEnds(std::size_t n, std::size_t m, Equal&& equal) {
    const std::size_t shorter = std::min(n, m);
    std::size_t prefix = 0;
    while (prefix < shorter && equal(prefix, prefix)) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && equal(n - 1 - suffix, m - 1 - suffix)) {
        ++suffix;
    }
    return {prefix, suffix};
}

/// Prefix pairs, the middle's records (shifted by the prefix, no moves) and suffix pairs.
std::vector<UnifiedDifferenceOperation> assembleDifference(std::size_t n, std::size_t m, std::size_t prefix,
                                                           std::size_t suffix,
                                                           std::span<const IntermediateOperation> middle);

/// The keyed difference once the middles' keys are numbered, equal keys alike: aligns the middles and pairs moves.
std::vector<UnifiedDifferenceOperation> numberedDifference(std::size_t n, std::size_t m, std::size_t prefix,
                                                           std::size_t suffix, std::span<const std::uint32_t> sourceIds,
                                                           std::span<const std::uint32_t> targetIds,
                                                           std::size_t idCount, const DifferenceOptions& options);

bool exceedsCells(std::size_t n, std::size_t m, std::uint64_t limit) noexcept;

template <class Key> struct ReferenceHash {
    std::size_t operator()(std::reference_wrapper<const Key> key) const { return std::hash<Key>{}(key.get()); }
};
template <class Key> struct ReferenceEqual {
    bool operator()(std::reference_wrapper<const Key> a, std::reference_wrapper<const Key> b) const {
        return a.get() == b.get();
    }
};

template <class SourceKeys, class TargetKeys>
std::vector<UnifiedDifferenceOperation> keyedDifference(const SourceKeys& sourceKeys, const TargetKeys& targetKeys,
                                                        const DifferenceOptions& options) {
    using Key = std::remove_cvref_t<std::ranges::range_reference_t<const SourceKeys>>;
    if constexpr (!std::is_lvalue_reference_v<std::ranges::range_reference_t<const SourceKeys>> ||
                  !std::is_lvalue_reference_v<std::ranges::range_reference_t<const TargetKeys>>) {
        // Keys made on the fly are kept, so that they can be numbered by reference.
        return keyedDifference(std::vector<Key>(std::ranges::begin(sourceKeys), std::ranges::end(sourceKeys)),
                               std::vector<Key>(std::ranges::begin(targetKeys), std::ranges::end(targetKeys)), options);
    } else {
        const auto source = std::ranges::begin(sourceKeys);
        const auto target = std::ranges::begin(targetKeys);
        const auto n = static_cast<std::size_t>(std::ranges::size(sourceKeys));
        const auto m = static_cast<std::size_t>(std::ranges::size(targetKeys));
        // Plain names, not a structured binding: lambdas below capture them, which clang 14 refuses for bindings.
        const auto ends = commonEnds(n, m, [&](std::size_t i, std::size_t j) {
            return source[static_cast<std::ptrdiff_t>(i)] == target[static_cast<std::ptrdiff_t>(j)];
        });
        const std::size_t prefix = ends.first;
        const std::size_t suffix = ends.second;
        std::unordered_map<std::reference_wrapper<const Key>, std::uint32_t, ReferenceHash<Key>, ReferenceEqual<Key>>
            numbers;
        QUORVEL_PRECONDITION(n + m - 2 * (prefix + suffix) < std::numeric_limits<std::uint32_t>::max(),
                             "difference middles too long to number");
        numbers.reserve(n + m - 2 * (prefix + suffix));
        auto number = [&](const Key& key) {
            return numbers.try_emplace(std::cref(key), static_cast<std::uint32_t>(numbers.size())).first->second;
        };
        std::vector<std::uint32_t> sourceIds;
        sourceIds.reserve(n - prefix - suffix);
        for (std::size_t i = prefix; i < n - suffix; ++i) {
            sourceIds.push_back(number(source[static_cast<std::ptrdiff_t>(i)]));
        }
        std::vector<std::uint32_t> targetIds;
        targetIds.reserve(m - prefix - suffix);
        for (std::size_t j = prefix; j < m - suffix; ++j) {
            targetIds.push_back(number(target[static_cast<std::ptrdiff_t>(j)]));
        }
        return numberedDifference(n, m, prefix, suffix, sourceIds, targetIds, numbers.size(), options);
    }
}

} // namespace detail

/// The keyed difference: elements correspond when `key` gives them equal keys (hashable). Trims the common prefix
/// and suffix, aligns the middles by a longest common subsequence, and pairs the only removal of a key with the
/// only insertion of that key as a move. `key` runs on every source element, then every target element, in order.
template <std::ranges::random_access_range Source, std::ranges::random_access_range Target, class KeyFunction>
requires std::invocable<KeyFunction&, std::ranges::range_reference_t<const Source>> &&
    std::invocable<KeyFunction&, std::ranges::range_reference_t<const Target>>
        std::vector<UnifiedDifferenceOperation> unifiedDifference(const Source& source, const Target& target,
                                                                  KeyFunction&& key,
                                                                  const DifferenceOptions& options = {}) {
    using Key = std::remove_cvref_t<std::invoke_result_t<KeyFunction&, std::ranges::range_reference_t<const Source>>>;
    std::vector<Key> sourceKeys;
    sourceKeys.reserve(static_cast<std::size_t>(std::ranges::size(source)));
    for (auto&& element : source) {
        sourceKeys.push_back(std::invoke(key, element));
    }
    std::vector<Key> targetKeys;
    targetKeys.reserve(static_cast<std::size_t>(std::ranges::size(target)));
    for (auto&& element : target) {
        targetKeys.push_back(std::invoke(key, element));
    }
    return detail::keyedDifference(sourceKeys, targetKeys, options);
}

/// The keyed difference with each element as its own key.
template <std::ranges::random_access_range Source, std::ranges::random_access_range Target>
std::vector<UnifiedDifferenceOperation> unifiedDifference(const Source& source, const Target& target,
                                                          const DifferenceOptions& options = {}) {
    return detail::keyedDifference(source, target, options);
}

/// The order-keeping difference under `correspond(sourceElement, targetElement)`; no moves. The predicate must
/// answer the same for the same pair every time.
template <std::ranges::random_access_range Source, std::ranges::random_access_range Target, class Predicate>
requires std::predicate<Predicate&, std::ranges::range_reference_t<const Source>,
                        std::ranges::range_reference_t<const Target>>
    std::vector<UnifiedDifferenceOperation> sequentialUnifiedDifference(const Source& source, const Target& target,
                                                                        Predicate&& correspond,
                                                                        const DifferenceOptions& options = {}) {
    const auto src = std::ranges::begin(source);
    const auto tgt = std::ranges::begin(target);
    const auto n = static_cast<std::size_t>(std::ranges::size(source));
    const auto m = static_cast<std::size_t>(std::ranges::size(target));
    auto pairs = [&](std::size_t i, std::size_t j) -> bool {
        return std::invoke(correspond, src[static_cast<std::ptrdiff_t>(i)], tgt[static_cast<std::ptrdiff_t>(j)]);
    };
    // Plain names, not a structured binding: lambdas below capture them, which clang 14 refuses for bindings.
    const auto ends = detail::commonEnds(n, m, pairs);
    const std::size_t prefix = ends.first;
    const std::size_t suffix = ends.second;
    const std::size_t sourceMiddle = n - prefix - suffix;
    const std::size_t targetMiddle = m - prefix - suffix;
    std::vector<detail::IntermediateOperation> middle;
    middle.reserve(sourceMiddle + targetMiddle);
    if (sourceMiddle == 0 || targetMiddle == 0 ||
        detail::exceedsCells(sourceMiddle, targetMiddle,
                             options.maxAlignedCells.value_or(comparingDifferenceAlignedCellLimit))) {
        if (options.report != nullptr && sourceMiddle != 0 && targetMiddle != 0) {
            options.report->approximate = true;
        }
        detail::replaceAll(sourceMiddle, targetMiddle, middle);
    } else {
        auto equal = [&](std::size_t i, std::size_t j) { return pairs(prefix + i, prefix + j); };
        auto sourceMask = [&](std::size_t i, std::uint64_t* words) {
            for (std::size_t j = 0; j < targetMiddle; ++j) {
                if (equal(i, j)) {
                    words[j / 64] |= std::uint64_t{1} << (j % 64);
                }
            }
        };
        auto targetMask = [&](std::size_t j, std::uint64_t* words) {
            for (std::size_t i = 0; i < sourceMiddle; ++i) {
                if (equal(i, j)) {
                    words[i / 64] |= std::uint64_t{1} << (i % 64);
                }
            }
        };
        detail::alignByCommonSubsequence(sourceMiddle, targetMiddle, sourceMask, targetMask, equal, options, middle);
    }
    return detail::assembleDifference(n, m, prefix, suffix, middle);
}

/// The order-keeping difference under element equality; no moves.
template <std::ranges::random_access_range Source, std::ranges::random_access_range Target>
std::vector<UnifiedDifferenceOperation> sequentialUnifiedDifference(const Source& source, const Target& target,
                                                                    const DifferenceOptions& options = {}) {
    return sequentialUnifiedDifference(
        source, target, [](const auto& a, const auto& b) { return a == b; }, options);
}

/// The pairing of best total score: `score(sourceElement, targetElement)` for every pair, pairs scoring below
/// `threshold` never maintained, no trimming and no moves. Sums are kept in cells wide enough for any input.
template <std::ranges::random_access_range Source, std::ranges::random_access_range Target, std::integral Score,
          class ScoreFunction>
requires std::convertible_to<std::invoke_result_t<ScoreFunction&, std::ranges::range_reference_t<const Source>,
                                                  std::ranges::range_reference_t<const Target>>,
                             Score>
    std::vector<UnifiedDifferenceOperation> scoringUnifiedDifference(const Source& source, const Target& target,
                                                                     Score threshold, ScoreFunction&& score,
                                                                     const DifferenceOptions& options = {}) {
    const auto src = std::ranges::begin(source);
    const auto tgt = std::ranges::begin(target);
    const auto n = static_cast<std::size_t>(std::ranges::size(source));
    const auto m = static_cast<std::size_t>(std::ranges::size(target));
    auto scoreAt = [&](std::size_t i, std::size_t j) -> Score {
        return std::invoke(score, src[static_cast<std::ptrdiff_t>(i)], tgt[static_cast<std::ptrdiff_t>(j)]);
    };
    std::vector<detail::IntermediateOperation> records;
    records.reserve(n + m);
    if (n == 0 || m == 0) {
        detail::replaceAll(n, m, records);
    } else if (detail::exceedsCells(n, m, options.maxAlignedCells.value_or(comparingDifferenceAlignedCellLimit))) {
        if (options.report != nullptr) {
            options.report->approximate = true;
        }
        detail::alignByPositionAndScore(n, m, threshold, scoreAt, records);
    } else {
        detail::alignByScore(n, m, threshold, scoreAt, options, records);
    }
    return detail::assembleDifference(n, m, 0, 0, records);
}

/// Element k of the source against element k of the target, the longer side's surplus removed or inserted.
std::vector<UnifiedDifferenceOperation> positionalUnifiedDifference(std::size_t sourceCount, std::size_t targetCount);

template <std::ranges::sized_range Source, std::ranges::sized_range Target>
std::vector<UnifiedDifferenceOperation> positionalUnifiedDifference(const Source& source, const Target& target) {
    return positionalUnifiedDifference(static_cast<std::size_t>(std::ranges::size(source)),
                                       static_cast<std::size_t>(std::ranges::size(target)));
}

} // namespace quorvel
