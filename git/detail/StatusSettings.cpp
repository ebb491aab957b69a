/*
 * Reads one configuration snapshot, overlays two sparse-checkout settings from the working tree's
 * own file, and condenses the result into StatusSettings. The readers setting() and
 * stagedRenames() tell three cases apart: unset gives the default, a valid value is taken, and a
 * malformed one gives none. What none means is decided in readStatusSettings(): for some settings
 * it ends the reading, for others it falls on one side of a comparison.
 */
#include "git/detail/StatusSettings.hpp"

#include <strings.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>

namespace quorvel::git::detail {

namespace {

/// A boolean setting with its default; none when it is set to something else (core.autocrlf = input).
std::optional<bool> setting(git_config* config, const char* name, bool fallback) {
    int value = 0;
    const int code = git_config_get_bool(&value, config, name);
    // An unset name is an ordinary answer, so libgit2's stored error is cleared rather than left
    // for a later caller to find.
    if (code == GIT_ENOTFOUND) {
        git_error_clear();
        return fallback;
    }
    if (code != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return value != 0;
}

/// Whether `git status` pairs staged renames: status.renames, else diff.renames, else yes ("copies" pairs
/// renames too); none for a value Git refuses.
std::optional<bool> stagedRenames(git_config* config) {
    // The first name that is set decides, even when it says no: status.renames = false with
    // diff.renames = true gives false.
    for (const char* name : {"status.renames", "diff.renames"}) {
        git_buf value = GIT_BUF_INIT;
        const int code = git_config_get_string_buf(&value, config, name);
        const std::string text(value.ptr ? value.ptr : "", value.size);
        git_buf_dispose(&value);
        if (code == GIT_ENOTFOUND) {
            git_error_clear();
            continue;
        }
        int parsed = 0;
        if (code != 0) {
            git_error_clear();
            return std::nullopt;
        }
        if (strcasecmp(text.c_str(), "copies") == 0 || strcasecmp(text.c_str(), "copy") == 0) {
            return true;
        }
        // The copy words had to be caught before this: they are no booleans and would be refused
        // here.
        if (git_config_parse_bool(&parsed, text.c_str()) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        return parsed != 0;
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

/// Whether an attributes file outside the working tree may apply (libgit2's system and XDG places, the
/// common Git folder's own, which linked working trees share, or one the configuration names).
bool hasOutsideAttributes(git_repository* repository, git_config* config) {
    git_buf configured = GIT_BUF_INIT;
    const bool named = git_config_get_path(&configured, config, "core.attributesfile") == 0;
    git_buf_dispose(&configured);
    git_error_clear();
    if (named || exists(std::string(git_repository_commondir(repository)) + "info/attributes")) {
        return true;
    }
    for (const auto& [level, name] :
         {std::pair(GIT_CONFIG_LEVEL_SYSTEM, "gitattributes"), std::pair(GIT_CONFIG_LEVEL_XDG, "attributes")}) {
        git_buf folders = GIT_BUF_INIT;
        // When the search path cannot be told, the answer is yes: the caller then assumes that
        // filters may apply.
        if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, level, &folders) != 0) {
            git_error_clear();
            return true;
        }
        const std::string list(folders.ptr ? folders.ptr : "", folders.size);
        git_buf_dispose(&folders);
        std::size_t start = 0;
        // With ":" as separator, "/a::/b" gives the parts [0,2), the empty [3,3), which is
        // skipped, and [4,6); start then becomes 7, past the size of 6, and the loop ends.
        while (start <= list.size()) {
            const auto end = std::min(list.find(GIT_PATH_LIST_SEPARATOR, start), list.size());
            if (end > start && exists(list.substr(start, end - start) + "/" + name)) {
                return true;
            }
            start = end + 1;
        }
    }
    return false;
}

/// The settings of the working tree's own configuration file (config.worktree), which libgit2 1.5 does not read:
/// `git sparse-checkout` keeps core.sparseCheckout there.
std::optional<bool> worktreeSetting(git_repository* repository, git_config* config, const char* name) {
    // The file counts only when the extension is on; a malformed value of the extension is treated
    // as off.
    if (setting(config, "extensions.worktreeconfig", false) != true) {
        return std::nullopt;
    }
    git_config* own = nullptr;
    const std::string path = std::string(git_repository_path(repository)) + "config.worktree";
    if (!exists(path) || git_config_open_ondisk(&own, path.c_str()) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const std::unique_ptr<git_config, decltype(&git_config_free)> owned(own, git_config_free);
    int value = 0;
    // Unset and malformed both give none, so the caller keeps the value from the snapshot.
    if (git_config_get_bool(&value, own, name) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return value != 0;
}
} // namespace

std::optional<StatusSettings> readStatusSettings(git_repository* repository, bool hashUntracked) {
    git_config* rawConfig = nullptr;
    // The snapshot keeps the reads from it consistent even if the configuration is rewritten
    // meanwhile; config.worktree is opened from disk separately.
    if (git_repository_config_snapshot(&rawConfig, repository) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const std::unique_ptr<git_config, decltype(&git_config_free)> config(rawConfig, git_config_free);
    const auto ignoreCase = setting(rawConfig, "core.ignorecase", false);
    const auto autoCRLF = setting(rawConfig, "core.autocrlf", false);
    const auto symlinks = setting(rawConfig, "core.symlinks", true);
    const auto fileMode = setting(rawConfig, "core.filemode", true);
    auto sparseCheckout = setting(rawConfig, "core.sparsecheckout", false);
    auto filesOutside = setting(rawConfig, "sparse.expectfilesoutsideofpatterns", false);
    if (const auto own = worktreeSetting(repository, rawConfig, "core.sparsecheckout")) {
        sparseCheckout = own;
    }
    if (const auto own = worktreeSetting(repository, rawConfig, "sparse.expectfilesoutsideofpatterns")) {
        filesOutside = own;
    }
    const auto renames = stagedRenames(rawConfig);
    // The other three may be none here: core.autocrlf = input is valid for Git though no boolean,
    // and the comparisons below settle it.
    if (!ignoreCase || !symlinks || !fileMode || !renames) {
        return std::nullopt;
    }
    StatusSettings settings;
    settings.fileMode = *fileMode;
    settings.symlinks = *symlinks;
    // None differs from false, so "input" counts as filtering; attributes files are looked for
    // only when autocrlf is plainly false.
    settings.filtered = autoCRLF != false || hasOutsideAttributes(repository, rawConfig);
    // None is not true, so a malformed value of either setting reads as off.
    settings.sparseCheckout = sparseCheckout == true && filesOutside != true;
    settings.hashUntracked = hashUntracked;
    settings.ignoreCase = *ignoreCase;
    settings.stagedRenames = *renames;
    return settings;
}

} // namespace quorvel::git::detail
