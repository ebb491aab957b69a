#pragma once

// Saving a font kept as a folder (a package, a UFO) so that, killed at any instant, the folder on disk is the old
// version or the new one, file for file:
//
//     FolderTransaction transaction(package);      // locks the folder holding it, starts a hidden sibling
//     transaction.stage("glyphs/A_.glyph", bytes); // a fresh file in the sibling
//     transaction.removeOnCommit("glyphs/B_.glyph");
//     transaction.commit();                        // links the rest, syncs, swaps in one step, drops the old
//
// The new version is built beside the folder as ".<name>.quorvel-XXXXXX": changed files written and synced,
// every other file of the old version hard-linked (copied where links are not possible), folders with the old
// ones' mode, owner and user.* extended attributes, then the two folders exchange names with one
// renameat2(RENAME_EXCHANGE) and the old version is removed. A crash before the exchange leaves the old folder,
// after it the new one; the sibling it leaves is removed by the next open or save (FileSaving.hpp), never while a
// save in another process holds the lock. A read-only file, or a file to write or remove in a read-only folder, is
// refused before anything changes; a transaction not committed leaves no trace.

#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

#include "host/FileSaving.hpp"

namespace quorvel::host {

class FolderTransaction {
public:
    /// `root` is the font's folder with links followed; it need not exist yet, the folder holding it must. Throws
    /// FontFileError naming the font and the reason.
    explicit FolderTransaction(const std::filesystem::path& root);
    FolderTransaction(const FolderTransaction&) = delete;
    FolderTransaction& operator=(const FolderTransaction&) = delete;
    /// Removes the new version of a transaction that was not committed.
    ~FolderTransaction();

    /// Writes `bytes` as the new version's file at `relative` (a link there is replaced by the file).
    void stage(const std::filesystem::path& relative, std::string_view bytes);
    /// The new version has no file at `relative`.
    void removeOnCommit(const std::filesystem::path& relative);
    /// The new version has the folder `relative`, empty or not.
    void makeFolder(const std::filesystem::path& relative);

    /// Whether a folder whose files were all removed goes too.
    enum class EmptiedFolders { keep, remove };
    /// Completes the new version and puts it in the old one's place; throws FontFileError.
    void commit(EmptiedFolders emptied = EmptiedFolders::keep);

private:
    std::filesystem::path siblingPath(const std::filesystem::path& relative) const;
    void makeSiblingFolders(const std::filesystem::path& relative);
    void refuseReadOnly(const std::filesystem::path& relative, bool isRemoval) const;
    void refuseReadOnlyFolderAbove(const std::filesystem::path& relativeFolder,
                                   const std::filesystem::path& target) const;
    void linkOldVersion();
    void finishFolders();
    void exchange();

    std::filesystem::path root_;
    saving::FolderLock lock_;
    bool rootExisted_ = false;
    std::filesystem::path sibling_;
    std::set<std::filesystem::path> staged_;
    std::set<std::filesystem::path> removals_;
    std::set<std::filesystem::path> folders_; // relative, "" the root
};

} // namespace quorvel::host
