/*
 * Turns errors met while reading a property list into text for people. A content error picks its
 * sentence by kind and, for some kinds, adds the offending value in hexadecimal or octal. A
 * decoding error puts line and column before that sentence once, in its constructor, and keeps the
 * finished text in a member.
 */
#include "plist/PropertyList.hpp"

#include <cstdio>

namespace quorvel {

namespace {

// Uppercase digits without prefix or padding, so 10 gives "A"; the messages write the 0x
// themselves. A 32-bit value needs at most 8 digits, well inside the buffer.
std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// A 32-bit value takes at most 11 octal digits plus the terminator.
std::string octal(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%o", value);
    return text;
}

} // namespace

std::string PropertyList::ContentError::errorDescription() const {
    switch (kind_) {
    case Kind::illegalContent:
        return "Illegal character 0x" + hex(value_);
    // 0o400 (256) is the first code that needs 9 bits; in the next case 0o200 (128) is the first
    // that needs 8.
    case Kind::octalCodeOverflowStringEscapeSequence:
        return "Octal code overflow; 9 bits would be required to represent 0o" + octal(value_);
    case Kind::nonASCIIOctalCodeStringEscapeSequence:
        return "Non-ASCII octal code; 8 bits would be required to represent 0o" + octal(value_);
    case Kind::nonUnicodeScalarHexadecimalCodeStringEscapeSequence:
        return "Hexadecimal value does no represent Unicode scalar: 0x" + hex(value_);
    case Kind::nonHexadecimalHighByteData:
        return "Non-hexadecimal high byte in data value: 0x" + hex(value_);
    case Kind::nonHexadecimalLowByteData:
        return "Non-hexadecimal low byte in data value: 0x" + hex(value_);
    case Kind::illegalCommentStart:
        return "Comment requires `*` or `/` after first `/`, got 0x" + hex(value_) + " instead.";
    // From this kind on the sentences are built without value_.
    case Kind::missingContent:
        return "Missing content";
    case Kind::oversuppliedContent:
        return "Coding ended before end of file";
    case Kind::nonUTF8StringContents:
        return "String value contains invalid UTF-8 data";
    case Kind::incompleteHexadecimalCodeStringEscapeSequence:
        return "Incomplete hexadecimal code; expected four hexadecimal digits to follow \\U";
    case Kind::missingHexadecimalLowByteData:
        return "Missing low byte in hexadecimal data value";
    case Kind::missingDataEnd:
        return "Missing closing angle bracket (greater-than sign); data value not properly terminated";
    case Kind::missingClosingQuote:
        return "Missing closing quote; string not properly terminated";
    case Kind::missingClosingParenthesis:
        return "Missing closing parenthesis; array not properly terminated (or: missing separator comma)";
    case Kind::missingClosingBrace:
        return "Missing closing curly brace; dictionary not properly terminated";
    case Kind::nonStringKey:
        return "Dictionary key is not a string value";
    case Kind::missingEqualSignInDictionary:
        return "Missing equals sign following key in dictionary";
    case Kind::missingSemicolonInDictionary:
        return "Missing semicolon following value in dictionary";
    case Kind::incompleteCommentStart:
        return "Incomplete comment start";
    case Kind::missingCommentEnd:
        return "Missing comment end; comment not properly terminated";
    case Kind::nestingTooDeep:
        return "Nesting too deep; arrays and dictionaries may be nested at most " +
               std::to_string(maximumNestingDepth) + " levels";
    }
    // Reached only when kind_ holds none of the enumerators above; the switch has no default, so a
    // compiler can warn about a kind left out.
    return "Unknown error";
}

PropertyList::DecodingError::DecodingError(ContentError contentError, std::int64_t line, std::int64_t column)
    : contentError_(contentError), line_(line), column_(column) {
    // Formatted into a buffer: GCC 12 warns falsely (-Wrestrict) on short literals joined to strings at -O2.
    char position[48];
    std::snprintf(position, sizeof position, "[%lld:%lld] ", static_cast<long long>(line),
                  static_cast<long long>(column));
    description_.append(position).append(contentError.errorDescription());
}

} // namespace quorvel
