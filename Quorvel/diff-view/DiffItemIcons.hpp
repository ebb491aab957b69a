#pragma once

// The pictures of places in Glyphs data that the breadcrumb of the structural diff shows: layers as stacks of
// sheets (filled for master layers), shapes, nodes, custom parameters, glyphs, the date and the properties.
// Each image carries the name of the symbol it stands for as its text "symbol", so it can be recognised. A master
// shows its own "n" when its font is open, else the editor's picture named by its "iconName".

#include <QImage>
#include <string_view>

#include "Quorvel/diff-view/DiffItemMappings.hpp"

namespace quorvel::Icons {

using Table = DiffItemMappings::Table<DiffItemMappings::IconProvider>;

const Table& shapes();
const Table& glyph();
const Table& font();

/// A 16 × 16 picture of a system symbol (the desktop theme's, else drawn); a null image for an unknown name.
QImage symbolIcon(std::string_view name);
/// A 16 × 16 image of the plug-in's own; a null image when the plug-in has none of that name.
QImage bundleIcon(std::string_view name);
/// "square.3.stack.3d" for a layer associated with a master, "square.3.stack.3d.top.filled" for a master layer.
QImage layerIcon(DiffItem& item, const DiffUserInfo& userInfo);

} // namespace quorvel::Icons
