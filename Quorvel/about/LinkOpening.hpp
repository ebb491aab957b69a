#pragma once

// How the About window and its acknowledgements open a link: handed to the desktop's default handler. Tests put
// their own opener in its place.

#include <QUrl>

#include <functional>

namespace quorvel::about {

/// Opens a link; whether it was handled. A link the desktop cannot open is logged and otherwise left alone.
bool openLink(const QUrl& url);

/// Puts an opener in force (null: the desktop's again); answers the previous one. Main thread.
std::function<bool(const QUrl&)> setLinkOpener(std::function<bool(const QUrl&)> opener);

} // namespace quorvel::about
