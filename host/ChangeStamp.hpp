#pragma once

// Change stamps of the font model: seconds since 2001-01-01 00:00 UTC, the reference date that the plug-in reads
// `lastOperation` and `lastUpdate` in.

namespace quorvel::host {

class ChangeStamp {
public:
    /// The current time as a stamp. Strictly increasing within the process, so that two edits in quick succession
    /// never share a stamp and a changed object is always told apart from its cached digest.
    static double now();

    /// Seconds between the Unix epoch and the reference date.
    static constexpr double referenceDateOffset = 978307200.0;
};

} // namespace quorvel::host
