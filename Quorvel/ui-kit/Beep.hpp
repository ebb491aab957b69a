#pragma once

// The system's alert sound, for a choice that cannot be carried out.

#include <functional>

namespace quorvel {

void systemBeep();

/// Routes every later beep to handler (the host shell, a test); answers the previous handler. Main thread.
std::function<void()> setSystemBeepHandler(std::function<void()> handler);

} // namespace quorvel
