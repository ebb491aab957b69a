#pragma once

// The texts of a Git error as the user reads them in an alert.
//
//     DisplayGitError shown{error};
//     alert.setText(shown.errorDescription()); // "File not found at “a/b.glyphs”."

#include "Quorvel/ui-kit/LocalizedError.hpp"
#include "git/Error.hpp"

namespace quorvel {

class DisplayGitError final : public LocalizedError {
public:
    explicit DisplayGitError(git::Error error) : error(std::move(error)) {}

    std::string errorDescription() const override;
    /// libgit2's message and reference for a libgit2 failure; none for every other case.
    std::optional<std::string> recoverySuggestion() const override;

    git::Error error;
};

} // namespace quorvel
