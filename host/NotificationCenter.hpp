#pragma once

// The process-wide notification centre: named notifications posted from any thread and delivered to their
// observers on the main (GUI) thread. Shared by the shell and the plug-in, which load one copy of this layer.
//
//     auto& center = NotificationCenter::defaultCenter();
//     center.addObserver("GSDocumentWasSavedSuccessfully", this, [](const Notification& n) { … });
//     center.post("GSUpdateInterface");                       // from any thread
//
// A post on the main thread reaches the observers before post() returns, as the platform's centre does; a post
// from another thread is queued and delivered on the main thread's event loop. An observer removed (or whose
// context object is destroyed) before a queued delivery runs is not called.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace quorvel::host {

struct Notification {
    std::string name;
    /// The object the notification is about (a document, a font); empty when none.
    std::any object;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using ObserverID = std::uint64_t;
    using Handler = std::function<void(const Notification&)>;

    /// The centre of the process (created on first use, lives until the process ends).
    static NotificationCenter& defaultCenter();

    /// Calls `handler` on the main thread for every notification named `name` (an empty name observes all).
    /// With a `context`, the observer ends when the context object is destroyed. Returns the id for removal.
    ObserverID addObserver(std::string name, QObject* context, Handler handler);
    /// Ends the observer; unknown ids are ignored.
    void removeObserver(ObserverID id);

    /// Posts from any thread; delivered on the main thread (at once when posted there).
    void post(std::string_view name, std::any object = {}, QVariantMap userInfo = {});
    void post(Notification notification);

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

private:
    struct Observer {
        std::string name;
        QPointer<QObject> context;
        bool hasContext = false;
        Handler handler;
    };
    void deliver(const Notification& notification);

    std::mutex mutex_;
    ObserverID nextID_ = 1;
    std::map<ObserverID, Observer> observers_;
};

// Names of the host's own notifications.
inline constexpr std::string_view GSDocumentWasSavedSuccessfully = "GSDocumentWasSavedSuccessfully";
inline constexpr std::string_view GSUpdateInterface = "GSUpdateInterface";

} // namespace quorvel::host
