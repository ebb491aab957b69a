#pragma once

// Private to git/: the blob ids of working-tree files that libgit2 left unhashed (untracked files, files whose
// size or time differ from the index), remembered per repository handle by the file's identity and stat data
// (device, inode, size, mode, modification and change times) so that a refresh hashes only what changed.
// A file changed within the file system's clock tick of the hash is hashed each time, as Git treats "racily
// clean" entries: a write in the same tick would otherwise go unseen. Times with a fraction of a second show a
// fine clock (a tick of milliseconds); whole seconds may come from a clock of one or two seconds.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <git2.h>
#include <sys/stat.h>

#include "foundation/Mutex.hpp"
#include "git/OID.hpp"
#include "git/detail/RacyWindow.hpp"

namespace quorvel::git::detail {

class WorkingTreeHashes {
public:
    /// A file whose modification or change time lies within `racyWindow` of the hash is not remembered (coarse
    /// file systems keep one or two seconds); `fineRacyWindow` holds instead when either time has a fraction of a
    /// second.
    explicit WorkingTreeHashes(std::chrono::nanoseconds racyWindow = std::chrono::seconds(3),
                               std::chrono::nanoseconds fineRacyWindow = std::chrono::milliseconds(100))
        : window_{racyWindow, fineRacyWindow} {}

    /// The id Git would store for the working-tree file at `path` (relative, as libgit2 writes it): filters
    /// applied, a link's target text. Throws Error (kind FileNotFound) when the file cannot be read. The file is
    /// read under `root` (ending in '/'; by default `repository`'s working folder), filtered through `repository`.
    /// `filters` names what the filters were read from (an id is remembered for it alone), none when not known.
    OID hash(git_repository* repository, const char* path, const char* root = nullptr,
             const std::string& filters = "filtered");

    /// How many ids are remembered, and how many files were read; for tests.
    std::size_t rememberedCount() const;
    std::size_t readCount() const;

    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::uint32_t mode = 0;
        std::int64_t modified = 0; // nanoseconds
        std::int64_t changed = 0;  // nanoseconds
        friend bool operator==(const Stamp&, const Stamp&) = default;
        static Stamp of(const struct stat& info);
    };

    /// The id remembered for `path` with that stamp, hashed through `filters` (empty: none); none counts as a read
    /// of the file, which the caller does.
    std::optional<OID> known(const std::string& path, const Stamp& stamp, const std::string& filters = {});
    /// Remembers the id of a file read at `readAt` (CLOCK_REALTIME), unless it changed too recently to be sure.
    void remember(const std::string& path, const Stamp& stamp, const OID& oid, const timespec& readAt,
                  const std::string& filters = {});

private:
    struct Remembered {
        Stamp stamp;
        OID oid;
        std::string filters;
    };

    struct Table {
        std::unordered_map<std::string, Remembered> remembered;
        std::size_t reads = 0;
    };

    const RacyWindow window_;
    Mutex<Table> table_{Table{}};
};

} // namespace quorvel::git::detail
