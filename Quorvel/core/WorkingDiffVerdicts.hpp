#pragma once

// The badges of a working diff as a redraw reads them: without a lock, since the font view asks for every glyph and
// a lock per glyph (a fence that waits for the glyph's own memory) costs more than the answer. Entries are filed by
// glyph address in buckets of four; each carries the glyph's change count, which no other glyph or state shares,
// so an entry that is outdated, overwritten or another glyph's is a miss, never a wrong answer. A full bucket loses
// an entry: the caller keeps every verdict elsewhere and files it again.
//
//     if (const auto verdict = verdicts.find(&glyph, glyph.changeCount())) { return verdict; }
//     ... under the caller's lock: verdicts.store(&glyph, glyph.changeCount(), verdict);

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel::core {

class VerdictCache {
public:
    VerdictCache();

    /// The verdict (1 to 3) filed for the object in the state `changeCount`; 0 when none. Safe beside a writer.
    [[nodiscard]] std::uint8_t find(const void* object, std::uint64_t changeCount) const;

    // Writers: one at a time, under the caller's lock.

    /// Files a verdict from 1 to 3 (0 stores nothing) for the object in the state `changeCount`.
    void store(const void* object, std::uint64_t changeCount, std::uint8_t verdict);
    /// Forgets every verdict.
    void clear();
    /// Grows the table to hold `count` objects with room to spare. Outgrown tables stay until the cache ends, as a
    /// reader may still be in one; together they are smaller than the table in use.
    void reserve(std::size_t count);

private:
    struct Slot {
        std::atomic<const void*> object{nullptr};
        /// The change count shifted left by 2, or-ed with the verdict; 0 when empty.
        std::atomic<std::uint64_t> word{0};
    };
    struct Table {
        explicit Table(std::size_t capacity);
        std::size_t bucketOf(const void* object) const;
        std::size_t capacity;
        int shift;
        std::unique_ptr<Slot[]> slots;
    };
    static constexpr std::size_t bucketSize = 4;

    std::vector<std::unique_ptr<Table>> tables_; // every table made, the one in use last
    std::atomic<const Table*> current_{nullptr};
    std::size_t nextVictim_ = 0;
};

} // namespace quorvel::core
