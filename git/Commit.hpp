#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "git/Handle.hpp"
#include "git/OID.hpp"
#include "git/Signature.hpp"
#include "git/Tree.hpp"

namespace quorvel::git {

/// An owned commit; must not outlive its repository. Lookups answer none when nothing is there and throw
/// Error only for a libgit2 failure.
class Commit {
public:
    /// Takes over a looked-up commit; it must not outlive its repository.
    explicit Commit(detail::Owned<detail::CommitTag> handle) : handle_(std::move(handle)) {}

    /// The commit's id; never fails.
    [[nodiscard]] OID oid() const;
    /// The commit's root tree (owned by the caller). Throws git::Error when the tree cannot be read.
    [[nodiscard]] Tree tree() const;
    /// The number of parents (0 for a root commit); never fails.
    [[nodiscard]] std::uint32_t parentCount() const;
    /// The parent at `position` (0 is the first parent); none when there is none there.
    [[nodiscard]] std::optional<Commit> parent(std::uint32_t position) const;
    /// The summary line of the message (its first paragraph, white space squashed); none when libgit2 gives none.
    [[nodiscard]] std::optional<std::string> summary() const;

    /// Calls `body` with the author; the signature is valid only during the call.
    template <class Body> decltype(auto) withAuthor(Body&& body) const {
        return std::forward<Body>(body)(Signature(author()));
    }
    /// Calls `body` with the committer; the signature is valid only during the call.
    template <class Body> decltype(auto) withCommitter(Body&& body) const {
        return std::forward<Body>(body)(Signature(committer()));
    }

    /// The native handle, owned by this commit.
    detail::Opaque<detail::CommitTag>* handle() const { return handle_.get(); }

private:
    const detail::SignatureRecord* author() const;
    const detail::SignatureRecord* committer() const;

    detail::Owned<detail::CommitTag> handle_;
};

} // namespace quorvel::git
