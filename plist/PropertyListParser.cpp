// The parser: one forward pass of recursive descent over the bytes, building values into one arena.

#include "plist/Access.hpp"
#include "plist/ByteClasses.hpp"
#include "plist/WordStack.hpp"

#include "foundation/Unicode.hpp"
#include "foundation/WorkPool.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
          arena_(Arena::make(expectedArenaBytes(text.size()))), topLevelKeys_(topLevelKeys), stack_(firstStack()) {
        stack_.clear();
    }

    ~Reader() {
        if (arena_ && arena_->owners.fetch_sub(1) == 1) {
            Arena::destroy(arena_);
        }
        // The next parse on this thread starts with the room this one grew, unless it grew very large.
        if (stack_.ownsBuffer() && stack_.capacity() <= spareStackLimit) {
            spareStack() = std::move(stack_);
        }
    }

    PropertyList parseWhole() {
        // The last byte that ends an unquoted run: runs that start before it need no check for the end.
        runStopLimit_ = end_;
        while (runStopLimit_ > begin_ && unquotedBytes[runStopLimit_[-1]]) {
            --runStopLimit_;
        }
        runStopLimit_ = runStopLimit_ > begin_ ? runStopLimit_ - 1 : begin_;
        const std::uint64_t root =
            topLevelKeys_ ? value<true>(p_, topLevelKeys_, false) : value<false>(p_, nullptr, false);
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
    [[noreturn]] void failAt(const unsigned char* p, ContentError error) {
        p_ = p;
        fail(error);
    }

    static constexpr std::size_t spareStackLimit = 1 << 18;
    /// Arena bytes for a source text, a little over what real fonts take (1.8 to 2.5 per byte).
    static constexpr std::size_t expectedArenaBytes(std::size_t textBytes) { return textBytes * 9 / 4; }
    /// Words of the stack's first buffer, inside the reader on the thread's stack: a small value's parse needs no
    /// fresh memory for it.
    static constexpr std::size_t firstStackWords = 1024;

    /// The room the last parse on this thread grew, else the reader's own buffer.
    WordStack firstStack() noexcept {
        if (spareStack().capacity() > 0) {
            return std::move(spareStack());
        }
        return WordStack(firstStackBuffer_, firstStackWords);
    }

public:
    static WordStack& spareStack() {
        thread_local WordStack spare;
        return spare;
    }

private:
    // MARK: Trivia

    // The loops over values keep their cursor in a local `p`, passed by reference to the helpers they inline, so
    // that it stays in a register: `p_` is in memory, and each byte written into a block might alias it. Code out
    // of line works on `p_`, set from the local before the call and read back after it.

    /// Most calls stand on a value or a delimiter already: those return without entering the loop.
    [[gnu::always_inline]] void skipTrivia(const unsigned char*& p) {
        if (p < end_ && triviaStartBytes[*p]) {
            // One space or line break before the next token is the usual layout: no loop, no call.
            if ((*p == ' ' || *p == '\n') && end_ - p >= 2 && !triviaStartBytes[p[1]]) {
                ++p;
                return;
            }
            p_ = p;
            skipTriviaRun();
            p = p_;
        }
    }
    void skipTrivia() { skipTrivia(p_); }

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

    /// `filtering`: a key subset or skipping may be asked for; a parse without a key subset never does, and its
    /// values are read by code built without those tests.
    template <bool filtering>
    [[gnu::always_inline]] std::uint64_t value(const unsigned char*& p, const std::vector<std::string>* keySubset,
                                               bool skipping) {
        skipTrivia(p);
        if (p >= end_) {
            failAt(p, ContentError(Kind::missingContent));
        }
        const unsigned char c = *p;
        if (unquotedBytes[c]) {
            return unquoted(p, skipping);
        }
        std::uint64_t result;
        switch (c) {
        case '"':
        case '\'':
            return quoted(p, skipping);
        case '{':
            p_ = p;
            result = dictionary<filtering>(keySubset, skipping);
            p = p_;
            skipTrivia(p);
            return result;
        case '(':
            if (!skipping && shortBareArray(p, result)) {
                skipTrivia(p);
                return result;
            }
            p_ = p;
            result = array<filtering>(skipping);
            p = p_;
            skipTrivia(p);
            return result;
        case '<':
            p_ = p;
            result = data(skipping);
            p = p_;
            return result;
        default:
            failAt(p, ContentError::withByte(Kind::illegalContent, c));
        }
    }

#if defined(__SSE2__)
    /// Bytes of `x` that may stand in an unquoted string, as a mask.
    static unsigned unquotedByteMask(__m128i x) noexcept {
        // Unsigned ranges by one signed compare each: the range's first byte moved to -128.
        const auto inRange = [](__m128i bytes, int first, int last) {
            const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - first)));
            return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + (last - first + 1))));
        };
        const __m128i letters = inRange(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 'z');
        const __m128i punctuationAndDigits = inRange(x, '-', ':'); // - . / 0-9 :
        const __m128i others =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('$')), _mm_cmpeq_epi8(x, _mm_set1_epi8('+'))),
                         _mm_cmpeq_epi8(x, _mm_set1_epi8('_')));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letters, punctuationAndDigits), others)));
    }
