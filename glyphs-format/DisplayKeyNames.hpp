/*
 * Defines the vocabulary of displayable keys once, as a macro list, and derives from it a struct
 * with one string per row. A row ties together a C++ member name, the key as the file spells it
 * and the English text; whoever expands the list passes a macro that picks the parts it needs. The
 * struct's members come from one such expansion, and the lookup table behind its static functions
 * comes from another, which is why the list macro stays defined after the header ends. A caller
 * goes from a file key to a member pointer with `field`, then applies that pointer to a name set
 * to read the text.
 */
#pragma once

// Display names of the keys of a Glyphs file, as the diff display shows them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// X(field, file key, English name, translator comment): one row per key, in field order. The file key is also the
// key of the localized text in the "GlyphsFileKey" string table.
#define QUORVEL_DISPLAY_KEY_NAMES(X)                                                                                   \
    X(alignment, "alignment", "Alignment", "")                                                                         \
    X(alpha, "alpha", "Alpha", "")                                                                                     \
    X(anchor, "anchor", "Anchor", "")                                                                                  \
    X(anchors, "anchors", "Anchors", "")                                                                               \
    X(angle, "angle", "Angle", "")                                                                                     \
    X(annotations, "annotations", "Annotations", "")                                                                   \
    X(appVersion, ".appVersion", "App Version", "")                                                                    \
    X(associatedMasterId, "associatedMasterId", "Associated Master ID", "")                                            \
    X(attributes, "attr", "Attributes", "")                                                                            \
    X(automatic, "automatic", "Automatic", "")                                                                         \
    X(axes, "axes", "Axes", "")                                                                                        \
    X(axesValues, "axesValues", "Axis Values", "")                                                                     \
    X(background, "background", "Background", "")                                                                      \
    X(backgroundImage, "backgroundImage", "Background Image", "")                                                      \
    X(bottomKerningGroup, "bottomKerningGroup", "Kerning Group: Bottom", "")                                           \
    X(bottomMetricsKey, "bottomMetricsKey", "Metrics Key: Bottom", "")                                                 \
    X(case_, "case", "Case", "Case as in upper case, lower case, small caps, etc.")                                    \
    X(category, "category", "Category", "")                                                                            \
    X(classes, "classes", "Classes", "")                                                                               \
    X(closed, "closed", "Closed", "")                                                                                  \
    X(code, "code", "Code", "")                                                                                        \
    X(components, "components", "Components", "")                                                                      \
    X(color, "color", "Color", "")                                                                                     \
    X(crop, "crop", "Crop", "")                                                                                        \
    X(customParameters, "customParameters", "Custom Parameters", "")                                                   \
    X(date, "date", "Date", "")                                                                                        \
    X(direction, "direction", "Direction", "")                                                                         \
    X(disabled, "disabled", "Disabled", "")                                                                            \
    X(disablesAutomaticAlignment, "disablesAutomaticAlignment", "Disable Automatic Alignment", "")                     \
    X(disablesNiceNames, "disablesNiceNames", "Disable Nice Names", "")                                                \
    X(displayStrings, "displayStrings", "Display Strings", "")                                                         \
    X(exports, "exports", "Exports", "Whether to export something or not")                                             \
    X(familyName, "familyName", "Family Name", "")                                                                     \
    X(featurePrefixes, "featurePrefixes", "Prefixes", "")                                                              \
    X(features, "features", "Features", "")                                                                            \
    X(file, "file", "File", "")                                                                                        \
    X(filter, "filter", "Filter", "")                                                                                  \
    X(fontMaster, "fontMaster", "Masters", "")                                                                         \
    X(formatVersion, ".formatVersion", "Format Version", "")                                                           \
    X(glyph, "glyph", "Glyph", "")                                                                                     \
    X(glyphname, "glyphname", "Glyph Name", "")                                                                        \
    X(glyphOrder, "glyphOrder", "Glyph Order", "")                                                                     \
    X(glyphs, "glyphs", "Glyphs", "")                                                                                  \
    X(grid, "grid", "Grid", "")                                                                                        \
    X(gridLength, "gridLength", "Grid Length", "")                                                                     \
    X(gridSubDivision, "gridSubDivision", "Grid Subdivision", "")                                                      \
    X(guideLines, "guideLines", "Guides", "")                                                                          \
    X(guides, "guides", "Guides", "")                                                                                  \
    X(height, "height", "Height", "")                                                                                  \
    X(hints, "hints", "Hints", "")                                                                                     \
    X(horizontal, "horizontal", "Horizontal", "")                                                                      \
    X(iconName, "iconName", "Icon Name", "")                                                                           \
    X(id, "id", "ID", "")                                                                                              \
    X(imagePath, "imagePath", "Image Path", "")                                                                        \
    X(imageURL, "imageURL", "Image URL", "")                                                                           \
    X(instanceInterpolations, "instanceInterpolations", "Instance Interpolations", "")                                 \
    X(instances, "instances", "Instances", "")                                                                         \
    X(isBold, "isBold", "Is Bold", "")                                                                                 \
    X(isItalic, "isItalic", "Is Italic", "")                                                                           \
    X(keepAlternatesTogether, "keepAlternatesTogether", "Keep Alternates Together", "")                                \
    X(keepWeight, "keepWeight", "Keep Weight", "")                                                                     \
    X(kernBottom, "kernBottom", "Kerning Group Bottom", "")                                                            \
    X(kerning, "kerning", "Kerning", "")                                                                               \
    X(kerningLTR, "kerningLTR", "Kerning (LTR)", "")                                                                   \
    X(kerningRTL, "kerningRTL", "Kerning (RTL)", "")                                                                   \
    X(kerningVertical, "kerningVertical", "Kerning (Vertical)", "")                                                    \
    X(kernLeft, "kernLeft", "Kerning Group Left", "")                                                                  \
    X(kernRight, "kernRight", "Kerning Group Right", "")                                                               \
    X(kernTop, "kernTop", "Kerning Group Top", "")                                                                     \
    X(keyboardIncrement, "keyboardIncrement", "Keyboard Increment", "")                                                \
    X(keyboardIncrementBig, "keyboardIncrementBig", "Keyboard Increment (Big)", "")                                    \
    X(keyboardIncrementHuge, "keyboardIncrementHuge", "Keyboard Increment (Huge)", "")                                 \
    X(labels, "labels", "Labels", "")                                                                                  \
    X(lastChange, "lastChange", "Last Change", "")                                                                     \
    X(layer, "layer", "Layer", "")                                                                                     \
    X(layerId, "layerId", "Layer ID", "")                                                                              \
    X(layers, "layers", "Layers", "")                                                                                  \
    X(leftKerningGroup, "leftKerningGroup", "Kerning Group: Left", "")                                                 \
    X(leftMetricsKey, "leftMetricsKey", "Metrics Key: Left", "")                                                       \
    X(length, "length", "Length", "")                                                                                  \
    X(linkStyle, "linkStyle", "Link Style", "")                                                                        \
    X(lockAngle, "lockAngle", "Lock Angle", "")                                                                        \
    X(locked, "locked", "Locked", "")                                                                                  \
    X(manualInterpolation, "manualInterpolation", "Manual Interpolation", "")                                          \
    X(masterId, "masterId", "Master ID", "")                                                                           \
    X(metricBottom, "metricBottom", "Metric Bottom", "")                                                               \
    X(metricLeft, "metricLeft", "Metric Left", "")                                                                     \
    X(metricRight, "metricRight", "Metric Right", "")                                                                  \
    X(metrics, "metrics", "Metrics", "")                                                                               \
    X(metricTop, "metricTop", "Metric Top", "")                                                                        \
    X(metricValues, "metricValues", "Metric Values", "")                                                               \
    X(metricVertOrigin, "metricVertOrigin", "Vertical Origin", "")                                                     \
    X(metricVertWidth, "metricVertWidth", "Vertical Width", "")                                                        \
    X(metricWidth, "metricWidth", "Width", "")                                                                         \
    X(name, "name", "Name", "")                                                                                        \
    X(nodes, "nodes", "Nodes", "")                                                                                     \
    X(note, "note", "Note", "")                                                                                        \
    X(notes, "notes", "Notes", "")                                                                                     \
    X(numbers, "numbers", "Numbers", "")                                                                               \
    X(numberValues, "numberValues", "Number Values", "")                                                               \
    X(orientation, "orientation", "Orientation", "")                                                                   \
    X(origin, "origin", "Origin", "")                                                                                  \
    X(overshoot, "overshoot", "Overshoot", "")                                                                         \
    X(partSelection, "partSelection", "Part Selection", "")                                                            \
    X(partsSettings, "partsSettings", "Parts Settings", "")                                                            \
    X(paths, "paths", "Paths", "")                                                                                     \
    X(piece, "piece", "Piece Values", "")                                                                              \
    X(place, "place", "Place", "")                                                                                     \
    X(position, "pos", "Position", "")                                                                                 \
    X(positionText, "position", "Position", "")                                                                        \
    X(production, "production", "Production", "")                                                                      \
    X(properties, "properties", "Properties", "")                                                                      \
    X(reference, "ref", "Reference", "")                                                                               \
    X(rightKerningGroup, "rightKerningGroup", "Kerning Group: Right", "")                                              \
    X(rightMetricsKey, "rightMetricsKey", "Metrics Key: Right", "")                                                    \
    X(scale, "scale", "Scale", "")                                                                                     \
    X(script, "script", "Script", "Script as in Latin, Cyrillic, Greek, etc.")                                         \
    X(shapes, "shapes", "Shapes", "")                                                                                  \
    X(showMeasurement, "showMeasurement", "Show Measurement", "")                                                      \
    X(size, "size", "Size", "")                                                                                        \
    X(slant, "slant", "Slant", "")                                                                                     \
    X(sortName, "sortName", "Sort Name", "")                                                                           \
    X(sortNameKeep, "sortNameKeep", "Sort Name Keep", "")                                                              \
    X(stems, "stems", "Stems", "")                                                                                     \
    X(stemValues, "stemValues", "Stem Values", "")                                                                     \
    X(subCategory, "subCategory", "Subcategory", "")                                                                   \
    X(tag, "tag", "Tag", "")                                                                                           \
    X(tags, "tags", "Tags", "")                                                                                        \
    X(target, "target", "Target", "")                                                                                  \
    X(text, "text", "Text", "")                                                                                        \
    X(topKerningGroup, "topKerningGroup", "Kerning Group: Top", "")                                                    \
    X(topMetricsKey, "topMetricsKey", "Metrics Key: Top", "")                                                          \
    X(transform, "transform", "Transform", "")                                                                         \
    X(type, "type", "Type", "")                                                                                        \
    X(unicode, "unicode", "Unicode", "")                                                                               \
    X(unitsPerEm, "unitsPerEm", "UPM", "")                                                                             \
    X(userData, "userData", "User Data", "")                                                                           \
    X(versionMajor, "versionMajor", "Version Major", "")                                                               \
    X(versionMinor, "versionMinor", "Version Minor", "")                                                               \
    X(verticalStems, "verticalStems", "Vertical Stems", "")                                                            \
    X(vertOrigin, "vertOrigin", "Vertical Origin", "")                                                                 \
    X(vertWidth, "vertWidth", "Vertical Width", "")                                                                    \
    X(vertWidthMetricsKey, "vertWidthMetricsKey", "Metrics Key: Vertical Width", "")                                   \
    X(visible, "visible", "Visible", "")                                                                               \
    X(weightClass, "weightClass", "Weight Class", "")                                                                  \
    X(width, "width", "Width", "")                                                                                     \
    X(widthClass, "widthClass", "Width Class", "")                                                                     \
    X(widthMetricsKey, "widthMetricsKey", "Metrics Key: Width", "")                                                    \
    X(x, "x", "X", "")                                                                                                 \
    X(y, "y", "Y", "")

