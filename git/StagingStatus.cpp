/*
 * Converts between a pair of optional file statuses and its two-character code. Reading splits the
 * text into user-perceived characters, maps each to a status and passes both to make(), which
 * refuses a pair with no status at all. resolve() relies on that rule.
 */
#include "git/StagingStatus.hpp"

#include <vector>

#include <utf8proc.h>

namespace quorvel::git {

namespace {

/// The byte ranges of the user-perceived characters of `text`, up to `limit` + 1 of them.
std::vector<std::string_view> graphemes(std::string_view text, std::size_t limit) {
    std::vector<std::string_view> result;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t offset = 0;
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_int32_t state = 0;
    // A negative value means no character has been read yet, so no break is tested before the
    // first one.
    utf8proc_int32_t previous = -1;
    std::size_t start = 0;
    while (offset < size) {
        utf8proc_int32_t codepoint = 0;
        auto length = utf8proc_iterate(bytes + offset, size - offset, &codepoint);
        if (length < 0) {
            // An ill-formed byte counts as a character of its own.
            length = 1;
            codepoint = 0xFFFD;
        }
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, codepoint, &state)) {
            result.push_back(text.substr(start, static_cast<std::size_t>(offset) - start));
            start = static_cast<std::size_t>(offset);
            if (result.size() > limit) {
                return result;
            }
        }
        previous = codepoint;
        offset += length;
    }
    // The loop stores a character only when the next one begins, so the last is still pending
    // here.
    if (!text.empty()) {
        result.push_back(text.substr(start));
    }
    return result;
}

std::optional<FileStatus> letter(std::string_view character) {
    return character.size() == 1 ? fileStatus(character[0]) : std::nullopt;
}

} // namespace

std::optional<StagingStatus> StagingStatus::make(std::optional<FileStatus> x, std::optional<FileStatus> y) {
    if (!x && !y) {
        return std::nullopt;
    }
    return StagingStatus(x, y);
}

std::optional<StagingStatus> StagingStatus::fromRawValue(std::string_view code) {
    // A limit of 2 is enough to detect excess: "AMDA" stops at three characters and is rejected
    // without scanning further.
    const auto characters = graphemes(code, 2);
    if (characters.size() != 2) {
        return std::nullopt;
    }
    return make(letter(characters[0]), letter(characters[1]));
}

std::string StagingStatus::rawValue() const {
    return {x_ ? git::rawValue(*x_) : ' ', y_ ? git::rawValue(*y_) : ' '};
}

FileStatus StagingStatus::resolve(Side favoring) const {
    if (x_ && y_) {
        return favoring == Side::x ? *x_ : *y_;
    }
    // With x_ empty, y_ must hold a value, since no factory builds a pair without either.
    return x_ ? *x_ : *y_;
}

} // namespace quorvel::git
