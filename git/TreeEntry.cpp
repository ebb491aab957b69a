/*
 * Wraps a libgit2 tree entry and reads its id, type, name and mode on request. Every reader goes
 * through entry_, whether or not owned_ holds the entry, so owned and borrowed entries behave
 * alike.
 */
#include "git/TreeEntry.hpp"

#include "git/detail/Native.hpp"

namespace quorvel::git {

namespace {
const git_tree_entry* raw(const detail::Opaque<detail::TreeEntryTag>* entry) {
    return reinterpret_cast<const git_tree_entry*>(entry);
}
} // namespace

TreeEntry TreeEntry::owned(detail::Owned<detail::TreeEntryTag> handle) {
    // Fetched before the move, after which the handle no longer gives the pointer.
    const auto* entry = handle.get();
    return TreeEntry(std::move(handle), entry);
}

TreeEntry TreeEntry::borrowed(const detail::Opaque<detail::TreeEntryTag>* handle) {
    // The empty owner means that nothing is freed when this entry goes away.
    return TreeEntry({}, handle);
}

OID TreeEntry::oid() const {
    return detail::makeOID(git_tree_entry_id(raw(entry_)));
}

TreeEntry::ContentType TreeEntry::contentType() const {
    switch (git_tree_entry_type(raw(entry_))) {
    case GIT_OBJECT_TREE:
        return ContentType::tree;
    case GIT_OBJECT_COMMIT:
        return ContentType::submodule;
    default:
        // libgit2 derives the type from the mode: whatever is neither a folder nor a submodule is a blob.
        return ContentType::blob;
    }
}

std::string TreeEntry::fileName() const {
    return git_tree_entry_name(raw(entry_));
}

EntryMode TreeEntry::fileMode() const {
    return static_cast<EntryMode>(git_tree_entry_filemode(raw(entry_)));
}

} // namespace quorvel::git
