// The parser: one forward pass of recursive descent over the bytes, building values into one arena.

#include "plist/Access.hpp"
#include "plist/ByteClasses.hpp"

#include "foundation/Unicode.hpp"
#include "foundation/WorkPool.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>

namespace quorvel {

using namespace detail;

namespace {

using Kind = PropertyList::ContentError::Kind;
using ContentError = PropertyList::ContentError;
using StringOptions = PropertyList::StringOptions;

constexpr std::array<std::int8_t, 256> hexTable = [] {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int c = 0; c < 10; ++c) {
        table['0' + c] = static_cast<std::int8_t>(c);
    }
    for (int c = 0; c < 6; ++c) {
        table['a' + c] = static_cast<std::int8_t>(10 + c);
        table['A' + c] = static_cast<std::int8_t>(10 + c);
    }
    return table;
}();

/// Bytes that may begin white space or a comment.
constexpr std::array<bool, 256> triviaStartBytes = [] {
    std::array<bool, 256> table{};
    for (int c : {int(' '), int('\t'), int('\n'), int('\v'), int('\f'), int('\r'), int('/'), 0xE2}) {
        table[c] = true;
    }
    return table;
}();

/// The parser's own copy: internal, so the hot loops address it directly instead of through the symbol table.
constexpr std::array<bool, 256> unquotedBytes = unquotedStringBytes;

/// A failure with the byte offset at which the parser stood.
struct Failure {
    ContentError error;
    std::size_t position;
};

/// Well-formed UTF-8, by the engine's one validator.
bool isValidUTF8(const unsigned char* p, const unsigned char* end) noexcept {
    return unicode::isValidUTF8(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)));
}

