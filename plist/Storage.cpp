#include "plist/Storage.hpp"

#include <cstdlib>
#include <mutex>
#include <new>

namespace quorvel::detail {

namespace {

void releaseHeapBlock(std::uint64_t word) noexcept;

void releaseChildren(const BlockHeader* block, WordTag tag) noexcept {
    if (tag == WordTag::array) {
        const auto* words = arrayWords(block);
        for (std::uint32_t i = 0; i < block->count; ++i) {
            if (wordOwnsStorage(words[i])) {
                releaseWord(words[i]);
            }
        }
    } else if (tag == WordTag::dictionary) {
        const auto* words = dictionaryWords(block);
        const std::size_t total = 2 * static_cast<std::size_t>(block->count) + dictionaryHeader(block)->orderCount;
        for (std::size_t i = 0; i < total; ++i) {
            if (wordOwnsStorage(words[i])) {
                releaseWord(words[i]);
            }
        }
    }
}

void releaseHeapBlock(std::uint64_t word) noexcept {
    BlockHeader* block = blockOf(word);
    HeapPrefix* prefix = heapPrefix(block);
    if (prefix->owners.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    // Depth is bounded when values are built, so this recursion is too.
    releaseChildren(block, tagOf(word));
    std::free(prefix);
}

} // namespace

void retainWord(std::uint64_t word) noexcept {
    if (word & arenaBit) {
        arenaOf(word)->owners.fetch_add(1, std::memory_order_relaxed);
    } else {
        heapPrefix(blockOf(word))->owners.fetch_add(1, std::memory_order_relaxed);
    }
}

void releaseWord(std::uint64_t word) noexcept {
    if (word & arenaBit) {
        Arena* arena = arenaOf(word);
        if (arena->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete arena;
        }
    } else {
        releaseHeapBlock(word);
    }
}

bool isUniquelyOwned(std::uint64_t word) noexcept {
    if (!wordOwnsStorage(word) || (word & arenaBit)) {
        return false;
    }
    return heapPrefix(blockOf(word))->owners.load(std::memory_order_acquire) == 1;
}

// MARK: Arena

Arena* Arena::make() {
    return new Arena();
}

namespace {

/// Chunks of standard size kept for the next parse, so that steady parsing touches warm memory instead of
/// mapping and faulting in fresh pages every time.
class ChunkCache {
public:
    static constexpr std::size_t capacity = 64;

    void* take() {
        std::lock_guard guard(lock_);
        if (chunks_.empty()) {
            return nullptr;
        }
        void* chunk = chunks_.back();
        chunks_.pop_back();
        return chunk;
    }
    void give(void* chunk) {
        {
            std::lock_guard guard(lock_);
            if (chunks_.size() < capacity) {
                chunks_.push_back(chunk);
                return;
            }
        }
        std::free(chunk);
    }

private:
    std::mutex lock_;
    std::vector<void*> chunks_;
};

ChunkCache& chunkCache() {
    // Never destroyed: arenas may be released while the process exits.
    static ChunkCache* cache = new ChunkCache();
    return *cache;
}

} // namespace

Arena::~Arena() {
    for (const auto& [chunk, size] : chunks_) {
        if (size == chunkSize) {
            chunkCache().give(chunk);
        } else {
            std::free(chunk);
        }
    }
}

void* Arena::newChunk(std::size_t bytes) {
    const std::size_t size = (bytes + chunkSize - 1) / chunkSize * chunkSize;
    void* chunk = size == chunkSize ? chunkCache().take() : nullptr;
    if (!chunk) {
        chunk = std::aligned_alloc(chunkSize, size);
    }
    if (!chunk) {
        throw std::bad_alloc();
    }
    chunks_.emplace_back(chunk, size);
    auto* header = static_cast<ChunkHeader*>(chunk);
    header->arena = this;
    header->reserved = 0;
    return chunk;
}

void* Arena::allocateInNewChunk(std::size_t bytes) {
    used_ += bytes;
    // Large blocks get a chunk of their own, so the current chunk keeps filling.
    if (bytes > chunkSize / 4) {
        char* chunk = static_cast<char*>(newChunk(sizeof(ChunkHeader) + bytes));
        return chunk + sizeof(ChunkHeader);
    }
    char* chunk = static_cast<char*>(newChunk(chunkSize));
    next_ = chunk + sizeof(ChunkHeader);
    end_ = chunk + chunkSize;
    void* result = next_;
    next_ += bytes;
    return result;
}

// MARK: Heap

BlockHeader* allocateHeapBlock(std::size_t payload) {
    const std::size_t size = sizeof(HeapPrefix) + sizeof(BlockHeader) + ((payload + 7) & ~std::size_t(7));
    void* memory = std::malloc(size);
    if (!memory) {
        throw std::bad_alloc();
    }
    auto* prefix = new (memory) HeapPrefix{};
    prefix->owners.store(1, std::memory_order_relaxed);
    auto* block = reinterpret_cast<BlockHeader*>(prefix + 1);
    *block = BlockHeader{0, 0, 0};
    return block;
}

std::uint64_t makeHeapBytes(WordTag tag, std::string_view bytes, bool isASCII, std::uint8_t options) {
    BlockHeader* block = allocateHeapBlock(bytes.size());
    block->count = static_cast<std::uint32_t>(bytes.size());
    if (!bytes.empty()) {
        std::memcpy(block + 1, bytes.data(), bytes.size());
    }
    return makeBlockWord(block, tag, options, false) | (isASCII ? blockASCIIBit : 0);
}

std::uint64_t makeStringWord(std::string_view text, bool isASCII, std::uint8_t options) {
    if (text.size() <= inlineCapacity) {
        return makeInlineString(text, isASCII, options);
    }
    return makeHeapBytes(WordTag::string, text, isASCII, options);
}

std::uint64_t makeArenaVerbatimWord(Arena& arena, WordTag tag, std::string_view payload, std::string_view verbatim,
                                    bool isASCII, std::uint8_t options) {
    const std::size_t size = sizeof(BlockHeader) + alignedTo8(payload.size()) + 8 + verbatim.size();
    auto* block = static_cast<BlockHeader*>(arena.allocate(size));
    *block = BlockHeader{0, blockHasVerbatim, static_cast<std::uint32_t>(payload.size())};
    auto* bytes = reinterpret_cast<char*>(block + 1);
    std::memcpy(bytes, payload.data(), payload.size());
    const std::uint64_t length = verbatim.size();
    std::memcpy(bytes + alignedTo8(payload.size()), &length, 8);
    std::memcpy(bytes + alignedTo8(payload.size()) + 8, verbatim.data(), verbatim.size());
    return makeBlockWord(block, tag, options, true) | (isASCII ? blockASCIIBit : 0);
}

} // namespace quorvel::detail
