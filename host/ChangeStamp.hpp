#pragma once

// Change stamps of the font model: seconds since 2001-01-01 00:00 UTC, the reference date that the plug-in reads
// `lastOperation` and `lastUpdate` in, and change counts.

#include <cstdint>

namespace quorvel::host {

class ChangeStamp {
public:
    /// The current time as a stamp. Strictly increasing within the process, so that two edits in quick succession
    /// never share a stamp and a changed object is always told apart from its cached digest.
    static double now();

    /// A number no object of the process has had before (starting at 1): a change count that differs from every
    /// earlier one, so that equal counts mean the same object in the same state.
    static std::uint64_t nextCount();

    /// Seconds between the Unix epoch and the reference date.
    static constexpr double referenceDateOffset = 978307200.0;
};

} // namespace quorvel::host
