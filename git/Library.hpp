#pragma once

// Start-up of libgit2 for the whole process.

#include <cstdint>

namespace quorvel::git {

/// Initialises libgit2; call once early at start-up, before any repository is opened. It is never shut down.
void initialize();

struct Version {
    std::int32_t major;
    std::int32_t minor;
    std::int32_t revision;
};

/// The version of the libgit2 in use.
Version version();

} // namespace quorvel::git
