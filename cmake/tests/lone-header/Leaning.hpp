#pragma once

// Leans on whoever includes it for <vector>: the header check must refuse it.

inline std::vector<int> leaning() {
    return {};
}
