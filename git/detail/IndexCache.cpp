#include "git/detail/IndexCache.hpp"

#include <unistd.h>

#include <cstring>

namespace quorvel::git::detail {

namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

std::shared_ptr<const IndexFile> IndexCache::find(int descriptor, const struct stat& info) const {
    auto candidate = known_.withLock([&](const std::optional<Known>& known) -> std::optional<Known> {
        if (!known || known->device != info.st_dev || known->inode != info.st_ino || known->size != info.st_size ||
            !sameTime(known->modified, info.st_mtim) || !sameTime(known->changed, info.st_ctim)) {
            return std::nullopt;
        }
        return known;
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
    Known known{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim, OID(), std::move(index)};
    std::memcpy(known.checksum.bytes().data(), bytes.data() + bytes.size() - OID::size, OID::size);
    if (known.checksum.isZero()) {
        return;
    }
    known_.withLock([&](std::optional<Known>& slot) { slot = std::move(known); });
}

} // namespace quorvel::git::detail
