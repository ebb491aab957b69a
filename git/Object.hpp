#pragma once

#include <optional>
#include <string_view>

#include "git/Handle.hpp"
#include "git/OID.hpp"

namespace quorvel::git {

enum class ObjectType { blob, tree, commit, tag };

/// "blob", "tree", "commit" or "tag".
std::string_view description(ObjectType type);

/// An owned object of any type; must not outlive its repository.
class Object {
public:
    /// Takes over a looked-up object.
    explicit Object(detail::Owned<detail::ObjectTag> handle) : handle_(std::move(handle)) {}

    /// The object's id; never fails.
    [[nodiscard]] OID oid() const;
    /// Its type; none for a type outside the four (an offset or reference delta, which lookups never give).
    [[nodiscard]] std::optional<ObjectType> type() const;

    /// The native handle, owned by this object.
    detail::Opaque<detail::ObjectTag>* handle() const { return handle_.get(); }

private:
    detail::Owned<detail::ObjectTag> handle_;
};

} // namespace quorvel::git
