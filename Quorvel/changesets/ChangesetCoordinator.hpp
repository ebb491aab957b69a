#pragma once

// What the changeset computation needs of a repository's Git coordinator: the working tree, and reads that run
// as concurrent (non-barrier) operations on the coordinator's queue, beside other reads and never during a write.
// The coordinator implements this; DirectChangesetCoordinator runs the reads on the caller's thread for callers
// without one (tests, benchmarks, command-line tools).
//
//     auto coordinator = std::make_shared<DirectChangesetCoordinator>(git::Repository::open(path));
//     auto commitCount = coordinator->read([](const git::Repository& repository) { return ...; });

#include "foundation/AbsoluteFilePath.hpp"
#include "git/Repository.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace quorvel {

class ChangesetCoordinator {
public:
    virtual ~ChangesetCoordinator() = default;

    /// The top folder of the repository's working tree.
    [[nodiscard]] virtual const AbsoluteFilePath& workingTree() const = 0;

    /// Runs the body as one concurrent read on the queue and waits for it; what the body throws is rethrown.
    virtual void performRead(const std::function<void(const git::Repository&)>& body) = 0;

    /// performRead with the body's value.
    template <class Body> auto read(Body&& body) -> std::invoke_result_t<Body, const git::Repository&> {
        using Value = std::invoke_result_t<Body, const git::Repository&>;
        if constexpr (std::is_void_v<Value>) {
            performRead(std::forward<Body>(body));
        } else {
            std::optional<Value> value;
            performRead([&](const git::Repository& repository) { value.emplace(body(repository)); });
            return std::move(*value);
        }
    }
};

/// Reads on the caller's thread, with no queue.
class DirectChangesetCoordinator final : public ChangesetCoordinator {
public:
    explicit DirectChangesetCoordinator(std::shared_ptr<git::Repository> repository)
        : repository_(std::move(repository)) {}

    const AbsoluteFilePath& workingTree() const override { return repository_->workingTree(); }
    void performRead(const std::function<void(const git::Repository&)>& body) override { body(*repository_); }

private:
    std::shared_ptr<git::Repository> repository_;
};

} // namespace quorvel
