#pragma once

// The plug-in's named colours and images, each name written once. Colours have a light and a dark variant
// (picked by the palette's appearance); the images are drawn by the program. The comparison theme's five
// colours come from the model's table (AssetColors), the one home of their values.
//
//     painter.setPen(Assets::color(Assets::ColorName::statusModified, palette()));

#include <QColor>
#include <QImage>
#include <QPalette>

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvel::Assets {

enum class ColorName : std::uint8_t {
    addedSection,
    badgeBackground,
    badgeForeground,
    baseOutline,
    compOutline,
    deletedSection,
    diffItemRowSeparator,
    diffItemRowSeparatorSelected,
    displayAccent,
    displayAreaAccent,
    displayBackground,
    folderMaterial,
    headingMenuItemForeground,
    inspectorButtonBackground,
    inspectorButtonBackgroundHighlighted,
    inspectorButtonStroke,
    layerAlignmentOffsetIndicatorBackground,
    layerAlignmentOffsetIndicatorForeground,
    previewCanvasBackground,
    previewComponentFill,
    previewLayerBackgroundColor,
    previewPrimaryMetricLine,
    previewSecondaryMetricLine,
    statusAdded,
    statusAddedSelection,
    statusDeleted,
    statusDeletedSelection,
    statusModified,
    statusModifiedSelection,
    statusUnchanged,
    toolbarForeground,
    unchangedSection,
};

enum class ImageName : std::uint8_t {
    addedStatus,
    alignmentBottom,
    alignmentLeft,
    alignmentRight,
    alignmentTop,
    defaultProfilePicture,
    layerAlignmentOffsetMeasurementFromBottom,
    layerAlignmentOffsetMeasurementFromLeft,
    layerAlignmentOffsetMeasurementFromRight,
    layerAlignmentOffsetMeasurementFromTop,
    layerAlignmentOffsetMeasurementLeftRight,
    layerAlignmentOffsetMeasurementTopBottom,
    modifiedStatus,
    characterSquare,
    plusTab,
    square3ConnectedTriangle,
    // Bundle images outside the catalogue, named where they are used.
    fontInfoDocument,
    glyphOrderDocument,
    glyphspackageDocument,
    tablecellsExpanded,
    sliderHorizontal2Square,
    square3Layers3dBadge,
    square3Layers3dTopFilledBadge,
};

/// The catalogue's name ("StatusModified", "quorvel.plus.tab").
std::string_view name(ColorName color);
std::string_view name(ImageName image);
std::span<const ColorName> allColors();
std::span<const ImageName> allImages();

QColor color(ColorName color, bool dark);
/// The variant for the palette's appearance.
QColor color(ColorName color, const QPalette& palette);

/// The image at the given device-independent size (32 × 32 for the status badges).
QImage image(ImageName image, int side = 32, qreal devicePixelRatio = 1.0);

} // namespace quorvel::Assets
