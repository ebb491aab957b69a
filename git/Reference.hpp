#pragma once

#include <optional>
#include <string>

#include "git/Handle.hpp"
#include "git/OID.hpp"

namespace quorvel::git {

/// An owned reference (a branch, HEAD, a tag); must not outlive its repository.
class Reference {
public:
    /// Takes over a looked-up reference.
    explicit Reference(detail::Owned<detail::ReferenceTag> handle) : handle_(std::move(handle)) {}

    /// The id a direct reference points to; none for a symbolic reference.
    [[nodiscard]] std::optional<OID> oid() const;
    /// The full name, e.g. "refs/heads/main".
    [[nodiscard]] std::string name() const;

private:
    detail::Owned<detail::ReferenceTag> handle_;
};

} // namespace quorvel::git
