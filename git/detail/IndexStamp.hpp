#pragma once

// Private to git/: what tells one index file from another without parsing it. Stat data alone cannot: Git or
// another program may write a new index within the clock tick of the last read, and its file may take the inode
// number the old one freed, leaving device, inode, size and both times as they were. The trailing checksum, a
// SHA-1 of everything before it, settles it for 20 bytes read.

#include <sys/stat.h>

#include "git/OID.hpp"

namespace quorvel::git::detail {

struct IndexStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    /// Zero when the file is too short to hold one, cannot be read, or was written without (index.skipHash).
    OID checksum;

    /// The stamp of the index file open at `descriptor`, whose stat data is `info`.
    static IndexStamp of(int descriptor, const struct stat& info);

    bool operator==(const IndexStamp& other) const;
};

} // namespace quorvel::git::detail
