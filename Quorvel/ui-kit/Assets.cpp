/*
 * Supplies the interface's named colours and draws its named images in code instead of loading
 * picture files. Two constant tables hold one row per name and are indexed directly by the enum
 * value, so the rows must stand in the enum's order. A colour comes from its row or, if the row is
 * blank, from the model's AssetColors. An image is drawn by one switch on a 32-unit grid, and the
 * painter's scale brings it to the size asked for.
 */
#include "Quorvel/ui-kit/Assets.hpp"

#include "Quorvel/model/AssetColors.hpp"
#include "Quorvel/ui-kit/InterfaceAppearance.hpp"
#include "Quorvel/ui-kit/SymbolImages.hpp"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace quorvel::Assets {

namespace {

// Both values carry alpha in the top byte. A row with 0 for light and dark marks a colour kept in
// the model. Opaque black does not collide with that mark, because qRgb(0, 0, 0) sets alpha to 255
// and so is not 0.
struct ColorEntry {
    ColorName color;
    std::string_view name;
    QRgb light;
    QRgb dark;
};

// Values in the spirit of the system colours; the five comparison colours are the model's (0 here).
constexpr std::array<ColorEntry, 32> colors{{
    {ColorName::addedSection, "AddedSection", 0, 0},
    {ColorName::badgeBackground, "BadgeBackground", qRgba(0, 0, 0, 170), qRgba(255, 255, 255, 200)},
    {ColorName::badgeForeground, "BadgeForeground", qRgb(255, 255, 255), qRgb(0, 0, 0)},
    {ColorName::baseOutline, "BaseOutline", 0, 0},
    {ColorName::compOutline, "CompOutline", 0, 0},
    {ColorName::deletedSection, "DeletedSection", 0, 0},
    {ColorName::diffItemRowSeparator, "DiffItemRowSeparator", qRgba(0, 0, 0, 20), qRgba(255, 255, 255, 20)},
    {ColorName::diffItemRowSeparatorSelected, "DiffItemRowSeparatorSelected", qRgba(255, 255, 255, 60),
     qRgba(255, 255, 255, 60)},
    {ColorName::displayAccent, "DisplayAccent", qRgb(191, 90, 242), qRgb(218, 143, 255)},
    {ColorName::displayAreaAccent, "DisplayAreaAccent", qRgb(94, 92, 230), qRgb(125, 122, 255)},
    {ColorName::displayBackground, "DisplayBackground", qRgb(246, 245, 250), qRgb(30, 29, 36)},
    {ColorName::folderMaterial, "FolderMaterial", qRgb(27, 173, 248), qRgb(72, 190, 255)},
    {ColorName::headingMenuItemForeground, "HeadingMenuItemForeground", qRgba(0, 0, 0, 128), qRgba(255, 255, 255, 128)},
    {ColorName::inspectorButtonBackground, "InspectorButtonBackground", qRgb(255, 255, 255), qRgb(80, 80, 84)},
    {ColorName::inspectorButtonBackgroundHighlighted, "InspectorButtonBackgroundHighlighted", qRgb(222, 222, 226),
     qRgb(110, 110, 116)},
    {ColorName::inspectorButtonStroke, "InspectorButtonStroke", qRgba(0, 0, 0, 40), qRgba(255, 255, 255, 40)},
    {ColorName::layerAlignmentOffsetIndicatorBackground, "LayerAlignmentOffsetIndicatorBackground", qRgba(0, 0, 0, 190),
     qRgba(255, 255, 255, 210)},
    {ColorName::layerAlignmentOffsetIndicatorForeground, "LayerAlignmentOffsetIndicatorForeground", qRgb(255, 255, 255),
     qRgb(0, 0, 0)},
    {ColorName::previewCanvasBackground, "PreviewCanvasBackground", qRgb(242, 242, 247), qRgb(28, 28, 30)},
    {ColorName::previewComponentFill, "PreviewComponentFill", qRgb(120, 120, 128), qRgb(160, 160, 168)},
    {ColorName::previewLayerBackgroundColor, "PreviewLayerBackgroundColor", qRgb(255, 255, 255), qRgb(44, 44, 46)},
    {ColorName::previewPrimaryMetricLine, "PreviewPrimaryMetricLine", qRgba(0, 0, 0, 90), qRgba(255, 255, 255, 90)},
    {ColorName::previewSecondaryMetricLine, "PreviewSecondaryMetricLine", qRgba(0, 0, 0, 40), qRgba(255, 255, 255, 40)},
    {ColorName::statusAdded, "StatusAdded", qRgb(40, 167, 69), qRgb(50, 215, 75)},
    {ColorName::statusAddedSelection, "StatusAddedSelection", qRgb(180, 255, 190), qRgb(180, 255, 190)},
    {ColorName::statusDeleted, "StatusDeleted", qRgb(215, 0, 21), qRgb(255, 69, 58)},
    {ColorName::statusDeletedSelection, "StatusDeletedSelection", qRgb(255, 190, 190), qRgb(255, 190, 190)},
    {ColorName::statusModified, "StatusModified", qRgb(201, 52, 0), qRgb(255, 159, 10)},
    {ColorName::statusModifiedSelection, "StatusModifiedSelection", qRgb(255, 220, 170), qRgb(255, 220, 170)},
    {ColorName::statusUnchanged, "StatusUnchanged", qRgb(142, 142, 147), qRgb(152, 152, 157)},
    {ColorName::toolbarForeground, "ToolbarForeground", qRgba(0, 0, 0, 200), qRgba(255, 255, 255, 200)},
    {ColorName::unchangedSection, "UnchangedSection", 0, 0},
}};

// The position of a row is what finds it, not the enum value written in it. A new image needs its
// row at the matching place here and a case in draw, which has no default branch and would leave
// the picture empty.
constexpr std::array<std::pair<ImageName, std::string_view>, 23> images{{
    {ImageName::addedStatus, "AddedStatus"},
    {ImageName::alignmentBottom, "AlignmentBottom"},
    {ImageName::alignmentLeft, "AlignmentLeft"},
    {ImageName::alignmentRight, "AlignmentRight"},
    {ImageName::alignmentTop, "AlignmentTop"},
    {ImageName::defaultProfilePicture, "DefaultProfilePicture"},
    {ImageName::layerAlignmentOffsetMeasurementFromBottom, "LayerAlignmentOffsetMeasurementFromBottom"},
    {ImageName::layerAlignmentOffsetMeasurementFromLeft, "LayerAlignmentOffsetMeasurementFromLeft"},
    {ImageName::layerAlignmentOffsetMeasurementFromRight, "LayerAlignmentOffsetMeasurementFromRight"},
    {ImageName::layerAlignmentOffsetMeasurementFromTop, "LayerAlignmentOffsetMeasurementFromTop"},
    {ImageName::layerAlignmentOffsetMeasurementLeftRight, "LayerAlignmentOffsetMeasurementLeftRight"},
    {ImageName::layerAlignmentOffsetMeasurementTopBottom, "LayerAlignmentOffsetMeasurementTopBottom"},
    {ImageName::modifiedStatus, "ModifiedStatus"},
    {ImageName::characterSquare, "quorvel.character.square"},
    {ImageName::plusTab, "quorvel.plus.tab"},
    {ImageName::square3ConnectedTriangle, "quorvel.square.3.connected.triangle"},
    {ImageName::fontInfoDocument, "FontInfoDocument"},
    {ImageName::glyphOrderDocument, "GlyphOrderDocument"},
    {ImageName::glyphspackageDocument, "quorvel.doc.glyphspackage"},
    {ImageName::tablecellsExpanded, "quorvel.tablecells.expanded"},
    {ImageName::sliderHorizontal2Square, "quorvel.slider.horizontal.2.square"},
    {ImageName::square3Layers3dBadge, "quorvel.square.3.layers.3d.badge"},
    {ImageName::square3Layers3dTopFilledBadge, "quorvel.square.3.layers.3d.top.filled.badge"},
}};

// Derived from the table at compile time, so the list and the table cannot drift apart. It has
// static storage, which keeps the span returned by allColors valid for the whole run.
constexpr auto colorList = [] {
    std::array<ColorName, colors.size()> list{};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        list[i] = colors[i].color;
    }
    return list;
}();

