/*
 * Turns a commit message into its final text. A raw message passes through unchanged, while a form
 * has both parts trimmed by a UTF-8 aware scan before they are joined.
 */
#include "Quorvel/model/CommitMessage.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quorvel {

std::string_view trimmingWhitespace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // A negative code point marks malformed UTF-8; trimming stops there and keeps the bytes.
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    // The result views the caller's characters and copies none. Text of white space alone leaves
    // begin at the end, giving an empty view.
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string CommitMessage::rawValue() const {
    if (const auto* text = std::get_if<std::string>(&value_)) {
        return *text;
    }
    const auto& form = std::get<Form>(value_);
    std::string message(trimmingWhitespace(form.subject));
    const auto details = trimmingWhitespace(form.details);
    if (!details.empty()) {
        message += "\n\n";
        message += details;
    }
    return message;
}

} // namespace quorvel
