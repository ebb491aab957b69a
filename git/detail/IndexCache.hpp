#pragma once

// Private to git/: the index as the last status parsed it, kept per repository handle so that a repeated status
// reads 20 bytes of the index instead of parsing it whole. It is a hint: the file is parsed again unless it is the
// same file (device, inode, size, modification and change times) and its trailing checksum, a SHA-1 of everything
// before it, is the same. The checksum settles what time stamps cannot: Git may rewrite the index within the
// clock tick of the last read, or another program rewrite it in place with the same size and times.

#include <memory>
#include <optional>

#include <sys/stat.h>

#include "foundation/Mutex.hpp"
#include "git/detail/IndexFile.hpp"

namespace quorvel::git::detail {

class IndexCache {
public:
    /// The index remembered for the file open at `descriptor`, whose stat data is `info`; none when it is another
    /// file or content, or was never remembered.
    std::shared_ptr<const IndexFile> find(int descriptor, const struct stat& info) const;

    /// Remembers `index`, parsed from `bytes`, the whole content of a file with stat data `info`. An index
    /// without a checksum (index.skipHash) is not remembered.
    void remember(const struct stat& info, std::string_view bytes, std::shared_ptr<const IndexFile> index);

private:
    struct Known {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        OID checksum;
        std::shared_ptr<const IndexFile> index;
    };

    Mutex<std::optional<Known>> known_{std::nullopt};
};

} // namespace quorvel::git::detail
