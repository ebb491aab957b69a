#include "git/detail/IgnoreRules.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "git/Error.hpp"
#include "git/detail/DamageGuards.hpp"

namespace quorvel::git::detail {

namespace {

enum class WildResult { match, noMatch, abortAll, abortToDoubleStar };

bool isWildcard(char c) {
    return c == '*' || c == '?' || c == '[' || c == '\\';
}

/// Git's character class names, on ASCII as Git's own character table has them.
std::optional<bool> inCharacterClass(std::string_view name, unsigned char c) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    const bool control = c < 0x20 || c == 0x7f;
    const bool printable = c >= 0x20 && c < 0x7f;
    if (name == "alnum") {
        return lower || upper || digit;
    }
    if (name == "alpha") {
        return lower || upper;
    }
    if (name == "blank") {
        return c == ' ' || c == '\t';
    }
    if (name == "cntrl") {
        return control;
    }
    if (name == "digit") {
        return digit;
    }
    if (name == "graph") {
        return printable && c != ' ';
    }
    if (name == "lower") {
        return lower;
    }
    if (name == "print") {
        return printable;
    }
    if (name == "punct") {
        return printable && c != ' ' && !lower && !upper && !digit;
    }
    if (name == "space") {
        return space;
    }
    if (name == "upper") {
        return upper;
    }
    if (name == "xdigit") {
        return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    return std::nullopt;
}

/// An ASCII letter in lower case, as Git folds case (core.ignorecase) in its patterns.
char foldedCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameText(std::string_view a, std::string_view b, bool ignoreCase) {
    if (!ignoreCase) {
        return a == b;
    }
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldedCase(x) == foldedCase(y); });
}

/// The answers of the matches from a place of the pattern and one of the text, which a pattern of many stars
/// would otherwise compute again and again (exponentially often, as Git's own match does), and how far the search
/// has gone: a pattern built to exhaust it (thousands of stars, where Git would run out of stack or time) matches
/// nothing once it goes too deep or too long. Every character compared counts: a star followed by a long run of
/// "?" over a long path compares about their product, which a path of tens of kilobytes makes billions. A pattern
/// of a thousand wildcards against a path of 4096 bytes (the longest a working tree holds) stays within the bound.
struct WildAnswers {
    bool casefold = false;
    std::unordered_map<std::uint64_t, WildResult> known;
    std::size_t depth = 0;
    std::size_t steps = 0;
    static constexpr std::size_t deepest = 512;
    static constexpr std::size_t longest = std::size_t{1} << 22;
};

WildResult wildmatchFrom(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t, bool pathname,
                         WildAnswers& answers);

WildResult rememberedMatch(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t, bool pathname,
                           WildAnswers& answers) {
    const auto key = std::uint64_t{p} << 32 | t;
    if (const auto found = answers.known.find(key); found != answers.known.end()) {
        return found->second;
    }
    if (answers.depth == WildAnswers::deepest || answers.steps > WildAnswers::longest) {
        return WildResult::abortAll;
    }
    ++answers.depth;
    const auto result = wildmatchFrom(pattern, p, text, t, pathname, answers);
    --answers.depth;
    answers.known.emplace(key, result);
    return result;
}

