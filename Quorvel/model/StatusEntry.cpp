/*
 * Turns a status row into debug text, a working-tree path and hash values. Each of these first
 * asks whether the view holds a real status path or a virtual file, and the entry's methods build
 * on those of its view. The handle path doubles as the row's identity, while the hash covers the
 * whole value, so a changed status alters the hash but not the identity.
 */
#include "Quorvel/model/StatusEntry.hpp"

#include "git/StatusArea.hpp"

namespace quorvel {

namespace {

// The multiplication makes order count: from seed 0, mixing 1 then 2 gives 33, and 2 then 1 gives
// 63.
std::size_t mix(std::size_t seed, std::size_t value) {
    return seed * 31 + value;
}

std::string quoted(const RelativeFilePath& path) {
    return "\"" + path.string() + "\"";
}

std::string statusText(const git::StagingStatus& status) {
    return "StagingStatus(\"" + status.rawValue() + "\")";
}

} // namespace

std::string debugDescription(const git::StatusPath& path) {
    if (const auto* p = path.as<git::StatusPath::Common>()) {
        return "common(" + quoted(p->path) + ")";
    }
    if (const auto* p = path.as<git::StatusPath::RenamedX>()) {
        return "renamedX(" + quoted(p->head) + ", " + quoted(p->index) + ")";
    }
    if (const auto* p = path.as<git::StatusPath::RenamedY>()) {
        return "renamedY(" + quoted(p->index) + ", " + quoted(p->workingTree) + ")";
    }
    // The last case has no test of its own: std::get throws if the path holds yet another
    // alternative.
    const auto& p = std::get<git::StatusPath::RenamedXY>(path.value());
    return "renamedXY(" + quoted(p.head) + ", " + quoted(p.index) + ", " + quoted(p.workingTree) + ")";
}

std::string StatusEntry::View::description() const {
    if (const auto* path = asSystem()) {
        return "system(" + debugDescription(*path) + ")";
    }
    const auto& file = *asVirtual();
    return "virtual(" + debugDescription(file.baseFilePath) + ", " + file.tag.rawValue + ")";
}

std::size_t StatusEntry::View::hash() const noexcept {
    if (const auto* path = asSystem()) {
        // The seeds 0 and 1 keep the two kinds apart: an inner hash of 5 gives 5 here and 36 for a
        // virtual file.
        return mix(0, std::hash<git::StatusPath>{}(*path));
    }
    return mix(1, std::hash<VirtualFile>{}(*asVirtual()));
}

RelativeFilePath StatusEntry::handleFilePath() const {
    if (const auto* path = view.asSystem()) {
        return path->handle(git::StatusArea::workingTree);
    }
    const auto& file = *view.asVirtual();
    // The tag keeps virtual files of one base file apart, so their tags must differ for their
    // identities to differ.
    return file.baseFilePath.handle(git::StatusArea::workingTree).appending(std::string_view(file.tag.rawValue));
}

std::string StatusEntry::description() const {
    const auto& shown = view.asVirtual() ? view.asVirtual()->status : status;
    return "StatusEntry(" + view.description() + " \u201C" + displayName + "\u201D, " + statusText(shown) + ")";
}

std::size_t StatusEntry::hash() const noexcept {
    std::size_t h = view.hash();
    h = mix(h, std::hash<std::string>{}(displayName));
    h = mix(h, std::hash<std::int64_t>{}(sortIndex));
    h = mix(h, std::hash<git::StagingStatus>{}(status));
    h = mix(h, static_cast<std::size_t>(role));
    // Presence is mixed in before the value, so an entry without an oid still adds a step of its
    // own.
    h = mix(h, oid ? 1 : 0);
    if (oid) {
        h = mix(h, std::hash<git::StatusSubject<git::OID>>{}(*oid));
    }
    return h;
}

} // namespace quorvel
