/*
 * Reads a reference's target and name through its owned libgit2 handle.
 */
#include "git/Reference.hpp"

#include "git/detail/Native.hpp"

namespace quorvel::git {

std::optional<OID> Reference::oid() const {
    const git_oid* target = git_reference_target(detail::native(handle_));
    if (!target) {
        return std::nullopt;
    }
    return detail::makeOID(target);
}

std::string Reference::name() const {
    // The returned string is a copy, since libgit2's pointer lives only as long as the reference.
    return git_reference_name(detail::native(handle_));
}

} // namespace quorvel::git
