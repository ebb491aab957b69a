#pragma once

// The per-path configuration with which the structural diff view shows Glyphs data: which children of an array
// are listed, how dictionary entries are ordered, how keys are named, how strings and dictionaries are shown,
// and which icon a place has. Three instances exist: for whole fonts (and a package's font info), for one glyph,
// and an empty one for every other property-list file. Immutable; safe to read from any thread, while the value
// transformers, sort descriptors and icons are called on the main thread only.
//
//     const auto& mappings = DiffItemMappings::font();
//     if (auto mode = mappings->childItemsDisplayModes.match(item.symbolicPath())) { ... }

#include <functional>
#include <memory>
#include <optional>

#include <QImage>

#include "Quorvel/core/GlyphsInfo.hpp"
#include "Quorvel/diff-view/DiffOutlineValue.hpp"
#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "glyphs-format/DisplayNameTransformers.hpp"

namespace quorvel {

class DiffItemMappings {
public:
    using Component = PropertyList::Diff::PathComponent;
    template <class Value> using Table = PathMapping<Component, Value>;

    /// Whether the first dictionary entry comes before the second.
    using SortDescriptor = std::function<bool(const DictionaryDiffItem::Element&, const DictionaryDiffItem::Element&,
                                              const DiffUserInfo*)>;
    using StringValueTransformer = std::function<DiffOutlineValue(const PropertyListString&)>;
    /// A one-line summary of a dictionary on a side; none to show the entry count.
    using DictionaryValueTransformer =
        std::function<std::optional<DiffOutlineValue>(const DictionaryDiffItem&, DeltaSide, const DiffUserInfo&)>;
    /// An item's picture; a null image for none.
    using IconProvider = std::function<QImage(DiffItem&, const DiffUserInfo&)>;

    Table<ArrayDiffItem::ItemsDisplayMode> childItemsDisplayModes;
    Table<SortDescriptor> sortDescriptors;
    DisplayNameTransformers::Table displayNameTransformers;
    Table<StringValueTransformer> stringValueTransformers;
    Table<DictionaryValueTransformer> dictionaryValueTransformers;
    Table<IconProvider> icons;

    /// Whole font files and a package's font-info file.
    static const std::shared_ptr<const DiffItemMappings>& font();
    /// One glyph: a package's glyph file, or a glyph compared with its committed version.
    static const std::shared_ptr<const DiffItemMappings>& glyph();
    /// Every other property-list file.
    static const std::shared_ptr<const DiffItemMappings>& empty();

    /// The display name of an element of a font's "properties": the host's name of the parameter whose value key
    /// the proposed text is; the text itself in the standard style otherwise; other kinds of names unchanged.
    static PropertyListDiffPathComponentDisplayName
    localizeFontParameterName(const PropertyListDiffPathComponentDisplayName& proposed,
                              const core::GlyphsInfo::ParameterTable* fontParameters);
};

/// The schema tables the mappings are made of, each built once.
namespace ChildItemsDisplayModes {
using Table = DiffItemMappings::Table<ArrayDiffItem::ItemsDisplayMode>;
const Table& shapes();
const Table& glyph();
const Table& font();
} // namespace ChildItemsDisplayModes

namespace SortDescriptors {
using Table = DiffItemMappings::Table<DiffItemMappings::SortDescriptor>;
const Table& glyph();
const Table& font();
} // namespace SortDescriptors

namespace StringValueTransformers {
using Table = DiffItemMappings::Table<DiffItemMappings::StringValueTransformer>;
const Table& layer();
const Table& backgroundImage();
const Table& glyph();
const Table& font();

DiffOutlineValue componentAlignmentValue(const PropertyListString& string);
DiffOutlineValue orientationValue(const PropertyListString& string);
DiffOutlineValue partSelectionValue(const PropertyListString& string);
} // namespace StringValueTransformers

namespace DictionaryValueTransformers {
using Table = DiffItemMappings::Table<DiffItemMappings::DictionaryValueTransformer>;
const Table& shapes();
const Table& glyph();
const Table& font();

/// "n nodes" or "n nodes (open)" of a path on a side; none for a shape without nodes (a component).
std::optional<DiffOutlineValue> pathSummaryValue(const DictionaryDiffItem& shape, DeltaSide side,
                                                 const DiffUserInfo& userInfo);
} // namespace DictionaryValueTransformers

/// The orders by the fonts' masters.
namespace MasterOrder {
/// The master ids of each present side; none when a present side's summary has no masters.
std::optional<Delta<std::vector<std::string>>> masterOrderSides(const Delta<FontInfoSummary>& summaries);
/// Every master of either version once: the base order with the other version's new masters where inserted.
std::vector<std::string> mergedMasterOrder(const std::vector<std::string>& source,
                                           const std::vector<std::string>& target);
/// Two layers of a glyph in master order, a master's own layer before those associated with it.
bool areInLayerOrder(const DiffItem& lhs, const DiffItem& rhs, const DiffUserInfo& userInfo);
/// Two per-master kerning entries in the target version's master order; by key text otherwise.
bool areInKerningMasterOrder(const DictionaryDiffItem::Element& lhs, const DictionaryDiffItem::Element& rhs,
                             const DiffUserInfo* userInfo);
} // namespace MasterOrder

} // namespace quorvel
