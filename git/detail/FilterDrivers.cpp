#include "git/detail/FilterDrivers.hpp"

#include <memory>

#include "git/detail/Native.hpp"

namespace quorvel::git::detail {

std::optional<std::string> externalFilterDriver(git_repository* repository, const char* path) {
    const char* value = nullptr;
    QUORVEL_GIT_CHECK(git_attr_get(&value, repository, GIT_ATTR_CHECK_FILE_THEN_INDEX, path, "filter"));
    if (git_attr_value(value) != GIT_ATTR_VALUE_STRING) {
        return std::nullopt;
    }
    std::string driver(value);
    git_config* config = nullptr;
    QUORVEL_GIT_CHECK(git_repository_config_snapshot(&config, repository));
    const std::unique_ptr<git_config, void (*)(git_config*)> owned(config, git_config_free);
    const std::string key = "filter." + driver + ".";
    bool runs = false;
    for (const char* command : {"clean", "process"}) {
        git_config_entry* entry = nullptr;
        if (git_config_get_entry(&entry, config, (key + command).c_str()) == 0) {
            git_config_entry_free(entry);
            runs = true;
        } else {
            git_error_clear();
        }
    }
    int required = 0;
    if (git_config_get_bool(&required, config, (key + "required").c_str()) != 0) {
        git_error_clear();
        required = 0;
    }
    return runs || required ? std::optional(std::move(driver)) : std::nullopt;
}

} // namespace quorvel::git::detail
