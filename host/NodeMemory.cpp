#include "host/NodeMemory.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "host/ChunkMemory.hpp"
#include "host/GSNode.hpp"

namespace quorvel::host {

namespace {

/// A thread's nodes, side by side: its first chunk on small pages, so that a small font clears no huge page.
class NodeChunk {
public:
    explicit NodeChunk(std::size_t bytes) : memory_(bytes) {}
    NodeChunk(const NodeChunk&) = delete;
    NodeChunk& operator=(const NodeChunk&) = delete;
    ~NodeChunk() {
        auto* nodes = reinterpret_cast<GSNode*>(memory_.data());
        std::destroy(nodes, nodes + constructed_);
    }

    std::size_t room() const { return memory_.size() / sizeof(GSNode) - constructed_; }

    GSNode* copies(std::size_t count, const GSNode& prototype) {
        auto* first = reinterpret_cast<GSNode*>(memory_.data()) + constructed_;
        for (std::size_t i = 0; i < count; ++i) {
            new (first + i) GSNode(prototype);
            // Counted as made, so that the chunk destroys exactly those if a later copy throws.
            ++constructed_;
        }
        return first;
    }

private:
    ChunkMemory memory_;
    std::size_t constructed_ = 0; ///< Nodes made from the chunk's start, in order.
};

} // namespace

NodeMemory::Block NodeMemory::copies(std::size_t count, const GSNode& prototype) {
    const auto& chunk = threadChunkWithRoom<NodeChunk>(count, count * sizeof(GSNode));
    GSNode* nodes = chunk->copies(count, prototype);
    return {chunk, nodes};
}

} // namespace quorvel::host
