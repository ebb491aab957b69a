#pragma once

// The name and e-mail address Git signs each version with: whether the configuration holds a usable pair, and
// the one way to ask the designer for what is missing and store it in the global configuration. Repository
// set-up and "Create Version" both go through askForMissingGitIdentity.
//
//     SheetIdentityPrompt prompt(window);
//     co_await askForMissingGitIdentity(readGitIdentity(repository), prompt);
//
// Only an entry that was missing is written: what the designer typed, or for a field left blank the login name or
// the placeholder address, so that the sheet's "optional" address holds and the commit can be signed.

#include <optional>
#include <string>
#include <string_view>

#include <QCoro/QCoroTask>

#include "foundation/AbsoluteFilePath.hpp"

namespace quorvel {

namespace git {
class Repository;
}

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
    /// None when the prompt ended without an answer (cancelled, or its window closed while it was open).
    virtual QCoro::Task<std::optional<Entry>> ask(Request request) = 0;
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

/// "user.name" and "user.email" as the repository sees them (its own, global and system files).
struct ConfiguredIdentity {
    std::optional<std::string> userName;
    std::optional<std::string> emailAddress;
    [[nodiscard]] bool needsEntry() const { return needsIdentityEntry(userName) || needsIdentityEntry(emailAddress); }
};
/// Reads the identity from a snapshot of the repository's configuration; throws git::Error.
[[nodiscard]] ConfiguredIdentity readGitIdentity(const git::Repository& repository);
/// The same as Git will read it in the repository about to be made in `folder`: the repository's own configuration
/// when the folder already holds one, else the user's and the system's files with the conditional includes that
/// apply to the new repository (an identity kept per folder with includeIf "gitdir:…"); throws git::Error.
[[nodiscard]] ConfiguredIdentity readGitIdentity(const AbsoluteFilePath& folder);

/// Asks for the identity (main thread) and answers what to write, or none when the prompt ended unanswered; a
/// value Git cannot sign with is shown as it is, so that the sheet's note points at it. Never throws.
QCoro::Task<std::optional<IdentityWrites>> askForGitIdentity(ConfiguredIdentity identity, IdentityPrompt& prompt);
/// Writes the entries to the user's global configuration; throws git::Error.
void writeGlobalGitIdentity(const IdentityWrites& writes);
/// When the identity needs an entry, asks for it and writes it (main thread; throws git::Error of a failed
/// write). Answers false when the prompt ended unanswered (cancelled): nothing was written, and no version is to be
/// made; true when the identity is complete or was written.
QCoro::Task<bool> askForMissingGitIdentity(ConfiguredIdentity identity, IdentityPrompt& prompt);

} // namespace quorvel
