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
//   must be a regular file, and so must the alternates of the object database (and theirs), the files of each
//   object folder libgit2 opens (the multi-pack-index, the pack indexes, the commit-graph) and the reference files
//   HEAD leads to (HEAD, the references it names, packed-refs). libgit2 reads each of them whole: a file that names
//   a path or a reference may hold 1 MB, a configuration file 16 MB (hundreds of megabytes took seconds), and
//   packed-refs 256 MB.
// - Files the status reads: the reference files and object folders again, the ignore and attribute files of the
//   repository, of the user and of the system, `.gitignore` and `.gitattributes` in every folder the status
//   visits, and config.worktree when extensions.worktreeConfig is set. Each must be a regular file, and no larger
//   than Git reads (100 MB for an ignore or attribute file: Git ignores larger ones, libgit2 would read them whole).

#include <git2/repository.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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

/// Throws Error::DamagedRepository when the configuration file `file`, or a file it includes (as deep as Git
/// allows), is not a regular file or is too large; a missing file passes.
void checkConfigFileIncludes(const std::filesystem::path& file);

/// An include path resolved as Git does: "~/" from the home folder, a relative path from the including file's folder.
std::filesystem::path resolvedConfigIncludePath(const std::string& path, const std::filesystem::path& includingFile);

/// Why a file that is not a regular file is refused.
inline constexpr const char* blockingReadReason =
    "not a regular file (a pipe, device or folder would block or never end the read)";

/// Git ignores ignore and attribute files larger than this; libgit2 would read them whole at every status.
inline constexpr std::uintmax_t maximumPatternFileSize = 100 * 1024 * 1024;

/// A file that names a path or a reference (a `.git` file, gitdir, commondir, alternates, HEAD and the references
/// it leads to) holds a line or a few; libgit2 reads it whole.
inline constexpr std::uintmax_t maximumNamingFileSize = 1024 * 1024;

/// libgit2 reads and parses a configuration file whole at every open.
inline constexpr std::uintmax_t maximumConfigFileSize = 16 * 1024 * 1024;

/// packed-refs holds a line or two per branch and tag (100,000 annotated tags take about 12 MB); libgit2 reads and
/// parses it whole whenever it changed, so a forged one of gigabytes would take that much memory.
inline constexpr std::uintmax_t maximumPackedReferencesSize = 256 * 1024 * 1024;

/// Throws Error::DamagedRepository for the ignore or attribute file `file` (named as `shownFile` names it) of
/// `size` bytes, larger than maximumPatternFileSize.
[[noreturn]] void refuseOversizedPatternFile(const std::string& file, std::uintmax_t size);

/// Whether `file` exists (links followed); throws Error::DamagedRepository when it exists and is not a regular
/// file, or is larger than `limit` bytes. The error names the file as `shownFile` does.
bool requireRegularFile(const std::filesystem::path& file, const std::filesystem::path& base,
                        std::uintmax_t limit = UINTMAX_MAX);

/// `file` relative to `base` when it lies inside it, else in full.
std::string shownFile(const std::filesystem::path& file, const std::filesystem::path& base);

/// Throws Error::DamagedRepository when the alternates file of the object folder, or one of the alternates it
/// names (as deep as libgit2 follows them), or a file libgit2 opens in one of these object folders, is not a
/// regular file.
void checkAlternates(const std::filesystem::path& objectsFolder, const std::filesystem::path& gitDirectory);

/// Throws Error::DamagedRepository when packed-refs, HEAD or a reference HEAD leads to is not a regular file or is
/// larger than such a file may be.
void checkReferenceFiles(const std::filesystem::path& gitDirectory, const std::filesystem::path& commonDirectory);
void checkReferenceFiles(git_repository* repository);

/// Throws Error::DamagedRepository when a file the status reads (above) is not a regular file or is too large.
/// `internalIgnoreRules` are the rules the repository handle keeps in memory, which decide the folders it visits.
void checkFilesReadByStatus(git_repository* repository, std::string_view internalIgnoreRules);

/// Throws Error::DamagedRepository when a file a commit reads or appends to (MERGE_HEAD, the logs of HEAD and of
/// the references it leads to) is not a regular file, or one it reads whole (MERGE_HEAD, packed-refs) is larger
/// than such a file may be.
void checkFilesWrittenByCommit(git_repository* repository);

/// Throws Error::DamagedRepository when the index file exists and cannot be a well-formed index.
void checkIndexFile(git_repository* repository);

} // namespace quorvel::git::detail
