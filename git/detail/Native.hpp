#pragma once

// Private to git/: the libgit2 type and free function behind each handle tag, and the checked call helper.

#include <cerrno>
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

/// The libgit2 function a call expression starts with: "git_index_write(index)" gives "git_index_write".
/// Anything else does not compile, so a failure always names the function that was really called.
consteval std::string_view calledFunction(std::string_view call) {
    std::string_view name = call.substr(0, call.find('('));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\n')) {
        name.remove_suffix(1);
    }
    if (!name.starts_with("git_") || name.find_first_of(" ,;:") != std::string_view::npos) {
        throw "QUORVEL_GIT_CALL takes one libgit2 call, e.g. QUORVEL_GIT_CALL(git_index_write(index))";
    }
    return name;
}

/// A libgit2 call's return code with the name of the called function.
struct Call {
    int code;
    std::string_view sighting;

    /// Throws the failure unless the call succeeded.
    void check() const { detail::check(code, sighting); }
    /// Throws the failure, with what the operation was doing.
    [[noreturn]] void fail(const ErrorKind& kind) const { detail::fail(code, sighting, kind); }
};

} // namespace quorvel::git::detail

/// Runs a libgit2 call and keeps its code with the function's name, written from the call itself. errno is
/// cleared first: libgit2 appends the system's reason whenever errno is set, so a short read would otherwise
/// carry the reason of an earlier, unrelated failure.
#define QUORVEL_GIT_CALL(...)                                                                                          \
    (errno = 0, ::quorvel::git::detail::Call{(__VA_ARGS__), ::quorvel::git::detail::calledFunction(#__VA_ARGS__)})
/// Runs a libgit2 call and throws its failure, named from the call itself.
#define QUORVEL_GIT_CHECK(...) QUORVEL_GIT_CALL(__VA_ARGS__).check()

namespace quorvel::git::detail {} // namespace quorvel::git::detail
