#pragma once

// The alignment engines behind the sequence differences (see DifferenceOptions.hpp for their bounds). Positions
// here are relative to the middles handed in; the entry points add the prefix offset.

#include "foundation/DifferenceOptions.hpp"
#include "foundation/Precondition.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel::detail {

/// The working form of a difference step, without move indices.
struct IntermediateOperation {
    enum class Kind : std::uint8_t { remove, insert, maintain };
    Kind kind;
    std::int64_t sourceIndex; ///< Unused for an insertion.
    std::int64_t targetIndex; ///< Unused for a removal.

    static IntermediateOperation remove(std::size_t s) { return {Kind::remove, static_cast<std::int64_t>(s), 0}; }
    static IntermediateOperation insert(std::size_t t) { return {Kind::insert, 0, static_cast<std::int64_t>(t)}; }
    static IntermediateOperation maintain(std::size_t s, std::size_t t) {
        return {Kind::maintain, static_cast<std::int64_t>(s), static_cast<std::int64_t>(t)};
    }
    friend bool operator==(const IntermediateOperation&, const IntermediateOperation&) = default;
};

inline std::size_t checkedProduct(std::size_t a, std::size_t b) {
    std::size_t product = 0;
    QUORVEL_PRECONDITION(!__builtin_mul_overflow(a, b, &product), "difference table size overflows");
    return product;
}

/// Rows 0 … `lastRow` of a table, each `width` cells, filled once in order by `fill(i, rowAbove, row)` (row 0 holds
/// `initial` throughout) and then read back by a trace-back that asks for rows in non-increasing order. All rows are
/// kept when they fit in `maxBytes`; otherwise every k-th row is kept and the block of rows below a kept row is
/// recomputed when the trace-back reaches it.
template <class Cell, class Fill> class RowTable {
public:
    RowTable(std::size_t lastRow, std::size_t width, Cell initial, std::size_t maxBytes, Fill& fill)
        : lastRow_(lastRow), width_(width), fill_(fill) {
        const std::size_t rowBytes = checkedProduct(width, sizeof(Cell));
        const std::size_t allBytes = checkedProduct(lastRow + 1, rowBytes);
        stride_ = lastRow;
        if (allBytes > maxBytes && lastRow > 3) {
            stride_ = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(lastRow + 1))));
        }
        block_.resize(checkedProduct(std::min(stride_, lastRow) + 1, width));
        if (checkpointed()) {
            checkpoints_.resize(checkedProduct(lastRow / stride_ + 1, width));
            std::fill_n(checkpoints_.begin(), width, initial);
        }
        std::fill_n(block_.begin(), width, initial);
        for (std::size_t i = 1; i <= lastRow; ++i) {
            if (i - low_ > stride_) {
                std::copy_n(rowAt(stride_), width_, block_.begin());
                low_ += stride_;
            }
            fill_(i, rowAt(i - 1 - low_), rowAt(i - low_));
            if (checkpointed() && i % stride_ == 0) {
                std::copy_n(rowAt(i - low_), width_, checkpoints_.begin() + (i / stride_) * width_);
            }
        }
        high_ = lastRow;
    }

    bool checkpointed() const noexcept { return stride_ < lastRow_; }
    std::size_t bytes() const noexcept { return (block_.capacity() + checkpoints_.capacity()) * sizeof(Cell); }

    /// Rows i − 1 and i, for 1 ≤ i ≤ lastRow.
    std::pair<const Cell*, const Cell*> rows(std::size_t i) {
        if (i - 1 < low_ || i > high_) {
            load((i - 1) / stride_ * stride_);
        }
        return {rowAt(i - 1 - low_), rowAt(i - low_)};
    }

private:
    Cell* rowAt(std::size_t slot) noexcept { return block_.data() + slot * width_; }

    void load(std::size_t low) {
        low_ = low;
        high_ = std::min(low + stride_, lastRow_);
        std::copy_n(checkpoints_.begin() + (low / stride_) * width_, width_, block_.begin());
        for (std::size_t i = low + 1; i <= high_; ++i) {
            fill_(i, rowAt(i - 1 - low_), rowAt(i - low_));
        }
    }

    std::size_t lastRow_;
    std::size_t width_;
    Fill& fill_;
    std::size_t stride_ = 0;
    std::size_t low_ = 0;
    std::size_t high_ = 0;
    std::vector<Cell> block_;
    std::vector<Cell> checkpoints_;
};

