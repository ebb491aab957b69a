#pragma once

// The memory behind ByteString, PropertyList::Key and PropertyList (private to this layer).
//
// A value is one 64-bit word. Texts of up to six bytes live in the word itself; everything else is a block that
// the word points to. Blocks come from one of two places:
// - an arena, filled by one parse: blocks are packed one after another in large aligned chunks, and one atomic
//   count of owners serves the whole arena (a word finds it by masking its address to the chunk, whose header
//   names it, or in a chunk small arenas share, names the arena of each slice); words stored
//   inside arena blocks are never counted, since the arena outlives them all;
// - the heap, for values built or edited by a program: each block has its own owner count, and the words it
//   holds own what they point to.
//
// Word layout (little end first):
//   bits 0-2   tag: 0 inline string, 1 string block, 2 data block, 3 array block, 4 dictionary block
//   inline:    bits 3-5 length, bit 6 ASCII, bits 8-15 string options, bytes 2-7 the text
//   block:     bits 3-47 address, bits 48-55 options, bit 56 ASCII (strings), bit 57 arena
//
// Block layout: a common header {depth, flags, count} followed by the payload (bytes, words, or key/value word
// pairs then the irregular key order). Heap blocks have their owner count in the 8 bytes before the header.

#include "plist/ByteString.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace quorvel::detail {

enum class WordTag : std::uint8_t { inlineString = 0, string = 1, data = 2, array = 3, dictionary = 4 };

constexpr std::uint64_t addressMask = 0x0000'FFFF'FFFF'FFF8ULL;
constexpr int optionsShift = 48;
constexpr std::uint64_t optionsMask = 0xFFULL << optionsShift;
constexpr std::uint64_t blockASCIIBit = 1ULL << 56;
constexpr std::uint64_t arenaBit = 1ULL << 57;
constexpr std::uint64_t inlineASCIIBit = 1ULL << 6;
/// Set by the parser on a string whose text is written as it stands under its options (a bare run, or double
/// quotes around text without escapes): the writer then copies it without looking at its bytes. Changing the
/// options clears it.
constexpr std::uint64_t inlinePlainBit = 1ULL << 7;
constexpr std::uint64_t blockPlainBit = 1ULL << 58;
constexpr std::size_t inlineCapacity = 6;

inline WordTag tagOf(std::uint64_t word) noexcept {
    return static_cast<WordTag>(word & wordTagMask);
}
inline bool isStringWord(std::uint64_t word) noexcept {
    return (word & wordTagMask) <= 1;
}

struct BlockHeader {
    std::uint16_t depth;
    std::uint16_t flags;
    std::uint32_t count;
};
static_assert(sizeof(BlockHeader) == 8);

/// Extra header of a dictionary block, right after the common one.
struct DictionaryHeader {
    std::uint32_t orderCount; ///< Length of the irregular order stored after the entries (0: none).
    std::uint32_t orderFlags; ///< dictionaryOrderHasValues and dictionaryHasKeyIndex, or 0.
};

/// A source that repeats a key: after the irregular order follows the value of each key of the order, so that
/// every repeated entry is written back as read. Only parsed blocks have it; an edit drops it.
constexpr std::uint32_t dictionaryOrderHasValues = 1;
/// A large dictionary in recorded order: after the order (and its values) follow the positions of the entries
/// in ascending key order, 32 bits each, so that lookups need not walk the entries. Only parsed blocks have it.
constexpr std::uint32_t dictionaryHasKeyIndex = 2;
/// Dictionaries with more entries than this get a key index when their keys are not ascending.
constexpr std::uint32_t dictionaryKeyIndexThreshold = 32;

enum DictionaryFlags : std::uint16_t {
    dictionaryHasOrder = 1,       ///< The key order was recorded (entries stand in the recorded order).
    dictionaryIrregularOrder = 2, ///< The recorded order repeats or names missing keys; kept after the entries.
    dictionaryPartial = 4,        ///< A root read with a key subset.
};

/// The key index of a dictionary block; nullptr when it has none.
inline const std::uint32_t* dictionaryKeyIndex(const BlockHeader* block) noexcept {
    const auto* header = reinterpret_cast<const DictionaryHeader*>(block + 1);
    if (!(header->orderFlags & dictionaryHasKeyIndex)) {
        return nullptr;
    }
    const std::size_t orderWords = (block->flags & dictionaryIrregularOrder) ? header->orderCount : 0;
    const std::size_t valueWords = (header->orderFlags & dictionaryOrderHasValues) ? header->orderCount : 0;
    const auto* words = reinterpret_cast<const std::uint64_t*>(header + 1);
    return reinterpret_cast<const std::uint32_t*>(words + 2 * static_cast<std::size_t>(block->count) + orderWords +
                                                  valueWords);
}

