#include "git/detail/Paths.hpp"

#include "foundation/Precondition.hpp"

namespace quorvel::git::detail {

RelativeFilePath relativePath(const char* text) {
    QUORVEL_PRECONDITION(text != nullptr, "libgit2 reported no path");
    auto path = RelativeFilePath::platformString(text);
    QUORVEL_PRECONDITION(path.has_value(), "libgit2 reported a path that is not relative");
    return std::move(*path);
}

AbsoluteFilePath absolutePath(const char* text) {
    QUORVEL_PRECONDITION(text != nullptr, "libgit2 reported no path");
    auto path = AbsoluteFilePath::platformString(text);
    QUORVEL_PRECONDITION(path.has_value(), "libgit2 reported a path that is not absolute");
    return std::move(*path);
}

} // namespace quorvel::git::detail
