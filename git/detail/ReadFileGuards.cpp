// The guards of DamageGuards.hpp for the files libgit2 reads with a plain open after the configuration: the
// alternates of the object database and the files of its object folders, the reference files HEAD leads to, and
// the ignore and attribute files and config.worktree the status reads. A pipe in any of their places blocked a
// thread for good (and the application's quit with it).

#include "git/detail/DamageGuards.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <git2.h>

#include "git/Error.hpp"
#include "git/detail/IgnoreRules.hpp"

namespace quorvel::git::detail {

namespace {

namespace fs = std::filesystem;

/// libgit2 follows alternates of alternates this deep; deeper ones it ignores.
constexpr int maximumAlternatesDepth = 5;
/// Symbolic references followed from HEAD; libgit2 gives up sooner.
constexpr int maximumReferenceDepth = 10;

/// A descriptor or folder listing closed with this object.
struct ClosingDescriptor {
    int fd;
    ~ClosingDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

struct ClosingListing {
    DIR* dir;
    ~ClosingListing() { ::closedir(dir); }
};

/// A file that names paths or a reference, read without blocking; none when it does not exist. A file that is not a
/// regular one, or larger than such a file may be, is refused as requireRegularFile refuses it.
std::optional<std::string> readNamingFile(const fs::path& file, const fs::path& base) {
    if (!requireRegularFile(file, base, maximumNamingFileSize)) {
        return std::nullopt;
    }
    const ClosingDescriptor descriptor{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    const int fd = descriptor.fd;
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        // Replaced between the look and the open.
        throw Error(Error::DamagedRepository{shownFile(file, base), blockingReadReason});
    }
    // Sized to the file (grown if the file grows), not to the largest it may be: a fresh megabyte per reference
    // read cost a fresh process more than the reading.
    std::string text(std::min<std::uintmax_t>(static_cast<std::uintmax_t>(status.st_size) + 1, maximumNamingFileSize),
                     '\0');
    std::size_t done = 0;
    while (true) {
        if (done == text.size()) {
            if (text.size() == maximumNamingFileSize) {
                break;
            }
            text.resize(std::min<std::size_t>(2 * text.size(), maximumNamingFileSize));
        }
        const auto read = ::read(fd, text.data() + done, text.size() - done);
        if (read <= 0) {
            break;
        }
        done += static_cast<std::size_t>(read);
    }
    text.resize(done);
    return text;
}

/// An ignore or attribute file: absent, or a regular file Git would read.
void requirePatternFile(const fs::path& file, const fs::path& base) {
    if (!requireRegularFile(file, base)) {
        return;
    }
    std::error_code error;
    if (const auto size = fs::file_size(file, error); !error && size > maximumPatternFileSize) {
        refuseOversizedPatternFile(shownFile(file, base), size);
    }
}

/// The files libgit2 opens in an object folder besides loose objects: the multi-pack-index when it loads the
/// database, a pack's index at the first lookup in it, the commit-graph when it walks the history.
void checkObjectFolderFiles(const fs::path& objectsFolder, const fs::path& gitDirectory) {
    requireRegularFile(objectsFolder / "pack" / "multi-pack-index", gitDirectory);
    requireRegularFile(objectsFolder / "info" / "commit-graph", gitDirectory);
    std::error_code error;
    for (fs::directory_iterator entry(objectsFolder / "pack", error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() == ".idx") {
            requireRegularFile(entry->path(), gitDirectory);
        }
    }
}

void checkAlternatesAt(const fs::path& objectsFolder, const fs::path& gitDirectory, int depth) {
    checkObjectFolderFiles(objectsFolder, gitDirectory);
    const auto text = readNamingFile(objectsFolder / "info" / "alternates", gitDirectory);
    if (!text || depth >= maximumAlternatesDepth) {
        return;
    }
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // libgit2 takes relative alternates from the first file only.
        const fs::path alternate(line);
        if (alternate.is_relative() && depth > 0) {
            continue;
        }
        checkAlternatesAt(alternate.is_absolute() ? alternate : (objectsFolder / alternate).lexically_normal(),
                          gitDirectory, depth + 1);
    }
}

/// Whether a reference lives in a linked working tree's own Git folder rather than in the common one.
bool isPerWorktreeReference(std::string_view name) {
    return name.find('/') == std::string_view::npos || name.starts_with("refs/bisect/") ||
           name.starts_with("refs/worktree/") || name.starts_with("refs/rewritten/");
}

/// The names HEAD leads to, HEAD first, each checked (with `logs/` before it when `logs` is set).
void followHead(const fs::path& gitDirectory, const fs::path& commonDirectory, bool logs) {
    std::string name = "HEAD";
    for (int depth = 0; depth < maximumReferenceDepth; ++depth) {
        const auto& folder = isPerWorktreeReference(name) ? gitDirectory : commonDirectory;
        if (logs) {
            requireRegularFile(folder / "logs" / name, gitDirectory);
        }
        const auto text = readNamingFile(folder / name, gitDirectory);
        if (!text || !text->starts_with("ref: ")) {
            return;
        }
        name = text->substr(5);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) {
            name.pop_back();
        }
        // A name that leaves the Git folder is libgit2's to refuse; it is not followed here.
        if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) {
            return;
        }
    }
}

