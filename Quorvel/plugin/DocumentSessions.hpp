#pragma once

// A session for every open document window, linked to its document, kept while the document is open and told
// to re-evaluate its repository when the application becomes active. A session that lets go of its coordinator
// (its document closed, or its repository changed) is reported, so windows holding that coordinator can follow.
// The versions palette of a window owns its session; the plug-in keeps that one, and makes its own only for a window
// without the palette.

#include <functional>
#include <map>
#include <memory>

#include <QObject>

namespace quorvel {
class GitCoordinator;
}
namespace quorvel::host {
class GSDocument;
}
namespace quorvel::core {
class Session;
}

namespace quorvel::plugin {

class DocumentSessions : public QObject {
    Q_OBJECT

public:
    /// Follows the host application's documents from now on (main thread).
    void start();
    /// Stops following the documents and unlinks every session from its document and coordinator (at quit).
    void stop();
    /// The session of an open document; null for a document without window.
    std::shared_ptr<core::Session> session(const host::GSDocument& document) const;
    std::size_t count() const { return sessions_.size(); }
    /// Told of a coordinator that a session let go of, while something else still holds it.
    void setCoordinatorDidClose(std::function<void(const GitCoordinator&)> didClose) {
        coordinatorDidClose_ = std::move(didClose);
    }

private:
    struct Entry {
        std::weak_ptr<host::GSDocument> document;
        std::shared_ptr<core::Session> session;
        std::weak_ptr<GitCoordinator> coordinator;
    };
    void documentsDidChange();
    /// The session of the versions palette in the document's window; null without one.
    static std::shared_ptr<core::Session> paletteSession(const host::GSDocument& document);
    /// Reports the coordinator the entry knew when the session no longer has it.
    void followCoordinator(Entry& entry);

    std::map<const host::GSDocument*, Entry> sessions_;
    std::function<void(const GitCoordinator&)> coordinatorDidClose_;
};

} // namespace quorvel::plugin