namespace quorvel {

/// One display name per key of the Glyphs file format. Shared, never changed after construction; built with
/// designated initialisers (`DisplayKeyNames{.alignment = …}`) or taken from `standard()` / `shared()`.
struct DisplayKeyNames {
// Turns a row into a plain string member and ignores its other three arguments. The member name
// has to be a valid C++ identifier, which the file key need not be: the row for "case" declares
// `std::string case_;` because `case` is a keyword, and ".formatVersion" becomes `formatVersion`
// because of its leading dot. Two rows with the same member name fail to compile, whereas two rows
// with the same file key compile, and `field` then finds the first of them.
#define QUORVEL_DECLARE_FIELD(field, key, english, comment) std::string field;
    // Members are declared in row order, and designated initialisers must name them in that same
    // order, so moving a row can stop such code from compiling: `{.alignment = …, .alpha = …}`
    // works because the alignment row comes first. Members left out of an initialiser are empty
    // strings, not the English names. The struct must stay an aggregate for this syntax, so it
    // can't be given a constructor, a virtual function or a private data member.
    QUORVEL_DISPLAY_KEY_NAMES(QUORVEL_DECLARE_FIELD)
#undef QUORVEL_DECLARE_FIELD

    using Field = std::string DisplayKeyNames::*;

    /// The English names.
    static const std::shared_ptr<const DisplayKeyNames>& standard();

    /// The names from the "GlyphsFileKey" string table, the English name where it has none. Built once.
    static const std::shared_ptr<const DisplayKeyNames>& shared();

    /// The field of a file key as the file writes it (".formatVersion", "attr", "pos", …); none for an unknown key.
    static std::optional<Field> field(std::string_view fileKey);

    /// The file key of a field: the key of its localized text.
    static std::string_view fileKey(Field field);
};

} // namespace quorvel
