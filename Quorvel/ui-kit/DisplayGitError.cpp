/*
 * Puts a git::Error into words: errorDescription() says what failed, recoverySuggestion() adds
 * advice or a technical reference. For a libgit2 failure both ask commitFailureInWords() first,
 * which returns the two texts as a pair, so that description and advice belong together. A failure
 * it has no words for is described by its kind, and the suggestion then carries libgit2's class,
 * code and sighting. Some texts are looked up by key in the strings::git() table; the others are
 * English sentences put together in place.
 */
#include "Quorvel/ui-kit/DisplayGitError.hpp"

#include "Quorvel/ui-kit/StringTables.hpp"

#include <string>

namespace quorvel {

namespace {

std::string localized(std::string_view key) {
    // With no English text given, the key itself is passed in its place.
    return std::string(strings::git().text(key, key));
}

// The caller's `before` brings its own trailing space, and the full stop comes from here: "Unknown
// line origin " with 7 gives: Unknown line origin “7”.
std::string quoted(std::string_view before, std::string_view value) {
    return std::string(before) + "“" + std::string(value) + "”.";
}

std::string localized(std::string_view key, std::string_view english) {
    return std::string(strings::git().text(key, english));
}

/// The first text between single quotes in libgit2's message (the file it names), or none. The quote that closes
/// it is followed by a colon or a space, so that a path holding a quote is named whole.
std::optional<std::string> quotedInMessage(std::string_view message) {
    const auto open = message.find('\'');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    // The surest ending is tried first. In "failed to open '/a/it's/index.lock': busy" the quote
    // before the colon ends the path after index.lock, where a search for a bare quote would stop
    // at "/a/it".
    auto close = message.find("':", open + 1);
    if (close == std::string_view::npos) {
        close = message.find("' ", open + 1);
    }
    if (close == std::string_view::npos) {
        close = message.find('\'', open + 1);
    }
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(message.substr(open + 1, close - open - 1));
}

/// Words for the libgit2 failures a designer meets when creating a version; none for the others, which keep
/// libgit2's message and reference.
std::optional<std::pair<std::string, std::string>> commitFailureInWords(const git::Error::Libgit2& e) {
    // These must stay equal to libgit2's own numbers: the classes to git_error_t, the codes to
    // git_error_code.
    constexpr std::int32_t classOS = 2, classInvalid = 3, classConfig = 7, classFilesystem = 30;
    constexpr std::int32_t notFound = -3, unmerged = -10, locked = -14, modified = -15;
    // Class and code are both needed: a "not found" from another class, such as a missing object,
    // has nothing to do with the user's name and address.
    if (e.errorClass == classConfig && e.code == notFound) {
        return std::pair{localized("error.identity-missing", "Git does not know your name and email address yet."),
                         localized("error.identity-missing.suggestion",
                                   "Enter them in Settings ▸ Git, then create the version again.")};
    }
    // The class covers invalid arguments of many kinds; the sighting narrows it down to the making
    // of a signature.
    if (e.errorClass == classInvalid && e.sighting.starts_with("git_signature")) {
        return std::pair{
            localized("error.identity-unsignable", "Git cannot record a version with your name and email address."),
            localized("error.identity-unsignable.suggestion",
                      "Change them in Settings ▸ Git: neither may be empty or hold “<” or “>”.")};
    }
    // The tests by code must stay ahead of the test by class further down: a lock failure reported
    // with the class of the system or the file system would otherwise be explained as a disk that
    // cannot be written.
    if (e.code == locked) {
        const auto lock = quotedInMessage(e.message);
        // The file's name is taken from libgit2's message; when none can be found there, the
        // advice leaves out the lock file.
        return std::pair{localized("error.locked", "Another program is changing the repository; nothing was written."),
                         lock ? strings::formatted(localized("error.locked.suggestion-with-file",
                                                             "Try again when it has finished. A Git program that "
                                                             "stopped midway leaves the lock file “%@” behind: if no "
                                                             "Git program is running, delete it and try again."),
                                                   *lock)
                              : localized("error.locked.suggestion", "Try again when it has finished.")};
    }
    if (e.code == modified) {
        return std::pair{
            localized("error.modified", "The repository changed in another program while the version was made."),
            localized("error.modified.suggestion", "Nothing was recorded; create the version again.")};
    }
    if (e.code == unmerged) {
        return std::pair{
            localized("error.unmerged", "The staged changes hold unresolved merge conflicts."),
            localized("error.unmerged.suggestion", "Resolve them with Git, then create the version again.")};
    }
    // Takes whatever code is left in these two classes, so it has to come last. libgit2's message
    // fills the %@ of the suggestion.
    if (e.errorClass == classOS || e.errorClass == classFilesystem) {
        return std::pair{localized("error.file-system", "The version could not be written to the disk."),
                         strings::formatted(localized("error.file-system.suggestion",
                                                      "The system answered: %@. Check that the disk has free space "
                                                      "and that you may write in the repository’s folder."),
                                            e.message)};
    }
    // Sends both public methods to their fallbacks.
    return std::nullopt;
}

// Inherits the call operators of the lambdas it is given, so that std::visit picks one by the
// alternative's type. None of the visitors below has a catch-all case: an alternative added to the
// error types does not compile until it gets a text.
template <class... Cases> struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>; // clang 14 lacks aggregate deduction

} // namespace

std::string DisplayGitError::errorDescription() const {
    using E = git::Error;
    // std::visit requires the same return type from every case, hence the std::string around bare
    // literals.
    return std::visit(
        Overloaded{
            [](const E::NoWorkingTreeAtPath& e) {
                return strings::formatted(localized("error.no-working-tree-at-path"), e.path.string());
            },
            [](const E::UnknownLineOrigin& e) { return quoted("Unknown line origin ", std::to_string(e.origin)); },
            [](const E::UnexpectedLineOrigin& e) {
                return quoted("Unexpected line origin ", std::to_string(e.origin));
            },
            [](const E::MissingBlobContent& e) { return "Missing blob content: (" + e.oid.displayCode() + ")."; },
            [](const E::UnexpectedNonBlobDiff&) { return std::string("Unexpected non-blob diff."); },
            [](const E::UnsafePath& e) { return quoted("The repository holds an unsafe path ", e.bytes); },
            [](const E::DamagedRepository& e) {
                return "The repository is damaged: " + e.file + " (" + e.reason + ").";
            },
            [](const E::IndexChangedOnDisk&) {
                return std::string("The staging area changed in another program; nothing was written.");
            },
            [](const E::ExternalFilter& e) {
                return "\u201c" + e.path + "\u201d is stored through the filter \u201c" + e.driver +
                       (e.wholeFile ? "\u201d, which only Git can run: stage it with \u201cgit add\u201d."
                                    : "\u201d, which only Git can run: stage or unstage the whole file.");
            },
            [](const E::UnsupportedIndex& e) {
                return "The staging area is a " + e.form + ", which Quorvel cannot change: run \u201c" + e.remedy +
                       "\u201d in the repository to make it an ordinary one.";
            },
            [](const E::Libgit2& e) {
                // Goes before the kind: a failure of class 2 gets the file system's words even if
                // its kind is FileNotFound.
                if (const auto words = commitFailureInWords(e)) {
                    return words->first;
                }
                // Only the Unknown case shows libgit2's message in the description, which is why
                // it alone captures e.
                return std::visit(Overloaded{
                                      [](const git::ErrorKind::CannotOpenRepositoryAtPath&) {
                                          return localized("error.cannot-open-repository-at-path");
                                      },
                                      [](const git::ErrorKind::NoTreeEntryForPath& kind) {
                                          return quoted("No tree entry for path ", kind.path.string());
                                      },
                                      [](const git::ErrorKind::FileNotFound& kind) {
                                          return strings::formatted(localized("error.file-not-found"),
                                                                    kind.path.string());
                                      },
                                      [&e](const git::ErrorKind::Unknown&) {
                                          return localized("error.error-message-prefix") + " " + e.message;
                                      },
                                  },
                                  e.kind.value());
            },
        },
        error.value());
}

std::optional<std::string> DisplayGitError::recoverySuggestion() const {
    const auto* failure = error.as<git::Error::Libgit2>();
    // Errors that do not come from libgit2 have no class, code or sighting to report, so their
    // description stands alone.
    if (!failure) {
        return std::nullopt;
    }
    if (const auto words = commitFailureInWords(*failure)) {
        return words->second;
    }
    // Class 9, code -1 and the sighting "git_commit_create" give "#9 (-1) git_commit_create".
    const std::string reference =
        "#" + std::to_string(failure->errorClass) + " (" + std::to_string(failure->code) + ") " + failure->sighting;
    // An unknown kind already has libgit2's message in its description, so repeating it here would
    // show it twice. The descriptions of the other kinds leave the message out, so the line below
    // puts it before the reference.
    if (failure->kind.as<git::ErrorKind::Unknown>()) {
        return reference;
    }
    return localized("error.error-message-prefix") + " " + failure->message + " — " + reference;
}

} // namespace quorvel
