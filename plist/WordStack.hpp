#pragma once

// The parser's stack of words (private to this layer).

#include <cstddef>
#include <cstdint>

namespace quorvel::detail {

/// The values of the open arrays and dictionaries. It may start on a buffer of the caller's (on the thread's stack,
/// whose pages are in memory already), and grows into memory from `allocateBuffer`, so that the stack of a large
/// value grows on huge pages instead of faulting in its pages one by one.
class WordStack {
public:
    WordStack() = default;
    /// Starts on `buffer`, which must outlive the stack or its growth into a buffer of its own.
    WordStack(std::uint64_t* buffer, std::size_t capacity) noexcept : data_(buffer), capacity_(capacity) {}
    WordStack(WordStack&& other) noexcept;
    WordStack& operator=(WordStack&& other) noexcept;
    WordStack(const WordStack&) = delete;
    WordStack& operator=(const WordStack&) = delete;
    ~WordStack();

    void push_back(std::uint64_t word) {
        if (size_ == capacity_) [[unlikely]] {
            grow();
        }
        data_[size_++] = word;
    }
    std::uint64_t* data() noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    /// False while it stands on the buffer it was given.
    bool ownsBuffer() const noexcept { return ownsBuffer_; }
    void clear() noexcept { size_ = 0; }
    /// Room for `count` more words on top, uninitialised; answers where it starts. Pointers into the stack taken
    /// before may no longer hold.
    std::size_t reserve(std::size_t count) {
        while (capacity_ - size_ < count) {
            grow();
        }
        const std::size_t start = size_;
        size_ += count;
        return start;
    }
    /// Drops the words from `size` on.
    void resize(std::size_t size) noexcept { size_ = size; }

private:
    [[gnu::noinline]] void grow();

    std::uint64_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool ownsBuffer_ = false;
};

} // namespace quorvel::detail
