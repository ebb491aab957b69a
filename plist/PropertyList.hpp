#pragma once

// PropertyList: one value of an OpenStep (ASCII) property list, the text format of Glyphs files, together with how
// it was written (quoting and escapes of strings, line breaks and separators of arrays and dictionaries, the order
// of dictionary keys), so that writing an unchanged value reproduces its source byte for byte.
//
//     // Parse (throws PropertyList::DecodingError with kind, line and column):
//     PropertyList font = PropertyList::decode(fileBytes);              // std::string_view or span of bytes
//
//     // Read: lookups answer a pointer (nullptr: no such key / position / kind), typed reads answer optionals.
//     for (const PropertyList& glyph : font.find("glyphs")->elements()) {  // elements(): empty unless an array
//         std::optional<std::string_view> name = glyph.stringAt("glyphname");
//     }
//     for (const PropertyList::Entry& entry : font.entries()) {         // file order (the order they are written)
//         entry.key.text(); entry.value.kind();
//     }
//     const PropertyList* version = font.find(".formatVersion");       // also font.at(3) on arrays
//     std::optional<PropertyList::Number> n = version ? version->numberValue() : std::nullopt;
//
//     // Edit in place (copy on write: other copies of the value are untouched). Unchanged parts keep their
//     // formatting, a replaced value keeps its key's place and quoting, so untouched bytes write back identically.
//     PropertyList& glyphs = *font.findMutable("glyphs");               // nullptr when absent
//     glyphs.elementMutable(0)->set({"color", PropertyList::StringOptions::unquoted}, PropertyList::integer(4));
//     glyphs.append(PropertyList::dictionary({{"glyphname", "B"}}));
//
//     // Write: appends to a caller-owned buffer; no final line feed, a file adds its own.
//     std::string text;
//     font.encode(text);
//     text += '\n';
//
// Values are immutable shared data underneath: a copy costs one word and at most one atomic increment, and any
// number of threads may read one value at once. Only an edit of a value that another copy shares copies the one
// container it touches.

#include "plist/ByteString.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <future>
#include <initializer_list>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quorvel {

namespace detail {

struct PropertyListAccess;

/// A set of flags over one byte: the common shape of the three option sets.
template <class Self> class ByteOptionSet {
public:
    constexpr ByteOptionSet() noexcept = default;
    constexpr explicit ByteOptionSet(std::uint8_t rawValue) noexcept : rawValue_(rawValue) {}
    constexpr std::uint8_t rawValue() const noexcept { return rawValue_; }
    constexpr bool isEmpty() const noexcept { return rawValue_ == 0; }
    constexpr bool contains(Self member) const noexcept { return (rawValue_ & member.rawValue_) == member.rawValue_; }
    constexpr void insert(Self member) noexcept { rawValue_ |= member.rawValue_; }
    constexpr void remove(Self member) noexcept { rawValue_ &= static_cast<std::uint8_t>(~member.rawValue_); }
    constexpr Self unionWith(Self other) const noexcept { return Self(rawValue_ | other.rawValue_); }
    constexpr Self intersection(Self other) const noexcept { return Self(rawValue_ & other.rawValue_); }
    friend constexpr Self operator|(Self a, Self b) noexcept { return Self(a.rawValue_ | b.rawValue_); }
    friend constexpr Self operator&(Self a, Self b) noexcept { return Self(a.rawValue_ & b.rawValue_); }
    friend constexpr bool operator==(ByteOptionSet a, ByteOptionSet b) noexcept = default;
    friend constexpr auto operator<=>(ByteOptionSet a, ByteOptionSet b) noexcept = default;

private:
    std::uint8_t rawValue_ = 0;
};

} // namespace detail

class PropertyList : private detail::SharedWord {
public:
    enum class Kind : std::uint8_t { string = 0, data = 1, array = 2, dictionary = 3 };

