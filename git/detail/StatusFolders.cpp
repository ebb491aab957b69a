#include "git/detail/StatusFolders.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "git/detail/IndexEntryRules.hpp"

namespace quorvel::git::detail {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

/// Whether an index path names a file libgit2 would accept: relative, no empty, "." or ".." component, no ".git"
/// in any case. `attributes` tells whether a component is an attributes file (whose filters the hashing applies).
bool isPlainPath(std::string_view path, bool& attributes) {
    if (path.empty() || path.front() == '/' || path.back() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = std::min(path.find('/', start), path.size());
        const auto component = path.substr(start, slash - start);
        if (component.empty() || component == "." || component == ".." || equalsIgnoringCase(component, ".git")) {
            return false;
        }
        attributes = attributes || component == ".gitattributes";
        start = slash + 1;
    }
    return true;
}

/// How many folders the pass keeps open at once: a share of the descriptors the process may hold, so that the
/// rest of the program never runs out of them because of a status.
std::size_t folderBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 65536;
    }
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 64, 65536);
}

} // namespace

bool StatusFolders::build() {
    folders_.emplace_back();
    const auto budget = folderBudget();
    entryFolder_.assign(index_.entries.size(), 0);
    bool attributes = false;
    std::string_view previous;
    std::uint16_t previousStage = 0;
    // The index's order keeps a folder's files together: most entries lie in the folder of the one before.
    std::string_view previousFolder;
    std::size_t previousFolderIndex = 0;
    for (std::uint32_t i = 0; i < index_.entries.size(); ++i) {
        fetchEntriesAhead(index_, i, index_.entries.size());
        const auto& entry = index_.entries[i];
        const auto path = index_.path(entry);
        const auto stage = static_cast<std::uint16_t>(entry.flags & stageMask);
        const bool gitlink = entry.mode == gitlinkMode;
        if (!gitlink && entry.mode != regularMode && entry.mode != executableMode && entry.mode != linkMode) {
            return false;
        }
        if (i > 0 && (previous > path || (previous == path && previousStage >= stage))) {
            return false;
        }
        const auto lastSlash = path.rfind('/');
        const auto folderPath = path.substr(0, lastSlash == std::string_view::npos ? 0 : lastSlash);
        const bool sameFolder = i > 0 && folderPath == previousFolder && !path.empty() && path.front() != '/';
        // The folders of the path were checked with the entry before when it lay in the same folder.
        if (!isPlainPath(sameFolder ? path.substr(lastSlash + 1) : path, attributes)) {
            return false;
        }
        if (answeredByLibgit2(entry)) {
            libgit2Paths_.emplace(path);
        }
        const bool repeated = i > 0 && previous == path;
        previous = path;
        previousStage = stage;
        if (repeated) {
            entryFolder_[i] = entryFolder_[i - 1];
            continue; // another stage of the same path
        }
        std::size_t folder = 0;
        std::size_t start = 0;
        if (sameFolder) {
            folder = previousFolderIndex;
            start = lastSlash + 1;
        }
        for (auto slash = path.find('/', start); slash != std::string_view::npos; slash = path.find('/', start)) {
            const auto name = path.substr(start, slash - start);
            auto& parent = folders_[folder];
            if (const auto found = parent.children.find(name); found != parent.children.end()) {
                folder = found->second;
            } else {
                if (folders_.size() >= budget) {
                    return false; // more folders than this pass keeps open: libgit2's work
                }
                const auto index = folders_.size();
                auto& created = folders_.emplace_back();
                created.path = path.substr(0, slash);
                created.parent = folder;
                created.name = name;
                folders_[folder].children.emplace(name, index);
                folders_[folder].folders.push_back(name);
                folder = index;
            }
            start = slash + 1;
        }
        previousFolder = folderPath;
        previousFolderIndex = folder;
        entryFolder_[i] = static_cast<std::uint32_t>(folder);
        folders_[folder].files.push_back(i);
        folders_[folder].names.push_back(path.substr(start));
        folders_[folder].anyType.push_back(gitlink);
    }
    attributes_ = attributes;
    for (auto& folder : folders_) {
        std::sort(folder.folders.begin(), folder.folders.end());
        // The names of a folder's files come in the index's order, which sorts them.
        for (const auto name : folder.folders) {
            if (std::binary_search(folder.names.begin(), folder.names.end(), name)) {
                return false; // a file and a folder of one name: a damaged index
            }
        }
    }
    return true;
}

bool StatusFolders::openAll() {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        auto& folder = folders_[i];
        if (i == 0) {
            folder.descriptor = Descriptor(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.descriptor.get() < 0) {
                return false;
            }
            continue;
        }
        const auto& parent = folders_[folder.parent];
        if (parent.missing || parent.barred) {
            folder.missing = parent.missing;
            folder.barred = parent.barred;
            continue;
        }
        const std::string name(folder.name);
        struct stat info {};
        if (fstatat(parent.descriptor.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == EACCES) {
                folder.barred = true;
                continue;
            }
            if (errno != ENOENT) {
                return false;
            }
            folder.missing = true;
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            folder.missing = true;
            continue;
        }
        // Git lists no folder below one it cannot list.
        folder.unlisted = parent.unlisted;
        folder.descriptor =
            Descriptor(openat(parent.descriptor.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.descriptor.get() < 0 && errno == EACCES) {
            folder.unlisted = true; // as Git, which warns that it cannot open it
            folder.descriptor = Descriptor(
                openat(parent.descriptor.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (folder.descriptor.get() < 0) {
            return false;
        }
    }
    return true;
}

} // namespace quorvel::git::detail
