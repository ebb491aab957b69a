#pragma once

// Map, filter and sorts of any range into one contiguous block (std::vector), walking the range once. An
// exception from the transform or predicate stops the walk and passes on; the partial result is released.

#include <algorithm>
#include <functional>
#include <iterator>
#include <ranges>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel {

template <std::ranges::input_range Range, class Transform> auto contiguousMap(Range&& range, Transform&& transform) {
    using Result = std::remove_cvref_t<std::invoke_result_t<Transform&, std::ranges::range_reference_t<Range>>>;
    std::vector<Result> out;
    if constexpr (std::ranges::sized_range<Range>) {
        out.reserve(std::ranges::size(range));
    }
    for (auto&& element : range) {
        out.push_back(std::invoke(transform, std::forward<decltype(element)>(element)));
    }
    return out;
}

template <std::ranges::input_range Range, class Predicate>
auto contiguousFilter(Range&& range, Predicate&& isIncluded) {
    std::vector<std::ranges::range_value_t<Range>> out;
    for (auto&& element : range) {
        if (std::invoke(isIncluded, std::as_const(element))) {
            out.push_back(std::forward<decltype(element)>(element));
        }
    }
    return out;
}

/// Stable: elements the predicate does not order keep their order in the range.
template <std::ranges::input_range Range, class Less>
auto contiguousSorted(Range&& range, Less&& areInIncreasingOrder) {
    std::vector<std::ranges::range_value_t<Range>> out;
    if constexpr (std::ranges::sized_range<Range>) {
        out.reserve(std::ranges::size(range));
    }
    for (auto&& element : range) {
        out.push_back(std::forward<decltype(element)>(element));
    }
    std::stable_sort(out.begin(), out.end(), std::ref(areInIncreasingOrder));
    return out;
}

template <std::ranges::input_range Range> auto contiguousSorted(Range&& range) {
    return contiguousSorted(std::forward<Range>(range), std::less<>{});
}

} // namespace quorvel
