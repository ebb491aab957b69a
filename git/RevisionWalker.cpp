/*
 * Drives a libgit2 revision walk through the owned handle, turning failed calls into exceptions
 * and the end of the walk into an empty optional.
 */
#include "git/RevisionWalker.hpp"

#include "git/detail/Native.hpp"

namespace quorvel::git {

void RevisionWalker::push(const OID& oid) {
    QUORVEL_GIT_CHECK(git_revwalk_push(detail::native(handle_), detail::native(oid)));
}

void RevisionWalker::hide(const OID& oid) {
    QUORVEL_GIT_CHECK(git_revwalk_hide(detail::native(handle_), detail::native(oid)));
}

std::optional<OID> RevisionWalker::next() {
    git_oid oid;
    const auto call = QUORVEL_GIT_CALL(git_revwalk_next(&oid, detail::native(handle_)));
    // The end is also reported as a negative code, so it is handled before check().
    if (call.code == GIT_ITEROVER) {
        return std::nullopt;
    }
    call.check();
    return detail::makeOID(&oid);
}

} // namespace quorvel::git
