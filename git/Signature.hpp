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
    /// Borrows the record, which must outlive the signature (a commit's, during withAuthor/withCommitter).
    explicit Signature(const detail::SignatureRecord* record) : record_(record) {}

    /// A copy of the name as recorded (not checked as UTF-8); never fails.
    [[nodiscard]] std::string name() const;
    /// A copy of the e-mail address as recorded; never fails.
    [[nodiscard]] std::string emailAddress() const;
    /// The instant of the signature (its time-zone offset does not change the instant).
    [[nodiscard]] std::chrono::system_clock::time_point date() const;
    /// The signer's offset from UTC in minutes.
    [[nodiscard]] int timeZoneOffsetMinutes() const;

private:
    const detail::SignatureRecord* record_;
};

} // namespace quorvel::git