    /// How a string (or key) was written.
    class StringOptions : public detail::ByteOptionSet<StringOptions> {
    public:
        using ByteOptionSet::ByteOptionSet;
        constexpr explicit StringOptions(int rawValue) noexcept : ByteOptionSet(static_cast<std::uint8_t>(rawValue)) {}
        /// Stood without quotes.
        static const StringOptions unquoted;
        /// Line feeds escaped as backslash-n.
        static const StringOptions escapedLineFeedsNamed;
        /// Line feeds escaped as a backslash followed by a real line feed.
        static const StringOptions escapedLineFeedsLiteral;
        /// Line feeds escaped as backslash-012.
        static const StringOptions escapedLineFeedsOctal;
        /// Tabs escaped as backslash-011.
        static const StringOptions escapedHorizontalTabsOctal;

        enum class LineFeedEscaping : std::uint8_t { named, literal, octal };
        /// named, else literal, else octal by the bits set; none: line feeds are written as they are.
        constexpr std::optional<LineFeedEscaping> lineFeedEscaping() const noexcept {
            if (rawValue() & 2) {
                return LineFeedEscaping::named;
            }
            if (rawValue() & 4) {
                return LineFeedEscaping::literal;
            }
            if (rawValue() & 8) {
                return LineFeedEscaping::octal;
            }
            return std::nullopt;
        }
    };

    /// How an array was written.
    class ArrayOptions : public detail::ByteOptionSet<ArrayOptions> {
    public:
        using ByteOptionSet::ByteOptionSet;
        constexpr explicit ArrayOptions(int rawValue) noexcept : ByteOptionSet(static_cast<std::uint8_t>(rawValue)) {}
        /// A line feed directly after "(" (and after every element).
        static const ArrayOptions breakElementsOntoLines;
        /// A comma after the last element.
        static const ArrayOptions trailingComma;
        /// ", " between elements (when not broken onto lines).
        static const ArrayOptions spaceSeparator;
    };

    /// How a dictionary was written.
    class DictionaryOptions : public detail::ByteOptionSet<DictionaryOptions> {
    public:
        using ByteOptionSet::ByteOptionSet;
        constexpr explicit DictionaryOptions(int rawValue) noexcept
            : ByteOptionSet(static_cast<std::uint8_t>(rawValue)) {}
        /// A line feed directly after "{" and after every entry.
        static const DictionaryOptions breakElementsOntoLines;
    };

    class Key;
    struct Entry;
    class ContentError;
    class DecodingError;
    class EncodingConfiguration;
    class PlainView;
    class Number;
    class Diff;
    class PathSet;

    /// Nesting of arrays and dictionaries beyond this depth is refused by the parser, and values are never built
    /// deeper, so every recursion over a value stays within it.
    static constexpr int maximumNestingDepth = 512;

    // MARK: Making values

    /// The empty quoted string.
    PropertyList() noexcept = default;
    /// A string; without options it is written in quotes.
    PropertyList(const ByteString& string, StringOptions options = {});
    PropertyList(std::string_view text, StringOptions options = {}) : PropertyList(ByteString(text), options) {}
    PropertyList(const char* text, StringOptions options = {}) : PropertyList(ByteString(text), options) {}
    static PropertyList string(const ByteString& string, StringOptions options = {}) {
        return PropertyList(string, options);
    }
    /// A string written bare when it can be (a text that needs quotes is quoted all the same).
    static PropertyList unquoted(const ByteString& string) { return PropertyList(string, StringOptions::unquoted); }
    static PropertyList data(std::span<const std::uint8_t> bytes);
    static PropertyList array(std::span<const PropertyList> elements, ArrayOptions options = {});
    static PropertyList array(std::initializer_list<PropertyList> elements, ArrayOptions options = {}) {
        return array(std::span<const PropertyList>(elements.begin(), elements.size()), options);
    }
    /// A dictionary literal: a repeated key keeps its first place and takes the last value; the key order is
    /// recorded when the keys are not strictly ascending.
    static PropertyList dictionary(std::initializer_list<std::pair<Key, PropertyList>> pairs,
                                   DictionaryOptions options = {});
    static PropertyList dictionary(const std::vector<std::pair<Key, PropertyList>>& pairs,
                                   DictionaryOptions options = {});
    /// Entries with an explicit recorded order (absent: written in ascending key order).
    static PropertyList dictionary(std::span<const Entry> entries, std::optional<std::vector<ByteString>> order,
                                   DictionaryOptions options = {});
    /// The unquoted decimal text of an integer.
    static PropertyList integer(std::int64_t value);
    /// The unquoted shortest text that reads back as the same double; nothing for infinities and NaN.
    static std::optional<PropertyList> number(double value);
    /// As number(), for a value known to be finite (a programming error otherwise).
    static PropertyList floatingPoint(double value);
    /// True when the text starts with "-" or a digit and goes on with digits and "." only.
    static bool isNumericString(std::string_view text) noexcept;

