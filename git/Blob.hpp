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
    explicit Blob(detail::Owned<detail::BlobTag> handle) : handle_(std::move(handle)) {}

    [[nodiscard]] OID oid() const;
    /// A copy of the content. Throws `Error::MissingBlobContent` when libgit2 gives no content.
    [[nodiscard]] std::vector<std::byte> data() const;
    /// The content in place, valid only during `body`.
    template <class Body> decltype(auto) withBytes(Body&& body) const { return std::forward<Body>(body)(bytes()); }
    [[nodiscard]] bool isBinary() const;

    detail::Opaque<detail::BlobTag>* handle() const { return handle_.get(); }

private:
    std::span<const std::byte> bytes() const;

    detail::Owned<detail::BlobTag> handle_;
};

} // namespace quorvel::git
