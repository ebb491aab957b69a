#include "host/NodeMemory.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "foundation/HugePageMemory.hpp"
#include "host/GSNode.hpp"

namespace quorvel::host {

namespace {

constexpr std::size_t firstNodeChunkBytes = 256 * 1024;

/// Chunk memory: a thread's first chunk from the heap, so that a small font clears no huge page; the later ones
/// mapped on their own, aligned to 2 MB and on huge pages where offered.
class NodeChunk {
public:
    explicit NodeChunk(std::size_t bytes) : bytes_(bytes) {
#if defined(__SANITIZE_ADDRESS__)
        // The leak checker looks for heap blocks only in heap memory: nodes hold values' heap blocks.
        const bool mapped = false;
#else
        const bool mapped = bytes >= hugePageBytes;
#endif
        if (!mapped) {
            memory_ = static_cast<char*>(std::malloc(bytes));
            if (!memory_) {
                throw std::bad_alloc();
            }
            return;
        }
        memory_ = static_cast<char*>(mapHugePages(bytes));
        mapped_ = true;
    }
    NodeChunk(const NodeChunk&) = delete;
    NodeChunk& operator=(const NodeChunk&) = delete;
    ~NodeChunk() {
        auto* nodes = reinterpret_cast<GSNode*>(memory_);
        std::destroy(nodes, nodes + constructed_);
        if (mapped_) {
            unmapHugePages(memory_, bytes_);
        } else {
            std::free(memory_);
        }
    }

    std::size_t room() const {
        return bytes_ / sizeof(GSNode) - constructed_;
    }

    GSNode* copies(std::size_t count, const GSNode& prototype) {
        auto* first = reinterpret_cast<GSNode*>(memory_) + constructed_;
        for (std::size_t i = 0; i < count; ++i) {
            new (first + i) GSNode(prototype);
            // Counted as made, so that the chunk destroys exactly those if a later copy throws.
            ++constructed_;
        }
        return first;
    }

private:
    char* memory_ = nullptr;
    std::size_t bytes_;
    std::size_t constructed_ = 0; ///< Nodes made from the chunk's start, in order.
    bool mapped_ = false;
};

struct ThreadNodeChunks {
    std::shared_ptr<NodeChunk> current;
    bool hadFirst = false;
};

thread_local ThreadNodeChunks threadNodeChunks;

} // namespace

NodeMemory::Block NodeMemory::copies(std::size_t count, const GSNode& prototype) {
    auto& chunks = threadNodeChunks;
    if (!chunks.current || chunks.current->room() < count) {
        const std::size_t wanted = count * sizeof(GSNode);
        std::size_t bytes = chunks.hadFirst ? hugePageBytes : firstNodeChunkBytes;
        if (wanted > bytes) {
            bytes = roundedToHugePages(wanted);
        }
        chunks.current = std::make_shared<NodeChunk>(bytes);
        chunks.hadFirst = true;
    }
    GSNode* nodes = chunks.current->copies(count, prototype);
    return {chunks.current, nodes};
}

} // namespace quorvel::host
