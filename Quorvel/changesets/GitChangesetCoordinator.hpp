#pragma once

// The changesets' reads on a repository's Git coordinator: each read is one concurrent operation on the
// coordinator's queue (beside other reads, never during a write), awaited by the calling thread.
//
//     auto changesets = GitChangesetCoordinator::make(gitCoordinator);
//     ChangesetStore::beginIndexing(records, session.id(), changesets);

#include "Quorvel/changesets/ChangesetCoordinator.hpp"

#include <memory>

namespace quorvel {

class GitCoordinator;

class GitChangesetCoordinator final : public ChangesetCoordinator {
public:
    explicit GitChangesetCoordinator(std::shared_ptr<GitCoordinator> coordinator);
    [[nodiscard]] static std::shared_ptr<GitChangesetCoordinator> make(std::shared_ptr<GitCoordinator> coordinator);

    const AbsoluteFilePath& workingTree() const override;
    /// Run from inside an operation of the same coordinator, the read runs at once on that operation's handle.
    void performRead(const std::function<void(const git::Repository&)>& body) override;

    [[nodiscard]] const std::shared_ptr<GitCoordinator>& gitCoordinator() const noexcept { return coordinator_; }

private:
    std::shared_ptr<GitCoordinator> coordinator_;
};

} // namespace quorvel
