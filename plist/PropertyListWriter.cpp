// The writer: one pass over a value, appending to one buffer.

#include "plist/Access.hpp"
#include "plist/ByteClasses.hpp"

#include <stdexcept>

namespace quorvel {

using namespace detail;

namespace {

/// The 69 bytes that may stand in an unquoted string.

/// Bytes that a quoted string writes other than as themselves.
constexpr std::array<bool, 256> specialQuotedBytes = [] {
    std::array<bool, 256> table{};
    table['"'] = true;
    table['\\'] = true;
    table['\t'] = true;
    table['\n'] = true;
    table['\r'] = true;
    return table;
}();

constexpr std::array<std::array<char, 2>, 256> hexMap = [] {
    std::array<std::array<char, 2>, 256> table{};
    constexpr char digits[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
        table[b] = {digits[b >> 4], digits[b & 15]};
    }
    return table;
}();

void appendLineFeed(std::string& buffer, std::optional<PropertyList::StringOptions::LineFeedEscaping> escaping) {
    using Escaping = PropertyList::StringOptions::LineFeedEscaping;
    if (!escaping) {
        buffer += '\n';
    } else if (*escaping == Escaping::named) {
        buffer += "\\n";
    } else if (*escaping == Escaping::literal) {
        buffer += "\\\n";
    } else {
        buffer += "\\012";
    }
}

class Writer {
public:
    explicit Writer(std::string& buffer) : buffer_(buffer) {}

    void value(std::uint64_t word, const PropertyList::EncodingConfiguration& configuration) {
        switch (tagOf(word)) {
        case WordTag::inlineString:
        case WordTag::string:
            string(word);
            return;
        case WordTag::data: {
            if (const auto verbatim = verbatimOf(word); !verbatim.empty()) {
                buffer_ += verbatim;
                return;
            }
            const BlockHeader* block = blockOf(word);
            PropertyList::encodeData({blockBytes(block), block->count}, buffer_);
            return;
        }
        case WordTag::array:
            array(word, configuration);
            return;
        case WordTag::dictionary:
            dictionary(word, configuration);
            return;
        }
    }

    void string(const std::uint64_t& word) {
        if (const auto verbatim = verbatimOf(word); !verbatim.empty()) {
            buffer_ += verbatim;
            return;
        }
        const auto options = PropertyList::StringOptions(optionsOf(word));
        PropertyList::encodeString(stringOf(word), buffer_, options.contains(PropertyList::StringOptions::unquoted),
                                   options.lineFeedEscaping(),
                                   options.contains(PropertyList::StringOptions::escapedHorizontalTabsOctal));
    }

    void array(std::uint64_t word, const PropertyList::EncodingConfiguration& configuration) {
        const BlockHeader* block = blockOf(word);
        const auto options = PropertyList::ArrayOptions(optionsOf(word));
        const bool breakLines = options.contains(PropertyList::ArrayOptions::breakElementsOntoLines);
        const auto* words = arrayWords(block);
        const std::uint32_t count = block->count;
        const bool indents = breakLines && configuration.indentation();
        const auto nested = configuration.nested();
        buffer_ += '(';
        if (breakLines) {
            buffer_ += '\n';
        }
        const char* separator = breakLines                                                     ? ",\n"
                                : options.contains(PropertyList::ArrayOptions::spaceSeparator) ? ", "
                                                                                               : ",";
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i > 0) {
                buffer_ += separator;
            }
            if (indents) {
                PropertyList::encodeIndentation(nested, buffer_);
            }
            value(words[i], nested);
        }
        if (count > 0) {
            if (options.contains(PropertyList::ArrayOptions::trailingComma)) {
                buffer_ += ',';
            }
            if (breakLines) {
                buffer_ += '\n';
            }
        }
        if (indents) {
            PropertyList::encodeIndentation(configuration, buffer_);
        }
        buffer_ += ')';
    }

