#pragma once

// A Git configuration. A live one spans its files and can be written and snapshotted; a snapshot is a frozen,
// read-only copy. The access type decides which operations exist.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "git/Handle.hpp"

namespace quorvel::git {

namespace ConfigurationAccess {
struct Live;
struct Snapshot;
} // namespace ConfigurationAccess

template <class Access> class Configuration {
public:
    explicit Configuration(detail::Owned<detail::ConfigurationTag> handle) : handle_(std::move(handle)) {}

    /// A frozen copy that later writes do not reach.
    Configuration<ConfigurationAccess::Snapshot>
    snapshot() const requires std::is_same_v<Access, ConfigurationAccess::Live>;
    /// Writes into the file of highest priority (the global file, or the repository's own).
    void writeString(std::string_view value,
                     std::string_view name) requires std::is_same_v<Access, ConfigurationAccess::Live>;
    /// The entry's value; none when it is missing or cannot be read.
    std::optional<std::string>
    readString(std::string_view name) const requires std::is_same_v<Access, ConfigurationAccess::Snapshot>;

private:
    detail::Owned<detail::ConfigurationTag> handle_;
};

/// The user's own configuration (global, XDG and system files), live.
Configuration<ConfigurationAccess::Live> configuration();

/// The entry's value (a name without subsection, such as "user.name") as Git would read it in a repository about
/// to be made in `folder` with HEAD on `branch`: the system's, XDG and global files in Git's order, each with the
/// conditional includes ("gitdir:", "gitdir/i:", "onbranch:") that match such a repository, which libgit2 applies
/// only inside an existing one. None when no file sets it. Throws Error for a file that cannot be read, or an
/// include that is not a regular file.
std::optional<std::string> readStringForNewRepository(std::string_view name, const std::filesystem::path& folder,
                                                      std::string_view branch);

} // namespace quorvel::git
