#pragma once

#include <chrono>
#include <string>

namespace quorvel::git {

namespace detail {
struct SignatureRecord;
}

/// A borrowed view of a commit's author or committer; valid only inside the body that receives it.
class Signature {
public:
    explicit Signature(const detail::SignatureRecord* record) : record_(record) {}

    std::string name() const;
    std::string emailAddress() const;
    /// The instant of the signature (its time-zone offset does not change the instant).
    std::chrono::system_clock::time_point date() const;
    /// The signer's offset from UTC in minutes.
    int timeZoneOffsetMinutes() const;

private:
    const detail::SignatureRecord* record_;
};

} // namespace quorvel::git
