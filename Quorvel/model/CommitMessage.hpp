#pragma once

// The message of a commit: a subject with details as the commit editor composes it, or a raw text.

#include <string>
#include <string_view>
#include <variant>

namespace quorvel {

class CommitMessage {
public:
    struct Form {
        std::string subject;
        std::string details;
        friend bool operator==(const Form&, const Form&) = default;
    };

    static CommitMessage form(std::string subject, std::string details) {
        return CommitMessage(Form{std::move(subject), std::move(details)});
    }
    static CommitMessage raw(std::string text) { return CommitMessage(std::move(text)); }
    /// Always `raw`: a text is not split back into subject and details.
    static CommitMessage fromRawValue(std::string text) { return raw(std::move(text)); }

    /// A form's trimmed subject, then a blank line and the trimmed details when there are any; a raw text as is.
    std::string rawValue() const;

    const Form* asForm() const { return std::get_if<Form>(&value_); }

    friend bool operator==(const CommitMessage&, const CommitMessage&) = default;

private:
    explicit CommitMessage(std::variant<Form, std::string> value) : value_(std::move(value)) {}
    std::variant<Form, std::string> value_;
};

/// The text without white space and line breaks (Unicode's White_Space) at either end.
std::string_view trimmingWhitespace(std::string_view text);

} // namespace quorvel
