#pragma once

// The Git references of a repository as a menu: HEAD when detached or unborn, the branches, the remote-tracking
// references by remote, and the tags, each set sorted by name and folded into submenus at every "/". The
// reference HEAD points to is checked. The items carry no action unless the caller gives one.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "Quorvel/model/DisplayReference.hpp"

class QAction;
class QObject;

namespace quorvel {
class GitCoordinator;
namespace git {
class Repository;
}
} // namespace quorvel

namespace quorvel::palette {

struct ReferenceListing {
    /// The full name HEAD resolves to; "HEAD" when detached or unborn.
    std::string head;
    /// In the repository's order.
    std::vector<DisplayReference> references;
};

/// Reads HEAD and every reference name; throws git::Error.
ReferenceListing listReferences(const git::Repository& repository);

/// The picker's submenu items; references of kind `other` appear nowhere. A set whose names conflict (one ends
/// where another continues, or two are equal) is left out. Items get `parent` as their owner.
std::vector<QAction*> makeReferenceMenuItems(const std::vector<DisplayReference>& references,
                                             const std::optional<std::string>& head, QObject* parent);

/// One disabled "Reference" item whose submenu holds the references, read on the coordinator's queue; empty
/// after a Git failure (logged with the session's number).
QCoro::Task<std::vector<QAction*>> makeReferencePickerItems(std::shared_ptr<GitCoordinator> coordinator,
                                                            std::uint64_t sessionID, QObject* parent);

} // namespace quorvel::palette
