/*
 * Selects files in the desktop's file manager with one D-Bus call, and opens their folders instead
 * when there is no bus or the call returns an error. URLs that are not local files are skipped on
 * both paths. Callers reach the one implementation, a function-local static, through the abstract
 * interface.
 */
#include "Quorvel/platform/Workspace.hpp"

#include "Quorvel/platform/Logging.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSet>

namespace quorvel {

namespace {

class DesktopWorkspace final : public Workspace {
public:
    void activateFileViewerSelecting(const QList<QUrl>& fileUrls) override {
        QStringList uris;
        for (const auto& url : fileUrls) {
            if (url.isLocalFile()) {
                // The service takes URIs, so the path goes out percent-encoded: a space in a file
                // name becomes %20.
                uris << QString::fromUtf8(url.toEncoded());
            }
        }
        if (uris.isEmpty()) {
            return;
        }
        auto bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto message = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
            // ShowItems takes the URIs and a startup id, in that order.
            message.setArguments({uris, QString()});
            // Blocks the calling thread for at most 5000 ms. A timeout also comes back as an error
            // message and so leads to the folders below.
            const auto reply = bus.call(message, QDBus::Block, 5000);
            if (reply.type() != QDBusMessage::ErrorMessage) {
                return;
            }
            qCInfo(log::workspace) << "no file manager service:" << reply.errorMessage();
        }
        // A set, so that /a/x and /a/y open the folder /a once. The folders open in no particular
        // order.
        QSet<QString> folders;
        for (const auto& url : fileUrls) {
            if (url.isLocalFile()) {
                folders.insert(QFileInfo(url.toLocalFile()).absolutePath());
            }
        }
        for (const auto& folder : folders) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        }
    }
};

} // namespace

Workspace& Workspace::shared() {
    static DesktopWorkspace workspace;
    return workspace;
}

} // namespace quorvel
