#include "bench/PeakMemory.hpp"

#include <malloc.h>

#include <fstream>
#include <string>

namespace quorvel::bench {

namespace {

/// A "Vm…:  N kB" line of /proc/self/status; 0 when missing.
long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return 0;
}

} // namespace

PeakMemory::PeakMemory() {
    malloc_trim(0); // freed memory an earlier run left resident would hide what this one takes
    std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM to the current resident size
    startKilobytes_ = statusKilobytes("VmRSS");
}

double PeakMemory::megabytes() const {
    return static_cast<double>(statusKilobytes("VmHWM") - startKilobytes_) / 1024.0;
}

} // namespace quorvel::bench