#endif

    /// A short array of short bare elements on one line, as format 3 writes a node ("(354,0,l)"): found with a few
    /// vector compares and written straight into its block. False, having read nothing, wherever a byte asks for
    /// the general steps.
    [[gnu::always_inline]] bool shortBareArray(const unsigned char*& p, std::uint64_t& result) {
#if defined(__SSE2__)
        if (end_ - p < 32 || depth_ >= PropertyList::maximumNestingDepth) {
            return false;
        }
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const unsigned closes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(')'))));
        if (closes == 0) {
            return false;
        }
        const unsigned close = closes & -closes;
        const unsigned inside = close - 1;
        const unsigned commas =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(',')))) & inside;
        const unsigned slashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('/'))));
        const unsigned starts = (1 | (commas << 1)) & (inside | close);
        const unsigned ends = commas | close;
        // Every byte bare or a comma; no empty element (nor an empty array, nor a trailing comma); no element that
        // begins a comment; none longer than an inline string.
        const unsigned runs = ~ends & inside;
        const unsigned longRuns =
            runs & (runs >> 1) & (runs >> 2) & (runs >> 3) & (runs >> 4) & (runs >> 5) & (runs >> 6);
        if (((unquotedByteMask(x) | commas) & inside) != inside || (starts & ends) != 0 || inside == 0 ||
            (starts & slashes) != 0 || longRuns != 0) {
            return false;
        }
        const std::size_t count = static_cast<std::size_t>(__builtin_popcount(commas)) + 1;
        auto* block = static_cast<BlockHeader*>(arena_->allocate(sizeof(BlockHeader) + 8 * count));
        *block = BlockHeader{1, 0, static_cast<std::uint32_t>(count)};
        auto* to = reinterpret_cast<std::uint64_t*>(block + 1);
        const unsigned char* elements = p + 1;
        unsigned remaining = ends;
        unsigned start = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned end = static_cast<unsigned>(__builtin_ctz(remaining));
            remaining &= remaining - 1;
            to[i] = inlinePlainWord(elements + start, end - start, true, StringOptions::unquoted.rawValue());
            start = end + 1;
        }
        p = elements + __builtin_ctz(close) + 1;
        result = makeBlockWord(block, WordTag::array, 0, true);
        return true;
#else
        (void)p;
        (void)result;
        return false;
