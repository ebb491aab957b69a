#pragma once

// Where the nodes read from a file live: a node-heavy font has some hundred thousand of them, 10 MB and more,
// and on a fresh heap each 4 KB of it cost a page fault, which took half of a first open that read every node.
//
//     auto block = NodeMemory::read(values, formatVersion);         // a node read from each value, side by side
//     std::shared_ptr<GSNode> node(block.owner, &block.nodes[0]);  // keeps the nodes' chunk alive

#include <cstddef>
#include <memory>
#include <span>

#include "host/Plist.hpp"

namespace quorvel::host {

class GSNode;

class NodeMemory {
public:
    struct Block {
        std::shared_ptr<void> owner; ///< Keeps the nodes alive; shared by every block of the chunk they are in.
        GSNode* nodes;
    };

    /// The nodes of `values` (at least one) as GSNode::fromPropertyListKeeping reads them, each made in place, next
    /// to each other in a chunk this thread fills: the first of a thread on small pages, the later ones on huge
    /// pages where the system offers them. A chunk and its nodes go when no block of it is owned any more.
    static Block read(std::span<const plist::Value> values, int formatVersion);

private:
    class Chunk;
};

} // namespace quorvel::host