inline void noteTable(const DifferenceOptions& options, unsigned cellBits, std::size_t bytes, bool checkpointed) {
    if (options.report != nullptr) {
        options.report->cellBits = cellBits;
        options.report->peakTableBytes = std::max(options.report->peakTableBytes, bytes);
        options.report->checkpointed = options.report->checkpointed || checkpointed;
    }
}

/// Ends a trace-back that reached the first row or column, and turns its records (last first) into forward order.
inline void finishTraceBack(std::size_t i, std::size_t j, std::size_t first, std::vector<IntermediateOperation>& out) {
    while (i > 0) {
        out.push_back(IntermediateOperation::remove(--i));
    }
    while (j > 0) {
        out.push_back(IntermediateOperation::insert(--j));
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

/// Aligns n source against m target middle elements by a longest common subsequence, with the result of the
/// classic table trace-back (equal elements first, then an insertion on a tie, removals before insertions between
/// two maintained pairs). The table L is kept along its shorter side as bit vectors: row i as m bits, bit j set when
/// L[i][j + 1] = L[i][j], each row computed from the one before a word at a time (or, when the target is the longer
/// side, column j as n bits in the same way). `sourceMask(i, words)` sets the bits j for which source element i
/// corresponds to target element j, `targetMask(j, words)` the bits i for target element j, and `equal(i, j)`
/// answers for one pair. Records come out in forward order.
template <class SourceMask, class TargetMask, class Equal>
void alignByCommonSubsequence(std::size_t n, std::size_t m, SourceMask&& sourceMask, TargetMask&& targetMask,
                              Equal&& equal, const DifferenceOptions& options,
                              std::vector<IntermediateOperation>& out) {
    const bool byColumns = m > n;
    const std::size_t words = ((byColumns ? n : m) + 63) / 64;
    std::vector<std::uint64_t> mask(words);
    auto fill = [&](std::size_t r, const std::uint64_t* above, std::uint64_t* row) {
        std::fill(mask.begin(), mask.end(), 0);
        if (byColumns) {
            targetMask(r - 1, mask.data());
        } else {
            sourceMask(r - 1, mask.data());
        }
        std::uint64_t carry = 0;
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t v = above[w];
            const std::uint64_t u = v & mask[w];
            std::uint64_t sum = 0;
            const bool overflow = __builtin_add_overflow(v, u, &sum);
            const bool overflowCarry = __builtin_add_overflow(sum, carry, &sum);
            carry = (overflow || overflowCarry) ? 1 : 0;
            row[w] = sum | (v & ~mask[w]);
        }
    };
    RowTable<std::uint64_t, decltype(fill)> table(byColumns ? m : n, words, ~std::uint64_t{0}, options.maxTableBytes,
                                                  fill);
    noteTable(options, 1, table.bytes() + words * sizeof(std::uint64_t), table.checkpointed());

    // The length over the first k bits: k less the set bits below k.
    auto length = [](const std::uint64_t* bits, std::size_t k) {
        std::size_t ones = 0;
        for (std::size_t w = 0; w < k / 64; ++w) {
            ones += static_cast<std::size_t>(std::popcount(bits[w]));
        }
        if (k % 64 != 0) {
            ones += static_cast<std::size_t>(std::popcount(bits[k / 64] & ((std::uint64_t{1} << (k % 64)) - 1)));
        }
        return k - ones;
    };

    const std::size_t first = out.size();
    std::size_t i = n;
    std::size_t j = m;
    while (i > 0 && j > 0) {
        if (equal(i - 1, j - 1)) {
            out.push_back(IntermediateOperation::maintain(--i, --j));
            continue;
        }
        std::size_t left = 0; // L[i][j − 1]
        std::size_t up = 0;   // L[i − 1][j]
        if (byColumns) {
            const auto [before, column] = table.rows(j);
            left = length(before, i);
            up = length(column, i - 1);
        } else {
            const auto [above, row] = table.rows(i);
            left = length(row, j - 1);
            up = length(above, j);
        }
        if (left >= up) {
            out.push_back(IntermediateOperation::insert(--j));
        } else {
            out.push_back(IntermediateOperation::remove(--i));
        }
    }
    finishTraceBack(i, j, first, out);
}

/// Source positions s0 … s1 − 1 removed, then target positions t0 … t1 − 1 inserted.
inline void replaceSegment(std::size_t s0, std::size_t s1, std::size_t t0, std::size_t t1,
                           std::vector<IntermediateOperation>& out) {
    for (std::size_t s = s0; s < s1; ++s) {
        out.push_back(IntermediateOperation::remove(s));
    }
    for (std::size_t t = t0; t < t1; ++t) {
        out.push_back(IntermediateOperation::insert(t));
    }
}

/// All n source elements removed, then all m target elements inserted.
inline void replaceAll(std::size_t n, std::size_t m, std::vector<IntermediateOperation>& out) {
    replaceSegment(0, n, 0, m, out);
}

__extension__ using UnsignedInt128 = unsigned __int128;
__extension__ using SignedInt128 = __int128;

/// Calls `body` with a value of the narrowest unsigned cell type that holds `bound`.
template <class Body> decltype(auto) withCellType(std::uint64_t boundHigh, std::uint64_t boundLow, Body&& body) {
    if (boundHigh == 0 && boundLow <= std::numeric_limits<std::uint16_t>::max()) {
        return body(std::uint16_t{});
    }
    if (boundHigh == 0 && boundLow <= std::numeric_limits<std::uint32_t>::max()) {
        return body(std::uint32_t{});
    }
    if (boundHigh == 0) {
        return body(std::uint64_t{});
    }
    return body(UnsignedInt128{});
}

/// The best-scoring non-crossing pairing of n source and m target elements (a weighted common subsequence):
/// `score(i, j)` for every pair, pairs below `threshold` never paired, the walk back from the end preferring a
/// pair, then an insertion on a tie. Cells are wide enough for the largest possible sum, so nothing overflows.
template <class Score, class ScoreAt>
void alignByScore(std::size_t n, std::size_t m, Score threshold, ScoreAt&& score, const DifferenceOptions& options,
                  std::vector<IntermediateOperation>& out) {
    const auto largest = static_cast<UnsignedInt128>(std::numeric_limits<Score>::max());
    const UnsignedInt128 bound = static_cast<UnsignedInt128>(std::min(n, m)) * largest;
    withCellType(static_cast<std::uint64_t>(bound >> 64), static_cast<std::uint64_t>(bound), [&](auto cellType) {
        using Cell = decltype(cellType);
        // The diagonal plus an admissible score; nothing when a negative score would take it below 0, where it
        // can never win against the neighbours (all at least 0).
        auto extend = [threshold](Cell diagonal, Score sc, Cell& result) {
            if (sc < threshold) {
                return false;
            }
            if constexpr (std::is_signed_v<Score>) {
                if (sc < 0) {
                    const auto magnitude = static_cast<UnsignedInt128>(-static_cast<SignedInt128>(sc));
                    if (diagonal < magnitude) {
                        return false;
                    }
                    result = static_cast<Cell>(diagonal - magnitude);
                    return true;
                }
            }
            result = static_cast<Cell>(diagonal + static_cast<Cell>(sc));
            return true;
        };
        auto fill = [&](std::size_t i, const Cell* above, Cell* row) {
            row[0] = 0;
            for (std::size_t j = 1; j <= m; ++j) {
                Cell best = std::max(row[j - 1], above[j]);
                Cell candidate{};
                if (extend(above[j - 1], score(i - 1, j - 1), candidate) && candidate > best) {
                    best = candidate;
                }
                row[j] = best;
            }
        };
        RowTable<Cell, decltype(fill)> table(n, m + 1, Cell{0}, options.maxTableBytes, fill);
        noteTable(options, sizeof(Cell) * 8, table.bytes(), table.checkpointed());

        const std::size_t first = out.size();
        std::size_t i = n;
        std::size_t j = m;
        while (i > 0 && j > 0) {
            const auto [above, row] = table.rows(i);
            Cell candidate{};
            if (extend(above[j - 1], score(i - 1, j - 1), candidate) && row[j] == candidate) {
                out.push_back(IntermediateOperation::maintain(--i, --j));
            } else if (above[j] <= row[j - 1]) {
                out.push_back(IntermediateOperation::insert(--j));
            } else {
                out.push_back(IntermediateOperation::remove(--i));
            }
        }
        finishTraceBack(i, j, first, out);
    });
}

/// Pairs element k with element k where the score reaches the threshold; between two pairs, the removals first.
template <class Score, class ScoreAt>
void alignByPositionAndScore(std::size_t n, std::size_t m, Score threshold, ScoreAt&& score,
                             std::vector<IntermediateOperation>& out) {
    std::size_t pendingFrom = 0;
    auto flush = [&](std::size_t to) {
        replaceSegment(pendingFrom, std::min(to, n), pendingFrom, std::min(to, m), out);
    };
    for (std::size_t k = 0; k < std::min(n, m); ++k) {
        if (score(k, k) >= threshold) {
            flush(k);
            out.push_back(IntermediateOperation::maintain(k, k));
            pendingFrom = k + 1;
        }
    }
    flush(std::max(n, m));
}

} // namespace quorvel::detail
