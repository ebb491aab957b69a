#pragma once

// A diff to show with what the views deeper down need to act on it: the staging context (which status entry,
// through which coordinator items are staged) and the discarding context (where discarded changes are written and
// whom to tell). Plain values: copies share the coordinator, the document and the closure.
//
//     DiffPresentation<DisplayDiff::Content> presentation{diff.content, StagingPresentation{diff.info, coordinator},
//                                                         DiscardingPresentation{{path}, {}}};
//     co_await diffViewController->present(presentation);

#include "Quorvel/model/DisplayDiff.hpp"
#include "foundation/AbsoluteFilePath.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quorvel {

class GitCoordinator;
namespace host {
class GSDocument;
}

struct StagingPresentation {
    DisplayDiff::Info info;
    /// The coordinator of the working copy's repository: it stages items and keeps root diff items. The working
    /// copy itself lives in a layer above the container, which only ever needs its coordinator.
    std::shared_ptr<GitCoordinator> coordinator;
};

/// Told when a discard of the presented changes has been performed.
struct DiscardDelegate {
    std::function<void()> didDiscard;
};

struct DiscardingPresentation {
    /// Where discarded changes are written: a file on disk, or an open document (held weakly, it may close).
    using Container = std::variant<AbsoluteFilePath, std::weak_ptr<host::GSDocument>>;

    Container container;
    DiscardDelegate delegate;
};

template <class Content> struct DiffPresentation {
    Content content;
    std::optional<StagingPresentation> staging;
    std::optional<DiscardingPresentation> discarding;
};

} // namespace quorvel