    // MARK: Parsing

    /// Parses a whole text. With `topLevelKeys`, a root dictionary keeps only those keys (the others are checked
    /// for syntax, not built) and is marked partial, so it can be read but never written.
    /// Bounds, for any text (fuzzed, and measured by bench/HostileInputBenchmarks.cpp): time linear in its size
    /// (repeated keys are found by hashing, nesting past `maximumNestingDepth` is refused where it starts), and
    /// memory at most 32 bytes per byte of text while it parses, of which the value keeps at most 8 (one word per
    /// element or key, the smallest of which take two bytes of text; texts are copied at most once).
    static PropertyList decode(std::string_view text);
    static PropertyList decode(std::span<const std::uint8_t> bytes);
    static PropertyList decode(std::string_view text, const std::vector<std::string>& topLevelKeys);
    static PropertyList decode(std::span<const std::uint8_t> bytes, const std::vector<std::string>& topLevelKeys);
    /// The same parse on the shared WorkPool; the text is moved into the task. Dropping the future does not
    /// wait; a stop requested before the parse starts skips it (the future holds CancellationError).
    static std::future<PropertyList> decodeConcurrently(std::string text,
                                                        std::optional<std::vector<std::string>> topLevelKeys = {},
                                                        std::stop_token stop = {});

    // MARK: Reading

    Kind kind() const noexcept;
    bool isString() const noexcept { return kind() == Kind::string; }
    bool isData() const noexcept { return kind() == Kind::data; }
    bool isArray() const noexcept { return kind() == Kind::array; }
    bool isDictionary() const noexcept { return kind() == Kind::dictionary; }

    /// The text of a string; nothing for other kinds.
    std::optional<ByteString> asString() const;
    std::optional<ByteString> stringValue() const { return asString(); }
    /// The text of a string without a copy. It points into this value's storage: keep the value alive and
    /// unchanged while using the view (short texts live inside the value object itself).
    std::optional<std::string_view> stringView() const noexcept;
    /// The options of a string; empty for other kinds.
    StringOptions stringOptions() const noexcept;
    /// The source text that a string or data value keeps as read because its options would not reproduce it
    /// (single quotes, mixed line-feed escapes, raw carriage returns, data with blanks or upper-case digits); the
    /// writer writes it as it stands. Empty when there is none. Points into this value's storage.
    std::string_view keptText() const noexcept;

    /// The bytes of data; nothing for other kinds.
    std::optional<std::span<const std::uint8_t>> asData() const noexcept;
    std::optional<std::vector<std::uint8_t>> dataValue() const;

    /// The elements of an array; nothing for other kinds.
    std::optional<std::span<const PropertyList>> asArray() const noexcept;
    /// The elements of an array; empty for other kinds.
    std::span<const PropertyList> elements() const noexcept;
    ArrayOptions arrayOptions() const noexcept;

    /// The entries of a dictionary, in the order they are written: the recorded order, or ascending key order
    /// when none is recorded. Nothing for other kinds.
    std::optional<std::span<const Entry>> asDictionary() const noexcept;
    /// The entries of a dictionary; empty for other kinds.
    std::span<const Entry> entries() const noexcept;
    DictionaryOptions dictionaryOptions() const noexcept;
    /// The key order recorded from the source (as read: a repeated key twice, a partial read all source keys);
    /// nothing when the keys stood in ascending order, or for other kinds.
    std::optional<std::vector<ByteString>> order() const;
    bool hasRecordedOrder() const noexcept;
    /// True for a root dictionary read with a key subset.
    bool isPartial() const noexcept;

    /// Number of bytes, elements or entries; the byte count of a string.
    std::size_t count() const noexcept;

