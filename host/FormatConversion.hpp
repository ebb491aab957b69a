#pragma once

// Converting file values between format versions 2 and 3, for objects that join a font of the other version (a
// history that crosses a format upgrade, a glyph restored from an old version). Each function takes the value as
// format `from` writes it and answers it as format `to` writes it; the same version answers the value unchanged.
// Keys that differ only in name or in how they write a point are renamed and rewritten; keys that both versions
// share, and keys the model does not know, are kept as they are. A converted dictionary writes its keys in
// ascending order, as both versions mostly do.

#include <QTransform>

#include "host/Plist.hpp"

namespace quorvel::host::formats {

plist::Value glyph(const plist::Value& value, int from, int to);
/// A layer, its background included: `paths` and `components` of format 2 are format 3's `shapes`, paths first.
plist::Value layer(const plist::Value& value, int from, int to);
/// A path ("x y LINE" nodes in format 2, (x,y,l) in format 3).
plist::Value path(const plist::Value& value, int from, int to);
plist::Value node(const plist::Value& value, int from, int to);
/// A component: `name` and a `transform` matrix in format 2, `ref`, `pos`, `scale` and `angle` in format 3.
plist::Value component(const plist::Value& value, int from, int to);
plist::Value anchor(const plist::Value& value, int from, int to);
plist::Value guide(const plist::Value& value, int from, int to);
plist::Value hint(const plist::Value& value, int from, int to);

/// A format 2 transform text "{a, b, c, d, tx, ty}".
plist::Value transformText(const QTransform& transform);
/// Format 3's `pos`, `angle` and `scale` of a component (or background image), built as they are applied.
QTransform transformFromParts(const plist::Value& dictionary);
/// Sets `pos`, `angle` and `scale` of a format 3 dictionary to a matrix (leaving out parts that change nothing;
/// a skew cannot be kept).
void setTransformParts(plist::Value& dictionary, const QTransform& transform);

} // namespace quorvel::host::formats
