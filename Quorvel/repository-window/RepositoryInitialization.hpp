#pragma once

// Turns a folder into a Git repository that can be used at once: HEAD on "main", the built-in ignore rules as
// .gitignore when the folder has no item of that name, the user's Git identity asked for when it is missing,
// and every file in a first commit "Initial commit". The staging and the commit run on a coordinator's queue,
// so the caller's window stays responsive; the progress counts their three steps.
//
//     SheetIdentityPrompt prompt(chooserWindow);
//     co_await initializeGitRepository(folder, prompt, progress);
//
// Only an entry that was missing is written to the global configuration: what the designer typed, or for a field
// left blank the login name or the placeholder address, so that the sheet's "optional" address holds and the
// first commit can be signed.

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

/// Whether Git can sign a version with this value: libgit2 refuses a name or an address holding "<" or ">", so
/// every later commit would fail with it.
[[nodiscard]] bool isSignableIdentityValue(std::string_view text);
/// The note shown beside a field while it holds a value that is not signable.
[[nodiscard]] std::string_view unsignableIdentityValueHint();
/// Whether the sheet must ask for a configuration value: missing, or not signable.
[[nodiscard]] bool needsIdentityEntry(const std::optional<std::string>& value);

/// The address stored for an e-mail field left blank: a generic user at the local host.
inline constexpr std::string_view placeholderIdentityEmailAddress = "user@localhost";

/// What goes into the global configuration after the sheet, for each entry that needed one: the field trimmed,
/// or its fallback when blank (`loginName`, or the placeholder address); nothing for an entry that was present,
/// nor for a blank name when the account has no login name.
struct IdentityWrites {
    std::optional<std::string> userName;
    std::optional<std::string> emailAddress;
    friend bool operator==(const IdentityWrites&, const IdentityWrites&) = default;
};
[[nodiscard]] IdentityWrites identityWrites(const std::optional<std::string>& readName,
                                            const std::optional<std::string>& readEmail,
                                            const IdentityPrompt::Entry& entry, std::string_view loginName);

/// Creates the repository (main thread; throws git::Error of the first Git step that fails; a .gitignore that
/// cannot be written is logged and skipped). `progress`, when given, counts the staging, index and commit steps.
QCoro::Task<void> initializeGitRepository(AbsoluteFilePath folder, IdentityPrompt& prompt,
                                          std::shared_ptr<ProgressReporter> progress = {});

} // namespace quorvel
