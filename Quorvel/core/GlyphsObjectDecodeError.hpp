#pragma once

// Raised when a property-list value cannot be made back into a host object (an anchor, a node) while older
// values are written into a font.

#include <exception>
#include <string>
#include <variant>

namespace quorvel::core {

class GlyphsObjectDecodeError : public std::exception {
public:
    struct NonDictionaryTopLevel {
        std::string typeDescription;
    };
    struct Unknown {
        std::string typeName;
    };

    explicit GlyphsObjectDecodeError(std::variant<NonDictionaryTopLevel, Unknown> reason);

    const std::variant<NonDictionaryTopLevel, Unknown>& reason() const noexcept { return reason_; }
    /// "Non-dictionary type: <type>" (never translated) or "Failed to decode object of type <name>."
    const std::string& localizedDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::variant<NonDictionaryTopLevel, Unknown> reason_;
    std::string description_;
};

} // namespace quorvel::core
