#pragma once

// Bounds of the sequence differences. The alignment tables of the keyed and sequential differences hold one bit
// per cell, in rows along the shorter sequence; the scoring difference holds the narrowest integer cell that no
// sum of scores can overflow. A table that would exceed `maxTableBytes` keeps only every k-th row (k about the
// square root of the row count, so about 2√rows rows are held) and recomputes the rows between two of them during
// the trace-back: the same result for at most twice the work. For 20,000 against 20,000 keys that is 0.7 MB
// instead of the 800 MB of a table of 16-bit cells.
// Middles of more than `maxAlignedCells` pairs (n′ × m′) are not aligned pair by pair at all: the keyed
// difference then aligns them by the keys that occur exactly once on each side (their longest increasing run),
// recursing into the gaps; the sequential difference removes the middle source and inserts the middle target; the
// scoring difference pairs by position where the score reaches the threshold. Every result keeps the guarantees of
// a difference list.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvel {

/// Pairs (n′ × m′) aligned exactly by the keyed difference, which compares numbered keys: 131072 × 131072.
inline constexpr std::uint64_t keyedDifferenceAlignedCellLimit = std::uint64_t{1} << 34;
/// Pairs aligned exactly by the sequential and scoring differences, which call the caller's function for every
/// pair: 16384 × 16384.
inline constexpr std::uint64_t comparingDifferenceAlignedCellLimit = std::uint64_t{1} << 28;

/// What the alignment table of one difference took.
struct DifferenceReport {
    unsigned cellBits = 0;          ///< Bits of one cell; 0 when no table was needed.
    std::size_t peakTableBytes = 0; ///< Table storage held at once, checkpoints included.
    bool checkpointed = false;      ///< Rows were recomputed from checkpoints to stay within `maxTableBytes`.
    bool approximate = false;       ///< The middles exceeded `maxAlignedCells` and were aligned the cheaper way.
};

struct DifferenceOptions {
    /// Table storage above which rows are recomputed from checkpoints.
    std::size_t maxTableBytes = std::size_t{16} << 20;
    /// Pairs aligned exactly; nothing for the algorithm's default limit above.
    std::optional<std::uint64_t> maxAlignedCells = std::nullopt;
    /// Receives what the table took, when given.
    DifferenceReport* report = nullptr;
};

} // namespace quorvel
