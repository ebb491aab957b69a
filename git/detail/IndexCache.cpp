/*
 * Keeps one parsed index behind a mutex, along with the tree it writes and the listings of its
 * folders. An index is looked up by its file's stamp, while the tree and listings are looked up by
 * the address of the index object itself. So a caller first gets its index from find() or hands it
 * to remember(), and then passes that same object to the other calls. With any other object,
 * lookups return none and stores do nothing.
 */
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
    const auto stamp = IndexStamp::of(descriptor, info);
    return known_.withLock([&](const std::optional<Known>& known) -> std::shared_ptr<const IndexFile> {
        return known && known->stamp == stamp ? known->index : nullptr;
    });
}

void IndexCache::remember(const struct stat& info, std::string_view bytes, std::shared_ptr<const IndexFile> index) {
    // The bytes must be as long as the stat data says, or the stamp would pair one content with
    // another's times. The lower bound keeps the copy of the trailing checksum inside `bytes`.
    if (bytes.size() < OID::size || static_cast<off_t>(bytes.size()) != info.st_size) {
        return;
    }
    Known known{IndexStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim, OID()},
                std::move(index),
                {},
                {}};
    std::memcpy(known.stamp.checksum.bytes().data(), bytes.data() + bytes.size() - OID::size, OID::size);
    if (known.stamp.checksum.isZero()) {
        return;
    }
    // Replaces the whole slot, so the tree and listings of the index before go with it.
    known_.withLock([&](std::optional<Known>& slot) { slot = std::move(known); });
}

std::optional<std::optional<OID>> IndexCache::writtenTree(const IndexFile& index) const {
    return known_.withLock([&](const std::optional<Known>& known) -> std::optional<std::optional<OID>> {
        // The outer optional is empty while the tree is unknown; an inner empty one means the
        // index is known to write no tree. Comparing addresses is sound because the slot's shared
        // pointer keeps its index alive, so no other index can have that address.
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
    // With the default windows, a folder with whole-second times that changed one second before
    // `readAt` is not kept.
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
