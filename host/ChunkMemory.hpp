#pragma once

// A block of memory that a thread fills with many small objects read from a file (nodes, layers, paths), so that
// their pages fault in once, not one small allocation at a time.
//
//     ChunkMemory chunk(bytes);   // below hugePageBytes from the heap, else mapped on huge pages where offered
//     new (chunk.data()) GSNode(…);

#include <cstddef>
#include <memory>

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

/// This thread's current `Chunk`, replaced by a new one when it has less than `room` free. A `Chunk` is made from
/// its size in bytes and answers `room()` in the units it counts; `bytes` is what `room` of them takes.
template <class Chunk> const std::shared_ptr<Chunk>& threadChunkWithRoom(std::size_t room, std::size_t bytes) {
    thread_local std::shared_ptr<Chunk> current;
    thread_local bool hadFirst = false;
    if (!current || current->room() < room) {
        current = std::make_shared<Chunk>(ChunkMemory::bytesFor(bytes, !hadFirst));
        hadFirst = true;
    }
    return current;
}

} // namespace quorvel::host
