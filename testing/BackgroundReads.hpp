#pragma once

// What a test's temporary folder waits for before it goes: no background work may still read it (libgit2 leaks
// what it had loaded when a repository vanishes mid-read, which LeakSanitizer reports at the program's end). By
// default the pools' work, which needs nobody; a program whose work hands results to its event loop installs a
// wait that keeps serving the loop (testing/ApplicationEnd.hpp).

#include <functional>

#include "foundation/BackgroundWork.hpp"

namespace quorvel::testing {

/// The wait a temporary folder runs before it goes; replaced by a program's environment.
inline std::function<void()>& backgroundReadsEnd() {
    static std::function<void()> wait = [] { BackgroundWork::shared().waitForDone(); };
    return wait;
}

/// Returns once no background work runs that may still read a folder of the test.
inline void finishBackgroundReads() {
    backgroundReadsEnd()();
}

} // namespace quorvel::testing