    /// The value under a key of a dictionary; nullptr when absent or not a dictionary. The pointer is valid
    /// while this value lives unchanged.
    const PropertyList* find(std::string_view key) const noexcept;
    const PropertyList* find(const ByteString& key) const noexcept { return find(key.value()); }
    const PropertyList* find(const char* key) const noexcept { return find(std::string_view(key)); }
    const PropertyList* find(const std::string& key) const noexcept { return find(std::string_view(key)); }
    /// The element at a position of an array; nullptr when out of range or not an array.
    const PropertyList* at(std::ptrdiff_t index) const noexcept;
    /// The same as copies.
    std::optional<PropertyList> operator[](std::string_view key) const;
    std::optional<PropertyList> operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    std::optional<PropertyList> operator[](const ByteString& key) const { return (*this)[key.value()]; }
    std::optional<PropertyList> operator[](std::ptrdiff_t index) const;
    std::optional<PropertyList> operator[](int index) const { return (*this)[static_cast<std::ptrdiff_t>(index)]; }
    /// The text of the string under a key (see stringView for its lifetime).
    std::optional<std::string_view> stringAt(std::string_view key) const noexcept;

    /// The number an unquoted numeric string stands for.
    std::optional<Number> numberValue() const;

    // MARK: Editing (copy on write)

    /// Replaces the value of a key, keeping the stored key (its place and quoting); a new key is added after the
    /// others (or in ascending place when the dictionary records no order). Precondition: a dictionary.
    void set(const Key& key, PropertyList value);
    /// Removes a key; false when it was absent. Precondition: a dictionary.
    bool remove(std::string_view key);
    /// The value under a key, for editing in place; nullptr when absent or not a dictionary. Valid until the
    /// next structural change of this dictionary.
    PropertyList* findMutable(std::string_view key);
    /// Replaces, inserts, appends or removes an element. Precondition: an array and a position in range.
    void setElement(std::size_t index, PropertyList value);
    void insert(std::size_t index, PropertyList value);
    void append(PropertyList value);
    void removeElement(std::size_t index);
    /// The element at a position, for editing in place; nullptr when out of range or not an array.
    PropertyList* elementMutable(std::size_t index);
    void setStringOptions(StringOptions options);
    void setArrayOptions(ArrayOptions options);
    void setDictionaryOptions(DictionaryOptions options);

    // MARK: Writing

    /// Appends the text of the value (and all it holds) at the configuration's level. Refused, with the buffer left
    /// as it was, only for a value that would not read back: a dictionary read with a key subset anywhere inside
    /// (std::logic_error: writing it would drop keys), or nesting deeper than maximumNestingDepth built by edits
    /// in place (std::length_error).
    void encode(std::string& buffer, const EncodingConfiguration& configuration) const;
    void encode(std::string& buffer) const;
    /// The text as a new string.
    std::string encoded() const;

    // The writer's pieces, for a second writer of the same text (they give the same bytes as encode).

    /// True when the text cannot be written bare: it is not empty and starts with "/" (a bare one would read as a
    /// comment) or has a byte outside A-Z a-z 0-9 $+-./:_ .
    static bool requiresQuoting(std::string_view text) noexcept;
    /// Entry b holds the two lower-case hexadecimal digits of b, high nibble first.
    static const std::array<std::array<char, 2>, 256>& hexadecimalASCIIDataEncodingMap() noexcept;
    static void encodeString(std::string_view text, std::string& buffer, bool prefersUnquoted,
                             std::optional<StringOptions::LineFeedEscaping> lineFeedEscaping,
                             bool escapedHorizontalTabsOctal);
    static void encodeString(const ByteString& string, std::string& buffer, bool prefersUnquoted,
                             std::optional<StringOptions::LineFeedEscaping> lineFeedEscaping,
                             bool escapedHorizontalTabsOctal) {
        encodeString(string.value(), buffer, prefersUnquoted, lineFeedEscaping, escapedHorizontalTabsOctal);
    }
    /// A key with its own options.
    static void encodeKey(const Key& key, std::string& buffer);
    static void encodeData(std::span<const std::uint8_t> bytes, std::string& buffer);
    static void encodeIndentation(const EncodingConfiguration& configuration, std::string& buffer);
    /// The array layout; `encodeElement(element, buffer, nestedConfiguration)` writes one element.
    template <class Elements, class EncodeElement>
    static void encodeArray(const Elements& elements, std::string& buffer, const EncodingConfiguration& configuration,
                            bool breakElementsOntoLines, bool trailingComma, bool spaceSeparator,
                            EncodeElement&& encodeElement);
    /// The dictionary layout over (key, value) pairs; `encodeValue(value, buffer, nestedConfiguration)`.
    template <class Pairs, class EncodeValue>
    static void encodeDictionary(const Pairs& pairs, std::string& buffer, const EncodingConfiguration& configuration,
                                 const std::optional<std::vector<ByteString>>& order, bool breakElementsOntoLines,
                                 EncodeValue&& encodeValue);
    /// The order in which a dictionary's keys are written: each key that `order` names and the dictionary holds,
    /// once, at its first mention, then the keys that `order` does not name, ascending (all ascending without an
    /// order). Answers positions into `keys`.
    static std::vector<std::size_t> dictionaryWriteOrder(std::span<const Key> keys,
                                                         const std::optional<std::vector<ByteString>>& order);

