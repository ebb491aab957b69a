#pragma once

// The two-letter staging code of a status row: X says what changed between HEAD and the index, Y what changed
// between the index and the working tree. A side without change has no letter; a code always has at least one.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "git/FileStatus.hpp"

namespace quorvel::git {

class StagingStatus {
public:
    enum class Side { x, y };
    /// Which sides carry a letter.
    enum class Case { x, y, xy };

    static StagingStatus onlyX(FileStatus x) { return {x, std::nullopt}; }
    static StagingStatus onlyY(FileStatus y) { return {std::nullopt, y}; }
    static StagingStatus both(FileStatus x, FileStatus y) { return {x, y}; }
    /// None when both letters are absent.
    static std::optional<StagingStatus> make(std::optional<FileStatus> x, std::optional<FileStatus> y);
    /// Reads a written code back: exactly two user-perceived characters, each a letter or a blank side.
    static std::optional<StagingStatus> fromRawValue(std::string_view code);

    /// The written code, always two characters ("A ", " M", "AM").
    std::string rawValue() const;
    Case kind() const { return !y_ ? Case::x : !x_ ? Case::y : Case::xy; }
    std::optional<FileStatus> x() const { return x_; }
    std::optional<FileStatus> y() const { return y_; }
    /// The letter of the favoured side, or the only letter when there is one.
    FileStatus resolve(Side favoring) const;

    friend bool operator==(const StagingStatus&, const StagingStatus&) = default;

private:
    StagingStatus(std::optional<FileStatus> x, std::optional<FileStatus> y) : x_(x), y_(y) {}

    std::optional<FileStatus> x_;
    std::optional<FileStatus> y_;
};

/// "X" or "Y".
constexpr std::string_view description(StagingStatus::Side side) {
    return side == StagingStatus::Side::x ? "X" : "Y";
}

} // namespace quorvel::git

template <> struct std::hash<quorvel::git::StagingStatus> {
    std::size_t operator()(const quorvel::git::StagingStatus& status) const noexcept {
        const auto letter = [](std::optional<quorvel::git::FileStatus> s) {
            return static_cast<std::size_t>(static_cast<unsigned char>(s ? quorvel::git::rawValue(*s) : ' '));
        };
        return letter(status.x()) << 8 | letter(status.y());
    }
};
