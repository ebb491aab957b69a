#include "host/NodeMemory.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "host/ChunkMemory.hpp"
#include "host/GSNode.hpp"

namespace quorvel::host {

/// A thread's nodes, side by side: its first chunk on small pages, so that a small font clears no huge page.
class NodeMemory::Chunk {
public:
    explicit Chunk(std::size_t bytes) : memory_(bytes) {}
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    ~Chunk() {
        auto* nodes = reinterpret_cast<GSNode*>(memory_.data());
        std::destroy(nodes, nodes + constructed_);
    }

    std::size_t room() const { return memory_.size() / sizeof(GSNode) - constructed_; }

    GSNode* read(std::span<const plist::Value> values, int formatVersion) {
        auto* first = reinterpret_cast<GSNode*>(memory_.data()) + constructed_;
        for (std::size_t i = 0; i < values.size(); ++i) {
            new (first + i) GSNode(values[i], formatVersion, GSNode::Keeping{});
            // Counted as made, so that the chunk destroys exactly those if a later one throws.
            ++constructed_;
        }
        return first;
    }

private:
    ChunkMemory memory_;
    std::size_t constructed_ = 0; ///< Nodes made from the chunk's start, in order.
};

NodeMemory::Block NodeMemory::read(std::span<const plist::Value> values, int formatVersion) {
    const auto& chunk = threadChunkWithRoom<Chunk>(values.size(), values.size() * sizeof(GSNode));
    GSNode* nodes = chunk->read(values, formatVersion);
    return {chunk, nodes};
}

} // namespace quorvel::host