constexpr auto imageList = [] {
    std::array<ImageName, images.size()> list{};
    for (std::size_t i = 0; i < images.size(); ++i) {
        list[i] = images[i].first;
    }
    return list;
}();

// There is no range check: the value must be below the number of rows.
const ColorEntry& entry(ColorName color) {
    return colors[static_cast<std::size_t>(color)];
}

// Line drawings on a 32-unit grid: a baseline or edge with an arrow towards it.
void drawAlignment(QPainter& p, int quarterTurns) {
    // Moving the centre (16, 16) to the origin and back makes the rotation turn the drawing in
    // place. Positive angles turn clockwise on screen, so the arrow points down at 0 turns, left
    // at 1, up at 2 and right at 3. With one turn the arrow tip (16, 21) lands on (11, 16) and the
    // baseline on x = 6.
    p.translate(16, 16);
    p.rotate(90.0 * quarterTurns);
    p.translate(-16, -16);
    p.drawLine(QPointF(6, 26), QPointF(26, 26));
    p.drawLine(QPointF(16, 6), QPointF(16, 21));
    p.drawPolyline(QPolygonF{QPointF(11, 16), QPointF(16, 21), QPointF(21, 16)});
}

// Turns about the centre in the same way as drawAlignment. With both set, a second edge and an
// arrowhead pointing at it are added on the opposite side, so 0 turns covers top and bottom, and 1
// turn left and right.
void drawMeasurement(QPainter& p, int quarterTurns, bool both) {
    p.translate(16, 16);
    p.rotate(90.0 * quarterTurns);
    p.translate(-16, -16);
    p.drawLine(QPointF(6, 27), QPointF(26, 27));
    p.drawLine(QPointF(16, 11), QPointF(16, 24));
    p.drawPolyline(QPolygonF{QPointF(12, 20), QPointF(16, 24), QPointF(20, 20)});
    if (both) {
        p.drawLine(QPointF(6, 5), QPointF(26, 5));
        p.drawPolyline(QPolygonF{QPointF(12, 12), QPointF(16, 8), QPointF(20, 12)});
    }
}

