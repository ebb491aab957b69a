#pragma once

// Private to git/: the libgit2 type and free function behind each handle tag, and the checked call helper.

#include <cstdint>
#include <cstring>
#include <string_view>

#include <git2.h>

#include "git/Error.hpp"
#include "git/Handle.hpp"

namespace quorvel::git::detail {

template <class Tag> struct Native;

#define QUORVEL_GIT_NATIVE(TAG, TYPE, FREE)                                                                            \
    template <> struct Native<TAG> {                                                                                   \
        using Type = TYPE;                                                                                             \
        static void free(TYPE* handle) { FREE(handle); }                                                               \
    };

QUORVEL_GIT_NATIVE(RepositoryTag, git_repository, git_repository_free)
QUORVEL_GIT_NATIVE(ReferenceTag, git_reference, git_reference_free)
QUORVEL_GIT_NATIVE(CommitTag, git_commit, git_commit_free)
QUORVEL_GIT_NATIVE(BlobTag, git_blob, git_blob_free)
QUORVEL_GIT_NATIVE(TreeTag, git_tree, git_tree_free)
QUORVEL_GIT_NATIVE(TreeEntryTag, git_tree_entry, git_tree_entry_free)
QUORVEL_GIT_NATIVE(ObjectTag, git_object, git_object_free)
QUORVEL_GIT_NATIVE(RevisionWalkerTag, git_revwalk, git_revwalk_free)
QUORVEL_GIT_NATIVE(ConfigurationTag, git_config, git_config_free)
QUORVEL_GIT_NATIVE(IndexTag, git_index, git_index_free)
QUORVEL_GIT_NATIVE(DiffTag, git_diff, git_diff_free)
QUORVEL_GIT_NATIVE(StatusListTag, git_status_list, git_status_list_free)

#undef QUORVEL_GIT_NATIVE

template <class Tag> using NativeType = typename Native<Tag>::Type;

template <class Tag> NativeType<Tag>* native(const Owned<Tag>& owned) {
    return reinterpret_cast<NativeType<Tag>*>(owned.get());
}

template <class Tag> NativeType<Tag>* native(Opaque<Tag>* handle) {
    return reinterpret_cast<NativeType<Tag>*>(handle);
}

template <class Tag> Owned<Tag> own(NativeType<Tag>* handle) {
    return Owned<Tag>(reinterpret_cast<Opaque<Tag>*>(handle));
}

inline const git_oid* native(const OID& oid) {
    return reinterpret_cast<const git_oid*>(oid.data());
}

inline OID makeOID(const git_oid* raw) {
    OID oid;
    std::memcpy(oid.bytes().data(), raw->id, OID::size);
    return oid;
}

/// Throws the libgit2 failure of the call `sighting` that returned `code`.
[[noreturn]] void fail(int code, std::string_view sighting);
[[noreturn]] void fail(int code, std::string_view sighting, const ErrorKind& kind);

/// Throws the libgit2 failure of `sighting` unless `code` is 0.
inline void check(int code, std::string_view sighting) {
    if (code != 0) [[unlikely]] {
        fail(code, sighting);
    }
}

} // namespace quorvel::git::detail
