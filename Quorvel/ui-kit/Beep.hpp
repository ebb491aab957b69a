#pragma once

// The system's alert sound, for a choice that cannot be carried out.

#include <functional>

#include "foundation/Hook.hpp"

namespace quorvel {

void systemBeep();

/// Routes every beep to `handler` instead of the system's sound while the installation lasts (tests). Main thread.
[[nodiscard]] HookInstallation installSystemBeepHandler(std::function<void()> handler);

} // namespace quorvel
