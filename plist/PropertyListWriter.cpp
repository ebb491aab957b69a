// The writer: one pass over a value, appending to one buffer through a raw cursor.

#include "foundation/PrefaultedAllocator.hpp"
#include "plist/Access.hpp"
#include "plist/ByteClasses.hpp"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace quorvel {

using namespace detail;

namespace {

using LineFeedEscaping = PropertyList::StringOptions::LineFeedEscaping;

constexpr std::array<std::array<char, 2>, 256> hexMap = [] {
    std::array<std::array<char, 2>, 256> table{};
    constexpr char digits[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
        table[b] = {digits[b >> 4], digits[b & 15]};
    }
    return table;
}();

/// Appends to a string through a pointer; the string gets its final size at the end. The string's size runs
/// ahead of what is written by about as much as this output has written so far, so a call that writes a few bytes
/// into a long buffer touches only those bytes, and a whole file still grows in few, geometric steps.
class Output {
public:
    explicit Output(std::string& buffer)
        : buffer_(buffer), start_(buffer.size()), used_(start_), exceptions_(std::uncaught_exceptions()) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    /// A refused write leaves the caller's buffer as it was.
    ~Output() { buffer_.resize(std::uncaught_exceptions() > exceptions_ ? start_ : used_); }

    [[gnu::always_inline]] char* reserve(std::size_t count) {
        if (used_ + count > buffer_.size()) {
            grow(count);
        }
        return buffer_.data() + used_;
    }
    void put(char c) {
        *reserve(1) = c;
        ++used_;
    }
    [[gnu::always_inline]] void put(std::string_view text) {
        if (!text.empty()) {
            std::memcpy(reserve(text.size()), text.data(), text.size());
            used_ += text.size();
        }
    }
    /// Counts `count` bytes written in place after reserve().
    void advance(std::size_t count) noexcept { used_ += count; }
    template <std::size_t N> void literal(const char (&text)[N]) { put(std::string_view(text, N - 1)); }

private:
    [[gnu::noinline]] void grow(std::size_t count) {
        constexpr std::size_t minimumStep = 64;
        const std::size_t needed = used_ + count;
        const std::size_t size = needed + std::max(needed - start_, minimumStep);
        if (size > buffer_.capacity()) {
            buffer_.reserve(std::max(size, buffer_.capacity() * 2));
            // A large new block's pages in one call, not one fault per page as the copy and the writes reach them.
            if (buffer_.capacity() >= detail::prefaultedBlockSize) {
                detail::prefault(buffer_.data(), buffer_.capacity());
            }
        }
        buffer_.resize(size);
    }

    std::string& buffer_;
    std::size_t start_;
    std::size_t used_;
    int exceptions_;
};

bool needsQuotes(std::string_view text) noexcept {
    for (unsigned char c : text) {
        if (!unquotedStringBytes[c]) {
            return true;
        }
    }
    return false;
}

void putLineFeed(Output& out, std::optional<LineFeedEscaping> escaping) {
    if (!escaping) {
        out.put('\n');
    } else if (*escaping == LineFeedEscaping::named) {
        out.literal("\\n");
    } else if (*escaping == LineFeedEscaping::literal) {
        out.literal("\\\n");
    } else {
        out.literal("\\012");
    }
}

/// The first byte at or after `i` that a quoted string does not write as itself (or the end), a word at a time.
std::size_t nextSpecial(std::string_view text, std::size_t i) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::size_t size = text.size();
    while (size - i >= 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        const std::uint64_t quotes = x ^ (ones * '"');
        const std::uint64_t backslashes = x ^ (ones * '\\');
        // Quotes, backslashes, and bytes below 0x0E (tab, line feed, carriage return among them).
        const std::uint64_t flagged =
            (((quotes - ones) & ~quotes) | ((backslashes - ones) & ~backslashes) | ((x - ones * 0x0E) & ~x)) & highs;
        if (flagged) {
            break;
        }
        i += 8;
    }
    for (; i < size; ++i) {
        const char c = text[i];
        if (c == '"' || c == '\\' || c == '\t' || c == '\n' || c == '\r') {
            return i;
        }
    }
    return size;
}

