// The open guards of DamageGuards.hpp: the files libgit2 reads with a plain open while it finds and opens a
// repository, and Git's own reading rules for section headers, keys, quoted values, escapes, comments and
// continued lines, as far as they decide which include paths a configuration file names.

#include "git/detail/DamageGuards.hpp"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "git/Error.hpp"

namespace quorvel::git::detail {

namespace {

namespace fs = std::filesystem;

/// Git's own limit of nested includes; deeper chains (include loops among them) libgit2 refuses itself.
constexpr int maximumConfigIncludeDepth = 10;
/// Link files (a `.git` file, `commondir`) hold one path; what follows is not read.
constexpr std::size_t maximumLinkFileSize = 4096;

std::string lowerConfigName(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

/// A value as Git reads it: quotes removed, escapes resolved, a comment outside quotes ends it, and blanks at its
/// ends outside quotes dropped.
std::string configValueText(std::string_view raw) {
    std::string value;
    std::size_t keptLength = 0; // up to the last character that is not an unquoted blank
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
            keptLength = value.size();
            continue;
        }
        if (!quoted && (c == '#' || c == ';')) {
            break;
        }
        if (c == '\\' && i + 1 < raw.size()) {
            const char escaped = raw[++i];
            value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'b' ? '\b' : escaped;
            keptLength = value.size();
            continue;
        }
        if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (!value.empty()) {
                value += c;
            }
            continue;
        }
        value += c;
        keptLength = value.size();
    }
    value.resize(keptLength);
    return value;
}

/// The include paths a configuration text names in [include] and [includeIf "…"] sections (every condition is
/// taken as met: a path that could be read is checked).
std::vector<std::string> configIncludePaths(const std::string& text) {
    std::vector<std::string> paths;
    bool inIncludeSection = false;
    std::istringstream lines(text);
    std::string line;
    std::string logical;
    while (std::getline(lines, line)) {
        // A line ending in a backslash goes on in the next.
        if (!line.empty() && line.back() == '\\') {
            logical += line.substr(0, line.size() - 1);
            continue;
        }
        logical += line;
        std::string_view rest(logical);
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
            rest.remove_prefix(1);
        }
        if (!rest.empty() && rest.front() == '[') {
            const auto close = rest.find(']');
            const auto header = rest.substr(1, close == std::string_view::npos ? rest.size() - 1 : close - 1);
            const auto nameEnd = header.find_first_of(" \t\"");
            const auto name = lowerConfigName(header.substr(0, nameEnd));
            inIncludeSection = name == "include" || name == "includeif";
            rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
            while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
                rest.remove_prefix(1);
            }
        }
        if (inIncludeSection && !rest.empty()) {
            std::size_t keyEnd = 0;
            while (keyEnd < rest.size() &&
                   (std::isalnum(static_cast<unsigned char>(rest[keyEnd])) || rest[keyEnd] == '-')) {
                ++keyEnd;
            }
            auto afterKey = rest.substr(keyEnd);
            while (!afterKey.empty() && std::isspace(static_cast<unsigned char>(afterKey.front()))) {
                afterKey.remove_prefix(1);
            }
            if (lowerConfigName(rest.substr(0, keyEnd)) == "path" && !afterKey.empty() && afterKey.front() == '=') {
                if (auto value = configValueText(afterKey.substr(1)); !value.empty()) {
                    paths.push_back(std::move(value));
                }
            }
        }
        logical.clear();
    }
    return paths;
}

/// An include path resolved as Git does: "~/" from the home folder, a relative path from the including file's folder.
fs::path resolvedConfigInclude(const std::string& path, const fs::path& includingFile) {
    if (path.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        return fs::path(home ? home : "") / path.substr(2);
    }
    const fs::path given(path);
    return given.is_absolute() ? given : includingFile.parent_path() / given;
}

