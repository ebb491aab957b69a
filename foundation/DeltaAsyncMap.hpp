#pragma once

// `map` of a delta whose two transforms of a transition run concurrently, on the parsing pool's threads with the
// caller taking part (foundation/ParallelFor.hpp): no thread of its own, none left running when it returns.
//
//     auto fonts = asyncMap(paths, [](const std::string& path, std::stop_token stop) { return load(path, stop); });

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "foundation/BackgroundWork.hpp"
#include "foundation/Delta.hpp"
#include "foundation/ParallelFor.hpp"

namespace quorvel {

/// `f` takes a value, or a value and a `std::stop_token` that asks the target side to stop when the source side
/// has failed (and only then: a source that succeeds never cancels the target). The source side's failure is
/// reported before the target side's.
template <class Value, class F> auto asyncMap(const Delta<Value>& delta, F&& f) {
    constexpr bool takesToken = std::is_invocable_v<F&, const Value&, std::stop_token>;
    auto call = [&f](const Value& value, std::stop_token token) {
        if constexpr (takesToken) {
            return std::invoke(f, value, std::move(token));
        } else {
            (void)token;
            return std::invoke(f, value);
        }
    };
    using T = decltype(call(std::declval<const Value&>(), std::stop_token{}));
    using Result = Delta<T>;
    if (!delta.isTransition()) {
        return delta.source() ? Result::source(call(*delta.source(), {})) : Result::target(call(*delta.target(), {}));
    }
    std::optional<T> sourceResult, targetResult;
    std::exception_ptr sourceError, targetError;
    // GCC 12 takes the constructor, which hands the stop state a reference to the source, for a read of
    // uninitialised memory once the sanitizers' instrumentation is inlined around it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    std::stop_source stopTarget;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // The source is claimed first, so a caller left alone runs it before the target.
    parallelFor(BackgroundPool::parsing, 2, [&](std::size_t side) {
        if (side == 0) {
            try {
                sourceResult.emplace(call(*delta.source(), {}));
            } catch (...) {
                sourceError = std::current_exception();
                stopTarget.request_stop();
            }
        } else {
            try {
                targetResult.emplace(call(*delta.target(), stopTarget.get_token()));
            } catch (...) {
                targetError = std::current_exception();
            }
        }
    });
    if (sourceError) {
        std::rethrow_exception(sourceError);
    }
    if (targetError) {
        std::rethrow_exception(targetError);
    }
    return Result::transition(std::move(*sourceResult), std::move(*targetResult));
}

} // namespace quorvel
