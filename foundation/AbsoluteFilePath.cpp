/*
 * Joins relative paths onto absolute ones and takes a leading path off again. Both checked forms
 * refuse input that fails their test, then go through the unchecked appending, which works on a
 * copy of the storage.
 */
#include "foundation/AbsoluteFilePath.hpp"

namespace quorvel {

AbsoluteFilePath AbsoluteFilePath::appending(const RelativeFilePath& relative) const {
    auto copy = storage_;
    copy.push(relative.storage());
    return AbsoluteFilePath(std::move(copy));
}

std::optional<AbsoluteFilePath> AbsoluteFilePath::appendingChecked(std::string_view outsideText) const {
    const auto relative = RelativeFilePath::checked(outsideText);
    if (!relative) {
        return std::nullopt;
    }
    return appending(*relative);
}

std::optional<AbsoluteFilePath> AbsoluteFilePath::appendingChecked(const RelativeFilePath& outside) const {
    if (!outside.staysInsideBase()) {
        return std::nullopt;
    }
    return appending(outside);
}

std::optional<RelativeFilePath> AbsoluteFilePath::removingPrefix(const AbsoluteFilePath& prefix,
                                                                 FilePathCompareOptions options) const {
    const auto rest = componentsAfter(prefix, options);
    if (!rest) {
        return std::nullopt;
    }
    if (*rest == components().end()) {
        return RelativeFilePath();
    }
    // The position points into this path's own bytes, so the difference is an index: "/a/b/c"
    // without "/a" gives offset 3 and "b/c".
    const auto offset = static_cast<std::size_t>(rest->position() - bytes().data());
    return RelativeFilePath(FilePath(bytes().substr(offset)));
}

} // namespace quorvel
