/*
 * Frees libgit2 handles through their tags and turns the codes of failed calls into thrown errors.
 */
#include "git/Handle.hpp"

#include "git/detail/Native.hpp"

namespace quorvel::git::detail {

template <class Tag> void Free<Tag>::operator()(Opaque<Tag>* handle) const noexcept {
    Native<Tag>::free(native(handle));
}

// Throws whatever the code, 0 included: testing it is the caller's part.
void fail(int code, std::string_view sighting) {
    throw Error::libgit2(ErrorKind(), code, sighting);
}

void fail(int code, std::string_view sighting, const ErrorKind& kind) {
    throw Error::libgit2(kind, code, sighting);
}

// The deleter's body is visible only here: without its line, a new tag's owners elsewhere compile
// but fail to link.
template struct Free<RepositoryTag>;
template struct Free<ReferenceTag>;
template struct Free<CommitTag>;
template struct Free<BlobTag>;
template struct Free<TreeTag>;
template struct Free<TreeEntryTag>;
template struct Free<ObjectTag>;
template struct Free<RevisionWalkerTag>;
template struct Free<ConfigurationTag>;
template struct Free<IndexTag>;
template struct Free<DiffTag>;
template struct Free<StatusListTag>;

} // namespace quorvel::git::detail
