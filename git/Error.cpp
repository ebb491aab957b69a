#include "git/Error.hpp"

#include <git2/errors.h>

namespace quorvel::git {

namespace {

std::string describe(const Error::Variant& value) {
    struct Describe {
        std::string operator()(const Error::NoWorkingTreeAtPath& e) const {
            return "no working tree at " + e.path.string();
        }
        std::string operator()(const Error::UnknownLineOrigin& e) const {
            return "unknown diff line origin " + std::to_string(e.origin);
        }
        std::string operator()(const Error::UnexpectedLineOrigin& e) const {
            return "unexpected diff line origin " + std::to_string(e.origin);
        }
        std::string operator()(const Error::MissingBlobContent& e) const {
            return "missing content of blob " + e.oid.description();
        }
        std::string operator()(const Error::Libgit2& e) const {
            return e.sighting + " failed (" + std::to_string(e.code) + ", class " + std::to_string(e.errorClass) +
                   "): " + e.message;
        }
        std::string operator()(const Error::UnexpectedNonBlobDiff&) const {
            return "the diff covers more than one file";
        }
        std::string operator()(const Error::UnsafePath& e) const {
            // Control bytes (NUL among them) are shown as "?": the message may reach a log or a dialog.
            std::string shown = e.bytes;
            for (auto& c : shown) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    c = '?';
                }
            }
            return "the repository holds a path that leaves the working tree: \"" + shown + "\"";
        }
        std::string operator()(const Error::DamagedRepository& e) const {
            return "damaged repository file " + e.file + ": " + e.reason;
        }
        std::string operator()(const Error::IndexChangedOnDisk&) const {
            return "the staging area changed in another program after it was read";
        }
        std::string operator()(const Error::ExternalFilter& e) const {
            return e.path + " is stored through the filter \"" + e.driver + "\", which only Git can run";
        }
        std::string operator()(const Error::UnsupportedIndex& e) const {
            return "the index is a " + e.form + ", which libgit2 cannot change; \"" + e.remedy +
                   "\" makes it an ordinary one";
        }
    };
    return std::visit(Describe{}, value);
}

/// libgit2 ends a message of class GIT_ERROR_OS with ": " and the system's reason, or with ": " alone when the
/// system gave none. Hashing a file that shrinks while it is read (a program rewriting it) is such a case: say
/// what happened instead of nothing.
std::string completedSystemMessage(std::string message) {
    if (!message.ends_with(": ")) {
        return message;
    }
    message.resize(message.size() - 2);
    if (message == "error reading file for hashing") {
        return message + ": the file changed while it was read (a program may be writing it)";
    }
    return message + ": no reason given by the system";
}

} // namespace

Error::Error(Variant value) : value_(std::move(value)), what_(describe(value_)) {}

Error Error::libgit2(ErrorKind kind, int code, std::string_view sighting) {
    // libgit2 1.5 answers no record at all when the failing call recorded none.
    const git_error* record = git_error_last();
    Libgit2 failure{std::move(kind), code, std::string(sighting), 0, std::string(noErrorRecordMessage)};
    if (record) {
        failure.errorClass = record->klass;
        if (record->message) {
            failure.message =
                record->klass == GIT_ERROR_OS ? completedSystemMessage(record->message) : std::string(record->message);
        }
    }
    return Error(std::move(failure));
}

} // namespace quorvel::git
