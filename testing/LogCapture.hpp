/*
 * Qt's message handler is swapped for one that appends to a static list under a mutex, and the
 * destructor puts the earlier handler back.
 */
#pragma once

// Collects the messages logged while it lives, from any thread.

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

namespace quorvel::testing {

class LogCapture {
public:
    struct Entry {
        QtMsgType type;
        std::string category;
        std::string message;
    };

    LogCapture() {
        const std::lock_guard lock(mutex());
        // The list outlives each capture, so it still holds an earlier one's messages until
        // emptied here.
        entries().clear();
        previous_ = qInstallMessageHandler(&handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    /// What was logged so far, in order.
    std::vector<Entry> captured() const {
        const std::lock_guard lock(mutex());
        return entries();
    }

private:
    static std::vector<Entry>& entries() {
        static std::vector<Entry> list;
        return list;
    }
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    // Static because Qt takes a plain function pointer, which carries no object; hence the static
    // list and mutex.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        const std::lock_guard lock(mutex());
        // A null category becomes empty text, since std::string cannot be built from null.
        entries().push_back({type, context.category ? context.category : "", message.toStdString()});
    }
    QtMessageHandler previous_;
};

} // namespace quorvel::testing
