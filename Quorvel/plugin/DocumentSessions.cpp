#include "Quorvel/coordinator/GitCoordinator.hpp"

#include "Quorvel/plugin/DocumentSessions.hpp"

#include <QCoro/QCoroTask>

#include "Quorvel/core/Session.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"

namespace quorvel::plugin {

void DocumentSessions::start() {
    auto& application = host::GSApplication::shared();
    connect(&application, &host::GSApplication::documentsDidChange, this, [this] { documentsDidChange(); });
    connect(&application, &host::GSApplication::applicationDidBecomeActive, this, [this] {
        for (const auto& [key, entry] : sessions_) {
            QCoro::connect(entry.second->reconfigure(), this, [] {});
        }
    });
    documentsDidChange();
}

std::shared_ptr<core::Session> DocumentSessions::session(const host::GSDocument& document) const {
    const auto found = sessions_.find(&document);
    return found == sessions_.end() ? nullptr : found->second.second;
}

void DocumentSessions::documentsDidChange() {
    const auto& documents = host::GSApplication::shared().fontDocuments();
    // Closed documents (or another document at a reused address) give up their sessions.
    std::erase_if(sessions_, [&](auto& entry) {
        const auto document = entry.second.first.lock();
        const bool open = document && std::find(documents.begin(), documents.end(), document) != documents.end();
        if (!open) {
            entry.second.second->link(nullptr);
        }
        return !open;
    });
    for (const auto& document : documents) {
        if (!sessions_.contains(document.get())) {
            auto session = core::Session::make();
            session->link(document);
            sessions_.emplace(document.get(), std::pair(std::weak_ptr(document), std::move(session)));
        }
    }
}

} // namespace quorvel::plugin
