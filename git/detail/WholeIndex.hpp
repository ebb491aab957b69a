#pragma once

// Private to git/: the index as Git assembles it in memory from the files of a split index (the index names a
// shared index and says which of its entries it deletes and which it replaces) and from a sparse index (an entry
// stands for a whole folder outside the sparse checkout). libgit2 1.5 reads neither, so the status reads them
// here: the shared index is read like the index, and each folder entry becomes the files of its tree, each
// marked skip-worktree as Git marks them when it expands the index.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <git2.h>

#include "git/Error.hpp"
#include "git/detail/IndexFile.hpp"

namespace quorvel::git::detail {

/// An entry's flags: it has extended flags; among those, skip-worktree and intent-to-add.
constexpr std::uint16_t indexExtendedFlag = 0x4000;
constexpr std::uint16_t indexSkipWorktreeFlag = 0x4000;
constexpr std::uint16_t indexIntentToAddFlag = 0x2000;

/// `index` whole: joined with its shared index (read from the repository's Git folder) and with its folder
/// entries expanded from the object database; the index itself when it is neither split nor sparse. None when
/// a part is missing, damaged or inconsistent, or its folders name no readable tree. Reads objects through
/// `repository`, so it runs on the thread that uses the repository.
std::optional<IndexFile> wholeIndex(git_repository* repository, IndexFile index);

/// The bytes of the index file (or a shared index) at `path`; none when it is no regular file or cannot be read
/// whole.
std::optional<IndexBytes> readIndexFile(const std::string& path);

/// The bytes of the index file open at `descriptor`, from its start, whose stat data is `info`; none as above.
std::optional<IndexBytes> readIndexFile(int descriptor, const struct stat& info);

/// The form of a split or sparse index, which libgit2 cannot read or write, with the Git command that makes it an
/// ordinary one; none for an ordinary index.
std::optional<Error::UnsupportedIndex> unsupportedForm(const IndexFile& index);

/// Throws Error::UnsupportedIndex when the repository's index is split or sparse, which libgit2 cannot read; call
/// it when libgit2 failed to, before its error is reported (it makes no libgit2 call).
void refuseUnsupportedIndex(git_repository* repository);

} // namespace quorvel::git::detail