/// Matches `text` from `t` by `pattern` from `p`. The two abort answers cut the search short as Git's does: no
/// later start of a "*" can match once the text has run out, nor past a "/" for a single "*".
WildResult wildmatchFrom(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t, bool pathname,
                         WildAnswers& answers) {
    const auto at = [](std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; };
    // Folded as Git folds them: not an escaped character, nor a class's members (only its ranges and names).
    const auto fold = [&answers](char c) { return answers.casefold ? foldedCase(c) : c; };
    for (; p < pattern.size(); ++p, ++t) {
        if (++answers.steps > WildAnswers::longest) {
            return WildResult::abortAll;
        }
        char pc = fold(pattern[p]);
        if (t == text.size() && pc != '*') {
            return WildResult::abortAll;
        }
        const char tc = fold(at(text, t));
        switch (pc) {
        case '\\':
            // The next character literally; a pattern ending in "\" matches nothing.
            pc = at(pattern, ++p);
            if (tc != pc || p >= pattern.size()) {
                return WildResult::noMatch;
            }
            continue;
        default:
            if (tc != pc) {
                return WildResult::noMatch;
            }
            continue;
        case '?':
            if (pathname && tc == '/') {
                return WildResult::noMatch;
            }
            continue;
        case '*': {
            const std::size_t firstStar = p;
            bool matchSlash = !pathname;
            if (at(pattern, ++p) == '*') {
                while (at(pattern, ++p) == '*') {
                }
                const bool afterSlash = firstStar == 0 || pattern[firstStar - 1] == '/';
                const char next = at(pattern, p);
                if (pathname && afterSlash &&
                    (p == pattern.size() || next == '/' || (next == '\\' && at(pattern, p + 1) == '/'))) {
                    // "**/" may also stand for no folder at all.
                    if (next == '/' &&
                        rememberedMatch(pattern, p + 1, text, t, pathname, answers) == WildResult::match) {
                        return WildResult::match;
                    }
                    matchSlash = true;
                }
            }
            if (p == pattern.size()) {
                // A trailing "*" takes the rest of one component, a trailing "**" the rest of the path.
                return !matchSlash && text.find('/', t) != std::string_view::npos ? WildResult::noMatch
                                                                                  : WildResult::match;
            }
            if (!matchSlash && pattern[p] == '/') {
                // "*/": the rest of this component, then the slash (consumed by the loop).
                const auto slash = text.find('/', t);
                if (slash == std::string_view::npos) {
                    return WildResult::noMatch;
                }
                t = slash;
                break;
            }
            while (t < text.size()) {
                ++answers.steps;
                if (!isWildcard(pattern[p])) {
                    // Skip ahead to the literal that must follow the star.
                    const char literal = fold(pattern[p]);
                    while (t < text.size() && (matchSlash || text[t] != '/') && fold(text[t]) != literal) {
                        ++t;
                        ++answers.steps;
                    }
                    if (fold(at(text, t)) != literal) {
                        return WildResult::noMatch;
                    }
                }
                const auto result = rememberedMatch(pattern, p, text, t, pathname, answers);
                if (result != WildResult::noMatch) {
                    if (!matchSlash || result != WildResult::abortToDoubleStar) {
                        return result;
                    }
                } else if (!matchSlash && text[t] == '/') {
                    return WildResult::abortToDoubleStar;
                }
                ++t;
            }
            return WildResult::abortAll;
        }
        case '[': {
            pc = at(pattern, ++p);
            if (pc == '^') {
                pc = '!';
            }
            const bool negated = pc == '!';
            if (negated) {
                pc = at(pattern, ++p);
            }
            const auto textChar = static_cast<unsigned char>(tc);
            char previous = 0;
            bool matched = false;
            do {
                if (p >= pattern.size() || ++answers.steps > WildAnswers::longest) {
                    return WildResult::abortAll;
                }
                if (pc == '\\') {
                    pc = at(pattern, ++p);
                    if (p >= pattern.size()) {
                        return WildResult::abortAll;
                    }
                    matched = matched || tc == pc;
                } else if (pc == '-' && previous != 0 && p + 1 < pattern.size() && pattern[p + 1] != ']') {
                    pc = pattern[++p];
                    if (pc == '\\') {
                        pc = at(pattern, ++p);
                        if (p >= pattern.size()) {
                            return WildResult::abortAll;
                        }
                    }
                    const auto inRange = [&](unsigned char c) {
                        return c <= static_cast<unsigned char>(pc) && c >= static_cast<unsigned char>(previous);
                    };
                    const bool lower = textChar >= 'a' && textChar <= 'z';
                    matched = matched || inRange(textChar) ||
                              (answers.casefold && lower && inRange(static_cast<unsigned char>(textChar - 'a' + 'A')));
                    pc = 0; // a range is no start of the next one
                } else if (pc == '[' && at(pattern, p + 1) == ':') {
                    const std::size_t nameStart = p + 2;
                    std::size_t close = nameStart;
                    while (close < pattern.size() && pattern[close] != ']') {
                        ++close;
                    }
                    if (close == pattern.size()) {
                        return WildResult::abortAll;
                    }
                    if (close == nameStart || pattern[close - 1] != ':') {
                        // No ":]": the "[" is an ordinary member.
                        pc = '[';
                        matched = matched || tc == '[';
                        continue;
                    }
                    const auto name = pattern.substr(nameStart, close - 1 - nameStart);
                    const auto inClass = inCharacterClass(name, textChar);
                    if (!inClass) {
                        return WildResult::abortAll;
                    }
                    matched = matched || *inClass ||
                              (answers.casefold && name == "upper" && textChar >= 'a' && textChar <= 'z');
                    p = close;
                    pc = 0;
                } else {
                    matched = matched || tc == pc;
                }
            } while (previous = pc, pc = at(pattern, ++p), p >= pattern.size() || pc != ']');
            if (matched == negated || (pathname && tc == '/')) {
                return WildResult::noMatch;
            }
            continue;
        }
        }
    }
    return t < text.size() ? WildResult::noMatch : WildResult::match;
}

