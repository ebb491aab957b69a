#pragma once

// Extended file attributes in the "user." namespace, which Linux requires of unprivileged programs: the name
// "org.quorvel.Quorvel.filter" is stored as "user.org.quorvel.Quorvel.filter". Symbolic links are followed.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

/// A failed system call: its errno and the system's text for it.
class PosixError : public std::exception {
public:
    explicit PosixError(int code);
    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    int code_;
    std::string description_;
};

/// The attribute's bytes; throws PosixError (ENODATA when the file has no such attribute).
[[nodiscard]] std::vector<std::uint8_t> getExtendedAttribute(std::string_view name, const char* path);
/// Creates or replaces the attribute; throws PosixError.
void setExtendedAttribute(const std::vector<std::uint8_t>& value, std::string_view name, const char* path);
/// Throws PosixError (ENODATA when there is no such attribute).
void removeExtendedAttribute(std::string_view name, const char* path);

} // namespace quorvel
