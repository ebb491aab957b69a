#pragma once

// The logging category of the font changesets, the form in which its lines name files and commits, and its
// signpost-style intervals.
//
//     qCInfo(log::fontChangeset, "caching %s", log::hashed(path.string()).c_str());
//     const log::Interval interval("changeset", "record " + log::hashed(a) + " in " + log::hashed(b));

#include <QLoggingCategory>

#include "foundation/HashedLogValue.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(fontChangeset)

/// A named interval of work, logged at debug level as "begin <name> #<n>: <message>" when made and
/// "end <name> #<n>" when destroyed, on every way out of the scope that holds it. n is unique in the process.
class Interval {
public:
    Interval(const char* name, const std::string& message);
    ~Interval();
    Interval(const Interval&) = delete;
    Interval& operator=(const Interval&) = delete;

    [[nodiscard]] std::uint64_t id() const noexcept { return id_; }

private:
    const char* name_;
    std::uint64_t id_;
};

} // namespace quorvel::log
