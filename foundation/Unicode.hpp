#pragma once

// Unicode helpers for names: precomposition (NFC) and canonical equivalence, over utf8proc.

#include <string>
#include <string_view>

namespace quorvel::unicode {

/// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. The
/// engine's one validator (the property-list parser's hot path included).
bool isValidUTF8(std::string_view bytes) noexcept;

/// The bytes decoded as UTF-8 and encoded again, each ill-formed sequence replaced by U+FFFD.
std::string replacingInvalidUTF8(std::string_view bytes);

/// The text in Unicode Normalization Form C. Ill-formed byte sequences are kept as they are (file names on
/// Linux are bytes); only the well-formed runs between them are composed.
std::string precomposed(std::string_view text);

/// True when the two texts, decoded with U+FFFD for ill-formed sequences, are canonically equivalent.
bool canonicallyEquivalent(std::string_view a, std::string_view b);

} // namespace quorvel::unicode
