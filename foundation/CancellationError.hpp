#pragma once

#include <exception>

namespace quorvel {

/// Work that was cancelled before it could finish; nothing it would have produced was kept.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

} // namespace quorvel
