#pragma once

// Saving one or several files so that each keeps its identity and the set changes as a whole:
//
//     FileTransaction transaction;
//     transaction.stage(folder / "Font.glyphs", bytes);   // written to a temporary beside the file
//     transaction.removeOnCommit(folder / "Old.glyphs");
//     transaction.commit();                               // every temporary renamed into place
//
// A staged file is written through a symbolic link to the real file, into a uniquely named temporary in the same
// folder that gets the original's mode, user.* extended attributes and (where permitted) owner and group, and is
// flushed to disk before the rename; the folder is flushed after it. A read-only file, or any file (to write or to
// remove) in a read-only folder, is refused before anything changes. A transaction that is not committed (an
// error, an exception) removes its temporaries and leaves every file as it was; so does a commit whose renames fail
// partway, which puts back the files it already replaced. Each rename is whole across a crash, a set of them is
// not: a font kept as a folder is saved by a FolderTransaction.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::host {

class FileTransaction {
public:
    FileTransaction() = default;
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;
    /// Removes the temporaries of a transaction that was not committed.
    ~FileTransaction();

    /// The file a save of `path` writes: `path` with symbolic links at its end followed.
    static std::filesystem::path resolvedPath(const std::filesystem::path& path);

    /// Writes `bytes` to a temporary that replaces the file `path` leads to on commit; throws FontFileError naming
    /// the file and the system's reason.
    void stage(const std::filesystem::path& path, std::string_view bytes);
    /// Removes `path` (the link itself when it is one) once the staged files are in place.
    void removeOnCommit(const std::filesystem::path& path);
    /// Renames the temporaries into place, removes the files to remove and flushes the folders; throws
    /// FontFileError.
    void commit();

private:
    struct Staged {
        std::filesystem::path temporary;
        std::filesystem::path target;
        bool existed = false;
    };
    std::vector<Staged> staged_;
    std::size_t renamed_ = 0;
    std::vector<std::filesystem::path> removals_;
};

} // namespace quorvel::host
