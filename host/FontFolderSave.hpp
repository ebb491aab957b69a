#pragma once

// One save of a font kept as a folder (a package, a UFO): a FolderTransaction that writes only the files whose bytes
// change, and keeps a file that is a symbolic link a link, as the designer set it up:
//
//     FontFolderSave save(package);           // the folder's transaction: locked, a hidden sibling started
//     save.write("glyphs/A_.glyph", bytes);   // nothing when the file (or the file its link leads to) holds them
//     save.remove("glyphs/B_.glyph");         // a link itself, never the file it leads to
//     save.commit();                          // the folder swapped in, then the linked files outside it replaced
//
// A linked file whose bytes change is written where its link leads when that file is plainly part of the
// designer's set-up: a regular file inside the font's folder (written in the folder's transaction), or inside the
// Git working tree that holds the font, outside its .git folder and any repository nested in it, which the
// repository's own commits could set to anything anyway. A file outside the font's folder is replaced as a saved
// .glyphs file is, just after the folder: each is whole across a crash, the two together are not. Any other link
// (one that leads out of the working tree, into a .git folder, nowhere, or out of the font's folder with no
// repository around it) is replaced by the file, so that a save never writes where a link from someone else's
// commit points; so is a link to a file that the save also writes or removes, or that another changed link leads
// to.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/FileTransaction.hpp"
#include "host/FolderTransaction.hpp"

namespace quorvel::host {

class FontFolderSave {
public:
    /// `root` is the font's folder with links followed (FileTransaction::resolvedPath); throws FontFileError as
    /// FolderTransaction does.
    explicit FontFolderSave(const std::filesystem::path& root);
    FontFolderSave(const FontFolderSave&) = delete;
    FontFolderSave& operator=(const FontFolderSave&) = delete;

    /// Makes the file at `relative` hold `bytes`; answers whether it is written (false when it holds them already).
    /// Throws FontFileError.
    bool write(const std::filesystem::path& relative, std::string_view bytes);
    /// The new version has no file at `relative` (the link itself when it is one).
    void remove(const std::filesystem::path& relative);
    /// The new version has the folder `relative`.
    void makeFolder(const std::filesystem::path& relative);
    /// Puts the new version in place, then the files written through links outside the folder; throws
    /// FontFileError.
    void commit(FolderTransaction::EmptiedFolders emptied = FolderTransaction::EmptiedFolders::keep);

private:
    /// The relative path inside the font's folder, or the path outside it, that a changed link at `relative` is
    /// written to; none when the link itself is to be replaced.
    std::optional<std::filesystem::path> linkedTarget(const std::filesystem::path& relative, bool& insideFolder);
    const std::optional<std::filesystem::path>& workingTree();

    /// A changed file that is a link, written at the commit: where it leads when nothing else there is written.
    struct ThroughLink {
        std::filesystem::path relative;
        std::filesystem::path target;
        bool insideFolder = false;
        std::string bytes;
    };

    std::filesystem::path root_;
    FolderTransaction folder_;
    FileTransaction outside_;
    std::optional<std::filesystem::path> canonicalRoot_;
    bool workingTreeSought_ = false;
    std::optional<std::filesystem::path> workingTree_;
    std::vector<ThroughLink> throughLinks_;
    /// The files of the new version (relative) and outside it (absolute) that this save writes or removes, each
    /// with the files of the font that do.
    std::map<std::filesystem::path, std::set<std::filesystem::path>> claims_;
};

} // namespace quorvel::host