void drawDocument(QPainter& p, const QString& mark) {
    QPainterPath page;
    page.moveTo(8, 3);
    page.lineTo(20, 3);
    // The slanted step from (20, 3) to (26, 9) cuts off the page's top right corner; the mark's
    // box starts at 10, just below it.
    page.lineTo(26, 9);
    page.lineTo(26, 29);
    page.lineTo(8, 29);
    page.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(page);
    QFont font;
    // The size is in grid units, since the painter is already scaled: in a 64-pixel image the text
    // is 20 pixels high.
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(8, 10, 18, 16), Qt::AlignCenter, mark);
}

// Expects a painter already scaled to the 32-unit grid. The pen set here is the default for the
// outlines, and cases that draw only filled shapes switch it off. Its dark grey is fixed, so the
// pictures do not follow the light or dark appearance.
void draw(QPainter& p, ImageName image) {
    QPen pen(QColor(60, 60, 67), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (image) {
    case ImageName::addedStatus:
    case ImageName::modifiedStatus: {
        const bool added = image == ImageName::addedStatus;
        p.setPen(Qt::NoPen);
        // The light variant is always used, as the image functions receive no appearance. Without
        // a pen the dot stays exactly 10 units wide, in the top right corner.
        p.setBrush(color(added ? ColorName::statusAdded : ColorName::statusModified, false));
        p.drawEllipse(QRectF(20, 2, 10, 10));
        break;
    }
    case ImageName::alignmentBottom:
        drawAlignment(p, 0);
        break;
    case ImageName::alignmentLeft:
        drawAlignment(p, 1);
        break;
    case ImageName::alignmentTop:
        drawAlignment(p, 2);
        break;
    case ImageName::alignmentRight:
        drawAlignment(p, 3);
        break;
    case ImageName::defaultProfilePicture:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(174, 174, 178));
        p.drawEllipse(QRectF(0, 0, 32, 32));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(11, 6, 10, 10));
        // Angles count in sixteenths of a degree, so this is the upper half of the circle:
        // shoulders from y = 18 down to a flat edge at 28.
        p.drawChord(QRectF(6, 18, 20, 20), 0, 180 * 16);
        break;
    case ImageName::layerAlignmentOffsetMeasurementFromBottom:
        drawMeasurement(p, 0, false);
        break;
    case ImageName::layerAlignmentOffsetMeasurementFromLeft:
        drawMeasurement(p, 1, false);
        break;
    case ImageName::layerAlignmentOffsetMeasurementFromTop:
        drawMeasurement(p, 2, false);
        break;
    case ImageName::layerAlignmentOffsetMeasurementFromRight:
        drawMeasurement(p, 3, false);
        break;
    case ImageName::layerAlignmentOffsetMeasurementTopBottom:
        drawMeasurement(p, 0, true);
        break;
    case ImageName::layerAlignmentOffsetMeasurementLeftRight:
        drawMeasurement(p, 1, true);
        break;
    case ImageName::characterSquare: {
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 5, 5);
        QFont font;
        font.setPixelSize(16);
        p.setFont(font);
        p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, QStringLiteral("a"));
        break;
    }
    case ImageName::plusTab:
        p.drawRoundedRect(QRectF(3, 8, 26, 18), 3, 3);
        // The two strokes cross at (16, 17), the centre of the rounded frame.
        p.drawLine(QPointF(16, 12), QPointF(16, 22));
        p.drawLine(QPointF(11, 17), QPointF(21, 17));
        break;
    case ImageName::square3ConnectedTriangle:
        p.drawRect(QRectF(4, 4, 10, 10));
        p.drawPolygon(QPolygonF{QPointF(22, 18), QPointF(28, 28), QPointF(16, 28)});
        // The connecting lines run from the middle of the square's right side to the triangle's
        // tip, and from the middle of its bottom side to the triangle's left corner.
        p.drawLine(QPointF(14, 9), QPointF(22, 18));
        p.drawLine(QPointF(9, 14), QPointF(16, 28));
        break;
    case ImageName::fontInfoDocument:
        drawDocument(p, QStringLiteral("i"));
        break;
    case ImageName::glyphOrderDocument:
        drawDocument(p, QStringLiteral("≡"));
        break;
    case ImageName::glyphspackageDocument:
        drawDocument(p, QStringLiteral("Aa"));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(11, 25), QPointF(23, 25)); // a package: a page standing on a shelf
        break;
    case ImageName::tablecellsExpanded:
        p.drawRoundedRect(QRectF(4, 6, 24, 20), 3, 3);
        p.drawLine(QPointF(4, 13), QPointF(28, 13));
        p.drawLine(QPointF(13, 13), QPointF(13, 26));
        // Halves the space between the header line at 13 and the bottom edge at 26, in the right
        // column only.
        p.drawLine(QPointF(13, 19.5), QPointF(28, 19.5));
        break;
    // These three are fetched from SymbolImages by their asset name, with this pen's colour and
    // width so that they match the other drawings.
    case ImageName::sliderHorizontal2Square:
    case ImageName::square3Layers3dBadge:
    case ImageName::square3Layers3dTopFilledBadge:
        // Drawn with the symbols they belong with, on the same 32-unit grid.
        p.drawImage(QRectF(0, 0, 32, 32), SymbolImages::drawn(name(image), 32, pen.color(), 2));
        break;
    }
}

} // namespace

