/*
 * Gives the stack its moves, its release and its growth. The flag ownsBuffer_ decides whether
 * data_ goes back through freeBuffer or is left alone as the caller's, and a moved-from stack is
 * empty with no capacity, so its next push grows afresh.
 */
#include "plist/WordStack.hpp"

#include "plist/Storage.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvel::detail {

WordStack::WordStack(WordStack&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), ownsBuffer_(std::exchange(other.ownsBuffer_, false)) {}

WordStack& WordStack::operator=(WordStack&& other) noexcept {
    if (this != &other) {
        if (ownsBuffer_) {
            freeBuffer(data_, 8 * capacity_);
        }
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        ownsBuffer_ = std::exchange(other.ownsBuffer_, false);
    }
    return *this;
}

WordStack::~WordStack() {
    if (ownsBuffer_) {
        freeBuffer(data_, 8 * capacity_);
    }
}

void WordStack::grow() {
    // A capacity of 0 or 100 becomes 1024 words, and one of 600 becomes 1200.
    const std::size_t capacity = std::max<std::size_t>(1024, 2 * capacity_);
    auto* data = static_cast<std::uint64_t*>(allocateBuffer(8 * capacity));
    // Skipped for an empty stack, whose data_ may be null.
    if (size_ > 0) {
        std::memcpy(data, data_, 8 * size_);
    }
    if (ownsBuffer_) {
        freeBuffer(data_, 8 * capacity_);
    }
    data_ = data;
    capacity_ = capacity;
    ownsBuffer_ = true;
}

} // namespace quorvel::detail
