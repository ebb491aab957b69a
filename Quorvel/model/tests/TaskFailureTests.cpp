#include "Quorvel/model/TaskFailure.hpp"

#include <gtest/gtest.h>

#include <QException>

#include <stdexcept>

namespace quorvel {
namespace {

std::exception_ptr wrapped(std::exception_ptr error, int times) {
    for (int i = 0; i < times; ++i) {
        error = std::make_exception_ptr(QUnhandledException(error));
    }
    return error;
}

// QtConcurrent wraps what a task throws in QUnhandledException ("std::exception"); a task that rethrows the
// failure of a future it waited for wraps it again. The message is the innermost exception's.
TEST(TaskFailure, TheMessageIsTheOneTheWorkThrew) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string message;
    };
    const auto reason = std::make_exception_ptr(std::runtime_error("object not found"));
    const std::vector<Case> cases = {
        {"none", nullptr, ""},
        {"not wrapped", reason, "object not found"},
        {"wrapped once", wrapped(reason, 1), "object not found"},
        {"wrapped twice", wrapped(reason, 2), "object not found"},
        {"no standard exception", wrapped(std::make_exception_ptr(7), 1), "unknown error"},
        {"a wrapper of nothing", wrapped(nullptr, 1), "std::exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskFailure::message(c.error), c.message);
    }
    EXPECT_EQ(TaskFailure::unwrapped(wrapped(reason, 2)), reason);
}

} // namespace
} // namespace quorvel