std::string_view name(ColorName color) {
    return entry(color).name;
}

// Like the colour lookup, this relies on the row order and does not check the range.
std::string_view name(ImageName image) {
    return images[static_cast<std::size_t>(image)].second;
}

std::span<const ColorName> allColors() {
    return colorList;
}

std::span<const ImageName> allImages() {
    return imageList;
}

QColor color(ColorName color, bool dark) {
    const auto& found = entry(color);
    // For the model's colours the dark flag is not passed on; only the name decides. Both values
    // must be 0, so a row with just one of them at 0 would still be read from the table.
    if (found.light == 0 && found.dark == 0) {
        return AssetColors::named(found.name);
    }
    // fromRgba keeps the alpha, which the QColor constructor taking a QRgb would ignore. The row
    // separators depend on it, with an alpha of 20 out of 255.
    return QColor::fromRgba(dark ? found.dark : found.light);
}

// Takes light or dark from the palette, so a widget can pass its own and get the matching variant.
QColor color(ColorName name, const QPalette& palette) {
    return color(name, isDark(appearance(palette)));
}

QImage image(ImageName name, int side, qreal devicePixelRatio) {
    // The fraction is cut off, so 15 at a ratio of 1.5 gives 22 pixels. The lower limit of 1 keeps
    // the image valid when the side is 0.
    const int pixels = std::max(1, int(side * devicePixelRatio));
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the drawings leave much of the square uncovered.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 32-unit grid onto the pixels: a 64-pixel image gets a factor of 2.
    painter.scale(pixels / 32.0, pixels / 32.0);
    draw(painter, name);
    painter.end();
    // Set only after painting. A painter opened on an image that already has a ratio applies it as
    // well, and the drawing would be scaled twice. With side 32 and ratio 2, the 64 pixels are
    // then shown at 32 units.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace quorvel::Assets
