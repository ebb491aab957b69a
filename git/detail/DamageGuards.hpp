#pragma once

// Private to git/: checks that keep damaged repository files away from the libgit2 1.5.1 that Debian ships,
// which hangs for ever inflating a truncated loose object, writes past a heap buffer when a loose object's header
// understates its size, and asks for gigabytes on a tiny index file.
//
// - Loose objects: a guard backend, tried before libgit2's own, reads every loose object itself: the file is
//   inflated completely (libdeflate, whole-buffer), with the output bounded by the header's size and the header's size
//   bounded by what the compressed bytes can hold (deflate expands at most 1032 times); the object is served only when
//   the stream ends exactly at the declared size. A header read (type and size only) inflates the header alone, with
//   the same bounds. A damaged object fails the read with a libgit2 error naming it. Objects in packs and alternates,
//   and lookups by abbreviated id, still go to libgit2 directly.
// - The index file: libgit2 trusts the entry count of its header and allocates for it before it finds the file
//   too short. Before any call that may load or re-read the index (status, diffs that read the index or the
//   working tree, resets, commits), the file must hold a header with Git's signature and a version from 2 to 4
//   and a checksum, and its entry count must fit in its size. The file is only read, never changed.
// - Files read on open: libgit2 reads a `.git` file, `gitdir`, `commondir`, the configuration and the includes it
//   names (include.path, includeIf.*.path) with a plain open, which blocks for ever on a pipe. Before the open,
//   each of them that exists, and every include of the configuration files (recursively, as deep as Git allows),
//   must be a regular file.

#include <git2/repository.h>

#include <string>

namespace quorvel::git::detail {

/// Adds the loose-object guard to the repository's object database; throws Error on failure.
void guardObjectDatabase(git_repository* repository);

/// Throws Error::DamagedRepository when the nearest `.git` at or above `path` is neither a folder nor a regular
/// file, or when it is a file naming a Git folder whose commondir is not a regular file. Call it before
/// discovery: libgit2 passes over such a `.git` and would find a repository further up.
void checkGitFileAbove(const std::string& path);

/// Throws Error::DamagedRepository when a file libgit2 reads to open the Git folder `gitDirectory` (its gitdir and
/// commondir, the common folder's config) is not a regular file, or when a configuration file (its config, its
/// config.worktree, the common folder's config) or a file they include names an include that is not a regular
/// file. Missing files are skipped, as Git skips them.
void checkFilesReadOnOpen(const std::string& gitDirectory);

/// Throws Error::DamagedRepository when the index file exists and cannot be a well-formed index.
void checkIndexFile(git_repository* repository);

} // namespace quorvel::git::detail
