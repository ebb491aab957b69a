#pragma once

// Message digests over OpenSSL EVP: SHA-1 (content digests, like Git's blob ids but of the bare bytes) and
// MD5. Incremental, or in one call for bytes at hand.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class Digest {
public:
    enum class Algorithm : std::uint8_t { sha1, md5 };

    explicit Digest(Algorithm algorithm);
    Digest(Digest&&) noexcept;
    Digest& operator=(Digest&&) noexcept;
    ~Digest();

    Digest& update(std::span<const std::byte> bytes);
    Digest& update(std::string_view bytes);
    /// The digest of everything given so far; the object then starts over.
    std::vector<std::uint8_t> finish();
    /// As finish(), in lower-case hexadecimal.
    std::string finishHex();

    static std::vector<std::uint8_t> of(Algorithm algorithm, std::string_view bytes);
    static std::string sha1Hex(std::string_view bytes);
    static std::string md5Hex(std::string_view bytes);
    /// Lower-case hexadecimal text of bytes.
    static std::string hex(std::span<const std::uint8_t> bytes);

private:
    struct Context;
    Algorithm algorithm_;
    std::unique_ptr<Context> context_;
};

} // namespace quorvel
