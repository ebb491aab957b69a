#pragma once

// A session for every open document window, linked to its document, kept while the document is open and told
// to re-evaluate its repository when the application becomes active. The versions palette owns the sessions of
// its windows where it exists; until then the plug-in keeps them here.

#include <map>
#include <memory>

#include <QObject>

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
    /// The session of an open document; null for a document without window.
    std::shared_ptr<core::Session> session(const host::GSDocument& document) const;
    std::size_t count() const { return sessions_.size(); }

private:
    void documentsDidChange();

    std::map<const host::GSDocument*, std::pair<std::weak_ptr<host::GSDocument>, std::shared_ptr<core::Session>>>
        sessions_;
};

} // namespace quorvel::plugin
