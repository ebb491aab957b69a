/*
 * Reads libgit2's signature through an opaque pointer that is cast back here, which keeps libgit2
 * types out of the header.
 */
#include "git/Signature.hpp"

#include <git2/signature.h>

namespace quorvel::git {

namespace {
const git_signature* raw(const detail::SignatureRecord* record) {
    return reinterpret_cast<const git_signature*>(record);
}
} // namespace

std::string Signature::name() const {
    // A null name becomes empty text, because std::string must not be built from a null pointer.
    return raw(record_)->name ? raw(record_)->name : "";
}

std::string Signature::emailAddress() const {
    return raw(record_)->email ? raw(record_)->email : "";
}

std::chrono::system_clock::time_point Signature::date() const {
    return std::chrono::system_clock::time_point{std::chrono::seconds{raw(record_)->when.time}};
}

int Signature::timeZoneOffsetMinutes() const {
    return raw(record_)->when.offset;
}

} // namespace quorvel::git
