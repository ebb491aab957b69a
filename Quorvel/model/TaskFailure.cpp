#include "Quorvel/model/TaskFailure.hpp"

#include <QException>

namespace quorvel::TaskFailure {

std::exception_ptr unwrapped(std::exception_ptr error) noexcept {
    // Each round removes one wrapper; a wrapper holds another only a few levels deep, but stop all the same.
    for (int depth = 0; error && depth < 16; ++depth) {
        try {
            std::rethrow_exception(error);
        } catch (const QUnhandledException& wrapper) {
            if (!wrapper.exception()) {
                return error;
            }
            error = wrapper.exception();
        } catch (...) {
            return error;
        }
    }
    return error;
}

std::string message(std::exception_ptr error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(unwrapped(std::move(error)));
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace quorvel::TaskFailure
