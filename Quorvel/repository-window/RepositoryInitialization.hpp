#pragma once

// Turns a folder into a Git repository that can be used at once: the user's Git identity asked for when it is
// missing, then HEAD on "main", the built-in ignore rules as .gitignore when the folder has no item of that name, and
// every file in a first commit "Initial commit". A cancelled identity sheet leaves the folder untouched. The staging
// and the commit run on a coordinator's queue, so the caller's window stays responsive; the progress counts their
// three steps.
//
//     SheetIdentityPrompt prompt(chooserWindow);
//     co_await initializeGitRepository(folder, prompt, progress);

#include <memory>

#include <QCoro/QCoroTask>

#include "Quorvel/working-copy/GitIdentity.hpp"
#include "foundation/AbsoluteFilePath.hpp"

namespace quorvel {

class ProgressReporter;

/// Creates the repository (main thread; throws git::Error of the first Git step that fails; a .gitignore that
/// cannot be written is logged and skipped). `progress`, when given, counts the staging, index and commit steps.
/// Answers false when the identity sheet was cancelled and nothing was made, so that the folder can be chosen again.
QCoro::Task<bool> initializeGitRepository(AbsoluteFilePath folder, IdentityPrompt& prompt,
                                          std::shared_ptr<ProgressReporter> progress = {});

} // namespace quorvel
