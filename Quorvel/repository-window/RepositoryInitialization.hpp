#pragma once

// Turns a folder into a Git repository that can be used at once: HEAD on "main", the built-in ignore rules as
// .gitignore when the folder has no item of that name, the user's Git identity asked for when it is missing,
// and every file in a first commit "Initial commit". The staging and the commit run on a coordinator's queue,
// so the caller's window stays responsive; the progress counts their three steps.
//
//     SheetIdentityPrompt prompt(chooserWindow);
//     co_await initializeGitRepository(folder, prompt, progress);
//
// Only what the designer typed is written to the global configuration, and only for an entry that was missing:
// no placeholder address and no login name is ever stored on the designer's behalf.

#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "foundation/AbsoluteFilePath.hpp"

namespace quorvel {

class ProgressReporter;

/// Asks the designer for their Git identity: the identity sheet in the program, a fake in tests.
class IdentityPrompt {
public:
    /// What the sheet shows: the fields filled in, and the user name's placeholder (the login name).
    struct Request {
        std::string userName;
        std::string userNamePlaceholder;
        std::string emailAddress;
    };
    /// The fields as the designer left them.
    struct Entry {
        std::string userName;
        std::string emailAddress;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    virtual ~IdentityPrompt() = default;
    virtual QCoro::Task<Entry> ask(Request request) = 0;
};

/// Text trimmed of blanks and line ends at both ends.
[[nodiscard]] std::string trimmedIdentityValue(std::string_view text);
/// Whether a configuration value counts as missing: absent, or blank after trimming.
[[nodiscard]] bool isMissingIdentityValue(const std::optional<std::string>& value);

/// What goes into the global configuration after the sheet: an entry that was missing and was filled in,
/// trimmed; nothing for an entry that was present or left blank.
struct IdentityWrites {
    std::optional<std::string> userName;
    std::optional<std::string> emailAddress;
    friend bool operator==(const IdentityWrites&, const IdentityWrites&) = default;
};
[[nodiscard]] IdentityWrites identityWrites(const std::optional<std::string>& readName,
                                            const std::optional<std::string>& readEmail,
                                            const IdentityPrompt::Entry& entry);

/// Creates the repository (main thread; throws git::Error of the first Git step that fails; a .gitignore that
/// cannot be written is logged and skipped). `progress`, when given, counts the staging, index and commit steps.
QCoro::Task<void> initializeGitRepository(AbsoluteFilePath folder, IdentityPrompt& prompt,
                                          std::shared_ptr<ProgressReporter> progress = {});

} // namespace quorvel
