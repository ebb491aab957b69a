#pragma once

// One letter of a two-letter staging code, in the manner of Git's short status format.

#include <optional>

namespace quorvel::git {

enum class FileStatus : char {
    added = 'A',
    deleted = 'D',
    modified = 'M',
    copied = 'C',
    renamed = 'R',
    typeChanged = 'T',
    unmerged = 'U',
    untracked = '?',
    ignored = '!',
    unknown = 'X',
};

constexpr char rawValue(FileStatus status) {
    return static_cast<char>(status);
}

/// The status written as `letter`; none for any other character (a space, a lower-case letter, a digit).
constexpr std::optional<FileStatus> fileStatus(char letter) {
    switch (letter) {
    case 'A':
    case 'D':
    case 'M':
    case 'C':
    case 'R':
    case 'T':
    case 'U':
    case '?':
    case '!':
    case 'X':
        return static_cast<FileStatus>(letter);
    default:
        return std::nullopt;
    }
}

} // namespace quorvel::git
