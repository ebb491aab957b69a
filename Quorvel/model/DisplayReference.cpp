/*
 * Sorts full reference names into heads, tags, remotes and the rest by peeling off one
 * slash-separated piece at a time. The same cut serves for "refs", for the category word and,
 * under "remotes", for the remote's name; a cut that fails is logged and the full name is shown
 * instead.
 */
#include "Quorvel/model/DisplayReference.hpp"

#include "Quorvel/model/Logging.hpp"

#include <optional>
#include <utility>

namespace quorvel {

namespace {

// Cuts at the first "/" that ends a non-empty piece (leading "/" make no piece); both pieces must be non-empty.
std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view text) {
    const auto start = text.find_first_not_of('/');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const auto slash = text.find('/', start);
    if (slash == std::string_view::npos || slash + 1 == text.size()) {
        return std::nullopt;
    }
    // Later slashes stay in the second piece: "heads/feature/x" gives "heads" and "feature/x".
    // Both views point into the caller's text.
    return std::pair{text.substr(start, slash - start), text.substr(slash + 1)};
}

DisplayReference other(std::string_view name) {
    return {std::string(name), DisplayReference::Category::other(), std::string(name)};
}

} // namespace

DisplayReference parseReferenceName(std::string_view name) {
    // A string_view need not end in a null byte, which %s requires, so the name is copied for
    // logging.
    const QByteArray logged(name.data(), static_cast<qsizetype>(name.size()));
    const auto parts = split(name);
    if (!parts) {
        qCCritical(log::displayReference, "name without slash: %s; using category `other`", logged.constData());
        return other(name);
    }
    if (parts->first != "refs") {
        qCCritical(log::displayReference, "non-nominal name: %s; using category `other`", logged.constData());
        return other(name);
    }
    const auto info = split(parts->second);
    if (!info) {
        qCCritical(log::displayReference, "name without slash in info: %s; using category `other`", logged.constData());
        return other(name);
    }
    const auto [word, rest] = *info;
    if (word == "heads") {
        return {std::string(name), DisplayReference::Category::head(), std::string(rest)};
    }
    if (word == "tags") {
        return {std::string(name), DisplayReference::Category::tag(), std::string(rest)};
    }
    if (word == "remotes") {
        // "refs/remotes/origin/feature/x" becomes remote "origin" with display name "feature/x";
        // "refs/remotes/origin" has nothing left to cut and ends up as `other`.
        if (const auto remote = split(rest)) {
            return {std::string(name), DisplayReference::Category::remote(std::string(remote->first)),
                    std::string(remote->second)};
        }
        qCCritical(log::displayReference, "remote name without slash in name: %s; using category `other`",
                   logged.constData());
        return other(name);
    }
    // Logged at a lower level than the cases above because the name is well formed and only its
    // category is not modelled, as with "refs/notes/commits".
    qCInfo(log::displayReference, "name with unknown category: %s; using category `other`", logged.constData());
    return other(name);
}

} // namespace quorvel
