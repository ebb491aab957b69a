#pragma once

// Private to git/: the index as the last status parsed it, kept per repository handle so that a repeated status
// reads 20 bytes of the index instead of parsing it whole. It is a hint: the file is parsed again unless it is the
// same file (device, inode, size, modification and change times) and its trailing checksum, a SHA-1 of everything
// before it, is the same. The checksum settles what time stamps cannot: Git may rewrite the index within the
// clock tick of the last read, or another program rewrite it in place with the same size and times.
//
// With the index, it keeps what each folder held that the index does not (its untracked names), so that a
// folder unchanged since is not listed again: a folder's change time moves whenever a name in it is added,
// removed or renamed. A listing is kept only when the folder had not changed for a while before it was read, as
// racily clean files are treated: a change in the same clock tick as the listing would leave the times as they were.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include "foundation/Mutex.hpp"
#include "git/OID.hpp"
#include "git/detail/IndexFile.hpp"
#include "git/detail/IndexStamp.hpp"
#include "git/detail/RacyWindow.hpp"

namespace quorvel::git::detail {

class IndexCache {
public:
    /// A folder changed within `racyWindow` of its listing is listed again next time (coarse file systems keep one
    /// or two seconds); `fineRacyWindow` holds instead when either of its times has a fraction of a second.
    explicit IndexCache(std::chrono::nanoseconds racyWindow = std::chrono::seconds(3),
                        std::chrono::nanoseconds fineRacyWindow = std::chrono::milliseconds(100))
        : window_{racyWindow, fineRacyWindow} {}

    /// The index remembered for the file open at `descriptor`, whose stat data is `info`; none when it is another
    /// file or content, or was never remembered.
    std::shared_ptr<const IndexFile> find(int descriptor, const struct stat& info) const;

    /// Remembers `index`, parsed from `bytes`, the whole content of a file with stat data `info`. An index
    /// without a checksum (index.skipHash) is not remembered.
    void remember(const struct stat& info, std::string_view bytes, std::shared_ptr<const IndexFile> index);

    /// The tree `index` (the one remembered) writes, as IndexFile::writtenTree() computed it; none while unknown.
    std::optional<std::optional<OID>> writtenTree(const IndexFile& index) const;
    /// Remembers the tree `index` writes, when it is the one remembered.
    void rememberWrittenTree(const IndexFile& index, const std::optional<OID>& tree);

    /// A folder's names that the index does not hold as they are, with their types (dirent's).
    struct Listing {
        struct Name {
            std::string name;
            unsigned char type = 0;
        };
        std::vector<Name> names;
        bool attributes = false; ///< an attributes file is among all the folder's names
    };

    /// What `folder` held when it was listed for `index`, if its stat data `info` is as it was then.
    std::optional<Listing> listing(const IndexFile& index, std::string_view folder, const struct stat& info) const;

    /// Remembers the listing of `folder` for `index` (the one remembered), read at `readAt` (CLOCK_REALTIME)
    /// with stat data `info` taken before; not when the folder changed within the racy window of it.
    void rememberListing(const IndexFile& index, std::string_view folder, const struct stat& info,
                         const timespec& readAt, Listing listing);

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        timespec changed{};
        static Stamp of(const struct stat& info);
        bool operator==(const Stamp& other) const;
    };

    struct KnownListing {
        Stamp stamp;
        Listing listing;
    };

    struct Known {
        IndexStamp stamp;
        std::shared_ptr<const IndexFile> index;
        std::optional<std::optional<OID>> writtenTree;
        std::unordered_map<std::string, KnownListing> listings;
    };

    const RacyWindow window_;
    Mutex<std::optional<Known>> known_{std::nullopt};
};

} // namespace quorvel::git::detail
