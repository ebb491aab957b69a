#include "host/ObjectMemory.hpp"

#include <new>

#include "host/ChunkMemory.hpp"

namespace quorvel::host {

namespace {

constexpr std::size_t objectAlignment = alignof(std::max_align_t);

} // namespace

/// Memory handed out front to back: a thread's first chunk on small pages, so that a small font clears no huge page.
class ObjectMemory::Chunk {
public:
    explicit Chunk(std::size_t bytes) : memory_(bytes) {}

    std::size_t room() const { return memory_.size() - used_; }

    void* take(std::size_t bytes) {
        const std::size_t rounded = (bytes + objectAlignment - 1) & ~(objectAlignment - 1);
        if (rounded > room()) {
            throw std::bad_alloc();
        }
        void* memory = memory_.data() + used_;
        used_ += rounded;
        return memory;
    }

private:
    ChunkMemory memory_;
    std::size_t used_ = 0;
};

std::shared_ptr<ObjectMemory::Chunk> ObjectMemory::chunkWithRoom(std::size_t bytes) {
    return threadChunkWithRoom<Chunk>(bytes, bytes);
}

void* ObjectMemory::take(Chunk& chunk, std::size_t bytes) {
    return chunk.take(bytes);
}

} // namespace quorvel::host
