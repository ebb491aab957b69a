#pragma once

// The plug-in's named colours (the asset catalogue's colour table).

#include <QColor>

#include <optional>
#include <string_view>

namespace quorvel::AssetColors {

/// The colour of that name in the table; none for a name the table lacks.
std::optional<QColor> lookUp(std::string_view name);

/// The colour of that name; a name the table lacks logs a fault and gives a fixed fallback colour instead of
/// ending the program with the user's unsaved work.
QColor named(std::string_view name);

/// What a missing colour is drawn with.
QColor fallback();

QColor addedSection();
QColor deletedSection();
QColor unchangedSection();
QColor baseOutline();
QColor compOutline();

} // namespace quorvel::AssetColors
