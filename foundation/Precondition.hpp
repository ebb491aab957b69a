#pragma once

// A broken precondition is a programming error of the caller: it stops the program at once, with the place and
// the condition on standard error, in every build type, so that nothing reads or writes outside its bounds.

#include <cstdio>
#include <cstdlib>

namespace quorvel::detail {

[[noreturn]] inline void preconditionFailed(const char* condition, const char* message, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: precondition failed: %s (%s)\n", file, line, message, condition);
    std::abort();
}

} // namespace quorvel::detail

#define QUORVEL_PRECONDITION(condition, message)                                                                       \
    do {                                                                                                               \
        if (!(condition)) [[unlikely]] {                                                                               \
            ::quorvel::detail::preconditionFailed(#condition, message, __FILE__, __LINE__);                            \
        }                                                                                                              \
    } while (false)
