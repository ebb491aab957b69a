#pragma once

// Where the objects read from a file live (glyphs, layers, shapes): a font has tens of thousands of them, and on a
// fresh heap each 4 KB of them cost a page fault, half of what remained of a first open that read every node.
//
//     auto path = ObjectMemory::make<GSPath>(dictionary, formatVersion);  // as std::make_shared
//
// Each object keeps its own count and is destroyed when its last pointer goes; the chunk it shares with the
// objects made after it goes with the last of them.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace quorvel::host {

class ObjectMemory {
public:
    /// A new `T` (and its count) in the chunk this thread fills: the first of a thread on small pages, the later
    /// ones on huge pages where the system offers them.
    template <class T, class... Arguments> static std::shared_ptr<T> make(Arguments&&... arguments) {
        // The count's block is small; what is reserved covers it, so the allocation cannot miss.
        return std::allocate_shared<T>(Allocator<T>(chunkWithRoom(sizeof(T) + reserveForCount)),
                                       std::forward<Arguments>(arguments)...);
    }

    class Chunk;

private:
    static constexpr std::size_t reserveForCount = 64;

    /// This thread's chunk, with at least `bytes` free.
    static std::shared_ptr<Chunk> chunkWithRoom(std::size_t bytes);
    /// Takes `bytes` from the chunk (reserved by chunkWithRoom beforehand).
    static void* take(Chunk& chunk, std::size_t bytes);

    template <class T> class Allocator {
    public:
        using value_type = T;

        explicit Allocator(std::shared_ptr<Chunk> chunk) noexcept : chunk_(std::move(chunk)) {}
        template <class U> Allocator(const Allocator<U>& other) noexcept : chunk_(other.chunk_) {}

        T* allocate(std::size_t count) { return static_cast<T*>(take(*chunk_, count * sizeof(T))); }
        /// The chunk keeps the memory until its last object goes.
        void deallocate(T*, std::size_t) noexcept {}

        template <class U> bool operator==(const Allocator<U>& other) const noexcept { return chunk_ == other.chunk_; }

    private:
        template <class U> friend class Allocator;
        std::shared_ptr<Chunk> chunk_;
    };
};

} // namespace quorvel::host