std::size_t literalLength(std::string_view pattern) {
    std::size_t length = 0;
    while (length < pattern.size() && !isWildcard(pattern[length])) {
        ++length;
    }
    return length;
}

/// Git drops trailing spaces of a pattern unless a backslash escapes them.
std::string_view withoutTrailingSpaces(std::string_view line) {
    std::optional<std::size_t> firstTrailingSpace;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') {
            if (!firstTrailingSpace) {
                firstTrailingSpace = i;
            }
        } else if (line[i] == '\\') {
            if (++i == line.size()) {
                return line;
            }
            firstTrailingSpace.reset();
        } else {
            firstTrailingSpace.reset();
        }
    }
    return firstTrailingSpace ? line.substr(0, *firstTrailingSpace) : line;
}

/// Closes an ignore file's descriptor, also when the file is refused.
struct IgnoreFileCloser {
    int fd;
    ~IgnoreFileCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

/// The text of the ignore file open (without blocking) as `fd`, which it closes; none when it could not be opened.
/// Anything but a regular file (a pipe would block the read, or never end it) and a file larger than Git reads
/// are refused as Error::DamagedRepository naming `shown`, as before libgit2 reads them.
std::optional<std::string> readIgnoreDescriptor(int fd, const std::string& shown) {
    const IgnoreFileCloser closer{fd};
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        throw Error(Error::DamagedRepository{shown, blockingReadReason});
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maximumPatternFileSize) {
        refuseOversizedPatternFile(shown, static_cast<std::uintmax_t>(info.st_size));
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const auto read = ::read(fd, text.data() + done, text.size() - done);
        if (read <= 0) {
            break; // shrank meanwhile: what was there
        }
        done += static_cast<std::size_t>(read);
    }
    text.resize(done);
    return text;
}

/// The ignore file at `path` of the repository, named as the checks before libgit2's reads name it.
std::optional<std::string> readIgnoreFileAt(const std::string& path, git_repository* repository) {
    return readIgnoreDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC),
                                shownFile(path, git_repository_path(repository)));
}

/// core.excludesFile, or Git's default in the XDG configuration folder.
std::string excludesFilePath(git_repository* repository) {
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repository) == 0) {
        const std::unique_ptr<git_config, decltype(&git_config_free)> owned(config, git_config_free);
        git_buf configured = GIT_BUF_INIT;
        if (git_config_get_path(&configured, config, "core.excludesfile") == 0) {
            std::string path(configured.ptr ? configured.ptr : "", configured.size);
            git_buf_dispose(&configured);
            // Git opens a relative one from the top of the working tree, where it runs.
            const char* top = git_repository_workdir(repository);
            return !path.empty() && path.front() != '/' && top ? top + path : path;
        }
    }
    git_error_clear();
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        return std::string(xdg) + "/git/ignore";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.config/git/ignore";
    }
    return {};
}

} // namespace

std::string caseFolded(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), foldedCase);
    return result;
}

bool wildmatch(std::string_view pattern, std::string_view text, bool pathname, bool casefold) {
    WildAnswers answers;
    answers.casefold = casefold;
    return wildmatchFrom(pattern, 0, text, 0, pathname, answers) == WildResult::match;
}

