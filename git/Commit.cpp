/*
 * Wraps libgit2's commit getters: tree() and parent() return new owned objects, while author() and
 * committer() return pointers borrowed from the commit, which withAuthor() and withCommitter()
 * wrap in a Signature for one call.
 */
#include "git/Commit.hpp"

#include "git/detail/Native.hpp"

namespace quorvel::git {

OID Commit::oid() const {
    return detail::makeOID(git_commit_id(detail::native(handle_)));
}

Tree Commit::tree() const {
    git_tree* tree = nullptr;
    QUORVEL_GIT_CHECK(git_commit_tree(&tree, detail::native(handle_)));
    return Tree(detail::own<detail::TreeTag>(tree));
}

std::uint32_t Commit::parentCount() const {
    return git_commit_parentcount(detail::native(handle_));
}

std::optional<Commit> Commit::parent(std::uint32_t position) const {
    git_commit* parent = nullptr;
    const auto call = QUORVEL_GIT_CALL(git_commit_parent(&parent, detail::native(handle_), position));
    // Tested before check(), so a missing parent is an answer and not an error: parent(0) of a
    // root commit gives none.
    if (call.code == GIT_ENOTFOUND) {
        return std::nullopt;
    }
    call.check();
    return Commit(detail::own<detail::CommitTag>(parent));
}

std::optional<std::string> Commit::summary() const {
    const char* summary = git_commit_summary(detail::native(handle_));
    if (!summary) {
        return std::nullopt;
    }
    return std::string(summary);
}

const detail::SignatureRecord* Commit::author() const {
    // The cast changes only the pointer's type; the signature stays part of the commit and is
    // freed with it.
    return reinterpret_cast<const detail::SignatureRecord*>(git_commit_author(detail::native(handle_)));
}

const detail::SignatureRecord* Commit::committer() const {
    return reinterpret_cast<const detail::SignatureRecord*>(git_commit_committer(detail::native(handle_)));
}

} // namespace quorvel::git
