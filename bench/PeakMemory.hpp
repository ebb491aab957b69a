#pragma once

namespace quorvel::bench {

/// The peak of this process's resident memory while a piece of work runs, above what it held before (Linux:
/// the peak is reset through /proc/self/clear_refs); 0 where the system does not tell.
class PeakMemory {
public:
    PeakMemory();

    /// Megabytes the process held at its peak since construction, above what it held then.
    double megabytes() const;

private:
    long startKilobytes_ = 0;
};

} // namespace quorvel::bench
