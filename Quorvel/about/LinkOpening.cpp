/*
 * Opens a link through the installed opener, or through the desktop when there is none, and logs a
 * link that neither handled.
 */
#include "Quorvel/about/LinkOpening.hpp"

#include <QDesktopServices>
#include <QLoggingCategory>

namespace quorvel::about {

namespace {

Q_LOGGING_CATEGORY(about, "org.quorvel.Quorvel.About")

Hook<const std::function<bool(const QUrl&)>>& installedLinkOpener() {
    static Hook<const std::function<bool(const QUrl&)>> hook;
    return hook;
}

} // namespace

bool openLink(const QUrl& url) {
    const auto opener = installedLinkOpener().get();
    // An installed but empty function counts as no opener; calling it would throw
    // std::bad_function_call.
    const bool handled = opener && *opener ? (*opener)(url) : QDesktopServices::openUrl(url);
    if (!handled) {
        qCInfo(about).noquote() << "the desktop could not open" << url.toString();
    }
    return handled;
}

HookInstallation installLinkOpener(std::function<bool(const QUrl&)> opener) {
    return installedLinkOpener().install(std::make_shared<const std::function<bool(const QUrl&)>>(std::move(opener)));
}

} // namespace quorvel::about
