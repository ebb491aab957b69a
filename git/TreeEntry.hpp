#pragma once

#include <cstdint>
#include <string>

#include "git/Handle.hpp"
#include "git/OID.hpp"

namespace quorvel::git {

/// The file mode of an index or tree entry, valued as Git stores it.
enum class EntryMode : std::uint32_t {
    unreadable = 0,
    tree = 0040000,
    blob = 0100644,
    blobExecutable = 0100755,
    link = 0120000,
    commit = 0160000,
};

/// One entry of a tree: owned (from a lookup by path) or borrowed (inside a walk, valid only for that call).
class TreeEntry {
public:
    enum class ContentType { blob, tree, submodule };

    /// Takes over an entry looked up by path; it must not outlive its repository.
    static TreeEntry owned(detail::Owned<detail::TreeEntryTag> handle);
    /// Borrows an entry of a tree, valid only while that tree lives (or during the walk that handed it).
    static TreeEntry borrowed(const detail::Opaque<detail::TreeEntryTag>* handle);

    /// The id of the entry's object; never fails.
    [[nodiscard]] OID oid() const;
    /// From the entry's mode: a commit is a submodule, a tree a tree, anything else (links included) a blob.
    [[nodiscard]] ContentType contentType() const;
    /// The entry's name, its bytes as Git stores them.
    [[nodiscard]] std::string fileName() const;
    /// The mode as Git stores it (libgit2 normalises it to one of the modes above); never fails.
    [[nodiscard]] EntryMode fileMode() const;
    /// The permission bits of the mode (mode & 0777).
    std::int16_t posixPermissions() const {
        return static_cast<std::int16_t>(static_cast<std::uint32_t>(fileMode()) & 0777);
    }

    /// The native handle (owned or borrowed as above).
    const detail::Opaque<detail::TreeEntryTag>* handle() const { return entry_; }

private:
    TreeEntry(detail::Owned<detail::TreeEntryTag> owned, const detail::Opaque<detail::TreeEntryTag>* entry)
        : owned_(std::move(owned)), entry_(entry) {}

    detail::Owned<detail::TreeEntryTag> owned_;
    const detail::Opaque<detail::TreeEntryTag>* entry_;
};

} // namespace quorvel::git