    void dictionary(std::uint64_t word, const PropertyList::EncodingConfiguration& configuration) {
        const BlockHeader* block = blockOf(word);
        const bool breakLines = PropertyList::DictionaryOptions(optionsOf(word))
                                    .contains(PropertyList::DictionaryOptions::breakElementsOntoLines);
        const bool indents = breakLines && configuration.indentation();
        const auto nested = configuration.nested();
        // Entries are stored in the order they are written (see PropertyList::entries).
        const auto* words = dictionaryWords(block);
        buffer_ += '{';
        if (breakLines) {
            buffer_ += '\n';
        }
        for (std::uint32_t i = 0; i < block->count; ++i) {
            if (indents) {
                PropertyList::encodeIndentation(nested, buffer_);
            }
            string(words[2 * i]);
            buffer_ += " = ";
            value(words[2 * i + 1], nested);
            buffer_ += ';';
            if (breakLines) {
                buffer_ += '\n';
            }
        }
        if (indents) {
            PropertyList::encodeIndentation(configuration, buffer_);
        }
        buffer_ += '}';
    }

private:
    std::string& buffer_;
};

} // namespace

bool PropertyList::requiresQuoting(std::string_view text) noexcept {
    for (unsigned char c : text) {
        if (!unquotedStringBytes[c]) {
            return true;
        }
    }
    return false;
}

const std::array<std::array<char, 2>, 256>& PropertyList::hexadecimalASCIIDataEncodingMap() noexcept {
    return hexMap;
}

void PropertyList::encodeString(std::string_view text, std::string& buffer, bool prefersUnquoted,
                                std::optional<StringOptions::LineFeedEscaping> lineFeedEscaping,
                                bool escapedHorizontalTabsOctal) {
    // A bare text starting with "/" would read back as a comment, so it is quoted.
    if (prefersUnquoted && !text.empty() && text.front() != '/' && !requiresQuoting(text)) {
        buffer += text;
        return;
    }
    buffer += '"';
    std::size_t runStart = 0;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!specialQuotedBytes[c]) {
            continue;
        }
        buffer.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"':
            buffer += "\\\"";
            break;
        case '\\':
            buffer += "\\\\";
            break;
        case '\t':
            if (escapedHorizontalTabsOctal) {
                buffer += "\\011";
            } else {
                buffer += '\t';
            }
            break;
        case '\n':
            appendLineFeed(buffer, lineFeedEscaping);
            break;
        case '\r':
            // Kept as a carriage return, in the octal form that font files use.
            buffer += "\\015";
            break;
        default:
            break;
        }
    }
    buffer.append(text.data() + runStart, size - runStart);
    buffer += '"';
}

void PropertyList::encodeKey(const Key& key, std::string& buffer) {
    Writer(buffer).string(Access::word(key));
}

void PropertyList::encodeData(std::span<const std::uint8_t> bytes, std::string& buffer) {
    const std::size_t start = buffer.size();
    buffer.resize(start + 2 + 2 * bytes.size());
    char* out = buffer.data() + start;
    *out++ = '<';
    for (std::uint8_t byte : bytes) {
        *out++ = hexMap[byte][0];
        *out++ = hexMap[byte][1];
    }
    *out = '>';
}

void PropertyList::encodeIndentation(const EncodingConfiguration& configuration, std::string& buffer) {
    const auto& unit = configuration.indentation();
    if (!unit) {
        return;
    }
    for (int i = 0; i < configuration.level(); ++i) {
        buffer += *unit;
    }
}

void PropertyList::encode(std::string& buffer, const EncodingConfiguration& configuration) const {
    if (isPartial()) {
        throw std::logic_error("a property list read with a key subset cannot be written: it lacks the other keys");
    }
    Writer(buffer).value(word_, configuration);
}

void PropertyList::encode(std::string& buffer) const {
    encode(buffer, EncodingConfiguration());
}

std::string PropertyList::encoded() const {
    std::string buffer;
    encode(buffer);
    return buffer;
}

} // namespace quorvel
