#pragma once

// Private to git/: how paths cross into and out of libgit2. Paths go in as their own bytes: a path that came
// from libgit2 is handed back exactly as stored, and text typed by the user is brought into NFC where it becomes
// a path. Paths coming out of libgit2 keep their bytes.

#include <string>
#include <vector>

#include <git2/strarray.h>

#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/RelativeFilePath.hpp"

namespace quorvel::git::detail {

/// The NUL-terminated bytes of a path, for one libgit2 call.
inline const char* pathString(const RelativeFilePath& path) {
    return path.c_str();
}
inline const char* pathString(const AbsoluteFilePath& path) {
    return path.c_str();
}

/// A path that libgit2 reported; its bytes are kept unchanged. Throws `Error::UnsafePath` for an absolute path or
/// one with a ".", ".." or NUL-bearing component (the empty path, a tree's root, is fine).
RelativeFilePath relativePath(const char* text);
AbsoluteFilePath absolutePath(const char* text);

/// A list of paths as libgit2 takes it; owns the copies of the strings.
class StringArray {
public:
    StringArray() = default;
    template <class Paths> explicit StringArray(const Paths& paths) {
        for (const auto& path : paths) {
            strings_.emplace_back(path.bytes());
        }
        pointers_.reserve(strings_.size());
        for (auto& s : strings_) {
            pointers_.push_back(s.data());
        }
    }
    StringArray(const StringArray&) = delete;
    StringArray& operator=(const StringArray&) = delete;
    // Moving the vectors keeps every string object (and so every address) where it is.
    StringArray(StringArray&&) = default;
    StringArray& operator=(StringArray&&) = default;

    /// The libgit2 view; the empty array has no strings and a null address.
    git_strarray view() { return {pointers_.empty() ? nullptr : pointers_.data(), pointers_.size()}; }
    std::size_t count() const { return strings_.size(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

} // namespace quorvel::git::detail