/// Whether the status reads the working tree's own configuration file (config.worktree) for its sparse checkout.
bool readsWorktreeConfig(git_repository* repository) {
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repository) != 0) {
        git_error_clear();
        return false;
    }
    const std::unique_ptr<git_config, decltype(&git_config_free)> owned(config, git_config_free);
    int enabled = 0;
    if (git_config_get_bool(&enabled, config, "extensions.worktreeconfig") != 0) {
        git_error_clear();
        return false;
    }
    return enabled != 0;
}

/// The paths of the configured or default ignore and attribute files outside the repository.
std::vector<fs::path> outsidePatternFiles(git_repository* repository) {
    std::vector<fs::path> files;
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repository) != 0) {
        git_error_clear();
        return files;
    }
    const std::unique_ptr<git_config, decltype(&git_config_free)> owned(config, git_config_free);
    const auto searchPath = [](git_config_level_t level) {
        git_buf folders = GIT_BUF_INIT;
        std::vector<fs::path> result;
        if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, level, &folders) == 0 && folders.ptr) {
            std::istringstream list(std::string(folders.ptr, folders.size));
            for (std::string folder; std::getline(list, folder, GIT_PATH_LIST_SEPARATOR);) {
                if (!folder.empty()) {
                    result.emplace_back(folder);
                }
            }
        }
        git_error_clear();
        git_buf_dispose(&folders);
        return result;
    };
    for (const auto& [key, xdgName] :
         {std::pair("core.excludesfile", "ignore"), std::pair("core.attributesfile", "attributes")}) {
        git_buf configured = GIT_BUF_INIT;
        if (git_config_get_path(&configured, config, key) == 0) {
            files.emplace_back(std::string(configured.ptr, configured.size));
        } else {
            for (const auto& folder : searchPath(GIT_CONFIG_LEVEL_XDG)) {
                files.push_back(folder / xdgName);
            }
        }
        git_error_clear();
        git_buf_dispose(&configured);
    }
    for (const auto& folder : searchPath(GIT_CONFIG_LEVEL_SYSTEM)) {
        files.push_back(folder / "gitattributes");
    }
    return files;
}

/// Whether the folder open at `fd` surely holds no folder, told without listing it: these file systems count a
/// link for each folder inside (its ".."), so two links leave none. Others may not count them (btrfs, network
/// ones); ext4 gives up counting past 65,000 folders, with a count of one.
bool linkCountShowsNoFolder(int fd) {
    struct stat info {};
    struct statfs system {};
    if (::fstat(fd, &info) != 0 || ::fstatfs(fd, &system) != 0) {
        return false;
    }
    switch (system.f_type) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return info.st_nlink == 2;
    default:
        return false;
    }
}

