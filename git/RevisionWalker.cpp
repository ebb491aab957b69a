#include "git/RevisionWalker.hpp"

#include "git/detail/Native.hpp"

namespace quorvel::git {

void RevisionWalker::push(const OID& oid) {
    detail::check(git_revwalk_push(detail::native(handle_), detail::native(oid)), "git_revwalk_push");
}

std::optional<OID> RevisionWalker::next() {
    git_oid oid;
    const int code = git_revwalk_next(&oid, detail::native(handle_));
    if (code == GIT_ITEROVER) {
        return std::nullopt;
    }
    detail::check(code, "git_revwalk_next");
    return detail::makeOID(&oid);
}

} // namespace quorvel::git
