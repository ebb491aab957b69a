/*
 * Moves the reference into a posted event, so that deleting the event on the application's thread
 * lets the reference go. No handler for the event is needed.
 */
#include "Quorvel/platform/ApplicationThreadRelease.hpp"

#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include "foundation/ThreadHandOver.hpp"

namespace quorvel::qt {

namespace {

// An event is deleted on its receiver's thread, after its delivery or with the receiver's undelivered events.
class HeldReference final : public QEvent {
public:
    explicit HeldReference(std::shared_ptr<const void> value) : QEvent(type()), value_(std::move(value)) {}
    HeldReference(const HeldReference&) = delete;
    HeldReference& operator=(const HeldReference&) = delete;
    ~HeldReference() override { receiveHandOver(this); }

private:
    static Type type() {
        static const auto registered = static_cast<Type>(registerEventType());
        return registered;
    }

    std::shared_ptr<const void> value_;
};

} // namespace

void releaseOnApplicationThread(std::shared_ptr<const void> value) {
    auto* application = QCoreApplication::instance();
    // Nothing is posted here: the by-value parameter drops its reference as the call ends, on the
    // caller's thread.
    if (!value || !application || QThread::currentThread() == application->thread()) {
        return;
    }
    auto* event = new HeldReference(std::move(value));
    // This must precede postEvent: once posted, the event may already be deleted on the other
    // thread, where its destructor makes the matching receiveHandOver call.
    announceHandOver(event);
    QCoreApplication::postEvent(application, event);
}

} // namespace quorvel::qt
