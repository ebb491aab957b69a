/*
 * Swaps in a Qt message handler for its own lifetime and puts the former one back at the end;
 * messages received meanwhile are not passed on to it.
 */
#pragma once

// Collects the messages logged while it lives.

#include <QString>
#include <QtGlobal>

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
        entries().clear();
        previous_ = qInstallMessageHandler(&handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    const std::vector<Entry>& captured() const { return entries(); }

private:
    // Static because Qt takes a plain function pointer; a new capture therefore clears what an
    // earlier one collected.
    static std::vector<Entry>& entries() {
        static std::vector<Entry> list;
        return list;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        entries().push_back({type, context.category ? context.category : "", message.toStdString()});
    }
    QtMessageHandler previous_;
};

} // namespace quorvel::testing
