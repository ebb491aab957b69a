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

    static TreeEntry owned(detail::Owned<detail::TreeEntryTag> handle);
    static TreeEntry borrowed(const detail::Opaque<detail::TreeEntryTag>* handle);

    OID oid() const;
    ContentType contentType() const;
    /// The entry's name, its bytes as Git stores them.
    std::string fileName() const;
    EntryMode fileMode() const;
    /// The permission bits of the mode (mode & 0777).
    std::int16_t posixPermissions() const {
        return static_cast<std::int16_t>(static_cast<std::uint32_t>(fileMode()) & 0777);
    }

    const detail::Opaque<detail::TreeEntryTag>* handle() const { return entry_; }

private:
    TreeEntry(detail::Owned<detail::TreeEntryTag> owned, const detail::Opaque<detail::TreeEntryTag>* entry)
        : owned_(std::move(owned)), entry_(entry) {}

    detail::Owned<detail::TreeEntryTag> owned_;
    const detail::Opaque<detail::TreeEntryTag>* entry_;
};

} // namespace quorvel::git