/// A string or data block that keeps its source text because the writer's form would not reproduce it (a
/// single-quoted string, mixed escapes, a raw carriage return, data with spaces or upper-case digits). The
/// source text follows the payload at the next 8-byte boundary, preceded by its length.
constexpr std::uint16_t blockHasVerbatim = 0x100;

inline std::size_t alignedTo8(std::size_t size) noexcept {
    return (size + 7) & ~std::size_t(7);
}

/// The verbatim source text of a string or data word; empty when it has none.
inline std::string_view verbatimOf(std::uint64_t word) noexcept {
    if ((word & wordTagMask) == 0) {
        return {};
    }
    const BlockHeader* block = reinterpret_cast<const BlockHeader*>(word & addressMask);
    if (!(block->flags & blockHasVerbatim)) {
        return {};
    }
    const auto* base = reinterpret_cast<const char*>(block + 1) + alignedTo8(block->count);
    std::uint64_t length;
    std::memcpy(&length, base, 8);
    return {base + 8, static_cast<std::size_t>(length)};
}

inline BlockHeader* blockOf(std::uint64_t word) noexcept {
    return reinterpret_cast<BlockHeader*>(word & addressMask);
}
inline const std::uint8_t* blockBytes(const BlockHeader* block) noexcept {
    return reinterpret_cast<const std::uint8_t*>(block + 1);
}
inline const std::uint64_t* arrayWords(const BlockHeader* block) noexcept {
    return reinterpret_cast<const std::uint64_t*>(block + 1);
}
inline const DictionaryHeader* dictionaryHeader(const BlockHeader* block) noexcept {
    return reinterpret_cast<const DictionaryHeader*>(block + 1);
}
/// Key and value words, alternating.
inline const std::uint64_t* dictionaryWords(const BlockHeader* block) noexcept {
    return reinterpret_cast<const std::uint64_t*>(reinterpret_cast<const DictionaryHeader*>(block + 1) + 1);
}
inline const std::uint64_t* irregularOrderWords(const BlockHeader* block) noexcept {
    return dictionaryWords(block) + 2 * static_cast<std::size_t>(block->count);
}
/// The value of each key of the irregular order, as read, when the source repeated a key; nullptr otherwise.
inline const std::uint64_t* repeatedEntryValues(const BlockHeader* block) noexcept {
    const bool has =
        (block->flags & dictionaryIrregularOrder) && (dictionaryHeader(block)->orderFlags & dictionaryOrderHasValues);
    return has ? irregularOrderWords(block) + dictionaryHeader(block)->orderCount : nullptr;
}

// MARK: Inline strings

inline std::size_t inlineLength(std::uint64_t word) noexcept {
    return (word >> 3) & 7;
}
inline const char* inlineChars(const std::uint64_t& word) noexcept {
    return reinterpret_cast<const char*>(&word) + 2;
}
inline std::uint64_t makeInlineString(std::string_view text, bool isASCII, std::uint8_t options) noexcept {
    std::uint64_t word = 0;
    if (!text.empty()) {
        std::memcpy(reinterpret_cast<char*>(&word) + 2, text.data(), text.size());
    }
    word |= static_cast<std::uint64_t>(text.size()) << 3;
    word |= isASCII ? inlineASCIIBit : 0;
    word |= static_cast<std::uint64_t>(options) << 8;
    return word;
}

/// The text of a string word (inline or block); the view of an inline word points into `word`.
inline std::string_view stringOf(const std::uint64_t& word) noexcept {
    if (tagOf(word) == WordTag::inlineString) {
        return {inlineChars(word), inlineLength(word)};
    }
    const BlockHeader* block = blockOf(word);
    return {reinterpret_cast<const char*>(blockBytes(block)), block->count};
}
inline bool stringIsASCII(std::uint64_t word) noexcept {
    return tagOf(word) == WordTag::inlineString ? (word & inlineASCIIBit) != 0 : (word & blockASCIIBit) != 0;
}
inline std::uint8_t optionsOf(std::uint64_t word) noexcept {
    return tagOf(word) == WordTag::inlineString ? static_cast<std::uint8_t>(word >> 8)
                                                : static_cast<std::uint8_t>(word >> optionsShift);
}
inline std::uint64_t withOptions(std::uint64_t word, std::uint8_t options) noexcept {
    if (tagOf(word) == WordTag::inlineString) {
        return (word & ~(0xFF00ULL | inlinePlainBit)) | (static_cast<std::uint64_t>(options) << 8);
    }
    return (word & ~(optionsMask | blockPlainBit)) | (static_cast<std::uint64_t>(options) << optionsShift);
}
inline bool writesAsItself(std::uint64_t word) noexcept {
    return (word & (tagOf(word) == WordTag::inlineString ? inlinePlainBit : blockPlainBit)) != 0;
}
inline std::uint64_t markedPlain(std::uint64_t word) noexcept {
    return word | (tagOf(word) == WordTag::inlineString ? inlinePlainBit : blockPlainBit);
}