IgnorePatterns IgnorePatterns::parse(std::string_view text, std::string base) {
    IgnorePatterns result;
    result.base_ = std::move(base);
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    while (!text.empty()) {
        const auto newline = text.find('\n');
        auto line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = line.substr(0, line.find('\0'));
        line = withoutTrailingSpaces(line);
        Pattern pattern;
        if (!line.empty() && line.front() == '!') {
            pattern.negative = true;
            line.remove_prefix(1);
        }
        if (!line.empty() && line.back() == '/') {
            pattern.folderOnly = true;
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue; // matches no name
        }
        pattern.nameOnly = line.find('/') == std::string_view::npos;
        pattern.literalPrefix = literalLength(line);
        pattern.endsWithLiteral = line.front() == '*' && literalLength(line.substr(1)) == line.size() - 1;
        pattern.text = std::string(line);
        result.patterns_.push_back(std::move(pattern));
    }
    return result;
}

std::optional<bool> IgnorePatterns::verdict(std::string_view path, bool isFolder, bool ignoreCase) const {
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string_view base =
        base_.empty() ? std::string_view() : std::string_view(base_).substr(0, base_.size() - 1);
    for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
        const Pattern& pattern = *it;
        if (pattern.folderOnly && !isFolder) {
            continue;
        }
        bool matches = false;
        if (pattern.nameOnly) {
            if (pattern.literalPrefix == pattern.text.size()) {
                matches = sameText(name, pattern.text, ignoreCase);
            } else if (pattern.endsWithLiteral) {
                const auto suffix = std::string_view(pattern.text).substr(1);
                matches = name.size() >= suffix.size() &&
                          sameText(name.substr(name.size() - suffix.size()), suffix, ignoreCase);
            } else {
                matches = wildmatch(pattern.text, name, false, ignoreCase);
            }
        } else {
            std::string_view text = pattern.text;
            std::size_t prefix = pattern.literalPrefix;
            if (text.front() == '/') {
                text.remove_prefix(1);
                prefix = prefix == 0 ? 0 : prefix - 1;
            }
            // The pattern is relative to the folder of its file.
            if (path.size() < base.size() + 1 || (!base.empty() && path[base.size()] != '/') ||
                !sameText(path.substr(0, base.size()), base, ignoreCase)) {
                continue;
            }
            auto rest = base.empty() ? path : path.substr(base.size() + 1);
            if (prefix > 0) {
                if (prefix > rest.size() || !sameText(rest.substr(0, prefix), text.substr(0, prefix), ignoreCase)) {
                    continue;
                }
                text.remove_prefix(prefix);
                rest.remove_prefix(prefix);
                if (text.empty() && rest.empty()) {
                    return !pattern.negative;
                }
            }
            matches = wildmatch(text, rest, true, ignoreCase);
        }
        if (matches) {
            return !pattern.negative;
        }
    }
    return std::nullopt;
}

IgnoreRules IgnoreRules::load(git_repository* repository, std::string_view internal) {
    IgnoreRules rules;
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repository) == 0) {
        int ignoreCase = 0;
        rules.ignoreCase_ = git_config_get_bool(&ignoreCase, config, "core.ignorecase") == 0 && ignoreCase != 0;
        git_config_free(config);
    }
    git_error_clear();
    rules.internal_ = IgnorePatterns::parse(internal, "");
    const char* common = git_repository_commondir(repository);
    if (common) {
        rules.exclude_ =
            IgnorePatterns::parse(readIgnoreFileAt(std::string(common) + "info/exclude", repository).value_or(""), "");
    }
    if (const auto path = excludesFilePath(repository); !path.empty()) {
        rules.excludesFile_ = IgnorePatterns::parse(readIgnoreFileAt(path, repository).value_or(""), "");
    }
    return rules;
}

bool IgnoreRules::ignores(std::string_view path, bool isFolder, const IgnoreScope* scope) const {
    if (const auto verdict = internal_.verdict(path, isFolder, ignoreCase_)) {
        return *verdict;
    }
    for (; scope; scope = scope->parent) {
        if (const auto verdict = scope->patterns->verdict(path, isFolder, ignoreCase_)) {
            return *verdict;
        }
    }
    for (const auto* patterns : {&exclude_, &excludesFile_}) {
        if (const auto verdict = patterns->verdict(path, isFolder, ignoreCase_)) {
            return *verdict;
        }
    }
    return false;
}

std::optional<std::string> readIgnoreFile(int folder, const char* name, const std::string& shown) {
    return readIgnoreDescriptor(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC),
                                shown);
}

} // namespace quorvel::git::detail
