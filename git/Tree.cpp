/*
 * Reads a Git tree through libgit2 and hands its entries out as TreeEntry values. A lookup by path
 * gives an entry allocated for the caller, wrapped as owned; index, name and walk lookups give
 * pointers into a tree, wrapped as borrowed. The walk reaches the C++ handler through a C callback
 * and a payload on the stack.
 */
#include "git/Tree.hpp"

#include <exception>

#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"

namespace quorvel::git {

namespace {

auto* borrowed(const git_tree_entry* entry) {
    return reinterpret_cast<const detail::Opaque<detail::TreeEntryTag>*>(entry);
}

struct WalkPayload {
    const Tree::WalkHandler* handler;
    std::exception_ptr error;
};

// An exception must not unwind through libgit2's C frames, so it is parked in the payload and the
// walk is ended with GIT_EUSER.
int walkCallback(const char* root, const git_tree_entry* entry, void* payload) {
    auto& walk = *static_cast<WalkPayload*>(payload);
    try {
        switch ((*walk.handler)(detail::relativePath(root), TreeEntry::borrowed(borrowed(entry)))) {
        case Tree::WalkPolicy::continueWalk:
            return 0;
        case Tree::WalkPolicy::skip:
            // In a pre-order walk a positive result passes over the entry's subtree, while a
            // negative one ends the walk.
            return 1;
        case Tree::WalkPolicy::stop:
            return GIT_EUSER;
        }
    } catch (...) {
        walk.error = std::current_exception();
    }
    return GIT_EUSER;
}

} // namespace

OID Tree::oid() const {
    return detail::makeOID(git_tree_id(detail::native(handle_)));
}

std::optional<TreeEntry> Tree::entry(const RelativeFilePath& path) const {
    git_tree_entry* entry = nullptr;
    const auto call =
        QUORVEL_GIT_CALL(git_tree_entry_bypath(&entry, detail::native(handle_), detail::pathString(path)));
    if (call.code == GIT_ENOTFOUND) {
        return std::nullopt;
    }
    call.check();
    return TreeEntry::owned(detail::own<detail::TreeEntryTag>(entry));
}

std::size_t Tree::entryCount() const {
    return git_tree_entrycount(detail::native(handle_));
}

TreeEntry Tree::entryAt(std::size_t index) const {
    return TreeEntry::borrowed(borrowed(git_tree_entry_byindex(detail::native(handle_), index)));
}

std::optional<TreeEntry> Tree::entryNamed(std::string_view name) const {
    // The copy supplies the terminating NUL that a string_view need not have.
    const git_tree_entry* entry = git_tree_entry_byname(detail::native(handle_), std::string(name).c_str());
    if (!entry) {
        return std::nullopt;
    }
    return TreeEntry::borrowed(borrowed(entry));
}

void Tree::walk(const WalkHandler& handler) const {
    WalkPayload payload{&handler, nullptr};
    const auto call =
        QUORVEL_GIT_CALL(git_tree_walk(detail::native(handle_), GIT_TREEWALK_PRE, walkCallback, &payload));
    // Tested before the code, because a parked exception also ends with GIT_EUSER and would
    // otherwise look like a stop.
    if (payload.error) {
        std::rethrow_exception(payload.error);
    }
    if (call.code != 0 && call.code != GIT_EUSER) {
        call.check();
    }
}

} // namespace quorvel::git
