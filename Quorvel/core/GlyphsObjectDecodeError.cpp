#include "Quorvel/core/GlyphsObjectDecodeError.hpp"

namespace quorvel::core {

GlyphsObjectDecodeError::GlyphsObjectDecodeError(std::variant<NonDictionaryTopLevel, Unknown> reason)
    : reason_(std::move(reason)) {
    if (const auto* nonDictionary = std::get_if<NonDictionaryTopLevel>(&reason_)) {
        description_ = "Non-dictionary type: " + nonDictionary->typeDescription;
    } else {
        // Table "Glyphs", key "error.decode.unknown"; only English is compiled in.
        description_ = "Failed to decode object of type " + std::get<Unknown>(reason_).typeName + ".";
    }
}

} // namespace quorvel::core
