/*
 * Reads the configured Git identity, asks for the parts that are missing or hold "<" or ">", and
 * stores the answers in the global configuration. askForMissingGitIdentity drives the sequence: it
 * stops early when nothing is needed, otherwise awaits askForGitIdentity, whose answer
 * identityWrites reduces to the entries to store, and passes these to writeGlobalGitIdentity. The
 * identity read beforehand is carried through the prompt, because it decides afterwards which
 * fields may be written.
 */
#include "Quorvel/working-copy/GitIdentity.hpp"

#include <filesystem>

#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"
#include "Quorvel/working-copy/UserAccount.hpp"
#include "git/Configuration.hpp"
#include "git/Repository.hpp"

namespace quorvel {
namespace {

bool isIdentityBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

std::string trimmedIdentityValue(std::string_view text) {
    while (!text.empty() && isIdentityBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isIdentityBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool isSignableIdentityValue(std::string_view text) {
    return text.find_first_of("<>") == std::string_view::npos;
}

std::string_view unsignableIdentityValueHint() {
    return strings::git().text("configuration.unsignable-value.hint",
                               "Git cannot record a name or an email address with “<” or “>”; it is not saved.");
}

bool isMissingIdentityValue(const std::optional<std::string>& value) {
    return !value || trimmedIdentityValue(*value).empty();
}

bool needsIdentityEntry(const std::optional<std::string>& value) {
    // The order matters: a missing value is caught first, so the optional is dereferenced only
    // when it holds something.
    return isMissingIdentityValue(value) || !isSignableIdentityValue(*value);
}

IdentityWrites identityWrites(const std::optional<std::string>& readName, const std::optional<std::string>& readEmail,
                              const IdentityPrompt::Entry& entry, std::string_view loginName) {
    // The fallback replaces a blank field only. With login name "ada", typed "  " gives "ada" and
    // " Ada L " gives "Ada L", but "Ada <x>" gives none rather than the login name. The fallback
    // passes the same check.
    const auto filledIn = [](std::string_view typed, std::string_view fallback) -> std::optional<std::string> {
        auto value = trimmedIdentityValue(typed);
        if (value.empty()) {
            value = trimmedIdentityValue(fallback);
        }
        return value.empty() || !isSignableIdentityValue(value) ? std::nullopt : std::optional(std::move(value));
    };
    IdentityWrites writes;
    // The gate is the value read before the prompt, not the entry: an edit to a field that was
    // already usable is dropped.
    if (needsIdentityEntry(readName)) {
        writes.userName = filledIn(entry.userName, loginName);
    }
    if (needsIdentityEntry(readEmail)) {
        writes.emailAddress = filledIn(entry.emailAddress, placeholderIdentityEmailAddress);
    }
    return writes;
}

ConfiguredIdentity readGitIdentity(const git::Repository& repository) {
    const auto snapshot = repository.configuration().snapshot();
    return {snapshot.readString("user.name"), snapshot.readString("user.email")};
}

ConfiguredIdentity readGitIdentity(const AbsoluteFilePath& folder) {
    const std::filesystem::path path(folder.string());
    std::error_code ec;
    // symlink_status does not follow links, so a ".git" that is a folder, a file or a link counts
    // alike. The error code keeps a failed lookup from throwing; it then reads as not existing.
    if (std::filesystem::exists(std::filesystem::symlink_status(path / ".git", ec))) {
        // Appending an empty component gives both paths a trailing separator: "/a/b" and "/a/./b/"
        // both become "/a/b/". The comparison accepts only a repository whose working tree is this
        // very folder.
        const auto asFolder = [](const std::filesystem::path& p) { return (p / "").lexically_normal(); };
        if (const auto repository = git::Repository::open(folder);
            repository && asFolder(repository->workingTree().string()) == asFolder(path)) {
            return readGitIdentity(*repository);
        }
    }
    // The branch the set-up's repository starts on, for "onbranch:" conditions.
    constexpr std::string_view initialBranch = "main";
    return {git::readStringForNewRepository("user.name", path, initialBranch),
            git::readStringForNewRepository("user.email", path, initialBranch)};
}

// The identity is taken by value so that it lives in the coroutine's frame across the await; the
// prompt is a reference and must outlive the task.
QCoro::Task<std::optional<IdentityWrites>> askForGitIdentity(ConfiguredIdentity identity, IdentityPrompt& prompt) {
    Q_ASSERT(isMainThread());
    const std::string& login = UserAccount::current().loginName;
    // Only a person's name is filled in: a login name there ("root") would be committed by a Return.
    IdentityPrompt::Request request{
        isMissingIdentityValue(identity.userName) ? UserAccount::current().fullName : *identity.userName, login,
        isMissingIdentityValue(identity.emailAddress) ? std::string() : *identity.emailAddress};
    const auto entry = co_await prompt.ask(std::move(request));
    if (!entry) {
        co_return std::nullopt;
    }
    co_return identityWrites(identity.userName, identity.emailAddress, *entry, login);
}

void writeGlobalGitIdentity(const IdentityWrites& writes) {
    if (!writes.userName && !writes.emailAddress) {
        return;
    }
    auto global = git::configuration();
    if (writes.userName) {
        global.writeString(*writes.userName, "user.name");
    }
    if (writes.emailAddress) {
        global.writeString(*writes.emailAddress, "user.email");
    }
}

QCoro::Task<bool> askForMissingGitIdentity(ConfiguredIdentity identity, IdentityPrompt& prompt) {
    if (!identity.needsEntry()) {
        co_return true;
    }
    const auto writes = co_await askForGitIdentity(std::move(identity), prompt);
    if (!writes) {
        co_return false;
    }
    writeGlobalGitIdentity(*writes);
    co_return true;
}

} // namespace quorvel
