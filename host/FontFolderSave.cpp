/*
 * Sorts each changed file of a font save into one of three routes: staged in the folder's
 * transaction, written through its link inside the folder, or written through its link to a file
 * outside it. Writes to links are only collected at first, because whether a link may be followed
 * depends on what the rest of the save touches. `claims_` records that, and the commit settles
 * each link from it before running the folder's transaction and then the outside one.
 */
#include "host/FontFolderSave.hpp"

#include <algorithm>

#include <sys/stat.h>

#include "host/GSFont.hpp"

namespace quorvel::host {

namespace fs = std::filesystem;

namespace {

/// The bytes a file of a font's folder holds, through its link when it is one; none when it cannot be read.
std::optional<std::string> bytesOfFontFolderFile(const fs::path& path) {
    try {
        return readFontFileBytes(path);
    } catch (const FontFileError&) {
        return std::nullopt;
    }
}

/// `path` relative to `base` when it lies below it (both without links or dot components).
std::optional<fs::path> pathBelowFolder(const fs::path& path, const fs::path& base) {
    // Whole components are compared: with base /a/b, the path /a/b/c/d gives c/d, while /a/bc/d
    // gives none. The base itself gives none too.
    auto [inBase, inPath] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
    if (inBase != base.end() || inPath == path.end()) {
        return std::nullopt;
    }
    fs::path rest;
    for (; inPath != path.end(); ++inPath) {
        rest /= *inPath;
    }
    return rest;
}

/// Whether a component of `relative` names Git's own folder, in any case as a disk that ignores case reads it.
bool namesGitFolder(const fs::path& relative) {
    return std::any_of(relative.begin(), relative.end(), [](const fs::path& part) {
        const std::string name = part.string();
        return name.size() == 4 && std::equal(name.begin(), name.end(), ".git", [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
               });
    });
}

bool hasGitEntry(const fs::path& folder) {
    std::error_code ec;
    // The link's own status is asked for, so a `.git` that is a file (as in a linked worktree) or
    // a dangling link counts as well.
    return fs::exists(fs::symlink_status(folder / ".git", ec));
}

} // namespace

FontFolderSave::FontFolderSave(const fs::path& root) : root_(root), folder_(root) {
    std::error_code ec;
    // This fails when the font's folder does not exist yet; `canonicalRoot_` then stays empty and
    // no link is followed.
    if (auto canonical = fs::canonical(root_, ec); !ec) {
        canonicalRoot_ = std::move(canonical);
    }
}

const std::optional<fs::path>& FontFolderSave::workingTree() {
    // The search runs once, and a result of none is remembered too. It climbs from the font's
    // folder itself up to the file system's root, whose parent is itself, and the nearest folder
    // with a `.git` entry wins.
    if (!workingTreeSought_ && canonicalRoot_) {
        for (fs::path folder = *canonicalRoot_;; folder = folder.parent_path()) {
            if (hasGitEntry(folder)) {
                workingTree_ = folder;
                break;
            }
            if (folder == folder.parent_path()) {
                break;
            }
        }
    }
    workingTreeSought_ = true;
    return workingTree_;
}

std::optional<fs::path> FontFolderSave::linkedTarget(const fs::path& relative, bool& insideFolder) {
    std::error_code ec;
    const fs::path target = fs::canonical(root_ / relative, ec);
    // `canonical` resolves the whole chain of links and fails on a dangling one, so the target
    // tested here is the final file.
    if (ec || !canonicalRoot_ || !fs::is_regular_file(fs::symlink_status(target, ec))) {
        return std::nullopt;
    }
    if (const auto inside = pathBelowFolder(target, *canonicalRoot_)) {
        insideFolder = true;
        return namesGitFolder(*inside) ? std::nullopt : inside;
    }
    const auto& tree = workingTree();
    const auto inTree = tree ? pathBelowFolder(target, *tree) : std::nullopt;
    if (!inTree || namesGitFolder(*inTree)) {
        return std::nullopt;
    }
    // A repository nested in the working tree is not the one the font is kept in.
    for (fs::path folder = inTree->parent_path(); !folder.empty(); folder = folder.parent_path()) {
        // For a target at sub/x/file in the tree, this looks in sub/x and then sub; the tree's own
        // top is not tested, as it has the entry by definition.
        if (hasGitEntry(*tree / folder)) {
            return std::nullopt;
        }
    }
    insideFolder = false;
    return target;
}

bool FontFolderSave::write(const fs::path& relative, std::string_view bytes) {
    // The claim is made before the bytes are compared, so a file that turns out unchanged still
    // counts as the save's own, and a link leading to it is not written through.
    claims_[relative].insert(relative);
    const fs::path path = root_ / relative;
    // A missing or unreadable file compares unequal to any bytes and is therefore written.
    if (bytesOfFontFolderFile(path) == bytes) {
        return false;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        bool insideFolder = false;
        if (auto target = linkedTarget(relative, insideFolder)) {
            // An inside target is keyed by its relative path, the same form direct writes and
            // removals use, so a clash between the two shows up as a second claimant.
            claims_[*target].insert(relative);
            throughLinks_.push_back({relative, std::move(*target), insideFolder, std::string(bytes)});
            return true;
        }
    }
    folder_.stage(relative, bytes);
    return true;
}

void FontFolderSave::remove(const fs::path& relative) {
    claims_[relative].insert(relative);
    folder_.removeOnCommit(relative);
}

void FontFolderSave::makeFolder(const fs::path& relative) {
    folder_.makeFolder(relative);
}

void FontFolderSave::commit(FolderTransaction::EmptiedFolders emptied) {
    for (const auto& link : throughLinks_) {
        // With links A and B both leading to C, C has two claimants, so A and B each become a file
        // of their own bytes and neither overwrites the other's. This can be decided only now,
        // since a later `write` or `remove` may have added a claim.
        if (claims_.at(link.target).size() > 1) {
            folder_.stage(link.relative, link.bytes);
        } else if (link.insideFolder) {
            folder_.stage(link.target, link.bytes);
        } else {
            outside_.stage(link.target, link.bytes);
        }
    }
    // If the folder's commit throws, the outside files are not committed.
    folder_.commit(emptied);
    outside_.commit();
}

} // namespace quorvel::host