    // MARK: Comparing

    /// Value and formatting, keys' forms included: equal values are written alike. The structural diff calls
    /// two values equal by this rule alone.
    friend bool operator==(const PropertyList& a, const PropertyList& b) noexcept;
    /// Value alone, every option and recorded order ignored at every level. Values equal by value but not by ==
    /// differ in the structural diff as a change of formatting (a replacement).
    bool valueEquals(const PropertyList& other) const noexcept;
    PlainView plain() const;
    /// Agrees with ==.
    std::size_t hash() const noexcept;
    /// Agrees with valueEquals.
    std::size_t plainHash() const noexcept;
    /// The coded form: a string as its text (an unquoted decimal integer or number as a number), data as a list
    /// of bytes, an array as a list, a dictionary as an object keyed by the keys' texts. Formatting is not coded.
    nlohmann::json toJson() const;

    /// True when both are the very same shared storage (then they are equal in every way).
    bool isIdentical(const PropertyList& other) const noexcept { return word_ == other.word_; }

private:
    friend struct detail::PropertyListAccess;
    struct Adopt {};
    PropertyList(std::uint64_t word, Adopt) noexcept : SharedWord(word) {}
};

// MARK: - Option constants

inline constexpr PropertyList::StringOptions PropertyList::StringOptions::unquoted{1};
inline constexpr PropertyList::StringOptions PropertyList::StringOptions::escapedLineFeedsNamed{2};
inline constexpr PropertyList::StringOptions PropertyList::StringOptions::escapedLineFeedsLiteral{4};
inline constexpr PropertyList::StringOptions PropertyList::StringOptions::escapedLineFeedsOctal{8};
inline constexpr PropertyList::StringOptions PropertyList::StringOptions::escapedHorizontalTabsOctal{16};
inline constexpr PropertyList::ArrayOptions PropertyList::ArrayOptions::breakElementsOntoLines{1};
inline constexpr PropertyList::ArrayOptions PropertyList::ArrayOptions::trailingComma{2};
inline constexpr PropertyList::ArrayOptions PropertyList::ArrayOptions::spaceSeparator{4};
inline constexpr PropertyList::DictionaryOptions PropertyList::DictionaryOptions::breakElementsOntoLines{1};

// MARK: - Key

/// A dictionary key: its text and how the key itself was written. Equal and hashed by the text alone.
class PropertyList::Key : private detail::SharedWord {
public:
    Key() noexcept = default;
    Key(const ByteString& string, StringOptions options = {});
    Key(std::string_view text, StringOptions options = {}) : Key(ByteString(text), options) {}
    Key(const char* text, StringOptions options = {}) : Key(ByteString(text), options) {}
    Key(const std::string& text, StringOptions options = {}) : Key(ByteString(text), options) {}

    ByteString string() const;
    /// The text; points into this key's storage (short texts live inside the key object).
    std::string_view text() const noexcept;
    bool isASCII() const noexcept;
    StringOptions options() const noexcept;
    std::size_t hash() const noexcept;
    /// The coded form: the key's text.
    nlohmann::json toJson() const;

