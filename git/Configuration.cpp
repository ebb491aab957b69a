#include "git/Configuration.hpp"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "git/detail/DamageGuards.hpp"
#include "git/detail/IgnoreRules.hpp"
#include "git/detail/Native.hpp"

namespace quorvel::git {
namespace {

namespace fs = std::filesystem;

/// Git's own limit of nested includes.
constexpr int deepestNewRepositoryInclude = 10;

/// Where a repository about to be made would be: its Git folder, as given and with links resolved (Git tries
/// both), and its branch.
struct NewRepositoryPlace {
    std::vector<std::string> gitDirectories;
    std::string branch;
};

/// Git's pattern of a "gitdir:" condition: "~/" from the home folder, "./" from the including file's folder, any
/// other relative pattern anywhere ("**/"), and a trailing "/" meaning everything below.
std::string gitDirectoryPattern(std::string_view condition, const fs::path& configFile) {
    std::string pattern;
    if (condition.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        pattern = (fs::path(home ? home : "") / condition.substr(2)).string();
    } else if (condition.starts_with("./")) {
        pattern = (configFile.parent_path() / condition.substr(2)).string();
    } else if (!condition.starts_with("/")) {
        pattern = "**/" + std::string(condition);
    } else {
        pattern = std::string(condition);
    }
    if (condition.ends_with("/")) {
        pattern += "**";
    }
    return pattern;
}

bool includeConditionHolds(std::string_view condition, const fs::path& configFile, const NewRepositoryPlace& place) {
    const auto matchesGitDirectory = [&](std::string_view rest, bool casefold) {
        if (rest.empty()) {
            return false;
        }
        const auto pattern = gitDirectoryPattern(rest, configFile);
        for (const auto& directory : place.gitDirectories) {
            if (detail::wildmatch(pattern, directory, true, casefold)) {
                return true;
            }
        }
        return false;
    };
    if (condition.starts_with("gitdir:")) {
        return matchesGitDirectory(condition.substr(7), false);
    }
    if (condition.starts_with("gitdir/i:")) {
        return matchesGitDirectory(condition.substr(9), true);
    }
    if (condition.starts_with("onbranch:")) {
        std::string pattern(condition.substr(9));
        if (pattern.empty()) {
            return false;
        }
        if (pattern.ends_with("/")) {
            pattern += "**";
        }
        return detail::wildmatch(pattern, place.branch, true);
    }
    // "hasconfig:remote.*.url:" asks for a remote, which a new repository does not have; other conditions Git
    // does not know never hold.
    return false;
}

/// Walks one file's entries in order (its plain includes in their places, as libgit2 reads them) and the conditional
/// includes that hold, keeping the last value of `name` in `value`.
void readEntryForNewRepository(const fs::path& file, const std::string& name, const NewRepositoryPlace& place,
                               int depth, std::optional<std::string>& value) {
    struct stat status {};
    if (depth > deepestNewRepositoryInclude || ::stat(file.c_str(), &status) != 0) {
        return; // a missing include is skipped, by Git as by libgit2
    }
    detail::checkConfigFileIncludes(file);
    git_config* config = nullptr;
    QUORVEL_GIT_CHECK(git_config_open_ondisk(&config, file.c_str()));
    const auto owned = detail::own<detail::ConfigurationTag>(config);
    git_config_iterator* rawIterator = nullptr;
    QUORVEL_GIT_CHECK(git_config_iterator_new(&rawIterator, config));
    const std::unique_ptr<git_config_iterator, decltype(&git_config_iterator_free)> iterator(rawIterator,
                                                                                             git_config_iterator_free);
    git_config_entry* entry = nullptr;
    int result = 0;
    while ((result = git_config_next(&entry, iterator.get())) == 0) {
        const std::string_view entryName = entry->name;
        if (entryName == name) {
            value = entry->value ? entry->value : "";
        } else if (entryName.starts_with("includeif.") && entryName.ends_with(".path") &&
                   entryName.size() > std::string_view("includeif..path").size() && entry->value && *entry->value) {
            const auto condition = entryName.substr(10, entryName.size() - 15);
            // An include nested in a plain include is taken as the top file's: libgit2 does not say which file
            // an entry came from.
            if (includeConditionHolds(condition, file, place)) {
                readEntryForNewRepository(detail::resolvedConfigIncludePath(entry->value, file), name, place, depth + 1,
                                          value);
            }
        }
    }
    if (result != GIT_ITEROVER) {
        detail::fail(result, "git_config_next");
    }
}

} // namespace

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

namespace quorvel::git {

std::optional<std::string> readStringForNewRepository(std::string_view name, const fs::path& folder,
                                                      std::string_view branch) {
    NewRepositoryPlace place;
    place.branch = std::string(branch);
    const auto given = (folder.lexically_normal() / ".git").lexically_normal().string();
    std::error_code ec;
    const auto resolved = fs::weakly_canonical(folder, ec);
    if (!ec && (resolved / ".git").string() != given) {
        place.gitDirectories.push_back((resolved / ".git").string());
    }
    place.gitDirectories.push_back(given);

    std::string lowerName(name);
    for (auto& c : lowerName) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::optional<std::string> value;
    // Lowest priority first: a later file's entry wins.
    using Finder = int (*)(git_buf*);
    for (const Finder find : {Finder(git_config_find_programdata), Finder(git_config_find_system),
                              Finder(git_config_find_xdg), Finder(git_config_find_global)}) {
        git_buf path = GIT_BUF_INIT;
        if (find(&path) == 0) {
            const fs::path file(std::string(path.ptr, path.size));
            git_buf_dispose(&path);
            readEntryForNewRepository(file, lowerName, place, 0, value);
        } else {
            git_buf_dispose(&path);
            git_error_clear();
        }
    }
    return value;
}

} // namespace quorvel::git