void appendUTF8(std::string& out, std::uint32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

class Reader {
public:
    Reader(std::string_view text, const std::vector<std::string>* topLevelKeys)
        : begin_(reinterpret_cast<const unsigned char*>(text.data())), p_(begin_), end_(begin_ + text.size()),
          arena_(Arena::make()), topLevelKeys_(topLevelKeys), stack_(std::move(spareStack())) {
        stack_.clear();
    }

    ~Reader() {
        if (arena_ && arena_->owners.fetch_sub(1) == 1) {
            delete arena_;
        }
        // The next parse on this thread starts with the room this one grew, unless it grew very large.
        if (stack_.capacity() <= spareStackLimit) {
            spareStack() = std::move(stack_);
        }
    }

    PropertyList parseWhole() {
        const std::uint64_t root = value(topLevelKeys_, false);
        skipTrivia();
        if (p_ < end_) {
            fail(ContentError(Kind::oversuppliedContent));
        }
        if (wordOwnsStorage(root)) {
            // The root word takes over the arena's one owner.
            arena_ = nullptr;
        }
        return Access::adopt(root);
    }

    std::size_t position() const noexcept { return static_cast<std::size_t>(p_ - begin_); }

private:
    [[noreturn]] void fail(ContentError error) const { throw Failure{error, position()}; }

    static constexpr std::size_t spareStackLimit = 1 << 16;
    static std::vector<std::uint64_t>& spareStack() {
        thread_local std::vector<std::uint64_t> spare;
        return spare;
    }

    // MARK: Trivia

    /// Most calls stand on a value or a delimiter already: those return without entering the loop.
    void skipTrivia() {
        if (p_ < end_ && triviaStartBytes[*p_]) {
            // One space or line break before the next token is the usual layout: no loop, no call.
            if ((*p_ == ' ' || *p_ == '\n') && end_ - p_ >= 2 && !triviaStartBytes[p_[1]]) {
                ++p_;
                return;
            }
            skipTriviaRun();
        }
    }

    [[gnu::noinline]] void skipTriviaRun() {
        const unsigned char* p = p_;
        while (p < end_) {
            const unsigned char c = *p;
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                ++p;
            } else if (c == '/') {
                p_ = p;
                comment();
                p = p_;
            } else if (c == 0xE2 && end_ - p >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
                p += 3;
            } else {
                break;
            }
        }
        p_ = p;
    }

    void skipWhitespace() noexcept {
        while (p_ < end_) {
            const unsigned char c = *p_;
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                ++p_;
            } else if (c == 0xE2 && isSeparatorSequence()) {
                p_ += 3;
            } else {
                return;
            }
        }
    }

    /// U+2028 or U+2029 at the cursor.
    bool isSeparatorSequence() const noexcept {
        return end_ - p_ >= 3 && p_[1] == 0x80 && (p_[2] == 0xA8 || p_[2] == 0xA9);
    }

    void comment() {
        ++p_;
        if (p_ >= end_) {
            fail(ContentError(Kind::incompleteCommentStart));
        }
        const unsigned char kind = *p_++;
        if (kind == '/') {
            while (p_ < end_) {
                const unsigned char c = *p_;
                if (c == '\n' || c == '\r' || (c == 0xE2 && isSeparatorSequence())) {
                    return;
                }
                ++p_;
            }
            return;
        }
        if (kind == '*') {
            for (const unsigned char* q = p_; end_ - q >= 2; ++q) {
                if (q[0] == '*' && q[1] == '/') {
                    p_ = q + 2;
                    return;
                }
            }
            p_ = end_;
            fail(ContentError(Kind::missingCommentEnd));
        }
        fail(ContentError::withByte(Kind::illegalCommentStart, kind));
    }

    // MARK: Values

    [[gnu::always_inline]] std::uint64_t value(const std::vector<std::string>* keySubset, bool skipping) {
        skipTrivia();
        if (p_ >= end_) {
            fail(ContentError(Kind::missingContent));
        }
        const unsigned char c = *p_;
        if (unquotedBytes[c]) {
            return unquoted(skipping);
        }
        switch (c) {
        case '"':
        case '\'':
            return quoted(skipping);
        case '{': {
            const auto result = dictionary(keySubset, skipping);
            skipTrivia();
            return result;
        }
        case '(': {
            const auto result = array(skipping);
            skipTrivia();
            return result;
        }
        case '<':
            return data(skipping);
        default:
            fail(ContentError::withByte(Kind::illegalContent, c));
        }
    }

    [[gnu::always_inline]] std::uint64_t unquoted(bool skipping) {
        const unsigned char* start = p_;
        const unsigned char* p = p_;
        while (p < end_ && unquotedBytes[*p]) {
            ++p;
        }
        p_ = p;
        if (skipping) {
            return makeInlineString({}, true, StringOptions::unquoted.rawValue());
        }
        return markedPlain(
            stringWord(start, static_cast<std::size_t>(p_ - start), true, StringOptions::unquoted.rawValue()));
    }

    /// A string word for source bytes: short texts are loaded into the word with one read when the buffer allows.
    [[gnu::always_inline]] std::uint64_t stringWord(const unsigned char* start, std::size_t length, bool ascii,
                                                    std::uint8_t options) {
        if (length <= inlineCapacity && end_ - start >= 8) {
            std::uint64_t raw;
            std::memcpy(&raw, start, 8);
            raw &= (std::uint64_t(1) << (8 * length)) - 1;
            return (raw << 16) | (static_cast<std::uint64_t>(length) << 3) | (ascii ? inlineASCIIBit : 0) |
                   (static_cast<std::uint64_t>(options) << 8);
        }
        return blockStringWord(start, length, ascii, options);
    }

    [[gnu::noinline]] std::uint64_t blockStringWord(const unsigned char* start, std::size_t length, bool ascii,
                                                    std::uint8_t options) {
        const std::size_t padded = alignedTo8(length);
        if (static_cast<std::size_t>(end_ - start) < padded) {
            return makeArenaStringWord(*arena_, std::string_view(reinterpret_cast<const char*>(start), length), ascii,
                                       options);
        }
        // Whole words, padding included, instead of a call to copy a few bytes.
        auto* block = static_cast<BlockHeader*>(arena_->allocate(sizeof(BlockHeader) + padded));
        *block = BlockHeader{0, 0, static_cast<std::uint32_t>(length)};
        auto* to = reinterpret_cast<unsigned char*>(block + 1);
        for (std::size_t i = 0; i < padded; i += 8) {
            std::memcpy(to + i, start + i, 8);
        }
        return makeBlockWord(block, WordTag::string, options, true) | (ascii ? blockASCIIBit : 0);
    }

    /// The end of a quoted run (the quote, a backslash or the end of the text), eight bytes at a time.
    [[gnu::always_inline]] const unsigned char* scanQuotedRun(const unsigned char* q, unsigned char quote, bool& ascii,
                                                              bool& carriageReturn) const noexcept {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        const std::uint64_t quotes = ones * quote;
        const std::uint64_t backslashes = ones * '\\';
        const std::uint64_t returns = ones * '\r';
        auto matches = [](std::uint64_t x, std::uint64_t pattern) {
            const std::uint64_t y = x ^ pattern;
            return (y - ones) & ~y & highs;
        };
        while (end_ - q >= 8) {
            std::uint64_t x;
            std::memcpy(&x, q, 8);
            const std::uint64_t stops = matches(x, quotes) | matches(x, backslashes);
            if (stops == 0) {
                ascii = ascii && (x & highs) == 0;
                carriageReturn = carriageReturn || matches(x, returns) != 0;
                q += 8;
                continue;
            }
            // The lowest flagged byte is exact (a false match needs a true one below it): only the bytes below it
            // count for the notes.
            const int stop = __builtin_ctzll(stops) >> 3;
            const std::uint64_t below = stop == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * stop);
            ascii = ascii && (x & highs & below) == 0;
            carriageReturn = carriageReturn || (matches(x, returns) & below) != 0;
            return q + stop;
        }
        while (q < end_ && *q != quote && *q != '\\') {
            ascii = ascii && *q < 0x80;
            carriageReturn = carriageReturn || *q == '\r';
            ++q;
        }
        return q;
    }

    /// A double-quoted string without escapes or raw carriage returns here; any other one in quotedWithEscapes.
    [[gnu::always_inline]] std::uint64_t quoted(bool skipping) {
        if (*p_ != '"') {
            return quotedWithEscapes(skipping);
        }
        const unsigned char* runStart = p_ + 1;
        bool ascii = true;
        bool carriageReturn = false;
        const unsigned char* q = scanQuotedRun(runStart, '"', ascii, carriageReturn);
        if (q >= end_ || *q != '"' || carriageReturn) {
            return quotedWithEscapes(skipping);
        }
        if (skipping) {
            p_ = q + 1;
            return makeInlineString({}, true, 0);
        }
        if (!ascii && !isValidUTF8(runStart, q)) {
            p_ = q;
            fail(ContentError(Kind::nonUTF8StringContents));
        }
        p_ = q + 1;
        return markedPlain(stringWord(runStart, static_cast<std::size_t>(q - runStart), ascii, 0));
    }

    [[gnu::noinline]] std::uint64_t quotedWithEscapes(bool skipping) {
        const unsigned char quote = *p_++;
        const unsigned char* runStart = p_;
        bool escaped = false;
        bool ascii = true;
        bool tabOctal = false;
        bool rawCarriageReturn = false;
        std::uint8_t lineFeedForm = 0;
        scratch_.clear();
        while (true) {
            // One pass finds the end of the run and notes non-ASCII bytes and raw carriage returns on the way.
            bool runASCII = true;
            const unsigned char* q = scanQuotedRun(p_, quote, runASCII, rawCarriageReturn);
            if (!skipping) {
                if (!runASCII) {
                    if (!isValidUTF8(p_, q)) {
                        p_ = q;
                        fail(ContentError(Kind::nonUTF8StringContents));
                    }
                    ascii = false;
                }
                if (escaped) {
                    scratch_.append(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(q - p_));
                }
            }
            p_ = q;
            if (p_ >= end_) {
                fail(ContentError(Kind::missingClosingQuote));
            }
            if (*p_ == quote) {
                break;
            }
            // An escape.
            if (!escaped && !skipping) {
                scratch_.assign(reinterpret_cast<const char*>(runStart), static_cast<std::size_t>(p_ - runStart));
            }
            escaped = true;
            ++p_;
            if (p_ >= end_) {
                fail(ContentError(Kind::missingClosingQuote));
            }
            const unsigned char e = *p_++;
            switch (e) {
            case 'a':
                scratch_ += '\a';
                break;
            case 'b':
                scratch_ += '\b';
                break;
            case 'e':
                scratch_ += '\x1B';
                break;
            case 'f':
                scratch_ += '\f';
                break;
            case 'n':
                scratch_ += '\n';
                lineFeedForm = StringOptions::escapedLineFeedsNamed.rawValue();
                break;
            case 'r':
                scratch_ += '\r';
                break;
            case 't':
                scratch_ += '\t';
                break;
            case 'v':
                scratch_ += '\v';
                break;
            case '\n':
                scratch_ += '\n';
                lineFeedForm = StringOptions::escapedLineFeedsLiteral.rawValue();
                break;
            case 'U': {
                std::uint32_t scalar = 0;
                for (int i = 0; i < 4; ++i) {
                    if (p_ >= end_) {
                        fail(ContentError(Kind::incompleteHexadecimalCodeStringEscapeSequence));
                    }
                    const auto digit = hexTable[*p_++];
                    if (digit < 0) {
                        fail(ContentError(Kind::incompleteHexadecimalCodeStringEscapeSequence));
                    }
                    scalar = scalar * 16 + static_cast<std::uint32_t>(digit);
                }
                if (scalar >= 0xD800 && scalar <= 0xDFFF) {
                    fail(ContentError::withScalar(static_cast<std::uint16_t>(scalar)));
                }
                appendUTF8(scratch_, scalar);
                ascii = ascii && scalar < 0x80;
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    std::uint8_t digits[3] = {static_cast<std::uint8_t>(e - '0'), 0, 0};
                    int count = 1;
                    while (count < 3 && p_ < end_ && *p_ >= '0' && *p_ <= '7') {
                        digits[count++] = static_cast<std::uint8_t>(*p_++ - '0');
                    }
                    std::uint32_t code = 0;
                    for (int i = 0; i < count; ++i) {
                        code = code * 8 + digits[i];
                    }
                    if (count == 3 && digits[0] >= 4) {
                        fail(ContentError::withOctalDigits(Kind::octalCodeOverflowStringEscapeSequence, digits[0],
                                                           digits[1], digits[2]));
                    }
                    if (count == 3 && digits[0] >= 2) {
                        fail(ContentError::withOctalDigits(Kind::nonASCIIOctalCodeStringEscapeSequence, digits[0],
                                                           digits[1], digits[2]));
                    }
                    scratch_ += static_cast<char>(code);
                    if (code == 9) {
                        tabOctal = true;
                    } else if (code == 10) {
                        lineFeedForm = StringOptions::escapedLineFeedsOctal.rawValue();
                    }
                } else {
                    // Any other byte stands for the character of its value (U+0080 to U+00FF above ASCII).
                    appendUTF8(scratch_, e);
                    ascii = ascii && e < 0x80;
                }
                break;
            }
        }
        const unsigned char* runEnd = p_;
        ++p_; // the closing quote
        const std::uint8_t options = static_cast<std::uint8_t>(
            lineFeedForm | (tabOctal ? StringOptions::escapedHorizontalTabsOctal.rawValue() : 0));
        if (skipping) {
            return makeInlineString({}, true, options);
        }
        const std::string_view text = escaped ? std::string_view(scratch_)
                                              : std::string_view(reinterpret_cast<const char*>(runStart),
                                                                 static_cast<std::size_t>(runEnd - runStart));
        // Keep the source text where the writer's form would not give it back.
        const std::string_view source(reinterpret_cast<const char*>(runStart - 1),
                                      static_cast<std::size_t>(p_ - runStart + 1));
        bool verbatim = quote != '"' || rawCarriageReturn;
        if (!verbatim && escaped) {
            check_.clear();
            const auto stringOptions = StringOptions(options);
            PropertyList::encodeString(text, check_, false, stringOptions.lineFeedEscaping(),
                                       stringOptions.contains(StringOptions::escapedHorizontalTabsOctal));
            verbatim = check_ != source;
        }
        if (verbatim) {
            return makeArenaVerbatimWord(*arena_, WordTag::string, text, source, ascii, options);
        }
        if (!escaped) {
            return markedPlain(stringWord(runStart, static_cast<std::size_t>(runEnd - runStart), ascii, options));
        }
        return makeArenaStringWord(*arena_, text, ascii, options);
    }

    [[gnu::noinline]] std::uint64_t data(bool skipping) {
        const unsigned char* start = p_;
        ++p_;
        skipWhitespace();
        scratch_.clear();
        while (p_ < end_ && *p_ != '>') {
            const unsigned char highByte = *p_++;
            const auto high = hexTable[highByte];
            if (high < 0) {
                fail(ContentError::withByte(Kind::nonHexadecimalHighByteData, highByte));
            }
            skipWhitespace();
            if (p_ >= end_) {
                fail(ContentError(Kind::missingHexadecimalLowByteData));
            }
            if (*p_ == '>') {
                ++p_;
                fail(ContentError(Kind::missingHexadecimalLowByteData));
            }
            const unsigned char lowByte = *p_++;
            const auto low = hexTable[lowByte];
            if (low < 0) {
                fail(ContentError::withByte(Kind::nonHexadecimalLowByteData, lowByte));
            }
            if (!skipping) {
                scratch_ += static_cast<char>(high * 16 + low);
            }
            skipWhitespace();
        }
        if (p_ >= end_) {
            fail(ContentError(Kind::missingDataEnd));
        }
        ++p_;
        if (skipping) {
            scratch_.clear();
        }
        // Spaces or upper-case digits are kept as written.
        const std::string_view source(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
        if (!skipping && source.size() != 2 + 2 * scratch_.size()) {
            return makeArenaVerbatimWord(*arena_, WordTag::data, scratch_, source, false, 0);
        }
        if (!skipping) {
            for (char c : source) {
                if (c >= 'A' && c <= 'F') {
                    return makeArenaVerbatimWord(*arena_, WordTag::data, scratch_, source, false, 0);
                }
            }
        }
        auto* block = static_cast<BlockHeader*>(arena_->allocate(sizeof(BlockHeader) + scratch_.size()));
        *block = BlockHeader{0, 0, static_cast<std::uint32_t>(scratch_.size())};
        std::memcpy(block + 1, scratch_.data(), scratch_.size());
        return makeBlockWord(block, WordTag::data, 0, true);
    }

    void enter() {
        if (++depth_ > PropertyList::maximumNestingDepth) {
            fail(ContentError(Kind::nestingTooDeep));
        }
    }

    [[gnu::noinline]] std::uint64_t array(bool skipping) {
        enter();
        ++p_;
        std::uint8_t options = 0;
        if (p_ < end_ && *p_ == '\n') {
            options |= PropertyList::ArrayOptions::breakElementsOntoLines.rawValue();
        }
        skipTrivia();
        const std::size_t base = stack_.size();
        bool afterComma = false;
        while (true) {
            if (p_ < end_ && *p_ == ')') {
                break;
            }
            const auto element = value(nullptr, skipping);
            if (!skipping) {
                stack_.push_back(element);
            }
            afterComma = false;
            skipTrivia();
            if (p_ >= end_ || *p_ != ',') {
                break;
            }
            ++p_;
            if (p_ < end_ && *p_ == ' ') {
                ++p_;
                options |= PropertyList::ArrayOptions::spaceSeparator.rawValue();
            }
            skipTrivia();
            afterComma = true;
        }
        if (p_ >= end_ || *p_ != ')') {
            fail(ContentError(Kind::missingClosingParenthesis));
        }
        ++p_;
        if (afterComma) {
            options |= PropertyList::ArrayOptions::trailingComma.rawValue();
        }
        --depth_;
        const std::size_t count = stack_.size() - base;
        auto* block = static_cast<BlockHeader*>(arena_->allocate(sizeof(BlockHeader) + 8 * count));
        int depth = 0;
        const std::uint64_t* elements = stack_.data() + base;
        for (std::size_t i = 0; i < count; ++i) {
            depth = std::max(depth, depthOf(elements[i]));
        }
        *block = BlockHeader{static_cast<std::uint16_t>(depth + 1), 0, static_cast<std::uint32_t>(count)};
        if (count > 0) {
            std::memcpy(block + 1, elements, 8 * count);
        }
        stack_.resize(base);
        return makeBlockWord(block, WordTag::array, options, true);
    }

    bool selects(const std::vector<std::string>& subset, const std::uint64_t& keyWord) const {
        const auto text = stringOf(keyWord);
        for (const auto& wanted : subset) {
            if (wanted == text) {
                return true;
            }
        }
        if (stringIsASCII(keyWord)) {
            return false;
        }
        for (const auto& wanted : subset) {
            if (unicode::canonicallyEquivalent(wanted, text)) {
                return true;
            }
        }
        return false;
    }

    [[gnu::noinline]] std::uint64_t dictionary(const std::vector<std::string>* keySubset, bool skipping) {
        enter();
        ++p_;
        std::uint8_t options = 0;
        if (p_ < end_ && *p_ == '\n') {
            options |= PropertyList::DictionaryOptions::breakElementsOntoLines.rawValue();
        }
        skipTrivia();
        const std::size_t base = stack_.size();
        // Key texts of entries that were skipped for the key subset, in place, for the recorded order.
        std::vector<std::uint64_t> allKeys;
        bool ascending = true;
        bool skippedAny = false;
        std::uint64_t previousKey = 0;
        std::size_t keyCount = 0;
        while (p_ >= end_ || *p_ != '}') {
            const auto key = value(nullptr, skipping);
            if (!isStringWord(key)) {
                fail(ContentError(Kind::nonStringKey));
            }
            const bool skipValue = skipping || (keySubset && !selects(*keySubset, key));
            if (!skipping) {
                if (keyCount > 0 && ascending && !keyLess(previousKey, key)) {
                    ascending = false;
                }
                previousKey = key;
                ++keyCount;
                if (keySubset) {
                    allKeys.push_back(key);
                }
            }
            skipTrivia();
            if (p_ >= end_ || *p_ != '=') {
                fail(ContentError(Kind::missingEqualSignInDictionary));
            }
            ++p_;
            skipTrivia();
            const auto entryValue = value(nullptr, skipValue);
            skipTrivia();
            if (p_ >= end_ || *p_ != ';') {
                fail(ContentError(Kind::missingSemicolonInDictionary));
            }
            ++p_;
            skipTrivia();
            if (!skipValue) {
                stack_.push_back(key);
                stack_.push_back(entryValue);
            } else if (!skipping) {
                skippedAny = true;
            }
        }
        ++p_;
        --depth_;
        if (skipping) {
            stack_.resize(base);
            return emptyDictionary(options);
        }
        return buildDictionary(base, options, ascending, skippedAny, allKeys);
    }

    std::uint64_t emptyDictionary(std::uint8_t options) {
        auto* block = static_cast<BlockHeader*>(arena_->allocate(sizeof(BlockHeader) + sizeof(DictionaryHeader)));
        *block = BlockHeader{1, 0, 0};
        *reinterpret_cast<DictionaryHeader*>(block + 1) = DictionaryHeader{0, 0};
        return makeBlockWord(block, WordTag::dictionary, options, true);
    }

    /// The dictionary of the key/value pairs on the stack from `base`.
    std::uint64_t buildDictionary(std::size_t base, std::uint8_t options, bool ascending, bool partial,
                                  const std::vector<std::uint64_t>& allKeys) {
        std::uint64_t* pairs = stack_.data() + base;
        std::size_t count = (stack_.size() - base) / 2;
        // Source order of all keys, when it differs from the stored entries.
        const std::uint64_t* order = nullptr;
        std::size_t orderCount = 0;
        std::vector<std::uint64_t> sourceKeys;
        std::vector<std::uint64_t> sourceValues;
        // Positions in ascending key order; sorting also finds repeated keys, which then stand side by side.
        std::vector<std::uint32_t> sorted;
        if (!ascending) {
            bool repeats = false;
            if (count <= 16) {
                repeats = hasDuplicateKeys(pairs, count);
            } else {
                sorted = sortedByKey(pairs, count);
                for (std::size_t i = 1; i < count && !repeats; ++i) {
                    repeats = stringOf(pairs[2 * sorted[i - 1]]) == stringOf(pairs[2 * sorted[i]]);
                }
            }
            if (repeats) {
                sourceKeys.reserve(count);
                sourceValues.reserve(count);
                for (std::size_t i = 0; i < count; ++i) {
                    sourceKeys.push_back(pairs[2 * i]);
                    sourceValues.push_back(pairs[2 * i + 1]);
                }
                count = mergeDuplicateKeys(pairs, count);
                order = sourceKeys.data();
                orderCount = sourceKeys.size();
                sorted.clear(); // positions changed
            }
            if (partial) {
                order = allKeys.data();
                orderCount = allKeys.size();
                sourceValues.clear();
            }
        }
        const std::size_t valueCount = sourceValues.size();
        const bool indexed = !ascending && count > dictionaryKeyIndexThreshold;
        const std::size_t indexWords = indexed ? (count + 1) / 2 : 0;
        auto* block = static_cast<BlockHeader*>(arena_->allocate(
            sizeof(BlockHeader) + sizeof(DictionaryHeader) + 16 * count + 8 * (orderCount + valueCount + indexWords)));
        int depth = 0;
        for (std::size_t i = 0; i < count; ++i) {
            depth = std::max(depth, depthOf(pairs[2 * i + 1]));
        }
        for (const auto value : sourceValues) {
            depth = std::max(depth, depthOf(value));
        }
        std::uint16_t flags = 0;
        if (!ascending) {
            flags |= dictionaryHasOrder;
        }
        if (order) {
            flags |= dictionaryIrregularOrder;
        }
        if (partial) {
            flags |= dictionaryPartial;
        }
        *block = BlockHeader{static_cast<std::uint16_t>(depth + 1), flags, static_cast<std::uint32_t>(count)};
        *reinterpret_cast<DictionaryHeader*>(block + 1) =
            DictionaryHeader{static_cast<std::uint32_t>(orderCount),
                             (valueCount > 0 ? dictionaryOrderHasValues : 0) | (indexed ? dictionaryHasKeyIndex : 0)};
        auto* words = const_cast<std::uint64_t*>(dictionaryWords(block));
        if (count > 0) {
            std::memcpy(words, pairs, 16 * count);
        }
        if (orderCount > 0) {
            std::memcpy(words + 2 * count, order, 8 * orderCount);
        }
        if (valueCount > 0) {
            std::memcpy(words + 2 * count + orderCount, sourceValues.data(), 8 * valueCount);
        }
        if (indexed) {
            auto* index = reinterpret_cast<std::uint32_t*>(words + 2 * count + orderCount + valueCount);
            if (sorted.size() != count) {
                sorted = sortedByKey(words, count);
            }
            std::memcpy(index, sorted.data(), 4 * count);
        }
        stack_.resize(base);
        return makeBlockWord(block, WordTag::dictionary, options, true);
    }

    /// A key's first eight bytes, first byte highest, zero past the end: keys compare as these do, unless equal.
    static std::uint64_t keyPrefix(const std::uint64_t& word) noexcept {
        if (tagOf(word) == WordTag::inlineString) {
            return __builtin_bswap64(word) << 16;
        }
        // Blocks are padded to eight bytes, and longer keys than inline ones have at least seven.
        const BlockHeader* block = blockOf(word);
        std::uint64_t raw;
        std::memcpy(&raw, blockBytes(block), 8);
        if (block->count < 8) {
            raw &= (std::uint64_t{1} << (8 * block->count)) - 1;
        }
        return __builtin_bswap64(raw);
    }

    /// Byte order of two key texts.
    static bool keyLess(const std::uint64_t& a, const std::uint64_t& b) noexcept {
        const std::uint64_t x = keyPrefix(a);
        const std::uint64_t y = keyPrefix(b);
        if (x != y) {
            return x < y;
        }
        return stringOf(a) < stringOf(b);
    }

    static bool sameKey(const std::uint64_t& a, const std::uint64_t& b) noexcept {
        return stringIsASCII(a) == stringIsASCII(b) && stringOf(a) == stringOf(b);
    }

    /// For a few keys: any two the same.
    static bool hasDuplicateKeys(const std::uint64_t* pairs, std::size_t count) {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (sameKey(pairs[2 * i], pairs[2 * j])) {
                    return true;
                }
            }
        }
        return false;
    }

    /// The positions of the keys of `count` key/value pairs in ascending byte order of the keys. A million keys
    /// sorted through their words jump across the whole dictionary at each comparison; each key's first eight
    /// bytes, big-endian, sit beside its position instead, so most comparisons read nothing else.
    static std::vector<std::uint32_t> sortedByKey(const std::uint64_t* pairs, std::size_t count) {
        struct Entry {
            std::uint64_t prefix;
            std::uint32_t position;
        };
        std::vector<Entry> entries(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto text = stringOf(pairs[2 * i]);
            std::uint64_t prefix = 0;
            const std::size_t length = std::min<std::size_t>(text.size(), 8);
            for (std::size_t b = 0; b < length; ++b) {
                prefix |= std::uint64_t{static_cast<unsigned char>(text[b])} << (56 - 8 * b);
            }
            entries[i] = Entry{prefix, static_cast<std::uint32_t>(i)};
        }
        // Zero padding sorts below every byte, so prefixes order as the texts do and equal ones decide nothing.
        // A merge sort: numbered keys ("k0" … "k999999") drive the quicksort into its heap-sort fallback.
        std::stable_sort(entries.begin(), entries.end(), [pairs](const Entry& a, const Entry& b) {
            if (a.prefix != b.prefix) {
                return a.prefix < b.prefix;
            }
            return stringOf(pairs[2 * a.position]) < stringOf(pairs[2 * b.position]);
        });
        std::vector<std::uint32_t> positions(count);
        for (std::size_t i = 0; i < count; ++i) {
            positions[i] = entries[i].position;
        }
        return positions;
    }

    /// Folds repeated keys into their first place with the last value; answers the new count.
    /// Linear in the count: a million keys with one repeat must not compare every pair.
    static std::size_t mergeDuplicateKeys(std::uint64_t* pairs, std::size_t count) {
        // Short keys live inside their word, so the views are taken from a copy that is not rewritten.
        const std::vector<std::uint64_t> keys(pairs, pairs + 2 * count);
        std::unordered_map<std::string_view, std::size_t> places;
        places.reserve(count);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto [place, added] = places.try_emplace(stringOf(keys[2 * i]), kept);
            const std::size_t j = added ? kept : place->second;
            if (j < kept) {
                pairs[2 * j + 1] = pairs[2 * i + 1];
            } else {
                pairs[2 * kept] = pairs[2 * i];
                pairs[2 * kept + 1] = pairs[2 * i + 1];
                ++kept;
            }
        }
        return kept;
    }

    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    Arena* arena_;
    const std::vector<std::string>* topLevelKeys_;
    std::vector<std::uint64_t> stack_;
    std::string scratch_;
    std::string check_;
    int depth_ = 0;
};

