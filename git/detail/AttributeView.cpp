#include "git/detail/AttributeView.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <git2/sys/repository.h>

#include "git/detail/Native.hpp"

namespace quorvel::git::detail {

namespace {

/// Attributes files are small; a larger one is refused before the status reads it.
constexpr off_t largestAttributesFile = off_t{1} << 24;

/// Whether the working file at `file` is a regular file (which Git reads instead of the staged one), and whether
/// its bytes are other than the blob `oid`.
struct WorkingAttributes {
    bool regular = false;
    bool differs = false;
};

WorkingAttributes workingAttributes(const std::string& file, const OID& oid) {
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    if (info.st_size > largestAttributesFile) {
        return {true, true};
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {true, true};
    }
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const auto read = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (read < 0) {
        return {true, true};
    }
    git_oid found;
    if (git_odb_hash(&found, bytes.data(), static_cast<std::size_t>(read), GIT_OBJECT_BLOB) != 0) {
        git_error_clear();
        return {true, true};
    }
    return {true, !git_oid_equal(&found, native(oid))};
}

} // namespace

Owned<RepositoryTag> attributeView(git_repository* repository, const std::vector<StagedAttributesFile>& staged) {
    const char* root = git_repository_workdir(repository);
    if (!root || staged.empty()) {
        return nullptr;
    }
    std::vector<const StagedAttributesFile*> read;
    bool differs = false;
    for (const auto& file : staged) {
        const auto working = workingAttributes(root + file.path, file.oid);
        differs = differs || working.differs;
        if (!working.regular) {
            read.push_back(&file);
        }
    }
    if (!differs) {
        return nullptr;
    }
    git_repository* view = nullptr;
    if (git_repository_open_ext(&view, root, GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
        git_error_clear();
        return nullptr;
    }
    auto owned = own<RepositoryTag>(view);
    const char* viewRoot = git_repository_workdir(view);
    if (!viewRoot || std::string_view(viewRoot) != root ||
        std::string_view(git_repository_path(view)) != git_repository_path(repository)) {
        return nullptr;
    }
    git_index* index = nullptr;
    if (git_index_new(&index) != 0) {
        git_error_clear();
        return nullptr;
    }
    const std::unique_ptr<git_index, decltype(&git_index_free)> ownedIndex(index, git_index_free);
    for (const auto* file : read) {
        git_index_entry entry{};
        entry.mode = file->mode;
        git_oid_cpy(&entry.id, native(file->oid));
        entry.path = file->path.c_str();
        if (git_index_add(index, &entry) != 0) {
            git_error_clear();
            return nullptr;
        }
    }
    git_repository_set_index(view, index);
    return owned;
}

Owned<RepositoryTag> attributeView(git_repository* repository, git_index* index, const char* path) {
    std::vector<StagedAttributesFile> staged;
    const std::string_view text(path);
    for (std::size_t end = 0; end != std::string_view::npos; end = text.find('/', end + 1)) {
        const std::string file = end == 0 ? ".gitattributes" : std::string(text.substr(0, end)) + "/.gitattributes";
        if (const auto* entry = git_index_get_bypath(index, file.c_str(), 0)) {
            staged.push_back({file, makeOID(&entry->id), entry->mode});
        }
    }
    git_error_clear();
    return attributeView(repository, staged);
}

} // namespace quorvel::git::detail
