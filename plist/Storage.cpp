#include "plist/Storage.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

#include "foundation/HugePageMemory.hpp"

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
            Arena::destroy(arena);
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

namespace {

std::size_t roundedUp(std::size_t size, std::size_t unit) noexcept {
    return (size + unit - 1) / unit * unit;
}

/// A standard chunk kept for a later arena, with the bytes from its start known to be in memory.
struct FreeChunk {
    char* address;
    std::size_t populated;
    /// A shared chunk's whole mapping (see SharedChunks); unused for standard chunks.
    char* mapping = nullptr;
};

/// Standard chunks, cut eight at a time from 2 MB regions (on huge pages where offered), and kept for the next parse
/// when freed so that steady parsing touches warm memory. Beyond `capacity` kept chunks, a region whose chunks are
/// all back is unmapped.
class ChunkPool {
public:
    /// As much as the allocator keeps of freed heap (keepFreedMemoryInProcess): a display diff parses two versions
    /// of a font, some 2.3 bytes per byte each; with less kept, a large font's diff clears fresh huge pages for
    /// most of its values every time (a diff at eight times a font's glyphs cost twelve times as much).
    static constexpr std::size_t capacity = (256 << 20) / Arena::chunkSize;
    static constexpr std::size_t chunksPerRegion = hugePageBytes / Arena::chunkSize;

    FreeChunk take() {
        std::lock_guard guard(lock_);
        if (free_.empty()) {
            char* region = static_cast<char*>(mapHugePages(hugePageBytes));
            // The lowest chunk first, then upwards: a parse fills the region in address order.
            for (std::size_t i = chunksPerRegion; i-- > 1;) {
                free_.push_back({region + i * Arena::chunkSize, 0});
            }
            freeInRegion_[regionOf(region)] = chunksPerRegion - 1;
            return {region, 0};
        }
        const FreeChunk chunk = free_.back();
        free_.pop_back();
        --freeInRegion_[regionOf(chunk.address)];
        return chunk;
    }
    void give(FreeChunk chunk) {
        std::lock_guard guard(lock_);
        free_.push_back(chunk);
        const auto region = regionOf(chunk.address);
        // Only the region this chunk completes can go: a scan of every region on each chunk given back made
        // freeing a large value's hundreds of chunks cost the square of their number.
        if (++freeInRegion_[region] == chunksPerRegion && free_.size() > capacity) {
            unmap(region);
            freeInRegion_.erase(region);
        }
    }
    void trim() {
        std::lock_guard guard(lock_);
        for (auto it = freeInRegion_.begin(); it != freeInRegion_.end();) {
            if (it->second != chunksPerRegion) {
                ++it;
                continue;
            }
            unmap(it->first);
            it = freeInRegion_.erase(it);
        }
    }

private:
    static std::uintptr_t regionOf(const void* chunk) noexcept {
        return reinterpret_cast<std::uintptr_t>(chunk) & ~(hugePageBytes - 1);
    }
    /// Drops the region's chunks (all free) and unmaps it.
    void unmap(std::uintptr_t region) {
        std::erase_if(free_, [region](const FreeChunk& chunk) { return regionOf(chunk.address) == region; });
        unmapHugePages(reinterpret_cast<void*>(region), hugePageBytes);
    }

    std::mutex lock_;
    std::vector<FreeChunk> free_;
    std::unordered_map<std::uintptr_t, std::size_t> freeInRegion_;
};

ChunkPool& chunkPool() {
    // Never destroyed: arenas may be released while the process exits.
    static ChunkPool* const pool = new ChunkPool();
    return *pool;
}

} // namespace

void* allocateBuffer(std::size_t bytes) {
    if (bytes >= largeBufferBytes) {
        return mapHugePages(roundedUp(bytes, hugePageBytes));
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
        unmapHugePages(buffer, roundedUp(bytes, hugePageBytes));
    } else {
        std::free(buffer);
    }
}

namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

std::atomic<bool> populateUnavailable{false};

