/*
 * Keeps a map of sessions in step with the host's open font documents. Each change of the document
 * list runs one reconciliation, which first drops stale entries and then adopts the palettes'
 * sessions or makes new ones. Before an entry goes, its session is unlinked and then
 * followCoordinator() is called, in that order, because the report compares the session's present
 * coordinator with the remembered one.
 */
#include "Quorvel/plugin/DocumentSessions.hpp"

#include <QCoro/QCoroTask>

#include "Quorvel/core/Session.hpp"
#include "Quorvel/palette/Palette.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel::plugin {

void DocumentSessions::start() {
    auto& application = host::GSApplication::shared();
    connect(&application, &host::GSApplication::documentsDidChange, this, [this] { documentsDidChange(); });
    connect(&application, &host::GSApplication::applicationDidBecomeActive, this, [this] {
        for (const auto& [key, entry] : sessions_) {
            // Nothing waits for the re-evaluation, and the empty callback does nothing when it
            // ends.
            QCoro::connect(entry.session->reconfigure(), this, [] {});
        }
    });
    // Documents opened before the connection was made sent no signal to this object, so the first
    // pass picks them up.
    documentsDidChange();
}

void DocumentSessions::stop() {
    // Comes first, so that a document change cannot refill sessions_ while it is being emptied.
    disconnect(&host::GSApplication::shared(), nullptr, this, nullptr);
    for (auto& [key, entry] : sessions_) {
        entry.session->link(nullptr);
        followCoordinator(entry);
    }
    sessions_.clear();
}

std::shared_ptr<core::Session> DocumentSessions::session(const host::GSDocument& document) const {
    const auto found = sessions_.find(&document);
    return found == sessions_.end() ? nullptr : found->second.session;
}

// Compares the remembered coordinator with the session's present one. Going from A to B, or from A
// to null, reports A; going from null to A only records A.
void DocumentSessions::followCoordinator(Entry& entry) {
    const auto known = entry.coordinator.lock();
    const auto& current = entry.session->coordinator();
    if (known == current) {
        return;
    }
    // Stored before the report, so a nested call for the same entry finds both equal and does not
    // report twice.
    entry.coordinator = current;
    // A coordinator nothing else holds has no window to tell.
    if (known && coordinatorDidClose_) {
        coordinatorDidClose_(*known);
    }
}

std::shared_ptr<core::Session> DocumentSessions::paletteSession(const host::GSDocument& document) {
    const auto* controller = document.windowController();
    if (!controller) {
        return nullptr;
    }
    // The first versions palette found decides, even when its session is null.
    for (const auto& palette : controller->palettes()) {
        if (const auto* versions = dynamic_cast<const palette::Palette*>(palette.get())) {
            return versions->session();
        }
    }
    return nullptr;
}

void DocumentSessions::documentsDidChange() {
    const auto& documents = host::GSApplication::shared().fontDocuments();
    // Closed documents (or another document at a reused address) give up their sessions.
    for (auto item = sessions_.begin(); item != sessions_.end();) {
        auto& entry = item->second;
        const auto document = entry.document.lock();
        if (document && std::find(documents.begin(), documents.end(), document) != documents.end()) {
            ++item;
            continue;
        }
        // If unlinking already signals the change, the slot connected below reports it, and the
        // explicit call that follows then finds nothing new.
        entry.session->link(nullptr);
        followCoordinator(entry);
        item = sessions_.erase(item);
    }
    for (const auto& document : documents) {
        // The versions palette of the document's window owns the window's session; the plug-in keeps a session of
        // its own only for windows without one.
        auto owned = paletteSession(*document);
        // An existing entry stays unless the window's palette now has a different session. In that
        // case the old entry is removed and control falls through to make a new one.
        if (const auto found = sessions_.find(document.get()); found != sessions_.end()) {
            if (owned && found->second.session != owned) {
                found->second.session->link(nullptr);
                followCoordinator(found->second);
                sessions_.erase(found);
            } else {
                continue;
            }
        }
        const bool hasPalette = owned != nullptr;
        auto session = hasPalette ? std::move(owned) : core::Session::make();
        // Only a session made here is linked here; one taken from a palette is used as it comes.
        if (!hasPalette) {
            session->link(document);
        }
        // The slot keeps the document's address purely as a map key and never dereferences it.
        // Once the entry has been erased, the lookup finds nothing and the signal is ignored.
        const auto* key = document.get();
        connect(session.get(), &core::Session::coordinatorDidChange, this, [this, key] {
            if (const auto found = sessions_.find(key); found != sessions_.end()) {
                followCoordinator(found->second);
            }
        });
        sessions_.emplace(key, Entry{document, std::move(session), {}});
    }
}

} // namespace quorvel::plugin