#endif
    }

    /// The end of the unquoted run from `p`.
    [[gnu::always_inline]] const unsigned char* unquotedRunEnd(const unsigned char* p) const noexcept {
        if (p < runStopLimit_) [[likely]] {
            // A byte that ends the run stands at or before the limit.
            while (unquotedBytes[*p]) {
                ++p;
            }
            return p;
        }
        while (p < end_ && unquotedBytes[*p]) {
            ++p;
        }
        return p;
    }

    [[gnu::always_inline]] std::uint64_t unquoted(const unsigned char*& p, bool skipping) {
        const unsigned char* start = p;
        p = unquotedRunEnd(p);
        if (skipping) {
            return makeInlineString({}, true, StringOptions::unquoted.rawValue());
        }
        return plainStringWord<false>(start, static_cast<std::size_t>(p - start), true,
                                      StringOptions::unquoted.rawValue());
    }

    /// The inline word of a string written as it stands (see markedPlain) of up to six bytes, read with one load:
    /// eight bytes from `start` must be readable.
    [[gnu::always_inline]] static std::uint64_t inlinePlainWord(const unsigned char* start, std::size_t length,
                                                                bool ascii, std::uint8_t options) noexcept {
        std::uint64_t raw;
        std::memcpy(&raw, start, 8);
        raw &= (std::uint64_t(1) << (8 * length)) - 1;
        return (raw << 16) | (static_cast<std::uint64_t>(length) << 3) | (ascii ? inlineASCIIBit : 0) |
               (static_cast<std::uint64_t>(options) << 8) | inlinePlainBit;
    }

    /// The word of a string written as it stands (see markedPlain) from its source bytes: texts of up to sixteen
    /// bytes are loaded with whole-word reads when the buffer allows.
    template <bool twoWords = true>
    [[gnu::always_inline]] std::uint64_t plainStringWord(const unsigned char* start, std::size_t length, bool ascii,
                                                         std::uint8_t options) {
        if (length <= inlineCapacity && end_ - start >= 8) {
            return inlinePlainWord(start, length, ascii, options);
        }
        if (twoWords && length <= 16 && end_ - start >= 16) {
            // Most names and format 2's nodes: two words, padding included, without leaving the loop.
            auto* block = static_cast<BlockHeader*>(arena_->allocate(sizeof(BlockHeader) + alignedTo8(length)));
            *block = BlockHeader{0, 0, static_cast<std::uint32_t>(length)};
            auto* to = reinterpret_cast<unsigned char*>(block + 1);
            std::memcpy(to, start, 8);
            if (length > 8) {
                std::memcpy(to + 8, start + 8, 8);
            }
            return makeBlockWord(block, WordTag::string, options, true) | (ascii ? blockASCIIBit : 0) | blockPlainBit;
        }
        return markedPlain(blockStringWord(start, length, ascii, options));
    }

    [[gnu::noinline]] std::uint64_t blockStringWord(const unsigned char* start, std::size_t length, bool ascii,
                                                    std::uint8_t options) {
        // Up to 32 bytes (names, dates, format 2's points) in two moves of 16 that may overlap, without a loop or a
        // call, so that this path saves no registers.
        const std::size_t padded = alignedTo8(length);
        if (length - 1 < 32 && static_cast<std::size_t>(end_ - start) >= padded) {
            if (void* room = arena_->tryAllocate(sizeof(BlockHeader) + padded)) {
                auto* block = static_cast<BlockHeader*>(room);
                *block = BlockHeader{0, 0, static_cast<std::uint32_t>(length)};
                auto* to = reinterpret_cast<unsigned char*>(block + 1);
                if (padded >= 16) {
                    std::memcpy(to, start, 16);
                    std::memcpy(to + padded - 16, start + padded - 16, 16);
                } else {
                    std::memcpy(to, start, 8);
                }
                return makeBlockWord(block, WordTag::string, options, true) | (ascii ? blockASCIIBit : 0);
            }
        }
        return copiedStringWord(start, length, ascii, options);
    }

    [[gnu::noinline]] std::uint64_t copiedStringWord(const unsigned char* start, std::size_t length, bool ascii,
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
#if defined(__SSE2__)
        // Sixteen bytes at a time: most strings of a font end within the first sixteen.
        const __m128i quoteBytes = _mm_set1_epi8(static_cast<char>(quote));
        const __m128i backslashBytes = _mm_set1_epi8('\\');
        const __m128i returnBytes = _mm_set1_epi8('\r');
        while (end_ - q >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const unsigned stops = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, quoteBytes), _mm_cmpeq_epi8(x, backslashBytes))));
            const unsigned highs16 = static_cast<unsigned>(_mm_movemask_epi8(x));
            const unsigned returns16 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, returnBytes)));
            if (stops == 0) {
                ascii = ascii && highs16 == 0;
                carriageReturn = carriageReturn || returns16 != 0;
                q += 16;
                continue;
            }
            const unsigned below = (stops & -stops) - 1;
            ascii = ascii && (highs16 & below) == 0;
            carriageReturn = carriageReturn || (returns16 & below) != 0;
            return q + __builtin_ctz(stops);
        }