// MARK: Large buffers

/// Room for `bytes` bytes, 8-aligned; from 2 MB up it is mapped on its own, aligned to 2 MB and on huge pages where
/// the system offers them: a first touch of fresh memory otherwise costs a page fault per 4 KB, which dominates
/// a first parse and the parse of a large value. Give it back with `freeBuffer` and the same size.
void* allocateBuffer(std::size_t bytes);
void freeBuffer(void* buffer, std::size_t bytes) noexcept;
/// From this size on, `allocateBuffer` maps memory of its own.
constexpr std::size_t largeBufferBytes = 2 * 1024 * 1024;

/// Hands the arena chunks kept for later parses back to the system; the chunk small arenas are being cut from goes
/// back when they are gone.
void releaseCachedChunks() noexcept;
/// Hands back the memory kept for later parses: the arena chunks and this thread's parse stack. A first parse after
/// it faults in fresh memory, as in a new process.
void releaseCachedParseMemory() noexcept;

// MARK: Arenas

struct ChunkHeader;
struct SharedChunkHeader;

/// The blocks of one parse. Counted by the words that point into it from outside the arena. It lives in its
/// first chunk, and its chunks are listed through their headers, so that making one takes no heap memory. A small
/// arena starts on whole slices of a chunk it shares with other small arenas, so that a package's many small files
/// fill a few pages together instead of a page or more each.
class Arena {
public:
    static constexpr std::size_t chunkSize = 256 * 1024;
    static constexpr std::size_t sliceSize = 1024;

    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    /// Uninitialised, 8-aligned room for `bytes` bytes. Inline: the parser calls it for most values it reads.
    void* allocate(std::size_t bytes) {
        bytes = (bytes + 7) & ~std::size_t(7);
        if (static_cast<std::size_t>(end_ - next_) >= bytes) {
            used_ += bytes;
            void* result = next_;
            next_ += bytes;
            return result;
        }
        return allocateSlowly(bytes);
    }
    /// Room for `bytes` (a multiple of 8) where the current pages have it, else nullptr: a caller with another way
    /// for the rare case needs no call on its usual one.
    void* tryAllocate(std::size_t bytes) noexcept {
        if (static_cast<std::size_t>(end_ - next_) >= bytes) {
            used_ += bytes;
            void* result = next_;
            next_ += bytes;
            return result;
        }
        return nullptr;
    }
    /// A new arena with one owner (the caller), for about `expectedBytes` of values. A small one starts on slices of
    /// a chunk shared with other small arenas, on 4 KB pages; a larger one on a chunk of its own, cut from 2 MB
    /// regions on huge pages where the system offers them. The pages an arena is expected to fill are brought in
    /// with one system call where they are fresh, and further pages in growing steps; memory kept from an earlier
    /// parse needs no call. Bringing in a fresh huge page clears all its 2 MB (some 60 us measured), which costs
    /// more than bringing in the 4 KB pages of up to about 256 KB (a small value's few pages: some 4 us).
    static Arena* make(std::size_t expectedBytes = 0);
    /// Gives the arena's chunks back (to be kept for later parses); the arena is gone after it.
    static void destroy(Arena* arena) noexcept;
    /// Below this expected size, an arena starts on slices of a shared chunk.
    static constexpr std::size_t smallArenaBytes = 128 * 1024;
    /// Bytes handed out so far (the size of the values it holds).
    std::size_t usedBytes() const noexcept { return used_; }

    std::atomic<std::uint64_t> owners{1};

private:
    Arena() = default;
    ~Arena() = default;
    /// Gives a new arena its leak marker, where the leak checker runs.
    static Arena* withLeakMarker(Arena* arena);
    void* allocateSlowly(std::size_t bytes);
    /// Brings the current chunk's pages into memory up to at least `needed` bytes from `next_`.
    void extendPopulated(std::size_t needed);