void putString(Output& out, std::string_view text, bool prefersUnquoted, std::optional<LineFeedEscaping> lineFeeds,
               bool tabsOctal) {
    // A bare text starting with "/" would read back as a comment, so it is quoted.
    if (prefersUnquoted && !PropertyList::requiresQuoting(text) && !text.empty()) {
        out.put(text);
        return;
    }
    out.put('"');
    std::size_t runStart = 0;
    for (std::size_t i = nextSpecial(text, 0); i < text.size(); i = nextSpecial(text, i + 1)) {
        out.put(text.substr(runStart, i - runStart));
        runStart = i + 1;
        switch (text[i]) {
        case '"':
            out.literal("\\\"");
            break;
        case '\\':
            out.literal("\\\\");
            break;
        case '\t':
            if (tabsOctal) {
                out.literal("\\011");
            } else {
                out.put('\t');
            }
            break;
        case '\n':
            putLineFeed(out, lineFeeds);
            break;
        default:
            // A carriage return is kept, in the octal form that font files use.
            out.literal("\\015");
            break;
        }
    }
    out.put(text.substr(runStart));
    out.put('"');
}

class Writer {
public:
    /// `unit` is the indentation unit (nullptr: none); levels are passed down as numbers, starting at `level`.
    Writer(Output& out, const std::string* unit = nullptr, int level = 0)
        : out_(out), unit_(unit), deepestLevel_(level + PropertyList::maximumNestingDepth - 1) {}

    void value(std::uint64_t word, int level) {
        switch (tagOf(word)) {
        case WordTag::inlineString:
        case WordTag::string:
            string(word);
            return;
        case WordTag::data: {
            if (const auto verbatim = verbatimOf(word); !verbatim.empty()) {
                out_.put(verbatim);
                return;
            }
            const BlockHeader* block = blockOf(word);
            data({blockBytes(block), block->count});
            return;
        }
        case WordTag::array:
            array(word, level);
            return;
        case WordTag::dictionary:
            dictionary(word, level);
            return;
        }
    }

    void string(const std::uint64_t& word) {
        if (const auto verbatim = verbatimOf(word); !verbatim.empty()) {
            out_.put(verbatim);
            return;
        }
        const auto options = PropertyList::StringOptions(optionsOf(word));
        if (writesAsItself(word)) {
            if (options.contains(PropertyList::StringOptions::unquoted)) {
                out_.put(stringOf(word));
            } else {
                out_.put('"');
                out_.put(stringOf(word));
                out_.put('"');
            }
            return;
        }
        putString(out_, stringOf(word), options.contains(PropertyList::StringOptions::unquoted),
                  options.lineFeedEscaping(),
                  options.contains(PropertyList::StringOptions::escapedHorizontalTabsOctal));
    }

    void data(std::span<const std::uint8_t> bytes) {
        char* p = out_.reserve(2 + 2 * bytes.size());
        *p++ = '<';
        for (std::uint8_t byte : bytes) {
            *p++ = hexMap[byte][0];
            *p++ = hexMap[byte][1];
        }
        *p = '>';
        out_.advance(2 + 2 * bytes.size());
    }

    void indentation(int level) {
        if (!unit_) {
            return;
        }
        for (int i = 0; i < level; ++i) {
            out_.put(*unit_);
        }
    }