std::size_t pageBytes() noexcept {
    static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

/// Brings the pages of `chunk` (`size` bytes) from `from` (page-aligned) to at least `to` into memory in one call;
/// answers the new mark. Where the system cannot, it answers `size`: the pages then fault in as they are touched.
std::size_t populate(char* chunk, std::size_t size, std::size_t from, std::size_t to) noexcept {
    to = std::min(roundedUp(to, pageBytes()), size);
    if (to <= from) {
        return from;
    }
    if (populateUnavailable.load(std::memory_order_relaxed)) {
        return size;
    }
    if (madvise(chunk + from, to - from, MADV_POPULATE_WRITE) != 0) {
        if (errno == EINVAL) {
            populateUnavailable.store(true, std::memory_order_relaxed);
        }
        return size;
    }
    return to;
}

/// Brings in at least this much more of a chunk at a time.
constexpr std::size_t minimumPopulateStep = 16 * 1024;

/// Cuts slices for small arenas from one shared chunk at a time. Its chunks are mapped on their own on 4 KB pages,
/// not cut from huge-page regions: a first parse of a small value then brings in the few pages it fills, where a
/// huge page costs tens of microseconds (its 2 MB are cleared).
class SharedChunks {
public:
    /// The memory of a small arena: whole slices, their pages in memory, from `start` (where the arena goes) to
    /// `end`, for `bytes` at least.
    struct Slices {
        SharedChunkHeader* chunk;
        char* start;
        char* end;
    };

    Slices take(std::size_t bytes) {
        std::lock_guard guard(lock_);
        const std::size_t wanted = roundedUp(bytes, Arena::sliceSize);
        if (!current_ || Arena::chunkSize - next_ < wanted) {
            retire();
            FreeChunk fresh = freshChunk();
            // The header's pages come in with the first arena's, in one call, and no more: a first parse of one
            // small value would pay for pages it does not fill.
            fresh.populated =
                populate(fresh.address, Arena::chunkSize, fresh.populated, sizeof(SharedChunkHeader) + bytes);
            current_ = new (fresh.address)
                SharedChunkHeader{{nullptr, nullptr, Arena::chunkSize, fresh.populated}, 1, fresh.mapping, {}};
            next_ = sizeof(SharedChunkHeader);
        }
        char* const chunk = reinterpret_cast<char*>(current_);
        const std::size_t start = next_;
        const std::size_t end = roundedUp(start + bytes, Arena::sliceSize);
        handOut(reinterpret_cast<Arena*>(chunk + start), start, end);
        current_->holders.fetch_add(1, std::memory_order_relaxed);
        return {current_, chunk + start, chunk + end};
    }
    /// Slices right after `end` for the arena there, when they are the next to be handed out: answers the new end,
    /// at least `bytes` on; nullptr when they are not (another arena took them, or the chunk is full).
    char* extend(const Arena* arena, SharedChunkHeader* chunk, char* end, std::size_t bytes) {
        std::lock_guard guard(lock_);
        char* const base = reinterpret_cast<char*>(chunk);
        const auto start = static_cast<std::size_t>(end - base);
        if (chunk != current_ || start != next_ || Arena::chunkSize - start < bytes) {
            return nullptr;
        }
        const std::size_t newEnd = std::min(Arena::chunkSize, roundedUp(start + bytes, Arena::sliceSize));
        handOut(arena, start, newEnd);
        return base + newEnd;
    }
    /// Stops handing out slices of the current chunk and hands back the chunks kept for later.
    void trim() noexcept {
        std::lock_guard guard(lock_);
        retire();
        for (std::size_t i = 0; i < keptCount_; ++i) {
            munmap(kept_[i].mapping, mappingBytes);
        }
        keptCount_ = 0;
    }
    /// An arena's hold on `chunk` ends: the chunk is kept for later when it was the last hold.
    void release(SharedChunkHeader* chunk) noexcept {
        if (chunk->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard guard(lock_);
            keep(chunk);
        }
    }

private:
    static constexpr std::size_t keptLimit = 4;
    static constexpr std::size_t mappingBytes = 2 * Arena::chunkSize;
    static constexpr std::size_t populateLookAhead = 8 * 1024;

    /// Stops handing out slices of the current chunk, so that it is kept when its arenas are gone.
    void retire() noexcept {
        if (current_) {
            if (current_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                keep(current_);
            }
            current_ = nullptr;
        }
    }
    FreeChunk freshChunk() {
        if (keptCount_ > 0) {
            return kept_[--keptCount_];
        }
        // Twice the chunk, so that an aligned chunk lies within, all kept: trimming it would cost two more calls.
        void* mapped = mmap(nullptr, mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
#ifdef MADV_NOHUGEPAGE
        madvise(mapped, mappingBytes, MADV_NOHUGEPAGE);
#endif
        char* const mapping = static_cast<char*>(mapped);
        const auto aligned = roundedUp(reinterpret_cast<std::uintptr_t>(mapping), Arena::chunkSize);
        return {reinterpret_cast<char*>(aligned), 0, mapping};
    }
    void keep(SharedChunkHeader* chunk) noexcept {
        char* const address = reinterpret_cast<char*>(chunk);
        if (keptCount_ < keptLimit) {
            kept_[keptCount_++] = {address, chunk->chunk.populated, chunk->mapping};
        } else {
            munmap(chunk->mapping, mappingBytes);
        }
    }

    /// Gives the current chunk's bytes from `start` to `end` (the next ones) to `arena`.
    void handOut(const Arena* arena, std::size_t start, std::size_t end) noexcept {
        char* const chunk = reinterpret_cast<char*>(current_);
        std::size_t& populated = current_->chunk.populated;
        if (populated < end) {
            // A little more, so that the next few small arenas need no call; not much more: pages brought in and not
            // filled cost a first parse time too (twice what was in, before, cost more than it saved).
            populated = populate(chunk, Arena::chunkSize, populated, end + populateLookAhead);
        }
        for (std::size_t slice = start / Arena::sliceSize; slice < end / Arena::sliceSize; ++slice) {
            current_->sliceArenas[slice] = const_cast<Arena*>(arena);
        }
        next_ = end;
    }

    std::mutex lock_;
    SharedChunkHeader* current_ = nullptr;
    std::size_t next_ = 0;
    std::array<FreeChunk, keptLimit> kept_{};
    std::size_t keptCount_ = 0;
};

SharedChunks& sharedChunks() {
    // Never destroyed, as the pools.
    static SharedChunks* const chunks = new SharedChunks();
    return *chunks;
}

} // namespace

void releaseCachedChunks() noexcept {
    sharedChunks().trim();
    chunkPool().trim();
}

Arena* Arena::withLeakMarker(Arena* arena) {
#if defined(__SANITIZE_ADDRESS__)
    arena->leakMarker_ = std::malloc(1);
#endif
    return arena;
}

Arena* Arena::make(std::size_t expectedBytes) {
    if (expectedBytes < smallArenaBytes) {
        const auto slices = sharedChunks().take(sizeof(Arena) + expectedBytes);
        auto* arena = new (slices.start) Arena();
        arena->shared_ = slices.chunk;
        arena->next_ = reinterpret_cast<char*>(arena + 1);
        arena->end_ = slices.end;
        arena->step_ = static_cast<std::size_t>(slices.end - slices.start);
        return withLeakMarker(arena);
    }
    FreeChunk chunk = chunkPool().take();
    const std::size_t wanted = sizeof(ChunkHeader) + sizeof(Arena) + expectedBytes;
    chunk.populated = populate(chunk.address, chunkSize, chunk.populated, wanted);
    auto* header = new (chunk.address) ChunkHeader{nullptr, nullptr, chunkSize, chunk.populated};
    auto* arena = new (header + 1) Arena();
    header->arena = arena;
    arena->chunks_ = header;
    arena->current_ = header;
    arena->next_ = reinterpret_cast<char*>(arena + 1);
    arena->end_ = chunk.address + chunk.populated;
    arena->step_ = chunk.populated;
    return withLeakMarker(arena);
}

void Arena::destroy(Arena* arena) noexcept {
    ChunkHeader* chunk = arena->chunks_;
    SharedChunkHeader* const shared = arena->shared_;
#if defined(__SANITIZE_ADDRESS__)
    std::free(arena->leakMarker_);
#endif
    arena->~Arena();
    // The first chunk, which holds the arena, comes last.
    while (chunk) {
        ChunkHeader* const previous = chunk->previous;
        const std::size_t size = chunk->size;
        if (size == chunkSize) {
            chunkPool().give({reinterpret_cast<char*>(chunk), chunk->populated});
        } else if (size >= largeBufferBytes) {
            freeBuffer(chunk, size);
        } else {
            std::free(chunk);
        }
        chunk = previous;
    }
    if (shared) {
        sharedChunks().release(shared);
    }
}

void Arena::extendPopulated(std::size_t needed) {
    char* const chunk = reinterpret_cast<char*>(current_);
    step_ = std::max({minimumPopulateStep, 2 * step_, needed});
    current_->populated =
        populate(chunk, chunkSize, current_->populated, static_cast<std::size_t>(next_ - chunk) + step_);
    end_ = chunk + current_->populated;
}

void* Arena::allocateSlowly(std::size_t bytes) {
    // Large blocks get a chunk of their own, so the current chunk keeps filling. Their pages are all written at
    // once, so they are brought in at once.
    if (bytes > chunkSize / 4) {
        const std::size_t size = roundedUp(sizeof(ChunkHeader) + bytes, chunkSize);
        char* chunk =
            static_cast<char*>(size >= largeBufferBytes ? allocateBuffer(size) : std::aligned_alloc(chunkSize, size));
        if (!chunk) {
            throw std::bad_alloc();
        }
        if (size < largeBufferBytes) {
            populate(chunk, size, 0, sizeof(ChunkHeader) + bytes);
        }
        chunks_ = new (chunk) ChunkHeader{this, chunks_, size, size};
        used_ += bytes;
        return chunk + sizeof(ChunkHeader);
    }
    if (!current_ && shared_) {
        // A small arena grows on the slices after its own while no other arena has taken them.
        const std::size_t step = std::max(step_, bytes);
        if (char* end = sharedChunks().extend(this, shared_, end_, step)) {
            step_ += step;
            end_ = end;
            used_ += bytes;
            void* result = next_;
            next_ += bytes;
            return result;
        }
    }
    if (!current_ || static_cast<std::size_t>(reinterpret_cast<char*>(current_) + chunkSize - next_) < bytes) {
        FreeChunk chunk = chunkPool().take();
        const std::size_t wanted = sizeof(ChunkHeader) + std::max({minimumPopulateStep, 2 * step_, bytes});
        chunk.populated = populate(chunk.address, chunkSize, chunk.populated, wanted);
        step_ = chunk.populated;
        chunks_ = new (chunk.address) ChunkHeader{this, chunks_, chunkSize, chunk.populated};
        current_ = chunks_;
        next_ = reinterpret_cast<char*>(current_ + 1);
        end_ = chunk.address + chunk.populated;
    }
    if (static_cast<std::size_t>(end_ - next_) < bytes) {
        extendPopulated(bytes);
    }
    used_ += bytes;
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
