/*
 * Wraps the Linux extended attribute calls, adding the name prefix on the way in and reporting
 * failures as PosixError with their errno.
 */
#include "Quorvel/ui-kit/ExtendedAttributes.hpp"

#include <cerrno>
#include <cstring>

#include <sys/xattr.h>

namespace quorvel {

namespace {

std::string userName(std::string_view name) {
    return "user." + std::string(name);
}

} // namespace

PosixError::PosixError(int code) : code_(code), description_(std::strerror(code)) {}

std::vector<std::uint8_t> getExtendedAttribute(std::string_view name, const char* path) {
    const auto attribute = userName(name);
    // The value may change between the two calls; read again while it outgrows the buffer.
    for (;;) {
        // A call with size 0 writes nothing and answers the current length, which sizes the
        // buffer.
        const auto size = ::getxattr(path, attribute.c_str(), nullptr, 0);
        if (size < 0) {
            throw PosixError(errno);
        }
        std::vector<std::uint8_t> value(static_cast<std::size_t>(size));
        const auto read = ::getxattr(path, attribute.c_str(), value.data(), value.size());
        if (read >= 0) {
            // The value may have shrunk since it was measured: of 10 bytes announced and 6 read, 6
            // are kept.
            value.resize(static_cast<std::size_t>(read));
            return value;
        }
        // ERANGE says the value outgrew the buffer, the one failure that starts another round.
        if (errno != ERANGE) {
            throw PosixError(errno);
        }
    }
}

void setExtendedAttribute(const std::vector<std::uint8_t>& value, std::string_view name, const char* path) {
    if (::setxattr(path, userName(name).c_str(), value.data(), value.size(), 0) != 0) {
        throw PosixError(errno);
    }
}

void removeExtendedAttribute(std::string_view name, const char* path) {
    if (::removexattr(path, userName(name).c_str()) != 0) {
        throw PosixError(errno);
    }
}

} // namespace quorvel
