#pragma once

#include <string>

namespace quorvel::host {

/// A master's value of one font metric: its height, its overshoot and the metric's title.
struct GSMetricValue {
    double position = 0;
    double overshoot = 0;
    std::string title;

    bool operator==(const GSMetricValue&) const = default;
};

} // namespace quorvel::host
