#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "git/Handle.hpp"
#include "git/OID.hpp"

namespace quorvel::git {

/// An owned blob; must not outlive its repository.
class Blob {
public:
    /// Takes over a looked-up blob; it must not outlive its repository.
    explicit Blob(detail::Owned<detail::BlobTag> handle) : handle_(std::move(handle)) {}

    /// The blob's id; never fails.
    [[nodiscard]] OID oid() const;
    /// The id Git gives a blob of `bytes`, without storing one; throws Error.
    [[nodiscard]] static OID idOf(std::span<const std::byte> bytes);
    /// A copy of the content. Throws `Error::MissingBlobContent` when libgit2 gives no content.
    [[nodiscard]] std::vector<std::byte> data() const;
    /// The content in place, valid only during `body`.
    template <class Body> decltype(auto) withBytes(Body&& body) const { return std::forward<Body>(body)(bytes()); }
    /// Whether Git's heuristics (a NUL, or mostly non-text bytes in the first 8000) call it binary; never fails.
    [[nodiscard]] bool isBinary() const;

    /// The native handle, owned by this blob (for the layer's own code).
    detail::Opaque<detail::BlobTag>* handle() const { return handle_.get(); }

private:
    std::span<const std::byte> bytes() const;

    detail::Owned<detail::BlobTag> handle_;
};

} // namespace quorvel::git
