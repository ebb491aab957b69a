#pragma once

#include "foundation/AbsoluteFilePath.hpp"

#include <QIcon>

namespace quorvel {

/// The icon of a working-copy entry: glyph files as plain data, a package's font-info and order files by their
/// own images, folders (isDirectory: every entry that is not a leaf) as folders, anything else as the desktop
/// shows the file.
QIcon fileIcon(const AbsoluteFilePath& path, bool isDirectory);

} // namespace quorvel
