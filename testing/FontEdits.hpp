#pragma once

// Edits the tests make to real fonts: a writable copy of a read-only fixture, the nodes of a layer moved.

#include <filesystem>
#include <memory>

#include <QPointF>

#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"

namespace quorvel::testing {

/// Copies a fixture font (a file or a package) to `target`; the copy is writable, as a designer's own is.
inline void copyWritable(const std::filesystem::path& fixture, const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    fs::copy(fixture, target, fs::copy_options::recursive);
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    if (fs::is_directory(target)) {
        for (const auto& entry : fs::recursive_directory_iterator(target)) {
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        }
    }
}

/// Moves every node of the layer's paths by `offset`.
inline void moveNodes(host::GSLayer& layer, QPointF offset) {
    for (const auto& shape : layer.shapes()) {
        if (const auto path = std::dynamic_pointer_cast<host::GSPath>(shape)) {
            for (const auto& node : path->nodes()) {
                node->setPosition(node->position() + offset);
            }
        }
    }
}

} // namespace quorvel::testing