    friend bool operator==(const Key& a, const Key& b) noexcept;
    friend bool operator==(const Key& a, std::string_view text) noexcept { return a.text() == text; }
    friend bool operator==(const Key& a, const char* text) noexcept { return a.text() == std::string_view(text); }

private:
    friend struct detail::PropertyListAccess;
    struct Adopt {};
    Key(std::uint64_t word, Adopt) noexcept : SharedWord(word) {}
};

/// One entry of a dictionary.
struct PropertyList::Entry {
    Key key;
    PropertyList value;
    friend bool operator==(const Entry&, const Entry&) noexcept = default;
};

// MARK: - Errors

/// The kind of a parse failure.
class PropertyList::ContentError {
public:
    enum class Kind : std::uint8_t {
        illegalContent,
        octalCodeOverflowStringEscapeSequence,
        nonASCIIOctalCodeStringEscapeSequence,
        nonUnicodeScalarHexadecimalCodeStringEscapeSequence,
        nonHexadecimalHighByteData,
        nonHexadecimalLowByteData,
        illegalCommentStart,
        missingContent,
        oversuppliedContent,
        nonUTF8StringContents,
        incompleteHexadecimalCodeStringEscapeSequence,
        missingHexadecimalLowByteData,
        missingDataEnd,
        missingClosingQuote,
        missingClosingParenthesis,
        missingClosingBrace,
        nonStringKey,
        missingEqualSignInDictionary,
        missingSemicolonInDictionary,
        incompleteCommentStart,
        missingCommentEnd,
        /// Arrays and dictionaries nested deeper than maximumNestingDepth.
        nestingTooDeep,
    };

    constexpr explicit ContentError(Kind kind) noexcept : kind_(kind) {}
    /// A case whose payload is one byte (illegalContent, the data and comment-start errors).
    static constexpr ContentError withByte(Kind kind, std::uint8_t byte) noexcept {
        ContentError error(kind);
        error.value_ = byte;
        return error;
    }
    /// The octal escape errors with their three digits.
    static constexpr ContentError withOctalDigits(Kind kind, std::uint8_t d0, std::uint8_t d1,
                                                  std::uint8_t d2) noexcept {
        ContentError error(kind);
        error.digits_ = {d0, d1, d2};
        error.value_ = static_cast<std::uint16_t>(d0 * 64 + d1 * 8 + d2);
        return error;
    }
    /// The surrogate-scalar error with its 16-bit value.
    static constexpr ContentError withScalar(std::uint16_t value) noexcept {
        ContentError error(Kind::nonUnicodeScalarHexadecimalCodeStringEscapeSequence);
        error.value_ = value;
        return error;
    }

    constexpr Kind kind() const noexcept { return kind_; }
    /// The byte, the 16-bit value, or the value of the octal digits; 0 for cases without a payload.
    constexpr std::uint16_t value() const noexcept { return value_; }
    constexpr std::array<std::uint8_t, 3> octalDigits() const noexcept { return digits_; }
    /// The message, e.g. "Illegal character 0xA".
    std::string errorDescription() const;

    friend constexpr bool operator==(const ContentError&, const ContentError&) noexcept = default;

private:
    Kind kind_;
    std::array<std::uint8_t, 3> digits_{};
    std::uint16_t value_ = 0;
};

/// A parse failure with the line and column (both from 1, counted in bytes; only line feeds start lines).
class PropertyList::DecodingError : public std::exception {
public:
    DecodingError(ContentError contentError, std::int64_t line, std::int64_t column);
    const ContentError& contentError() const noexcept { return contentError_; }
    std::int64_t line() const noexcept { return line_; }
    std::int64_t column() const noexcept { return column_; }
    /// "[line:column] message".
    const std::string& errorDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    friend bool operator==(const DecodingError& a, const DecodingError& b) noexcept {
        return a.contentError_ == b.contentError_ && a.line_ == b.line_ && a.column_ == b.column_;
    }

private:
    ContentError contentError_;
    std::int64_t line_;
    std::int64_t column_;
    std::string description_;
};

// MARK: - Writer configuration

/// The indentation unit and the nesting level of the value being written.
class PropertyList::EncodingConfiguration {
public:
    class Indentation {
    public:
        static constexpr Indentation spaces(std::uint8_t count) noexcept { return Indentation(count); }
        static constexpr Indentation tabs() noexcept { return Indentation(0xFFFF); }

