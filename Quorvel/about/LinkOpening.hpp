#pragma once

// How the About window and its acknowledgements open a link: handed to the desktop's default handler. Tests install
// their own opener in its place.

#include <QUrl>

#include <functional>

#include "foundation/Hook.hpp"

namespace quorvel::about {

/// Opens a link; whether it was handled. A link the desktop cannot open is logged and otherwise left alone.
bool openLink(const QUrl& url);

/// Opens links with `opener` instead of the desktop while the installation lasts (tests). Main thread.
[[nodiscard]] HookInstallation installLinkOpener(std::function<bool(const QUrl&)> opener);

} // namespace quorvel::about
