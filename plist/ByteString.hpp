#pragma once

// The text of a property-list string or key: UTF-8 bytes with a flag that tells whether all of them are ASCII.
// Compared, ordered and hashed by its bytes. A ByteString is one machine word: texts of up to six bytes are held in
// the word itself, longer ones in an immutable shared block, so copies are cheap and may cross threads freely.

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

namespace detail {

struct PropertyListAccess;

static_assert(std::endian::native == std::endian::little, "short texts are held inline in little-endian order");

/// The word shared by ByteString, PropertyList::Key and PropertyList: an inline short string (tag 0) or a tagged
/// pointer to a block. `retainWord`/`releaseWord` count the owners of a block; inline words own nothing.
constexpr std::uint64_t wordTagMask = 7;
inline bool wordOwnsStorage(std::uint64_t word) noexcept {
    return (word & wordTagMask) != 0;
}
void retainWord(std::uint64_t word) noexcept;
void releaseWord(std::uint64_t word) noexcept;

/// Copy and move of a word with its ownership; the base of the three word types.
class SharedWord {
public:
    SharedWord() noexcept = default;
    explicit SharedWord(std::uint64_t adopted) noexcept : word_(adopted) {}
    SharedWord(const SharedWord& other) noexcept : word_(other.word_) {
        if (wordOwnsStorage(word_)) {
            retainWord(word_);
        }
    }
    SharedWord(SharedWord&& other) noexcept : word_(other.word_) { other.word_ = 0; }
    SharedWord& operator=(const SharedWord& other) noexcept {
        if (wordOwnsStorage(other.word_)) {
            retainWord(other.word_);
        }
        if (wordOwnsStorage(word_)) {
            releaseWord(word_);
        }
        word_ = other.word_;
        return *this;
    }
    SharedWord& operator=(SharedWord&& other) noexcept {
        if (this != &other) {
            if (wordOwnsStorage(word_)) {
                releaseWord(word_);
            }
            word_ = other.word_;
            other.word_ = 0;
        }
        return *this;
    }
    ~SharedWord() {
        if (wordOwnsStorage(word_)) {
            releaseWord(word_);
        }
    }

protected:
    std::uint64_t word_ = 0;
};

} // namespace detail

class ByteString : private detail::SharedWord {
public:
    /// The empty text (ASCII).
    ByteString() noexcept = default;
    /// The text, with `isASCII` computed from its bytes.
    ByteString(std::string_view text);
    ByteString(const char* text) : ByteString(std::string_view(text)) {}
    ByteString(const std::string& text) : ByteString(std::string_view(text)) {}
    /// The text with the flag as handed in; the caller vouches that it is right.
    ByteString(std::string_view text, bool uncheckedIsASCII);

    /// The bytes. For a short text the view points into this object: it is valid while this object lives
    /// unchanged at its place, so keep the ByteString, not only the view.
    std::string_view value() const noexcept;
    std::string str() const { return std::string(value()); }
    std::span<const std::uint8_t> utf8() const noexcept;
    bool isASCII() const noexcept;
    std::size_t count() const noexcept;
    bool isEmpty() const noexcept { return count() == 0; }

    /// The text itself.
    std::string description() const { return str(); }
    /// The text in double quotes, with backslash escapes for quotes, backslashes and control characters
    /// (debugQuoted).
    std::string debugDescription() const;

    /// True when no byte is 0x80 or above (also for no bytes).
    static bool isAllASCII(std::span<const std::uint8_t> bytes) noexcept;
    static bool isAllASCII(std::string_view bytes) noexcept;

    std::size_t hash() const noexcept;

    /// Equal flags and identical bytes.
    friend bool operator==(const ByteString& a, const ByteString& b) noexcept;
    /// By the bytes as unsigned numbers (a prefix first); equal bytes order the ASCII flag last.
    friend std::strong_ordering operator<=>(const ByteString& a, const ByteString& b) noexcept;

private:
    friend class PropertyList;
    friend struct detail::PropertyListAccess;
    struct Adopt {};
    ByteString(std::uint64_t word, Adopt) noexcept : SharedWord(word) {}
    std::uint64_t word() const noexcept { return word_; }
};

std::ostream& operator<<(std::ostream& out, const ByteString& string);

} // namespace quorvel

template <> struct std::hash<quorvel::ByteString> {
    std::size_t operator()(const quorvel::ByteString& string) const noexcept { return string.hash(); }
};
