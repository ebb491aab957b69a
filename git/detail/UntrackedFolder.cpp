/*
 * Walks an untracked folder with a stack of pending paths instead of recursion, and appends what
 * it finds to the caller's list. Each folder taken from the stack is first tested for a repository
 * of its own, which ends the walk there with a single entry. Otherwise its names are all read, its
 * own ignore file is added in front of the inherited scope, and only then are the names judged.
 * Files and links that pass go to the list, and subfolders that pass go back on the stack with the
 * scope in force there.
 */
#include "git/detail/UntrackedFolder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <memory>
#include <string_view>

namespace quorvel::git::detail {

namespace {

struct CloseListing {
    // closedir() also closes the descriptor that fdopendir() took over, so that one must not be
    // closed separately.
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};

// The path is resolved from the folder open as `base`, unless it is absolute. Links are followed,
// so an "objects" that links to a folder counts as one.
bool isGitFolderAt(int base, const std::string& path) {
    struct stat info {};
    const auto has = [&](const char* name, bool folder) {
        return fstatat(base, (path + "/" + name).c_str(), &info, 0) == 0 &&
               (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
    };
    return has("HEAD", false) && has("objects", true) && has("refs", true);
}

struct Child {
    std::string name;
    unsigned char type;
};

} // namespace

bool holdsNestedRepository(int folder) {
    struct stat info {};
    if (fstatat(folder, ".git", &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        return isGitFolderAt(folder, ".git");
    }
    // A link named ".git" ends here too, since the stat did not follow it. The size limit bounds
    // the buffer below: 4096 bytes are still read, 4097 are not.
    if (!S_ISREG(info.st_mode) || info.st_size > 4096) {
        return false;
    }
    // A ".git" file: "gitdir: <path>", relative to the folder that holds it.
    const int fd = openat(folder, ".git", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    const auto read = ::read(fd, text.data(), text.size());
    ::close(fd);
    // A failed read leaves the text empty, which then fails the prefix test.
    text.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    constexpr std::string_view prefix = "gitdir: ";
    if (!text.starts_with(prefix)) {
        return false;
    }
    auto target = text.substr(prefix.size());
    // The line end would otherwise become part of the path: "gitdir: ../x\r\n" has to give "../x".
    while (!target.empty() && (target.back() == '\n' || target.back() == '\r')) {
        target.pop_back();
    }
    return !target.empty() && isGitFolderAt(folder, target);
}

bool isGitName(std::string_view name, bool ignoreCase) {
    // The length test also guards std::equal below, which reads as many characters of ".git" as
    // `name` has.
    if (!ignoreCase || name.size() != 4) {
        return name == ".git";
    }
    return std::equal(name.begin(), name.end(), ".git",
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == y; });
}

void listUntrackedFolder(int root, std::string path, const IgnoreScope* scope, const IgnoreRules& rules,
                         std::vector<std::string>& found, bool ignoreCase) {
    // The scope is that of the folder's parent. Its own ignore file is not in it until the folder
    // is opened.
    struct Pending {
        std::string path;
        const IgnoreScope* scope;
    };
    // Stable homes for the ignore files met on the way, which the folders below them point to.
    std::deque<IgnorePatterns> patterns;
    std::deque<IgnoreScope> scopes;
    std::vector<Pending> pending{{std::move(path), scope}};
    while (!pending.empty()) {
        Pending folder = std::move(pending.back());
        pending.pop_back();
        const int fd = openat(root, folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue; // gone, unreadable or past the longest path: Git cannot list it either
        }
        DIR* dir = fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        // From here the listing owns `fd`, which stays usable for the calls below until this round
        // of the loop ends.
        const std::unique_ptr<DIR, CloseListing> listing(dir);
        if (holdsNestedRepository(fd)) {
            found.push_back(folder.path + "/");
            continue;
        }
        // Names are gathered before any is judged, because ".gitignore" may come after names that
        // it ignores.
        std::vector<Child> children;
        bool hasIgnoreFile = false;
        while (const dirent* item = readdir(dir)) {
            const std::string_view name(item->d_name);
            if (name == "." || name == ".." || isGitName(name, ignoreCase)) {
                continue;
            }
            unsigned char type = item->d_type;
            // Some file systems do not report a type with the name, so it is asked for separately.
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                type = S_ISDIR(info.st_mode)   ? DT_DIR
                       : S_ISREG(info.st_mode) ? DT_REG
                       : S_ISLNK(info.st_mode) ? DT_LNK
                                               : DT_UNKNOWN;
            }
            // Opened unless a link (not followed): anything else but a regular file is refused there.
            hasIgnoreFile = hasIgnoreFile || (name == ".gitignore" && type != DT_LNK);
            children.push_back({std::string(name), type});
        }
        // Stays the inherited scope when there is no ignore file, it cannot be read or it holds no
        // patterns.
        const IgnoreScope* here = folder.scope;
        if (hasIgnoreFile) {
            if (auto text = readIgnoreFile(fd, ".gitignore", folder.path + "/.gitignore")) {
                patterns.push_back(IgnorePatterns::parse(*text, folder.path + "/"));
                if (!patterns.back().empty()) {
                    here = &scopes.emplace_back(IgnoreScope{&patterns.back(), folder.scope});
                }
            }
        }
        for (auto& child : children) {
            std::string childPath = folder.path + "/" + child.name;
            if (child.type == DT_REG || child.type == DT_LNK) {
                if (!rules.ignores(childPath, false, here)) {
                    found.push_back(std::move(childPath));
                }
            } else if (child.type == DT_DIR && !rules.ignores(childPath, true, here)) {
                // An ignored folder never gets here, so nothing below it is opened.
                pending.push_back({std::move(childPath), here});
            }
            // Sockets, pipes and devices are not files Git lists.
        }
    }
}

} // namespace quorvel::git::detail
