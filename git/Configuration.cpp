#include "git/Configuration.hpp"

#include "git/detail/Native.hpp"

namespace quorvel::git {

template <class Access>
Configuration<ConfigurationAccess::Snapshot>
Configuration<Access>::snapshot() const requires std::is_same_v<Access, ConfigurationAccess::Live> {
    git_config* snapshot = nullptr;
    QUORVEL_GIT_CHECK(git_config_snapshot(&snapshot, detail::native(handle_)));
    return Configuration<ConfigurationAccess::Snapshot>(detail::own<detail::ConfigurationTag>(snapshot));
}

template <class Access>
void Configuration<Access>::writeString(
    std::string_view value, std::string_view name) requires std::is_same_v<Access, ConfigurationAccess::Live> {
    QUORVEL_GIT_CHECK(
        git_config_set_string(detail::native(handle_), std::string(name).c_str(), std::string(value).c_str()));
}

template <class Access>
std::optional<std::string> Configuration<Access>::readString(
    std::string_view name) const requires std::is_same_v<Access, ConfigurationAccess::Snapshot> {
    const char* value = nullptr;
    if (git_config_get_string(&value, detail::native(handle_), std::string(name).c_str()) != 0 || !value) {
        return std::nullopt;
    }
    return std::string(value);
}

template class Configuration<ConfigurationAccess::Live>;
template class Configuration<ConfigurationAccess::Snapshot>;

Configuration<ConfigurationAccess::Live> configuration() {
    git_config* config = nullptr;
    QUORVEL_GIT_CHECK(git_config_open_default(&config));
    return Configuration<ConfigurationAccess::Live>(detail::own<detail::ConfigurationTag>(config));
}

} // namespace quorvel::git
