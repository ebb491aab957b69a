/*
 * Names the object types and reads an object's id and type from its owned libgit2 handle.
 */
#include "git/Object.hpp"

#include "git/detail/Native.hpp"

namespace quorvel::git {

std::string_view description(ObjectType type) {
    switch (type) {
    case ObjectType::blob:
        return "blob";
    case ObjectType::tree:
        return "tree";
    case ObjectType::commit:
        return "commit";
    case ObjectType::tag:
        // Leaves the switch so that the function ends in a return for every value; an enumerator
        // added without a case would also be named "tag".
        break;
    }
    return "tag";
}

OID Object::oid() const {
    return detail::makeOID(git_object_id(detail::native(handle_)));
}

std::optional<ObjectType> Object::type() const {
    switch (git_object_type(detail::native(handle_))) {
    case GIT_OBJECT_COMMIT:
        return ObjectType::commit;
    case GIT_OBJECT_TREE:
        return ObjectType::tree;
    case GIT_OBJECT_BLOB:
        return ObjectType::blob;
    case GIT_OBJECT_TAG:
        return ObjectType::tag;
    default:
        return std::nullopt;
    }
}

} // namespace quorvel::git