#endif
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
    [[gnu::always_inline]] std::uint64_t quoted(const unsigned char*& p, bool skipping) {
        const unsigned char* runStart = p + 1;
        bool ascii = true;
        bool carriageReturn = false;
        const unsigned char* q = *p == '"' ? scanQuotedRun(runStart, '"', ascii, carriageReturn) : p;
        if (q >= end_ || *q != '"' || carriageReturn) {
            p_ = p;
            const std::uint64_t result = quotedWithEscapes(skipping);
            p = p_;
            return result;
        }
        if (skipping) {
            p = q + 1;
            return makeInlineString({}, true, 0);
        }
        if (!ascii && !isValidUTF8(runStart, q)) {
            failAt(q, ContentError(Kind::nonUTF8StringContents));
        }
        p = q + 1;
        return plainStringWord(runStart, static_cast<std::size_t>(q - runStart), ascii, 0);
    }

    [[gnu::noinline]] std::uint64_t quotedWithEscapes(bool skipping) {
        const unsigned char quote = *p_++;
        const unsigned char* runStart = p_;
        bool escaped = false;
        bool ascii = true;
        bool tabOctal = false;
        bool rawCarriageReturn = false;
        std::uint8_t lineFeedForm = 0;
        // Every escape so far is the one the writer writes for its character under the options read (\", \\, a
        // line feed, \011, \015), and the line-feed escapes so far all have one form.
        bool canonical = true;
        std::uint8_t lineFeedForms = 0;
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
                canonical = false;
                break;
            case 'b':
                scratch_ += '\b';
                canonical = false;
                break;
            case 'e':
                scratch_ += '\x1B';
                canonical = false;
                break;
            case 'f':
                scratch_ += '\f';
                canonical = false;
                break;
            case 'n':
                scratch_ += '\n';
                lineFeedForm = StringOptions::escapedLineFeedsNamed.rawValue();
                lineFeedForms |= lineFeedForm;
                break;
            case 'r':
                scratch_ += '\r';
                canonical = false;
                break;
            case 't':
                scratch_ += '\t';
                canonical = false;
                break;
            case 'v':
                scratch_ += '\v';
                canonical = false;
                break;
            case '\n':
                scratch_ += '\n';
                lineFeedForm = StringOptions::escapedLineFeedsLiteral.rawValue();
                lineFeedForms |= lineFeedForm;
                break;
            case 'U': {
                canonical = false;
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
                        lineFeedForms |= lineFeedForm;
                    }
                    canonical = canonical && count == 3 && (code == 9 || code == 10 || code == 13);
                } else {
                    // Any other byte stands for the character of its value (U+0080 to U+00FF above ASCII).
                    appendUTF8(scratch_, e);
                    ascii = ascii && e < 0x80;
                    canonical = canonical && (e == '"' || e == '\\');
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
        // An escape the writer would not write, or two forms of line-feed escape, cannot come back from the text.
        bool verbatim = quote != '"' || rawCarriageReturn ||
                        (escaped && (!canonical || (lineFeedForms & (lineFeedForms - 1)) != 0));
        if (!verbatim && escaped) {
            // The writer's form is the source unless a raw line feed or tab would now be escaped.
            const auto raw = [&](char c) { return source.find(c) != std::string_view::npos; };
            if (!(lineFeedForms != 0 && raw('\n')) && !(tabOctal && raw('\t'))) {
                return makeArenaStringWord(*arena_, text, ascii, options);
            }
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
            return plainStringWord(runStart, static_cast<std::size_t>(runEnd - runStart), ascii, options);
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

    template <bool filtering> [[gnu::noinline]] std::uint64_t array(bool skipping) {
        if constexpr (!filtering) {
            skipping = false;
        }
        enter();
        const unsigned char* p = p_ + 1;
        std::uint8_t options = 0;
        if (p < end_ && *p == '\n') {
            options |= PropertyList::ArrayOptions::breakElementsOntoLines.rawValue();
        }
        skipTrivia(p);
        const std::size_t base = stack_.size();
        bool afterComma = false;
        while (true) {
            if (p < end_ && *p == ')') {
                break;
            }
            std::uint64_t element;
            if (p < end_ && unquotedBytes[*p]) {
                element = unquoted(p, skipping);
            } else if (p < end_ && *p == '"') {
                element = quoted(p, skipping);
            } else {
                element = value<filtering>(p, nullptr, skipping);
            }
            if (!skipping) {
                stack_.push_back(element);
            }
            afterComma = true;
            // The usual separators, "," before a bare or quoted element, or ",\n", without the general steps.
            if (end_ - p >= 3 && p[0] == ',') {
                const unsigned char next = p[1];
                if ((unquotedBytes[next] && next != '/') || next == '"') {
                    ++p;
                    continue;
                }
                if (next == '\n' && !triviaStartBytes[p[2]]) {
                    p += 2;
                    continue;
                }
            }
            afterComma = false;
            skipTrivia(p);
            if (p >= end_ || *p != ',') {
                break;
            }
            ++p;
            if (p < end_ && *p == ' ') {
                ++p;
                options |= PropertyList::ArrayOptions::spaceSeparator.rawValue();
            }
            skipTrivia(p);
            afterComma = true;
        }
        if (p >= end_ || *p != ')') {
            failAt(p, ContentError(Kind::missingClosingParenthesis));
        }
        p_ = p + 1;
        if (afterComma) {
            options |= PropertyList::ArrayOptions::trailingComma.rawValue();
        }
        --depth_;
        const std::size_t count = stack_.size() - base;
        auto* block = static_cast<BlockHeader*>(arena_->allocate(sizeof(BlockHeader) + 8 * count));
        int depth = 0;
        const std::uint64_t* elements = stack_.data() + base;
        // One pass copies and finds the depth: most arrays are short, and a call to copy them costs more.
        auto* to = reinterpret_cast<std::uint64_t*>(block + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t element = elements[i];
            to[i] = element;
            depth = std::max(depth, depthOf(element));
        }
        *block = BlockHeader{static_cast<std::uint16_t>(depth + 1), 0, static_cast<std::uint32_t>(count)};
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

    template <bool filtering>
    [[gnu::noinline]] std::uint64_t dictionary(const std::vector<std::string>* keySubset, bool skipping) {
        if constexpr (!filtering) {
            keySubset = nullptr;
            skipping = false;
        }
        enter();
        const unsigned char* p = p_ + 1;
        std::uint8_t options = 0;
        if (p < end_ && *p == '\n') {
            options |= PropertyList::DictionaryOptions::breakElementsOntoLines.rawValue();
        }
        skipTrivia(p);
        const std::size_t base = stack_.size();
        // Key texts of entries that were skipped for the key subset, in place, for the recorded order.
        std::vector<std::uint64_t> allKeys;
        bool ascending = true;
        bool skippedAny = false;
        std::uint64_t previousKey = 0;
        std::uint64_t previousPrefix = 0;
        bool first = true;
        while (p >= end_ || *p != '}') {
            // A bare key is read here; any other through value(), which also reports what is not a key.
            const unsigned char* keyStart = p;
            const bool bare = p < end_ && unquotedBytes[*p];
            const auto key = bare ? unquoted(p, skipping) : value<filtering>(p, nullptr, skipping);
            if (!isStringWord(key)) {
                failAt(p, ContentError(Kind::nonStringKey));
            }
            const bool skipValue = skipping || (keySubset && !selects(*keySubset, key));
            // Without filtering every key stands on the stack, where their order is checked at the end, keeping
            // this loop short.
            if (filtering && !skipping) {
                if (ascending) {
                    // Keys compare by their first eight bytes unless those are equal; a bare key's are in the source.
                    std::uint64_t prefix;
                    if (bare && end_ - keyStart >= 8) {
                        prefix = bytesPrefix(keyStart, static_cast<std::size_t>(p - keyStart));
                    } else {
                        prefix = keyPrefix(key);
                    }
                    if (!first && (prefix < previousPrefix ||
                                   (prefix == previousPrefix && !(stringOf(previousKey) < stringOf(key))))) {
                        ascending = false;
                    }
                    previousPrefix = prefix;
                    previousKey = key;
                    first = false;
                }
                if (keySubset) {
                    allKeys.push_back(key);
                }
            }
            // The usual layout, " = ", without the general steps.
            if (end_ - p >= 4 && (loadWord32(p) & 0xFFFFFF) == spacedEqualSign) {
                p += 3;
            } else {
                p_ = p;
                separator('=', Kind::missingEqualSignInDictionary);
                p = p_;
            }
            const auto entryValue = value<filtering>(p, nullptr, skipValue);
            // And ";" with a line break before the next key or the end.
            if (end_ - p >= 3 && loadWord16(p) == semicolonLineBreak && !triviaStartBytes[p[2]]) {
                p += 2;
            } else {
                p_ = p;
                separator(';', Kind::missingSemicolonInDictionary);
                p = p_;
            }
            if (!skipValue) {
                const std::size_t at = stack_.reserve(2);
                stack_.data()[at] = key;
                stack_.data()[at + 1] = entryValue;
            } else if (!skipping) {
                skippedAny = true;
            }
        }
        p_ = p + 1;
        --depth_;
        if (skipping) {
            stack_.resize(base);
            return emptyDictionary(options);
        }
        if constexpr (!filtering) {
            ascending = keysAscend(stack_.data() + base, (stack_.size() - base) / 2);
        }
        return buildDictionary(base, options, ascending, skippedAny, allKeys);
    }

    /// Little-endian loads of the usual separators' bytes.
    static std::uint32_t loadWord32(const unsigned char* p) noexcept {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        return word;
    }
    static std::uint16_t loadWord16(const unsigned char* p) noexcept {
        std::uint16_t word;
        std::memcpy(&word, p, 2);
        return word;
    }
    static constexpr std::uint32_t spacedEqualSign = ' ' | '=' << 8 | ' ' << 16;
    static constexpr std::uint16_t semicolonLineBreak = ';' | '\n' << 8;

    /// The separator `c` between trivia, or the error `missing`: the general form of the usual layouts.
    [[gnu::noinline]] void separator(unsigned char c, Kind missing) {
        skipTrivia();
        if (p_ >= end_ || *p_ != c) {
            fail(ContentError(missing));
        }
        ++p_;
        skipTrivia();
    }

    std::uint64_t emptyDictionary(std::uint8_t options) {
        auto* block = static_cast<BlockHeader*>(arena_->allocate(sizeof(BlockHeader) + sizeof(DictionaryHeader)));
        *block = BlockHeader{1, 0, 0};
        *reinterpret_cast<DictionaryHeader*>(block + 1) = DictionaryHeader{0, 0};
        return makeBlockWord(block, WordTag::dictionary, options, true);
    }

    struct KeyEntry {
        std::uint64_t prefix;
        std::uint64_t position;
    };
    /// Stack words `sortByKey` needs for `count` keys: the entries and the radix sort's second copy.
    static std::size_t sortRoomWords(std::size_t count) noexcept {
        return 4 * count;
    }

    /// Copies `count` key/value pairs into the entries of `block`; answers the deepest value's depth. One pass, as
    /// for arrays.
    [[gnu::always_inline]] static int copyEntries(const std::uint64_t* pairs, std::size_t count, BlockHeader* block) {
        auto* words = const_cast<std::uint64_t*>(dictionaryWords(block));
        int depth = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t entryValue = pairs[2 * i + 1];
            words[2 * i] = pairs[2 * i];
            words[2 * i + 1] = entryValue;
            depth = std::max(depth, depthOf(entryValue));
        }
        return depth;
    }

    /// The dictionary of the key/value pairs on the stack from `base`.
    [[gnu::noinline]] std::uint64_t buildDictionary(std::size_t base, std::uint8_t options, bool ascending,
                                                    bool partial, const std::vector<std::uint64_t>& allKeys) {
        const std::size_t count = (stack_.size() - base) / 2;
        // Most dictionaries keep their entries as read, without an irregular order or a key index.
        if (!partial &&
            (ascending || (count <= dictionaryKeyIndexThreshold && !hasDuplicateKeys(stack_.data() + base, count)))) {
            const std::uint64_t* pairs = stack_.data() + base;
            auto* block = static_cast<BlockHeader*>(
                arena_->allocate(sizeof(BlockHeader) + sizeof(DictionaryHeader) + 16 * count));
            const int depth = copyEntries(pairs, count, block);
            const std::uint16_t flags = ascending ? 0 : dictionaryHasOrder;
            *block = BlockHeader{static_cast<std::uint16_t>(depth + 1), flags, static_cast<std::uint32_t>(count)};
            *reinterpret_cast<DictionaryHeader*>(block + 1) = DictionaryHeader{0, 0};
            stack_.resize(base);
            return makeBlockWord(block, WordTag::dictionary, options, true);
        }
        return buildIrregularDictionary(base, options, ascending, partial, allKeys);
    }

    /// A dictionary that repeats keys, is large and out of order, or is read with a key subset.
    [[gnu::noinline]] std::uint64_t buildIrregularDictionary(std::size_t base, std::uint8_t options, bool ascending,
                                                             bool partial, const std::vector<std::uint64_t>& allKeys) {
        std::size_t count = (stack_.size() - base) / 2;
        // Source order of all keys, when it differs from the stored entries.
        const std::uint64_t* order = nullptr;
        std::size_t orderCount = 0;
        std::size_t valueCount = 0;
        // The tables below live on the stack above the pairs, in memory that stays warm from parse to parse.
        // Positions in ascending key order; sorting also finds repeated keys, which then stand side by side.
        std::size_t sortedAt = 0;
        // Room for sorting, then the source's keys and values when it repeats a key.
        std::size_t sortRoomAt = 0;
        std::size_t sourceAt = 0;
        bool haveSorted = false;
        auto sorted = [&] { return reinterpret_cast<std::uint32_t*>(stack_.data() + sortedAt); };
        auto sortRoom = [&] { return reinterpret_cast<KeyEntry*>(stack_.data() + sortRoomAt); };
        if (!ascending) {
            sortedAt = stack_.reserve((count + 1) / 2);
            sortRoomAt = stack_.reserve(sortRoomWords(count));
            std::uint64_t* pairs = stack_.data() + base;
            bool repeats = false;
            if (count <= dictionaryKeyIndexThreshold) {
                // No index to build: a sort would only look for repeats.
                repeats = hasDuplicateKeys(pairs, count);
            } else {
                sortByKey(pairs, count, sorted(), sortRoom());
                haveSorted = true;
                for (std::size_t i = 1; i < count && !repeats; ++i) {
                    repeats = stringOf(pairs[2 * sorted()[i - 1]]) == stringOf(pairs[2 * sorted()[i]]);
                }
            }
            if (repeats) {
                sourceAt = stack_.reserve(2 * count + (count + 7) / 8);
                pairs = stack_.data() + base;
                std::uint64_t* source = stack_.data() + sourceAt;
                for (std::size_t i = 0; i < count; ++i) {
                    source[i] = pairs[2 * i];
                    source[count + i] = pairs[2 * i + 1];
                }
                if (!haveSorted) {
                    sortByKey(pairs, count, sorted(), sortRoom());
                }
                orderCount = count;
                valueCount = count;
                count = mergeDuplicateKeys(pairs, count, sorted(), reinterpret_cast<std::uint8_t*>(source + 2 * count));
                haveSorted = false; // positions changed
            }
            if (partial) {
                order = allKeys.data();
                orderCount = allKeys.size();
                valueCount = 0;
            }
        }
        // The stack grows no more: pointers into it hold from here.
        const std::uint64_t* pairs = stack_.data() + base;
        if (valueCount > 0) {
            order = stack_.data() + sourceAt;
        }
        const std::uint64_t* sourceValues = stack_.data() + sourceAt + orderCount;
        const bool indexed = !ascending && count > dictionaryKeyIndexThreshold;
        const std::size_t indexWords = indexed ? (count + 1) / 2 : 0;
        auto* block = static_cast<BlockHeader*>(arena_->allocate(
            sizeof(BlockHeader) + sizeof(DictionaryHeader) + 16 * count + 8 * (orderCount + valueCount + indexWords)));
        auto* words = const_cast<std::uint64_t*>(dictionaryWords(block));
        int depth = copyEntries(pairs, count, block);
        for (std::size_t i = 0; i < valueCount; ++i) {
            depth = std::max(depth, depthOf(sourceValues[i]));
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
        if (orderCount > 0) {
            std::memcpy(words + 2 * count, order, 8 * orderCount);
        }
        if (valueCount > 0) {
            std::memcpy(words + 2 * count + orderCount, sourceValues, 8 * valueCount);
        }
        if (indexed) {
            auto* index = reinterpret_cast<std::uint32_t*>(words + 2 * count + orderCount + valueCount);
            if (!haveSorted) {
                sortByKey(words, count, index, sortRoom());
            } else {
                std::memcpy(index, sorted(), 4 * count);
            }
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
        return bytesPrefix(blockBytes(block), block->count);
    }

    /// The first eight of `length` bytes, first byte highest, zero past the end; eight bytes must be readable.
    static std::uint64_t bytesPrefix(const unsigned char* bytes, std::size_t length) noexcept {
        std::uint64_t raw;
        std::memcpy(&raw, bytes, 8);
        if (length < 8) {
            raw &= (std::uint64_t{1} << (8 * length)) - 1;
        }
        return __builtin_bswap64(raw);
    }

    /// The keys of `count` key/value pairs in strictly ascending byte order.
    static bool keysAscend(const std::uint64_t* pairs, std::size_t count) noexcept {
        std::uint64_t previousPrefix = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t prefix = keyPrefix(pairs[2 * i]);
            if (i > 0 && (prefix < previousPrefix ||
                          (prefix == previousPrefix && !(stringOf(pairs[2 * i - 2]) < stringOf(pairs[2 * i]))))) {
                return false;
            }
            previousPrefix = prefix;
        }
        return true;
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

    /// For a few keys: any two the same. Keys are placed in a small table by their first eight bytes, and only keys
    /// that share those are compared whole.
    static bool hasDuplicateKeys(const std::uint64_t* pairs, std::size_t count) {
        static_assert(dictionaryKeyIndexThreshold <= 32);
        constexpr unsigned slotCount = 64;
        std::array<std::uint8_t, slotCount> slots{}; // a key's position + 1
        std::array<std::uint64_t, dictionaryKeyIndexThreshold> prefixes;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t prefix = keyPrefix(pairs[2 * i]);
            unsigned slot = static_cast<unsigned>((prefix * 0x9E3779B97F4A7C15ULL) >> 58);
            while (slots[slot] != 0) {
                const std::size_t other = slots[slot] - 1u;
                if (prefixes[other] == prefix && sameKey(pairs[2 * i], pairs[2 * other])) {
                    return true;
                }
                slot = (slot + 1) % slotCount;
            }
            slots[slot] = static_cast<std::uint8_t>(i + 1);
            prefixes[i] = prefix;
        }
        return false;
    }

    /// Writes the positions of the keys of `count` key/value pairs in ascending byte order of the keys, equal keys
    /// in source order. A million keys sorted through their words jump across the whole dictionary at each
    /// comparison; each key's first eight bytes, big-endian, sit beside its position instead, so that most
    /// comparisons read nothing else, and many keys are sorted by those bytes in linear time (a radix sort), the
    /// keys that share them then by their texts.
    static void sortByKey(const std::uint64_t* pairs, std::size_t count, std::uint32_t* positions, KeyEntry* room) {
        KeyEntry* entries = room;
        for (std::size_t i = 0; i < count; ++i) {
            entries[i] = KeyEntry{keyPrefix(pairs[2 * i]), static_cast<std::uint32_t>(i)};
        }
        // Zero padding sorts below every byte, so prefixes order as the texts do and equal ones decide nothing.
        auto byText = [pairs](const KeyEntry& a, const KeyEntry& b) {
            if (a.prefix != b.prefix) {
                return a.prefix < b.prefix;
            }
            return stringOf(pairs[2 * a.position]) < stringOf(pairs[2 * b.position]);
        };
        if (count < radixSortThreshold) {
            // A merge sort: numbered keys ("k0" … "k999") drive the quicksort into its heap-sort fallback.
            std::stable_sort(entries, entries + count, byText);
        } else {
            radixSortByPrefix(entries, room + count, count);
            // Runs that share their first eight bytes, in source order: sorted by their texts.
            for (std::size_t start = 0; start < count;) {
                std::size_t end = start + 1;
                while (end < count && entries[end].prefix == entries[start].prefix) {
                    ++end;
                }
                // A key repeated many times is a run already in order.
                const auto first = stringOf(pairs[2 * entries[start].position]);
                const bool allSame = std::all_of(entries + start + 1, entries + end, [&](const KeyEntry& entry) {
                    return stringOf(pairs[2 * entry.position]) == first;
                });
                if (!allSame) {
                    std::stable_sort(entries + start, entries + end, byText);
                }
                start = end;
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            positions[i] = static_cast<std::uint32_t>(entries[i].position);
        }
    }

    static constexpr std::size_t radixSortThreshold = 2048;

    /// A stable sort by prefix, a byte at a time from the lowest; bytes that all entries share are skipped.
    static void radixSortByPrefix(KeyEntry* entries, KeyEntry* other, std::size_t count) {
        std::array<std::array<std::uint32_t, 256>, 8> histograms{};
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t prefix = entries[i].prefix;
            for (int b = 0; b < 8; ++b) {
                ++histograms[b][(prefix >> (8 * b)) & 0xFF];
            }
        }
        KeyEntry* from = entries;
        KeyEntry* to = other;
        for (int b = 0; b < 8; ++b) {
            auto& histogram = histograms[b];
            if (histogram[(from[0].prefix >> (8 * b)) & 0xFF] == count) {
                continue;
            }
            std::uint32_t offset = 0;
            for (auto& bucket : histogram) {
                const std::uint32_t size = bucket;
                bucket = offset;
                offset += size;
            }
            for (std::size_t i = 0; i < count; ++i) {
                to[histogram[(from[i].prefix >> (8 * b)) & 0xFF]++] = from[i];
            }
            std::swap(from, to);
        }
        if (from != entries) {
            std::memcpy(entries, from, count * sizeof(KeyEntry));
        }
    }

    /// Folds repeated keys into their first place with the last value; answers the new count. `sorted` holds the
    /// positions in key order, equal keys in source order: linear in the count, for a million keys with repeats.
    static std::size_t mergeDuplicateKeys(std::uint64_t* pairs, std::size_t count, const std::uint32_t* sorted,
                                          std::uint8_t* dropped) {
        std::memset(dropped, 0, count);
        for (std::size_t start = 0; start < count;) {
            std::size_t end = start + 1;
            while (end < count && sameKey(pairs[2 * sorted[start]], pairs[2 * sorted[end]])) {
                dropped[sorted[end]] = 1;
                ++end;
            }
            pairs[2 * sorted[start] + 1] = pairs[2 * sorted[end - 1] + 1];
            start = end;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!dropped[i]) {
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
    const unsigned char* runStopLimit_ = nullptr;
    Arena* arena_;
    const std::vector<std::string>* topLevelKeys_;
    WordStack stack_;
    std::string scratch_;
    std::string check_;
    int depth_ = 0;
    std::uint64_t firstStackBuffer_[firstStackWords];
};

} // namespace

void detail::releaseCachedParseMemory() noexcept {
    Reader::spareStack() = WordStack();
    releaseCachedChunks();
}

namespace {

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
