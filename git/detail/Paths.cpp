#include "git/detail/Paths.hpp"

#include "foundation/Precondition.hpp"
#include "git/Error.hpp"

namespace quorvel::git::detail {

RelativeFilePath relativePath(const char* text) {
    QUORVEL_PRECONDITION(text != nullptr, "libgit2 reported no path");
    // Tree and index entries come from other people's repositories: libgit2 passes "/etc/passwd" or "../x" on.
    auto path = RelativeFilePath::platformString(text);
    if (!path || (!path->isEmpty() && !path->staysInsideBase())) {
        throw Error(Error::UnsafePath{text});
    }
    return std::move(*path);
}

AbsoluteFilePath absolutePath(const char* text) {
    QUORVEL_PRECONDITION(text != nullptr, "libgit2 reported no path");
    auto path = AbsoluteFilePath::platformString(text);
    QUORVEL_PRECONDITION(path.has_value(), "libgit2 reported a path that is not absolute");
    return std::move(*path);
}

} // namespace quorvel::git::detail
