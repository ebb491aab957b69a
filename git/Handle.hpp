#pragma once

// Ownership of libgit2 handles without naming libgit2 in public headers: every concept has a tag, its handle
// is an opaque pointer, and the matching free function is bound in one source file (git/detail/Native.hpp).

#include <memory>

namespace quorvel::git::detail {

template <class Tag> struct Opaque; // never defined: stands for the libgit2 type of `Tag`

template <class Tag> struct Free { void operator()(Opaque<Tag>* handle) const noexcept; };

/// The one owner of a libgit2 handle; ending it calls the handle's free function.
template <class Tag> using Owned = std::unique_ptr<Opaque<Tag>, Free<Tag>>;

struct RepositoryTag;
struct ReferenceTag;
struct CommitTag;
struct BlobTag;
struct TreeTag;
struct TreeEntryTag;
struct ObjectTag;
struct RevisionWalkerTag;
struct ConfigurationTag;
struct IndexTag;
struct DiffTag;
struct StatusListTag;

class IndexCache;
class WorkingTreeHashes;
/// Where a diff or status list hashes the working-tree sides libgit2 left unhashed; both null when it
/// compares stored states only. Both belong to the repository, which outlives the diff or list.
struct WorkingTreeAccess {
    Opaque<RepositoryTag>* repository = nullptr;
    WorkingTreeHashes* hashes = nullptr;
};

} // namespace quorvel::git::detail
