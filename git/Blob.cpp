/*
 * Reads id, content and binary flag through the libgit2 handle; data() and withBytes() share
 * bytes(), so both throw when libgit2 gives no content.
 */
#include "git/Blob.hpp"

#include "git/detail/Native.hpp"

namespace quorvel::git {

OID Blob::oid() const {
    return detail::makeOID(git_blob_id(detail::native(handle_)));
}

OID Blob::idOf(std::span<const std::byte> bytes) {
    git_oid oid;
    QUORVEL_GIT_CHECK(git_odb_hash(&oid, bytes.data(), bytes.size(), GIT_OBJECT_BLOB));
    return detail::makeOID(&oid);
}

std::span<const std::byte> Blob::bytes() const {
    const void* content = git_blob_rawcontent(detail::native(handle_));
    if (!content) {
        throw Error(Error::MissingBlobContent{oid()});
    }
    // Points into memory the libgit2 blob owns, so the span must not outlive handle_; data()
    // returns a copy instead.
    return {static_cast<const std::byte*>(content),
            static_cast<std::size_t>(git_blob_rawsize(detail::native(handle_)))};
}

std::vector<std::byte> Blob::data() const {
    const auto content = bytes();
    return {content.begin(), content.end()};
}

bool Blob::isBinary() const {
    return git_blob_is_binary(detail::native(handle_)) != 0;
}

} // namespace quorvel::git