void scanConfigIncludes(const fs::path& file, const fs::path& gitDirectory, int depth) {
    struct stat status {};
    if (depth > maximumConfigIncludeDepth || ::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    requireRegularFile(file, gitDirectory, maximumConfigFileSize);
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const auto& path : configIncludePaths(text)) {
        const auto included = resolvedConfigInclude(path, file);
        struct stat includedStatus {};
        // A missing include is skipped, by Git as by libgit2.
        if (::stat(included.c_str(), &includedStatus) != 0) {
            continue;
        }
        if (!S_ISREG(includedStatus.st_mode)) {
            throw Error(
                Error::DamagedRepository{shownFile(file, gitDirectory),
                                         "it includes " + included.string() + ", which is " + blockingReadReason});
        }
        scanConfigIncludes(included, gitDirectory, depth + 1);
    }
}

/// The path a link file names, read as libgit2 reads it (trailing blanks dropped), resolved from `base`.
fs::path linkedPath(const fs::path& linkFile, std::string_view prefix, const fs::path& base) {
    std::ifstream in(linkFile, std::ios::binary);
    std::string text(maximumLinkFileSize, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    if (!text.starts_with(prefix) || text.size() == prefix.size()) {
        return {};
    }
    const fs::path linked(text.substr(prefix.size()));
    return (linked.is_absolute() ? linked : base / linked).lexically_normal();
}

} // namespace

bool requireRegularFile(const fs::path& file, const fs::path& base, std::uintmax_t limit) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        throw Error(Error::DamagedRepository{shownFile(file, base), blockingReadReason});
    }
    if (const auto size = static_cast<std::uintmax_t>(status.st_size); size > limit) {
        throw Error(Error::DamagedRepository{
            shownFile(file, base), "larger than the " + std::to_string(limit >> 20) + " MB such a file may hold (" +
                                       std::to_string(size) + " bytes), which libgit2 would read whole"});
    }
    return true;
}

std::string shownFile(const fs::path& file, const fs::path& base) {
    const auto relative = file.lexically_relative(base);
    return !base.empty() && !relative.empty() && *relative.begin() != ".." ? relative.string() : file.string();
}

void checkGitFileAbove(const std::string& path) {
    for (fs::path folder(path);; folder = folder.parent_path()) {
        const auto dotGit = folder / ".git";
        struct stat status {};
        if (::stat(dotGit.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) {
                return;
            }
            // libgit2 would pass over it and open a repository further up, or none.
            requireRegularFile(dotGit, {}, maximumNamingFileSize);
            // A linked working tree: libgit2 reads the commondir of the Git folder the file names.
            if (const auto linked = linkedPath(dotGit, "gitdir: ", folder); !linked.empty()) {
                requireRegularFile(linked / "commondir", {}, maximumNamingFileSize);
            }
            return;
        }
        if (folder == folder.parent_path()) {
            return;
        }
    }
}

fs::path resolvedConfigIncludePath(const std::string& path, const fs::path& includingFile) {
    return resolvedConfigInclude(path, includingFile);
}

void checkConfigFileIncludes(const fs::path& file) {
    requireRegularFile(file, file.parent_path(), maximumConfigFileSize);
    scanConfigIncludes(file, file.parent_path(), 0);
}

void checkFilesReadOnOpen(const std::string& gitDirectory) {
    const fs::path folder(gitDirectory);
    requireRegularFile(folder / "gitdir", folder, maximumNamingFileSize);
    // A linked working tree shares the configuration of the repository it belongs to.
    fs::path commonFolder = folder;
    if (requireRegularFile(folder / "commondir", folder, maximumNamingFileSize)) {
        if (const auto linked = linkedPath(folder / "commondir", "", folder); !linked.empty()) {
            commonFolder = linked;
        }
    }
    requireRegularFile(commonFolder / "config", folder, maximumConfigFileSize);
    scanConfigIncludes(folder / "config", folder, 0);
    scanConfigIncludes(folder / "config.worktree", folder, 0);
    if (commonFolder != folder) {
        scanConfigIncludes(commonFolder / "config", folder, 0);
    }
    checkAlternates(commonFolder / "objects", folder);
    checkReferenceFiles(folder, commonFolder);
}

} // namespace quorvel::git::detail