PropertyList decodeText(std::string_view text, const std::vector<std::string>* topLevelKeys) {
    Reader reader(text, topLevelKeys);
    try {
        return reader.parseWhole();
    } catch (const Failure& failure) {
        std::int64_t line = 1;
        std::size_t lineStart = 0;
        const std::size_t position = std::min(failure.position, text.size());
        for (std::size_t i = 0; i < position; ++i) {
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        throw PropertyList::DecodingError(failure.error, line, static_cast<std::int64_t>(position - lineStart + 1));
    }
}

std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

PropertyList PropertyList::decode(std::string_view text) {
    return decodeText(text, nullptr);
}
PropertyList PropertyList::decode(std::span<const std::uint8_t> bytes) {
    return decodeText(asText(bytes), nullptr);
}
PropertyList PropertyList::decode(std::string_view text, const std::vector<std::string>& topLevelKeys) {
    return decodeText(text, &topLevelKeys);
}
PropertyList PropertyList::decode(std::span<const std::uint8_t> bytes, const std::vector<std::string>& topLevelKeys) {
    return decodeText(asText(bytes), &topLevelKeys);
}

std::future<PropertyList> PropertyList::decodeConcurrently(std::string text,
                                                           std::optional<std::vector<std::string>> topLevelKeys,
                                                           std::stop_token stop) {
    // The shared pool: a dropped future does not wait for the parse.
    return WorkPool::shared().submit(
        [text = std::move(text), keys = std::move(topLevelKeys)] { return decodeText(text, keys ? &*keys : nullptr); },
        std::move(stop));
}

} // namespace quorvel
