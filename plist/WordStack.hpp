#pragma once

// The parser's stack of words (private to this layer).

#include <cstddef>
#include <cstdint>

namespace quorvel::detail {

/// The values of the open arrays and dictionaries. Its memory comes from `allocateBuffer`, so that the stack of a
/// large value grows on huge pages instead of faulting in its pages one by one.
class WordStack {
public:
    WordStack() = default;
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
};

} // namespace quorvel::detail
