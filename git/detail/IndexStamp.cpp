/*
 * Identifies an index file by its stat data plus its last 20 bytes, and compares two such stamps
 * field by field.
 */
#include "git/detail/IndexStamp.hpp"

#include <unistd.h>

namespace quorvel::git::detail {

IndexStamp IndexStamp::of(int descriptor, const struct stat& info) {
    IndexStamp stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim, OID()};
    const auto tail = static_cast<off_t>(OID::size);
    // Checking the size first keeps the read offset from going negative; `pread` leaves the
    // descriptor's position alone.
    if (info.st_size < tail || pread(descriptor, stamp.checksum.bytes().data(), OID::size, info.st_size - tail) !=
                                   static_cast<ssize_t>(OID::size)) {
        // A short read may have filled part of the checksum, so it is cleared.
        stamp.checksum = OID();
    }
    return stamp;
}

bool IndexStamp::operator==(const IndexStamp& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified) &&
           same(changed, other.changed) && checksum == other.checksum;
}

} // namespace quorvel::git::detail