    void array(std::uint64_t word, int level) {
        checkLevel(level);
        const BlockHeader* block = blockOf(word);
        const auto options = PropertyList::ArrayOptions(optionsOf(word));
        const bool breakLines = options.contains(PropertyList::ArrayOptions::breakElementsOntoLines);
        const auto* words = arrayWords(block);
        const std::uint32_t count = block->count;
        const bool indents = breakLines && unit_;
        out_.put('(');
        if (breakLines) {
            out_.put('\n');
        }
        const std::string_view separator = breakLines                                                     ? ",\n"
                                           : options.contains(PropertyList::ArrayOptions::spaceSeparator) ? ", "
                                                                                                          : ",";
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i > 0) {
                out_.put(separator);
            }
            if (indents) {
                indentation(level + 1);
            }
            value(words[i], level + 1);
        }
        if (count > 0) {
            if (options.contains(PropertyList::ArrayOptions::trailingComma)) {
                out_.put(',');
            }
            if (breakLines) {
                out_.put('\n');
            }
        }
        if (indents) {
            indentation(level);
        }
        out_.put(')');
    }

    void dictionary(std::uint64_t word, int level) {
        checkLevel(level);
        const BlockHeader* block = blockOf(word);
        if (block->flags & dictionaryPartial) {
            throw std::logic_error("a property list read with a key subset cannot be written: it lacks the other keys");
        }
        const bool breakLines = PropertyList::DictionaryOptions(optionsOf(word))
                                    .contains(PropertyList::DictionaryOptions::breakElementsOntoLines);
        const bool indents = breakLines && unit_;
        // Entries are stored in the order they are written (see PropertyList::entries); a source that repeats a
        // key keeps every entry as read after its order.
        const auto* words = dictionaryWords(block);
        const auto* header = dictionaryHeader(block);
        std::size_t count = block->count;
        const std::uint64_t* keys = words;
        const std::uint64_t* values = words + 1;
        std::size_t stride = 2;
        if ((block->flags & dictionaryIrregularOrder) && (header->orderFlags & dictionaryOrderHasValues)) {
            count = header->orderCount;
            keys = irregularOrderWords(block);
            values = keys + count;
            stride = 1;
        }
        out_.put('{');
        if (breakLines) {
            out_.put('\n');
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (indents) {
                indentation(level + 1);
            }
            string(keys[stride * i]);
            out_.literal(" = ");
            value(values[stride * i], level + 1);
            out_.put(';');
            if (breakLines) {
                out_.put('\n');
            }
        }
        if (indents) {
            indentation(level);
        }
        out_.put('}');
    }

private:
    /// Edits in place can nest a value deeper than the parser reads back; such a value is refused.
    void checkLevel(int level) const {
        if (level > deepestLevel_) {
            throw std::length_error("property list nested deeper than " +
                                    std::to_string(PropertyList::maximumNestingDepth) + " levels");
        }
    }

    Output& out_;
    const std::string* unit_;
    int deepestLevel_;
};

const std::string* unitOf(const PropertyList::EncodingConfiguration& configuration) {
    const auto& unit = configuration.indentation();
    return unit && !unit->empty() ? &*unit : nullptr;
}

} // namespace

bool PropertyList::requiresQuoting(std::string_view text) noexcept {
    return !text.empty() && (text.front() == '/' || needsQuotes(text));
}

const std::array<std::array<char, 2>, 256>& PropertyList::hexadecimalASCIIDataEncodingMap() noexcept {
    return hexMap;
}

void PropertyList::encodeString(std::string_view text, std::string& buffer, bool prefersUnquoted,
                                std::optional<StringOptions::LineFeedEscaping> lineFeedEscaping,
                                bool escapedHorizontalTabsOctal) {
    Output out(buffer);
    putString(out, text, prefersUnquoted, lineFeedEscaping, escapedHorizontalTabsOctal);
}

void PropertyList::encodeKey(const Key& key, std::string& buffer) {
    Output out(buffer);
    Writer(out).string(Access::word(key));
}

void PropertyList::encodeData(std::span<const std::uint8_t> bytes, std::string& buffer) {
    Output out(buffer);
    Writer(out).data(bytes);
}

void PropertyList::encodeIndentation(const EncodingConfiguration& configuration, std::string& buffer) {
    Output out(buffer);
    Writer(out, unitOf(configuration)).indentation(configuration.level());
}

void PropertyList::encode(std::string& buffer, const EncodingConfiguration& configuration) const {
    Output out(buffer);
    Writer(out, unitOf(configuration), configuration.level()).value(word_, configuration.level());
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
