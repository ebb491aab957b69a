#pragma once

// The item transformers of Glyphs data: while a diff item tree is built they turn custom parameters and
// properties into named key-value rows, node tuples and coordinate pairs into one row each, and four colour
// numbers into a colour swatch. A transformed item wraps the raw one, so the written text never changes.
//
//     DiffItem::Context context(ItemTransformers::glyph(), true, userInfo);

#include <memory>
#include <string_view>

#include "Quorvel/diff-view/DiffOutlineValue.hpp"
#include "diff-tree/DiffItem.hpp"
#include "foundation/Hook.hpp"

namespace quorvel::ItemTransformers {

using Table = PathMapping<DiffItem::PathComponent, DiffItem::Transformer>;

/// One layer and a layer's background.
const Table& layer();
/// One glyph (a glyph file of a package); the layer table below layers/* and layers/*/background.
const Table& glyph();
/// A font file and a package's font-info file; the glyph table below glyphs/*.
const Table& font();

// Each returns the item it received when it does not have the expected shape.

/// A dictionary of exactly a string under `keyKey` and a value under `valueKey` as one named pair.
std::shared_ptr<DiffItem> transformKeyValueItem(std::shared_ptr<DiffItem> item, std::string_view keyKey,
                                                std::string_view valueKey = "value");
/// {Axis; Location} as a pair named by the axis.
std::shared_ptr<DiffItem> transformAxisLocationItem(std::shared_ptr<DiffItem> item);
/// (x, y, type) as one node value per side.
std::shared_ptr<DiffItem> transformNodeItem(std::shared_ptr<DiffItem> item);
/// (x, y) as one geometry value per side.
std::shared_ptr<DiffItem> transformGeometryItem(std::shared_ptr<DiffItem> item, DiffOutlineValue::Geometry type);
/// (r, g, b, a), each 0–255, as a colour value per side.
std::shared_ptr<DiffItem> transformColorItem(std::shared_ptr<DiffItem> item);

/// The values a compound item carries for the value column; none for an item that is no such compound.
const DiffOutlineValue* compoundValue(const DiffItem& item, DeltaSide side);

/// Gives every coordinator these transformers and the display mappings while the answer lasts (the plug-in's
/// composition root, from its start).
[[nodiscard]] HookInstallation installInCoordinator();

} // namespace quorvel::ItemTransformers
