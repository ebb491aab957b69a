/*
 * Picks an icon by the kind of file first, then by what is on disk, with generic icons when the
 * entry is missing there.
 */
#include "Quorvel/ui-kit/FileIcon.hpp"

#include "Quorvel/ui-kit/Assets.hpp"
#include "foundation/WellKnownFileType.hpp"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QPixmap>

namespace quorvel {

QIcon fileIcon(const AbsoluteFilePath& path, bool isDirectory) {
    static const QFileIconProvider provider;
    // The known kinds are tested before isDirectory, so a match gets its icon whatever that flag
    // says.
    if (path.describes(WellKnownFileType::glyph) || path.describes(WellKnownFileType::glif)) {
        return QIcon::fromTheme(QStringLiteral("application-octet-stream"), provider.icon(QFileIconProvider::File));
    }
    if (path.describes(WellKnownFileType::glyphspackageFontInfo)) {
        return QIcon(QPixmap::fromImage(Assets::image(Assets::ImageName::fontInfoDocument)));
    }
    if (path.describes(WellKnownFileType::glyphspackageOrder)) {
        return QIcon(QPixmap::fromImage(Assets::image(Assets::ImageName::glyphOrderDocument)));
    }
    const QFileInfo info(QString::fromStdString(path.string()));
    if (isDirectory) {
        // An entry listed as a folder but absent from disk still gets the plain folder icon.
        return info.isDir() ? provider.icon(info) : provider.icon(QFileIconProvider::Folder);
    }
    return info.exists() ? provider.icon(info) : provider.icon(QFileIconProvider::File);
}

} // namespace quorvel
