#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

/// A coded form that cannot be read back: what was wrong, where (the keys leading to the value) and why.
class DecodingError : public std::exception {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };
    using CodingPath = std::vector<std::string>;

    DecodingError(Kind kind, CodingPath codingPath, std::string debugDescription)
        : kind_(kind), codingPath_(std::move(codingPath)), debugDescription_(std::move(debugDescription)) {}

    Kind kind() const noexcept { return kind_; }
    const CodingPath& codingPath() const noexcept { return codingPath_; }
    const std::string& debugDescription() const noexcept { return debugDescription_; }
    const char* what() const noexcept override { return debugDescription_.c_str(); }

private:
    Kind kind_;
    CodingPath codingPath_;
    std::string debugDescription_;
};

} // namespace quorvel
