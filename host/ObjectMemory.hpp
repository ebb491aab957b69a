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
#include <type_traits>
#include <utility>

namespace quorvel::host {

class ObjectMemory {
public:
    class Chunk;
    template <class T> class Allocator;

    /// A new `T` (and its count) in the chunk this thread fills: the first of a thread on small pages, the later
    /// ones on huge pages where the system offers them.
    template <class T, class... Arguments> static std::shared_ptr<T> make(Arguments&&... arguments) {
        // The count's block is small; what is reserved covers it, so the allocation cannot miss.
        return std::allocate_shared<T>(Allocator<T>(chunkWithRoom(sizeof(T) + reserveForCount)),
                                       std::forward<Arguments>(arguments)...);
    }

    /// Room for `count` values of `T` in this thread's chunk, for a container read from a file that reserves them
    /// at once: `std::vector<T, Allocator<T>> values(ObjectMemory::allocatorFor<T>(count)); values.reserve(count);`
    template <class T> static Allocator<T> allocatorFor(std::size_t count) {
        // A take is rounded up to the chunk's alignment.
        return Allocator<T>(chunkWithRoom(count * sizeof(T) + alignof(std::max_align_t)));
    }

private:
    static constexpr std::size_t reserveForCount = 64;

    /// This thread's chunk, with at least `bytes` free.
    static std::shared_ptr<Chunk> chunkWithRoom(std::size_t bytes);
    /// Takes `bytes` from the chunk (reserved by chunkWithRoom beforehand).
    static void* take(Chunk& chunk, std::size_t bytes);
};

/// Takes from a chunk and gives nothing back until the chunk goes with its last user. One made by default, and a
/// container's copy, takes from the heap instead: edits after reading would otherwise fill the chunk.
template <class T> class ObjectMemory::Allocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    Allocator() noexcept = default;
    explicit Allocator(std::shared_ptr<Chunk> chunk) noexcept : chunk_(std::move(chunk)) {}
    // Declared so that a moved allocator keeps its chunk: a container's storage is the chunk's still.
    Allocator(const Allocator&) noexcept = default;
    Allocator& operator=(const Allocator&) noexcept = default;
    template <class U> Allocator(const Allocator<U>& other) noexcept : chunk_(other.chunk_) {}

    Allocator select_on_container_copy_construction() const noexcept { return Allocator(); }

    T* allocate(std::size_t count) {
        if (!chunk_) {
            return std::allocator<T>().allocate(count);
        }
        return static_cast<T*>(take(*chunk_, count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept {
        if (!chunk_) {
            std::allocator<T>().deallocate(memory, count);
        }
    }

    template <class U> bool operator==(const Allocator<U>& other) const noexcept { return chunk_ == other.chunk_; }

private:
    template <class U> friend class Allocator;
    std::shared_ptr<Chunk> chunk_;
};

} // namespace quorvel::host
