#include "bench/PeakMemory.hpp"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

double PeakMemory::ofChildren(const std::function<void()>& run) {
    int channel[2];
    if (pipe(channel) != 0) {
        return 0;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        long kilobytes = 0;
        try {
            run();
            rusage usage{};
            getrusage(RUSAGE_CHILDREN, &usage);
            kilobytes = usage.ru_maxrss;
        } catch (...) {
        }
        const auto written = write(channel[1], &kilobytes, sizeof kilobytes);
        _exit(written == sizeof kilobytes ? 0 : 1);
    }
    close(channel[1]);
    long kilobytes = 0;
    if (child < 0 || read(channel[0], &kilobytes, sizeof kilobytes) != sizeof kilobytes) {
        kilobytes = 0;
    }
    close(channel[0]);
    if (child > 0) {
        waitpid(child, nullptr, 0);
    }
    return static_cast<double>(kilobytes) / 1024.0;
}

} // namespace quorvel::bench
