#include "plist/Storage.hpp"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#include <sys/mman.h>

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

Arena* Arena::make(std::size_t expectedBytes) {
    auto* arena = new Arena();
    arena->hugePages_ = expectedBytes >= hugePageArenaBytes;
    return arena;
}

namespace {

constexpr std::size_t hugePageBytes = 2 * 1024 * 1024;

std::size_t roundedUp(std::size_t size, std::size_t unit) noexcept {
    return (size + unit - 1) / unit * unit;
}

/// `bytes` (a multiple of 2 MB) of fresh memory of its own, aligned to 2 MB, on huge pages where offered when
/// `hugePages`.
void* mapAligned(std::size_t bytes, bool hugePages = true) {
    const std::size_t reserved = bytes + hugePageBytes;
    void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = roundedUp(start, hugePageBytes);
    if (aligned > start) {
        munmap(mapped, aligned - start);
    }
    if (start + reserved > aligned + bytes) {
        munmap(reinterpret_cast<void*>(aligned + bytes), start + reserved - (aligned + bytes));
    }
#ifdef MADV_HUGEPAGE
    if (hugePages) {
        madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    }
#endif
    return reinterpret_cast<void*>(aligned);
}

/// Standard chunks, cut eight at a time from 2 MB regions (on huge pages or not), and kept for the next parse when
/// freed so that steady parsing touches warm memory. Beyond `capacity` kept chunks, regions whose chunks are all
/// back are unmapped.
class ChunkPool {
public:
    explicit ChunkPool(bool hugePages) : hugePages_(hugePages) {}

    static constexpr std::size_t capacity = 64;
    static constexpr std::size_t chunksPerRegion = hugePageBytes / Arena::chunkSize;

    void* take() {
        std::lock_guard guard(lock_);
        if (free_.empty()) {
            char* region = static_cast<char*>(mapAligned(hugePageBytes, hugePages_));
            // The lowest chunk first, then upwards: a parse fills the region in address order.
            for (std::size_t i = chunksPerRegion; i-- > 1;) {
                free_.push_back(region + i * Arena::chunkSize);
            }
            freeInRegion_[regionOf(region)] = chunksPerRegion - 1;
            return region;
        }
        void* chunk = free_.back();
        free_.pop_back();
        --freeInRegion_[regionOf(chunk)];
        return chunk;
    }
    void give(void* chunk) {
        std::lock_guard guard(lock_);
        free_.push_back(chunk);
        ++freeInRegion_[regionOf(chunk)];
        if (free_.size() > capacity) {
            release(false);
        }
    }
    void trim() {
        std::lock_guard guard(lock_);
        release(true);
    }

private:
    static std::uintptr_t regionOf(const void* chunk) noexcept {
        return reinterpret_cast<std::uintptr_t>(chunk) & ~(hugePageBytes - 1);
    }
    /// Unmaps regions whose chunks are all free: every one, or until no more than `capacity` chunks are kept.
    void release(bool all) {
        for (auto it = freeInRegion_.begin(); it != freeInRegion_.end() && (all || free_.size() > capacity);) {
            if (it->second != chunksPerRegion) {
                ++it;
                continue;
            }
            const auto region = it->first;
            std::erase_if(free_, [region](void* chunk) { return regionOf(chunk) == region; });
            munmap(reinterpret_cast<void*>(region), hugePageBytes);
            it = freeInRegion_.erase(it);
        }
    }

    const bool hugePages_;
    std::mutex lock_;
    std::vector<void*> free_;
    std::unordered_map<std::uintptr_t, std::size_t> freeInRegion_;
};

ChunkPool& chunkPool(bool hugePages) {
    // Never destroyed: arenas may be released while the process exits.
    static ChunkPool* const pools[2] = {new ChunkPool(false), new ChunkPool(true)};
    return *pools[hugePages ? 1 : 0];
}

} // namespace

void* allocateBuffer(std::size_t bytes) {
    if (bytes >= largeBufferBytes) {
        return mapAligned(roundedUp(bytes, hugePageBytes));
    }
    void* buffer = std::malloc(bytes > 0 ? bytes : 1);
    if (!buffer) {
        throw std::bad_alloc();
    }
    return buffer;
}

void freeBuffer(void* buffer, std::size_t bytes) noexcept {
    if (!buffer) {
        return;
    }
    if (bytes >= largeBufferBytes) {
        munmap(buffer, roundedUp(bytes, hugePageBytes));
    } else {
        std::free(buffer);
    }
}

void releaseCachedChunks() noexcept {
    chunkPool(false).trim();
    chunkPool(true).trim();
}

Arena::~Arena() {
    for (const auto& [chunk, size] : chunks_) {
        if (size == chunkSize) {
            chunkPool(hugePages_).give(chunk);
        } else if (size >= largeBufferBytes) {
            freeBuffer(chunk, size);
        } else {
            std::free(chunk);
        }
    }
}

void* Arena::newChunk(std::size_t bytes) {
    const std::size_t size = (bytes + chunkSize - 1) / chunkSize * chunkSize;
    void* chunk = nullptr;
    if (size == chunkSize) {
        chunk = chunkPool(hugePages_).take();
    } else if (size >= largeBufferBytes) {
        chunk = allocateBuffer(size);
    } else {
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
