#include "git/detail/WholeIndexReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <git2/sys/repository.h>

#include <memory>
#include <string>

#include "git/detail/IndexFile.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/WholeIndex.hpp"

namespace quorvel::git::detail {

namespace {

/// The entries in an index in memory, as libgit2 holds them; none when libgit2 refuses one.
git_index* inMemory(const IndexFile& index) {
    git_index* result = nullptr;
    if (git_index_new(&result) != 0) {
        git_error_clear();
        return nullptr;
    }
    std::unique_ptr<git_index, decltype(&git_index_free)> owned(result, git_index_free);
    for (const auto& entry : index.entries) {
        const std::string path(index.path(entry));
        git_index_entry added{};
        added.ctime = {static_cast<std::int32_t>(entry.ctimeSeconds), entry.ctimeNanoseconds};
        added.mtime = {static_cast<std::int32_t>(entry.mtimeSeconds), entry.mtimeNanoseconds};
        added.ino = entry.inode;
        added.mode = entry.mode;
        added.uid = entry.user;
        added.gid = entry.group;
        added.file_size = entry.size;
        git_oid_cpy(&added.id, native(entry.oid));
        added.flags = entry.flags & 0xf000; // the name length is libgit2's to set
        added.flags_extended = entry.extendedFlags;
        added.path = path.c_str();
        if (git_index_add(result, &added) != 0) {
            git_error_clear();
            return nullptr;
        }
    }
    return owned.release();
}

} // namespace

const std::optional<Error::UnsupportedIndex>& WholeIndexReader::update(git_repository* repository) {
    const std::string path = std::string(git_repository_path(repository)) + "index";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    std::optional<IndexStamp> stamp;
    if (fd >= 0 && fstat(fd, &info) == 0) {
        stamp = IndexStamp::of(fd, info);
    }
    if (stamp && stamp == stamp_) {
        ::close(fd);
        return form_;
    }
    stamp_.reset();
    // Only ordinary indexes are kept: one found there, or parsed here and kept for the status, is parsed once.
    const bool regular = stamp && S_ISREG(info.st_mode);
    std::shared_ptr<const IndexFile> known = regular ? cache_.find(fd, info) : nullptr;
    std::optional<IndexFile> parsed;
    bool read = known != nullptr;
    if (!known && regular) {
        if (auto readBytes = readIndexFile(fd, info)) {
            read = true;
            const auto bytes = std::make_shared<const IndexBytes>(*std::move(readBytes));
            parsed = IndexFile::parse(bytes);
            if (parsed && !parsed->hasRequiredExtension && !unsupportedForm(*parsed)) {
                known = std::make_shared<const IndexFile>(*std::move(parsed));
                parsed.reset();
                cache_.remember(info, view(*bytes), known);
            }
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    const IndexFile* index = known ? known.get() : parsed ? &*parsed : nullptr;
    auto form = index ? unsupportedForm(*index) : std::nullopt;
    git_index* whole = nullptr;
    if (form && !index->hasRequiredExtension) {
        if (auto joined = wholeIndex(repository, parsed ? *std::move(parsed) : *known)) {
            whole = inMemory(*joined);
        }
    }
    if (whole) {
        git_repository_set_index(repository, whole);
        // Case and mode settings as libgit2 takes them for the file it reads itself.
        (void)git_index_set_caps(whole, GIT_INDEX_CAPABILITY_FROM_OWNER);
        git_index_free(whole); // the repository holds it now
        form_ = std::move(form);
    } else if (form_) {
        // An ordinary index again, or one no longer read whole: libgit2 reads the file, and refuses it itself.
        git_repository_set_index(repository, nullptr);
        form_.reset();
    }
    git_error_clear();
    if (read) {
        stamp_ = stamp;
    }
    return form_;
}

} // namespace quorvel::git::detail
