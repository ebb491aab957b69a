#pragma once

// Private to git/: Git's ignore rules as `git status` applies them, read from the repository's files. One ignore
// file's patterns (IgnorePatterns) decide by the last pattern that matches; a folder's own file comes before those
// of the folders above it (IgnoreScope), then the repository's info/exclude, then core.excludesFile. The rules
// kept in memory for a repository handle come first, as libgit2 puts them. A folder that is ignored hides
// everything below it, whatever a pattern further down says: callers do not look below one.
//
//     IgnoreRules rules = IgnoreRules::load(repository, internalRules);
//     auto text = readIgnoreFile(rootDescriptor, ".gitignore", ".gitignore");
//     IgnorePatterns top = IgnorePatterns::parse(text.value_or(""), "");
//     IgnoreScope scope{&top, nullptr};
//     bool hidden = rules.ignores("fonts/Final.ttf", false, &scope);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <git2.h>

namespace quorvel::git::detail {

/// Git's wildcard match of `text` by `pattern`: "*", "?", "[...]" classes (ranges, "!" or "^" negation, "[:alpha:]"
/// names) and "\" escapes. With `pathname`, "*", "?" and classes never match "/" and a "**" between slashes (or at
/// either end) matches any number of folders. With `casefold` (core.ignorecase), ASCII letters match in either case
/// where Git folds them.
bool wildmatch(std::string_view pattern, std::string_view text, bool pathname, bool casefold = false);

/// `text` with its ASCII letters in lower case, as Git folds names under core.ignorecase.
std::string caseFolded(std::string_view text);

/// The patterns of one ignore file, for the folder that holds it.
class IgnorePatterns {
public:
    IgnorePatterns() = default;
    /// The patterns of an ignore file's `text` in the folder `base` ("" for the top, else a path ending in "/").
    static IgnorePatterns parse(std::string_view text, std::string base);

    bool empty() const { return patterns_.empty(); }
    /// Whether the last pattern that matches `path` (relative to the working tree, below `base`, without a
    /// trailing slash) ignores it (true) or lets it in again (false); none when no pattern matches. `ignoreCase`
    /// matches ASCII letters in either case, as Git under core.ignorecase.
    std::optional<bool> verdict(std::string_view path, bool isFolder, bool ignoreCase = false) const;

private:
    struct Pattern {
        std::string text;             ///< without its "!" and its trailing "/"
        std::size_t literalPrefix;    ///< characters before the first wildcard
        bool negative = false;        ///< "!": lets a path in again
        bool folderOnly = false;      ///< ended in "/": matches folders alone
        bool nameOnly = false;        ///< no "/" inside: matches a path's last component
        bool endsWithLiteral = false; ///< "*" followed by a literal: a suffix test
    };

    std::vector<Pattern> patterns_;
    std::string base_;
};

/// The ignore files in force in one folder: its own, then (through `parent`) those of the folders above it.
struct IgnoreScope {
    const IgnorePatterns* patterns = nullptr;
    const IgnoreScope* parent = nullptr;
};

/// The ignore rules that hold in every folder of a working tree.
class IgnoreRules {
public:
    /// The rules kept in memory (`internal`), the common Git folder's info/exclude and core.excludesFile (by
    /// default $XDG_CONFIG_HOME/git/ignore or ~/.config/git/ignore). A file that cannot be opened counts as empty,
    /// as Git counts it; one that is not a regular file, or is larger than Git reads, is refused as
    /// Error::DamagedRepository naming it. Under core.ignorecase, patterns match letters in either case.
    static IgnoreRules load(git_repository* repository, std::string_view internal);

    /// Whether `path` is ignored in the folder whose ignore files `scope` holds (null for none). The folders
    /// above `path` must not be ignored themselves.
    bool ignores(std::string_view path, bool isFolder, const IgnoreScope* scope) const;

private:
    IgnorePatterns internal_;
    IgnorePatterns exclude_;
    IgnorePatterns excludesFile_;
    bool ignoreCase_ = false; ///< core.ignorecase
};

/// The text of the ignore file `name` in the folder open as `folder`, read as Git reads one in the working tree: a
/// link is not followed (it counts as absent). Anything else but a regular file of at most 100 MB is refused as
/// Error::DamagedRepository naming `shown` (its path in the working tree), as libgit2's status would block on it
/// or read it whole.
std::optional<std::string> readIgnoreFile(int folder, const char* name, const std::string& shown);

} // namespace quorvel::git::detail
