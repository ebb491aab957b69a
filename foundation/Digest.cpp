/*
 * Hashes bytes with SHA-1 or MD5 through an OpenSSL context that each object owns. Construction
 * starts the context, update feeds it, and finish reads the result and starts it again, so one
 * object can serve several digests in turn. The one-call helpers run the same sequence on a
 * temporary.
 */
#include "foundation/Digest.hpp"

#include <new>
#include <stdexcept>

#include <openssl/evp.h>

namespace quorvel {
namespace {

const EVP_MD* messageDigest(Digest::Algorithm algorithm) noexcept {
    // Fetched once: looking the algorithm up on every start costs more than hashing a small file does.
    static const EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    static const EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    if (algorithm == Digest::Algorithm::sha1) {
        // When the fetch gave null, OpenSSL's built-in method stands in, and the lookup is left to
        // the initialisation.
        return sha1 ? sha1 : EVP_sha1();
    }
    return md5 ? md5 : EVP_md5();
}

} // namespace

struct Digest::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> handle{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

Digest::Digest(Algorithm algorithm) : algorithm_(algorithm), context_(std::make_unique<Context>()) {
    if (!context_->handle) {
        throw std::bad_alloc();
    }
    if (EVP_DigestInit_ex(context_->handle.get(), messageDigest(algorithm_), nullptr) != 1) {
        throw std::runtime_error("The digest could not be started.");
    }
}

// Defined here because destroying the context needs Context to be complete. A moved-from digest
// has no context left, so it may only be destroyed or assigned to.
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;
Digest::~Digest() = default;

Digest& Digest::update(std::span<const std::byte> bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(context_->handle.get(), bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("The digest could not be updated.");
    }
    return *this;
}

Digest& Digest::update(std::string_view bytes) {
    return update(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::vector<std::uint8_t> Digest::finish() {
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // The final call writes 20 bytes for SHA-1 or 16 for MD5 into the larger buffer, and length
    // trims it below. If only the restart fails, this still throws and the computed value is lost.
    if (EVP_DigestFinal_ex(context_->handle.get(), out.data(), &length) != 1 ||
        EVP_DigestInit_ex(context_->handle.get(), messageDigest(algorithm_), nullptr) != 1) {
        throw std::runtime_error("The digest could not be finished.");
    }
    out.resize(length);
    return out;
}

std::string Digest::finishHex() {
    return hex(finish());
}

std::vector<std::uint8_t> Digest::of(Algorithm algorithm, std::string_view bytes) {
    return Digest(algorithm).update(bytes).finish();
}

std::string Digest::sha1Hex(std::string_view bytes) {
    return hex(of(Algorithm::sha1, bytes));
}

std::string Digest::md5Hex(std::string_view bytes) {
    return hex(of(Algorithm::md5, bytes));
}

std::string Digest::hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        // High half first: 0x3c gives "3c".
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0F]);
    }
    return out;
}

} // namespace quorvel
