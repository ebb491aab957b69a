/*
 * Reads core.bigfilethreshold from a snapshot of the configuration, where "1m" gives 1048576. A
 * failed snapshot, a missing or unparsable value and a negative one all give the default, with
 * libgit2's error cleared.
 */
#include "git/detail/BigFiles.hpp"

#include <memory>

namespace quorvel::git::detail {

std::uint64_t bigFileThreshold(git_repository* repository) {
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repository) != 0) {
        git_error_clear();
        return defaultBigFileThreshold;
    }
    const std::unique_ptr<git_config, decltype(&git_config_free)> owned(config, git_config_free);
    std::int64_t value = 0;
    if (git_config_get_int64(&value, config, "core.bigfilethreshold") != 0 || value < 0) {
        git_error_clear();
        return defaultBigFileThreshold;
    }
    return static_cast<std::uint64_t>(value);
}

} // namespace quorvel::git::detail
