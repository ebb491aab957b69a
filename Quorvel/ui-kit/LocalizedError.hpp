#pragma once

// An error that carries the two texts an alert shows: what went wrong, and what the user can do about it.

#include <optional>
#include <string>

namespace quorvel {

class LocalizedError {
public:
    virtual ~LocalizedError() = default;
    virtual std::string errorDescription() const = 0;
    virtual std::optional<std::string> recoverySuggestion() const { return std::nullopt; }
};

} // namespace quorvel