    private:
        friend class EncodingConfiguration;
        constexpr explicit Indentation(std::uint16_t code) noexcept : code_(code) {}
        std::uint16_t code_;
    };

    /// No indentation, level 0: the layout of Glyphs files.
    EncodingConfiguration() = default;
    EncodingConfiguration(std::optional<Indentation> indentation, int level = 0);

    /// The bytes of one indentation unit; nothing when no indentation is written.
    const std::optional<std::string>& indentation() const noexcept { return indentation_; }
    int level() const noexcept { return level_; }
    /// The same indentation one level deeper.
    EncodingConfiguration nested() const {
        EncodingConfiguration result = *this;
        ++result.level_;
        return result;
    }

private:
    std::optional<std::string> indentation_;
    int level_ = 0;
};

template <class Elements, class EncodeElement>
void PropertyList::encodeArray(const Elements& elements, std::string& buffer,
                               const EncodingConfiguration& configuration, bool breakElementsOntoLines,
                               bool trailingComma, bool spaceSeparator, EncodeElement&& encodeElement) {
    const auto nested = configuration.nested();
    buffer += '(';
    if (breakElementsOntoLines) {
        buffer += '\n';
    }
    bool first = true;
    for (const auto& element : elements) {
        if (!first) {
            buffer += ',';
            if (breakElementsOntoLines) {
                buffer += '\n';
            } else if (spaceSeparator) {
                buffer += ' ';
            }
        }
        first = false;
        if (breakElementsOntoLines) {
            encodeIndentation(nested, buffer);
        }
        encodeElement(element, buffer, nested);
    }
    if (!first) {
        if (trailingComma) {
            buffer += ',';
        }
        if (breakElementsOntoLines) {
            buffer += '\n';
        }
    }
    if (breakElementsOntoLines) {
        encodeIndentation(configuration, buffer);
    }
    buffer += ')';
}

template <class Pairs, class EncodeValue>
void PropertyList::encodeDictionary(const Pairs& pairs, std::string& buffer, const EncodingConfiguration& configuration,
                                    const std::optional<std::vector<ByteString>>& order, bool breakElementsOntoLines,
                                    EncodeValue&& encodeValue) {
    std::vector<Key> keys;
    std::vector<const typename Pairs::value_type*> items;
    for (const auto& pair : pairs) {
        keys.push_back(pair.first);
        items.push_back(&pair);
    }
    const auto nested = configuration.nested();
    buffer += '{';
    if (breakElementsOntoLines) {
        buffer += '\n';
    }
    for (std::size_t index : dictionaryWriteOrder(keys, order)) {
        if (breakElementsOntoLines) {
            encodeIndentation(nested, buffer);
        }
        encodeKey(keys[index], buffer);
        buffer += " = ";
        encodeValue(items[index]->second, buffer, nested);
        buffer += ';';
        if (breakElementsOntoLines) {
            buffer += '\n';
        }
    }
    if (breakElementsOntoLines) {
        encodeIndentation(configuration, buffer);
    }
    buffer += '}';
}

// MARK: - Value-only view

/// A value compared and hashed by value alone, every formatting detail ignored at every level.
class PropertyList::PlainView {
public:
    explicit PlainView(PropertyList value) noexcept : value_(std::move(value)) {}
    const PropertyList& value() const noexcept { return value_; }
    friend bool operator==(const PlainView& a, const PlainView& b) noexcept { return a.value_.valueEquals(b.value_); }
    std::size_t hash() const noexcept { return value_.plainHash(); }

private:
    PropertyList value_;
};

inline PropertyList::PlainView PropertyList::plain() const {
    return PlainView(*this);
}

} // namespace quorvel

template <> struct std::hash<quorvel::PropertyList> {
    std::size_t operator()(const quorvel::PropertyList& value) const noexcept { return value.hash(); }
};
template <> struct std::hash<quorvel::PropertyList::Key> {
    std::size_t operator()(const quorvel::PropertyList::Key& key) const noexcept { return key.hash(); }
};
template <> struct std::hash<quorvel::PropertyList::PlainView> {
    std::size_t operator()(const quorvel::PropertyList::PlainView& view) const noexcept { return view.hash(); }
};