    ChunkHeader* chunks_ = nullptr;       ///< The newest chunk; each header names the one before.
    ChunkHeader* current_ = nullptr;      ///< The standard chunk being filled; nullptr while on shared slices.
    SharedChunkHeader* shared_ = nullptr; ///< The shared chunk of a small arena's first slices.
    char* next_ = nullptr;
    char* end_ = nullptr; ///< The end of the current chunk's pages known to be in memory.
    std::size_t used_ = 0;
    std::size_t step_ = 0; ///< The last step of pages brought in; each next one is twice as large.
#if defined(__SANITIZE_ADDRESS__)
    /// A heap block only this arena points to, so that a leaked arena (in memory the leak checker does not look
    /// at) is still reported.
    void* leakMarker_ = nullptr;
#endif
};

struct ChunkHeader {
    Arena* arena;          ///< nullptr in a shared chunk, whose header names the arena of each slice.
    ChunkHeader* previous; ///< The arena's chunk before this one.
    std::size_t size;      ///< Bytes of the chunk, this header included.
    std::size_t populated; ///< Bytes from the chunk's start known to be in memory.
};

/// A chunk whose slices small arenas share. It goes back to be kept when no arena holds slices of it any more and
/// no slices are handed out from it.
struct SharedChunkHeader {
    ChunkHeader chunk;
    /// The arenas with slices here, plus one while slices are handed out from it.
    std::atomic<std::size_t> holders;
    char* mapping; ///< The mapping the chunk lies in.
    Arena* sliceArenas[Arena::chunkSize / Arena::sliceSize];
};

inline Arena* arenaOf(std::uint64_t word) noexcept {
    const auto address = word & addressMask;
    const auto chunk = address & ~static_cast<std::uint64_t>(Arena::chunkSize - 1);
    if (Arena* arena = reinterpret_cast<const ChunkHeader*>(chunk)->arena) [[likely]] {
        return arena;
    }
    return reinterpret_cast<const SharedChunkHeader*>(chunk)->sliceArenas[(address - chunk) / Arena::sliceSize];
}

// MARK: Heap blocks

struct HeapPrefix {
    std::atomic<std::uint32_t> owners;
    std::uint32_t reserved;
};

/// A heap block of `payload` bytes after the header, with one owner. The header is zeroed.
BlockHeader* allocateHeapBlock(std::size_t payload);
inline HeapPrefix* heapPrefix(BlockHeader* block) noexcept {
    return reinterpret_cast<HeapPrefix*>(block) - 1;
}

/// The word of a heap string or data block holding `bytes`.
std::uint64_t makeHeapBytes(WordTag tag, std::string_view bytes, bool isASCII, std::uint8_t options);
/// A string word for the text: inline when short, else a heap block.
std::uint64_t makeStringWord(std::string_view text, bool isASCII, std::uint8_t options);
/// A string word for the text in an arena: inline when short, else an arena block.
inline std::uint64_t makeArenaStringWord(Arena& arena, std::string_view text, bool isASCII, std::uint8_t options);

/// A string or data word in an arena that keeps its verbatim source text.
std::uint64_t makeArenaVerbatimWord(Arena& arena, WordTag tag, std::string_view payload, std::string_view verbatim,
                                    bool isASCII, std::uint8_t options);

/// The block word with address, tag, options and the arena bit.
inline std::uint64_t makeBlockWord(const void* block, WordTag tag, std::uint8_t options, bool inArena) noexcept {
    return reinterpret_cast<std::uint64_t>(block) | static_cast<std::uint64_t>(tag) |
           (static_cast<std::uint64_t>(options) << optionsShift) | (inArena ? arenaBit : 0);
}

/// The nesting depth of a value word: 0 for strings and data.
inline int depthOf(std::uint64_t word) noexcept {
    const auto tag = tagOf(word);
    return tag == WordTag::array || tag == WordTag::dictionary ? blockOf(word)->depth : 0;
}

inline std::uint64_t makeArenaStringWord(Arena& arena, std::string_view text, bool isASCII, std::uint8_t options) {
    if (text.size() <= inlineCapacity) {
        return makeInlineString(text, isASCII, options);
    }
    auto* block = static_cast<BlockHeader*>(arena.allocate(sizeof(BlockHeader) + text.size()));
    *block = BlockHeader{0, 0, static_cast<std::uint32_t>(text.size())};
    std::memcpy(block + 1, text.data(), text.size());
    return makeBlockWord(block, WordTag::string, options, true) | (isASCII ? blockASCIIBit : 0);
}

/// True when this word's block is shared with no other owner, so it may be changed in place.
bool isUniquelyOwned(std::uint64_t word) noexcept;

} // namespace quorvel::detail
