/*
 * Turns a git::Error into text for a person: a description of what went wrong and, for libgit2
 * failures alone, a second text with the technical details. The description picks its sentence by
 * the error's type, and for a Libgit2 error by the kind nested inside it. Some sentences come from
 * the Git string table by key, the others are written out here in English. The two texts are meant
 * to be read together, so a change to what one says about libgit2's message affects the other.
 */
#include "ui-kit/DisplayGitError.hpp"

#include "ui-kit/StringTables.hpp"

#include <string>

namespace quorvel {

namespace {

std::string localized(std::string_view key) {
    return std::string(strings::git().text(key, key));
}

// Adds the closing full stop itself but no space, so `before` must end in one: "Unknown line
// origin " and "7" give Unknown line origin “7”.
std::string quoted(std::string_view before, std::string_view value) {
    return std::string(before) + "“" + std::string(value) + "”.";
}

// Gathers the call operators of several lambdas in one object, so that overload resolution picks
// the case by type. No case list here has a catch-all: an alternative added to the variant needs
// its own lambda before this compiles.
template <class... Cases> struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>; // clang 14 lacks aggregate deduction

} // namespace

std::string DisplayGitError::errorDescription() const {
    using E = git::Error;
    // std::visit needs the same return type from each case, hence the std::string around bare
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
                       "\u201d, which only Git can run: stage or unstage the whole file.";
            },
            [](const E::Libgit2& e) {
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
                                          // The message belongs to the outer error, not to the
                                          // kind, so this case captures `e`.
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
    if (!failure) {
        return std::nullopt;
    }
    // Class 2 with code -3 gives "#2 (-3) " followed by the sighting.
    const std::string reference =
        "#" + std::to_string(failure->errorClass) + " (" + std::to_string(failure->code) + ") " + failure->sighting;
    // For an unknown kind the description already ends with libgit2's message; the other kinds
    // leave it out, so it is added below.
    if (failure->kind.as<git::ErrorKind::Unknown>()) {
        return reference;
    }
    return localized("error.error-message-prefix") + " " + failure->message + " — " + reference;
}

} // namespace quorvel