/// `.gitignore` and `.gitattributes` in every folder the status visits: those holding tracked files, and the
/// untracked ones that are not ignored. Folders are walked one at a time, without following links or entering
/// nested repositories, as libgit2 walks them. Ignored folders are judged by the ignore files met on the way down:
/// asking libgit2 folder by folder reads every folder above each one again, the square of a tree's depth.
void checkWorkingTreePatternFiles(git_repository* repository, const fs::path& workingTree,
                                  std::string_view internalIgnoreRules) {
    // The index is loaded only for an ignored folder, which the status still enters when it holds tracked files.
    std::unique_ptr<git_index, decltype(&git_index_free)> index(nullptr, git_index_free);
    const auto holdsTrackedFiles = [&](const std::string& folder) {
        if (!index) {
            git_index* loaded = nullptr;
            if (git_repository_index(&loaded, repository) != 0) {
                git_error_clear();
                return true; // the status reports it in its own words
            }
            index.reset(loaded);
            if (git_index_read(loaded, 0) != 0) {
                git_error_clear();
            }
        }
        // Looked up folder by folder: listing every folder of every path takes the square of a long path.
        std::size_t position = 0;
        const bool found = git_index_find_prefix(&position, index.get(), (folder + "/").c_str()) == 0;
        git_error_clear();
        return found;
    };
    const auto rules = IgnoreRules::load(repository, internalIgnoreRules);
    struct Pending {
        std::string folder;
        const IgnoreScope* scope;
        bool ignored; ///< below an ignored folder, where everything is ignored
    };
    // Stable homes for the ignore files met on the way, which the folders below them point to.
    std::deque<IgnorePatterns> patterns;
    std::deque<IgnoreScope> scopes;
    std::vector<Pending> pending{{"", nullptr, false}};
    while (!pending.empty()) {
        const Pending here = std::move(pending.back());
        pending.pop_back();
        const auto& folder = here.folder;
        const auto path = folder.empty() ? workingTree : workingTree / folder;
        requirePatternFile(path / ".gitignore", workingTree);
        requirePatternFile(path / ".gitattributes", workingTree);
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            if (fd >= 0) {
                ::close(fd);
            }
            continue; // gone or unreadable: the status says so itself
        }
        const ClosingListing listing{dir};
        const IgnoreScope* scope = here.scope;
        if (!here.ignored) {
            const auto shown = folder.empty() ? std::string(".gitignore") : folder + "/.gitignore";
            if (auto text = readIgnoreFile(::dirfd(dir), ".gitignore", shown)) {
                patterns.push_back(IgnorePatterns::parse(*text, folder.empty() ? "" : folder + "/"));
                if (!patterns.back().empty()) {
                    scope = &scopes.emplace_back(IgnoreScope{&patterns.back(), here.scope});
                }
            }
        }
        if (linkCountShowsNoFolder(::dirfd(dir))) {
            continue; // a large package's glyphs folder is not listed for the folders it does not hold
        }
        while (const dirent* item = ::readdir(dir)) {
            const std::string_view name(item->d_name);
            if (name == "." || name == ".." || name == ".git") {
                continue;
            }
            bool isFolder = item->d_type == DT_DIR;
            if (item->d_type == DT_UNKNOWN) {
                struct stat status {};
                isFolder =
                    ::fstatat(::dirfd(dir), item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
            }
            if (!isFolder) {
                continue;
            }
            auto child = folder.empty() ? std::string(name) : folder + "/" + std::string(name);
            struct stat nested {};
            if (::fstatat(::dirfd(dir), (std::string(name) + "/.git").c_str(), &nested, AT_SYMLINK_NOFOLLOW) == 0) {
                continue; // a nested repository, which the status does not enter
            }
            const bool ignored = here.ignored || rules.ignores(child, true, scope);
            if (ignored && !holdsTrackedFiles(child)) {
                continue;
            }
            pending.push_back({std::move(child), scope, ignored});
        }
    }
}

} // namespace

void refuseOversizedPatternFile(const std::string& file, std::uintmax_t size) {
    throw Error(Error::DamagedRepository{file, "larger than the 100 MB Git reads of an ignore or attributes file (" +
                                                   std::to_string(size) + " bytes)"});
}

void checkAlternates(const fs::path& objectsFolder, const fs::path& gitDirectory) {
    checkAlternatesAt(objectsFolder, gitDirectory, 0);
}

void checkReferenceFiles(const fs::path& gitDirectory, const fs::path& commonDirectory) {
    requireRegularFile(commonDirectory / "packed-refs", gitDirectory, maximumPackedReferencesSize);
    followHead(gitDirectory, commonDirectory, false);
}

void checkReferenceFiles(git_repository* repository) {
    checkReferenceFiles(git_repository_path(repository), git_repository_commondir(repository));
}

void checkFilesReadByStatus(git_repository* repository, std::string_view internalIgnoreRules) {
    const fs::path gitDirectory(git_repository_path(repository));
    const fs::path commonDirectory(git_repository_commondir(repository));
    checkReferenceFiles(gitDirectory, commonDirectory);
    checkAlternates(commonDirectory / "objects", gitDirectory);
    if (readsWorktreeConfig(repository)) {
        requireRegularFile(gitDirectory / "config.worktree", gitDirectory, maximumConfigFileSize);
    }
    requirePatternFile(commonDirectory / "info" / "exclude", gitDirectory);
    requirePatternFile(commonDirectory / "info" / "attributes", gitDirectory);
    for (const auto& file : outsidePatternFiles(repository)) {
        requirePatternFile(file, gitDirectory);
    }
    if (const char* workdir = git_repository_workdir(repository)) {
        checkWorkingTreePatternFiles(repository, fs::path(workdir).lexically_normal(), internalIgnoreRules);
    }
}

void checkFilesWrittenByCommit(git_repository* repository) {
    const fs::path gitDirectory(git_repository_path(repository));
    const fs::path commonDirectory(git_repository_commondir(repository));
    requireRegularFile(commonDirectory / "packed-refs", gitDirectory, maximumPackedReferencesSize);
    // A line per commit the merge brings in.
    requireRegularFile(gitDirectory / "MERGE_HEAD", gitDirectory, maximumNamingFileSize);
    followHead(gitDirectory, commonDirectory, true);
}

} // namespace quorvel::git::detail
