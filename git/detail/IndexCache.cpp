#include "git/detail/IndexCache.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace quorvel::git::detail {

namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

std::shared_ptr<const IndexFile> IndexCache::find(int descriptor, const struct stat& info) const {
    struct Candidate {
        OID checksum;
        std::shared_ptr<const IndexFile> index;
    };
    const auto candidate = known_.withLock([&](const std::optional<Known>& known) -> std::optional<Candidate> {
        if (!known || known->device != info.st_dev || known->inode != info.st_ino || known->size != info.st_size ||
            !sameTime(known->modified, info.st_mtim) || !sameTime(known->changed, info.st_ctim)) {
            return std::nullopt;
        }
        return Candidate{known->checksum, known->index};
    });
    if (!candidate) {
        return nullptr;
    }
    OID checksum;
    const auto tail = static_cast<off_t>(OID::size);
    if (info.st_size < tail ||
        pread(descriptor, checksum.bytes().data(), OID::size, info.st_size - tail) != static_cast<ssize_t>(OID::size) ||
        checksum != candidate->checksum) {
        return nullptr;
    }
    return candidate->index;
}

void IndexCache::remember(const struct stat& info, std::string_view bytes, std::shared_ptr<const IndexFile> index) {
    if (bytes.size() < OID::size || static_cast<off_t>(bytes.size()) != info.st_size) {
        return;
    }
    Known known{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim, OID(), std::move(index), {}, {}};
    std::memcpy(known.checksum.bytes().data(), bytes.data() + bytes.size() - OID::size, OID::size);
    if (known.checksum.isZero()) {
        return;
    }
    known_.withLock([&](std::optional<Known>& slot) { slot = std::move(known); });
}

std::optional<std::optional<OID>> IndexCache::writtenTree(const IndexFile& index) const {
    return known_.withLock([&](const std::optional<Known>& known) -> std::optional<std::optional<OID>> {
        return known && known->index.get() == &index ? known->writtenTree : std::nullopt;
    });
}

void IndexCache::rememberWrittenTree(const IndexFile& index, const std::optional<OID>& tree) {
    known_.withLock([&](std::optional<Known>& known) {
        if (known && known->index.get() == &index) {
            known->writtenTree = tree;
        }
    });
}

IndexCache::Stamp IndexCache::Stamp::of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
}

bool IndexCache::Stamp::operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && sameTime(modified, other.modified) &&
           sameTime(changed, other.changed);
}

std::optional<IndexCache::Listing> IndexCache::listing(const IndexFile& index, std::string_view folder,
                                                       const struct stat& info) const {
    return known_.withLock([&](const std::optional<Known>& known) -> std::optional<Listing> {
        if (!known || known->index.get() != &index) {
            return std::nullopt;
        }
        const auto found = known->listings.find(std::string(folder));
        if (found == known->listings.end() || !(found->second.stamp == Stamp::of(info))) {
            return std::nullopt;
        }
        return found->second.listing;
    });
}

void IndexCache::rememberListing(const IndexFile& index, std::string_view folder, const struct stat& info,
                                 const timespec& readAt, Listing listing) {
    if (!window_.settled(RacyWindow::nanoseconds(info.st_mtim), RacyWindow::nanoseconds(info.st_ctim), readAt)) {
        return;
    }
    known_.withLock([&](std::optional<Known>& known) {
        if (known && known->index.get() == &index) {
            known->listings.insert_or_assign(std::string(folder), KnownListing{Stamp::of(info), std::move(listing)});
        }
    });
}

} // namespace quorvel::git::detail
