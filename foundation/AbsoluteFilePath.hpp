#pragma once

// A location on disk: a font document, a working tree's root, a temporary stage. Never empty; always has the
// root "/".

#include <optional>
#include <string_view>

#include "foundation/FilePathProtocol.hpp"
#include "foundation/RelativeFilePath.hpp"

namespace quorvel {

class AbsoluteFilePath : public FilePathProtocol<AbsoluteFilePath> {
public:
    /// The root "/".
    AbsoluteFilePath() : FilePathProtocol(FilePath("/")) {}

    using FilePathProtocol::appending;
    /// This path followed by the relative path's components; the empty relative path gives this path.
    /// Use for paths the program builds itself; see appendingChecked for paths from outside.
    AbsoluteFilePath appending(const RelativeFilePath& relative) const;

    /// The one way to append a relative path taken from outside (a repository tree, a cache file): nothing
    /// when it could name anything but an item below this folder (see RelativeFilePath::checked).
    std::optional<AbsoluteFilePath> appendingChecked(std::string_view outsideText) const;
    std::optional<AbsoluteFilePath> appendingChecked(const RelativeFilePath& outside) const;

    /// This path below prefix, keeping this path's own bytes; nothing when prefix does not lead it.
    std::optional<RelativeFilePath> removingPrefix(const AbsoluteFilePath& prefix,
                                                   FilePathCompareOptions options = {}) const;

private:
    friend class FilePathProtocol<AbsoluteFilePath>;
    explicit AbsoluteFilePath(FilePath storage) noexcept : FilePathProtocol(std::move(storage)) {}
    static bool isKind(const FilePath& path) noexcept { return path.isAbsolute(); }
};

extern template class FilePathProtocol<AbsoluteFilePath>;

} // namespace quorvel

template <> struct std::hash<quorvel::AbsoluteFilePath> {
    std::size_t operator()(const quorvel::AbsoluteFilePath& path) const noexcept {
        return std::hash<std::string_view>{}(path.bytes());
    }
};
