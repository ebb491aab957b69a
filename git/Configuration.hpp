#pragma once

// A Git configuration. A live one spans its files and can be written and snapshotted; a snapshot is a frozen,
// read-only copy. The access type decides which operations exist.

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

} // namespace quorvel::git
