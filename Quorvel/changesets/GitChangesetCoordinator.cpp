#include "Quorvel/changesets/GitChangesetCoordinator.hpp"

#include "Quorvel/coordinator/GitCoordinator.hpp"

namespace quorvel {

GitChangesetCoordinator::GitChangesetCoordinator(std::shared_ptr<GitCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {}

std::shared_ptr<GitChangesetCoordinator> GitChangesetCoordinator::make(std::shared_ptr<GitCoordinator> coordinator) {
    return std::make_shared<GitChangesetCoordinator>(std::move(coordinator));
}

const AbsoluteFilePath& GitChangesetCoordinator::workingTree() const {
    return coordinator_->workingTree();
}

void GitChangesetCoordinator::performRead(const std::function<void(const git::Repository&)>& body) {
    // The body is only borrowed: the wait below keeps it alive until the operation has run.
    coordinator_->read([&body](git::Repository& repository) { body(repository); }).waitForFinished();
}

} // namespace quorvel
