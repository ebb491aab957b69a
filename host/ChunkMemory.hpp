#pragma once

// A block of memory that a thread fills with many small objects read from a file (nodes, layers, paths), so that
// their pages fault in once, not one small allocation at a time.
//
//     ChunkMemory chunk(bytes);   // below hugePageBytes from the heap, else mapped on huge pages where offered
//     new (chunk.data()) GSNode(…);

#include <cstddef>

namespace quorvel::host {

class ChunkMemory {
public:
    /// `bytes` of uncleared memory; throws std::bad_alloc when there is none.
    explicit ChunkMemory(std::size_t bytes);
    ChunkMemory(const ChunkMemory&) = delete;
    ChunkMemory& operator=(const ChunkMemory&) = delete;
    ~ChunkMemory();

    /// The size of a thread's next chunk that holds `wanted` bytes: its first small, the later ones a huge page.
    static std::size_t bytesFor(std::size_t wanted, bool first);

    char* data() const { return memory_; }
    std::size_t size() const { return bytes_; }

private:
    char* memory_ = nullptr;
    std::size_t bytes_;
    bool mapped_ = false;
};

} // namespace quorvel::host
