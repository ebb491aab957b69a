#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "foundation/RelativeFilePath.hpp"
#include "git/Handle.hpp"
#include "git/OID.hpp"
#include "git/TreeEntry.hpp"

namespace quorvel::git {

/// An owned tree; must not outlive its repository. Lookups answer none when nothing is there and throw Error
/// only for a libgit2 failure.
class Tree {
public:
    using Entry = TreeEntry;
    enum class WalkPolicy { continueWalk, skip, stop };
    /// Receives the entry's folder (empty for the root's own entries) and the borrowed entry.
    using WalkHandler = std::function<WalkPolicy(const RelativeFilePath& folder, const TreeEntry& entry)>;

    /// Takes over a looked-up tree; it must not outlive its repository.
    explicit Tree(detail::Owned<detail::TreeTag> handle) : handle_(std::move(handle)) {}

    /// The tree's id; never fails.
    [[nodiscard]] OID oid() const;
    /// The entry at `path` below this tree's root, following subtrees; none when there is none.
    [[nodiscard]] std::optional<TreeEntry> entry(const RelativeFilePath& path) const;
    /// The number of entries directly in this tree; never fails.
    [[nodiscard]] std::size_t entryCount() const;
    /// The borrowed entry at `index` (0 ≤ index < entryCount()), valid while the tree lives.
    [[nodiscard]] TreeEntry entryAt(std::size_t index) const;
    /// The borrowed entry called `name` directly in this tree, valid while the tree lives; none when absent.
    [[nodiscard]] std::optional<TreeEntry> entryNamed(std::string_view name) const;

    /// Pre-order walk: each subtree's entries follow the subtree's own entry. `skip` does not descend, `stop` ends
    /// the walk (successfully). An exception of the handler ends the walk and reaches the caller unchanged.
    void walk(const WalkHandler& handler) const;

    /// The native handle, owned by this tree.
    detail::Opaque<detail::TreeTag>* handle() const { return handle_.get(); }

private:
    detail::Owned<detail::TreeTag> handle_;
};

} // namespace quorvel::git
