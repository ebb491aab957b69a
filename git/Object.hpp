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
    explicit Object(detail::Owned<detail::ObjectTag> handle) : handle_(std::move(handle)) {}

    [[nodiscard]] OID oid() const;
    [[nodiscard]] std::optional<ObjectType> type() const;

    detail::Opaque<detail::ObjectTag>* handle() const { return handle_.get(); }

private:
    detail::Owned<detail::ObjectTag> handle_;
};

} // namespace quorvel::git
