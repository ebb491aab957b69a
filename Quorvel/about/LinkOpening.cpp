#include "Quorvel/about/LinkOpening.hpp"

#include <QDesktopServices>
#include <QLoggingCategory>

namespace quorvel::about {

namespace {

Q_LOGGING_CATEGORY(about, "org.quorvel.Quorvel.About")

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> replacement;
    return replacement;
}

} // namespace

bool openLink(const QUrl& url) {
    const bool handled = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (!handled) {
        qCInfo(about).noquote() << "the desktop could not open" << url.toString();
    }
    return handled;
}

std::function<bool(const QUrl&)> setLinkOpener(std::function<bool(const QUrl&)> replacement) {
    auto previous = std::move(opener());
    opener() = std::move(replacement);
    return previous;
}

} // namespace quorvel::about
