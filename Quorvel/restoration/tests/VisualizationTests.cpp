/*
 * Renders a glyph's layer before and after a components plan, and checks the pictures as data and
 * as pixels. The first test calls generateContent directly with a copy of the version's font as
 * scratch space and compares the kinds, names and bounds of the shapes. The second drives a whole
 * dialog: menu signals change the layer its store presents, the picker follows, and the picture is
 * painted into images whose pixels are counted. Both work on the same pair of small fonts, whose
 * boxes differ in size so that the bounds tell which font an outline came from.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include "Quorvel/restoration/ComponentsRestoration.hpp"
#include "Quorvel/restoration/ComponentsRestorationVisualization.hpp"
#include "Quorvel/restoration/tests/RestorationTesting.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel {
namespace {

using Strategy = ComponentIntegrationPlan::Strategy;
using Visualization = ComponentsRestorationVisualization;
using Kind = Visualization::Layer::Shape::Kind;

// Writes a glyph entry whose one closed path is a square from the origin; the size is its side and
// also the layer's width, so box("A", 400) covers 0 to 400 both ways.
std::string box(const std::string& name, int size) {
    const auto s = std::to_string(size);
    return "{\nglyphname = " + name +
           ";\nlayers = (\n{\nlayerId = m01;\nshapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(" + s + ",0,l),\n(" +
           s + "," + s + ",l),\n(0," + s + ",l)\n);\n}\n);\nwidth = " + s + ";\n}\n);\n}";
}

/// The version: boxes A, acute and ogonek; Aacute of A and acute, with ogonek in its background, and a brace
/// layer without components. The open font lacks ogonek.
struct PictureFonts {
    // In Aacute the acute is shifted by (150,450), so its 100-unit box spans 150 to 250 across and
    // 450 to 550 up. Together with A this gives the bounds 400 × 550.
    std::shared_ptr<host::GSFont> version = testing::versionFont(testing::fontText(
        {{"m01", "Regular"}},
        {box("A", 400), box("acute", 100), box("ogonek", 80),
         "{\nglyphname = Aacute;\nlayers = (\n{\nbackground = {\nshapes = (\n{\nref = ogonek;\n}\n);\n};\nlayerId = "
         "m01;\nshapes = (\n{\nref = A;\n},\n{\npos = (150,450);\nref = acute;\n}\n);\nwidth = 400;\n},\n{\n"
         "associatedMasterId = m01;\nlayerId = x1;\nname = \"{100}\";\nwidth = 400;\n}\n);\n}"}));
    // Both boxes are larger here than in the version: A ends at 500, and acute, shifted the same
    // way, ends at 450 + 120 = 570.
    std::shared_ptr<host::GSFont> open =
        testing::openFont(testing::fontText({{"m01", "Regular"}}, {box("A", 500), box("acute", 120)})).first;
};

// Reduces a layer to the kind and name of its shapes in drawing order, so two sides can be
// compared without their outlines.
std::vector<std::pair<Kind, std::string>> kinds(const Visualization::Layer& layer) {
    std::vector<std::pair<Kind, std::string>> result;
    for (const auto& shape : layer.shapes) {
        result.emplace_back(shape.kind, shape.name);
    }
    return result;
}

// Runs one scratch font through several plans in turn, so glyphs added for one plan are still
// there for the next.
TEST(ComponentsRestorationPicture, showsTheLayerBeforeAndAfterThePlanInTheScratchFont) {
    PictureFonts fonts;
    // The copy takes the temporary glyphs; the version's own font must keep its glyph count, which
    // the last check compares.
    auto scratch = fonts.version->copy();
    const IntegrationThread thread{fonts.version, fonts.open};
    const auto layer = scratch->glyphForName("Aacute")->layerForId("m01");
    const auto glyphsBefore = fonts.version->glyphs().size();

    // With no strategy for a single component the fallback holds for both A and acute. Restored as
    // paths, their boxes become path shapes, which carry no name.
    auto content = Visualization::generateContent(layer, {{}, Strategy::integrateAsPaths}, thread, scratch);
    EXPECT_EQ(kinds(content.source),
              (std::vector<std::pair<Kind, std::string>>{{Kind::component, "A"}, {Kind::component, "acute"}}));
    EXPECT_EQ(kinds(content.restored), (std::vector<std::pair<Kind, std::string>>{{Kind::path, ""}, {Kind::path, ""}}));
    // The source side keeps the version's sizes, A to 400 and acute up to 450 + 100 = 550,
    // whatever the plan says.
    EXPECT_EQ(content.source.bounds, QRectF(0, 0, 400, 550));

    // The current glyphs are copied into the scratch font and drawn under the version's names.
    content = Visualization::generateContent(layer, {{}, Strategy::useBaseComponentGlyph}, thread, scratch);
    // Kinds and names match on both sides although the outlines come from different fonts, so the
    // bounds below have to prove the switch.
    EXPECT_EQ(kinds(content.restored), kinds(content.source));
    EXPECT_EQ(content.restored.bounds, QRectF(0, 0, 500, 570)) << "the open font's A and acute are larger";
    // The current A sits beside the version's A in the scratch font under a suffixed name, so
    // neither replaces the other.
    EXPECT_TRUE(scratch->glyphForName("A.quorvel.TEMPORARY"));
    // A component glyph the open font lacks names no glyph on the restored side.
    const auto background = std::shared_ptr<host::GSLayer>(layer->background());
    // The background refers to ogonek, which the version has as an 80-unit box and the open font
    // lacks. The shape keeps its name and place in the list, but its restored outline is empty.
    content = Visualization::generateContent(background, {{}, Strategy::useBaseComponentGlyph}, thread, scratch);
    ASSERT_EQ(content.restored.shapes.size(), 1u);
    EXPECT_EQ(content.restored.shapes[0].name, "ogonek");
    EXPECT_TRUE(content.restored.shapes[0].outline.isEmpty());
    EXPECT_FALSE(content.source.shapes[0].outline.isEmpty());

    // A layer of any other font is shown unchanged, and its font is left alone.
    const auto versionLayer = fonts.version->glyphForName("Aacute")->layerForId("m01");
    // This layer belongs to the version's font, not to the scratch font passed along, so even a
    // plan that would swap glyphs leaves it as it is.
    content = Visualization::generateContent(versionLayer, {{}, Strategy::useBaseComponentGlyph}, thread, scratch);
    EXPECT_EQ(kinds(content.restored), kinds(content.source));
    EXPECT_EQ(fonts.version->glyphs().size(), glyphsBefore);
}

// The dialog's picture: a layer picker of the layers with components (and the master layers), opening a
// component's menu shows a layer that has it, and the picture draws components in their colours.
TEST(ComponentsRestorationPicture, followsTheMenusAndDrawsComponentsInTheirColours) {
    PictureFonts fonts;
    // The subject is the version's glyph; the thread pairs the version's font with the open one,
    // from which the current component glyphs come.
    ComponentsRestoration dialog(ComponentsRestorationSubject{fonts.version->glyphForName("Aacute"), false},
                                 IntegrationThread{fonts.version, fonts.open});
    auto& store = dialog.store();
    EXPECT_EQ(store.sortedComponentNames(), (std::vector<std::string>{"A", "acute", "ogonek"}));
    // The four are A, acute, ogonek and Aacute; a temporary glyph written into this font would
    // raise the count.
    EXPECT_EQ(fonts.version->glyphs().size(), 4u) << "the dialog works on a copy of the version's font";
    auto* picker = dialog.visualization()->layerPicker();
    // What remains is the master layer and its background, in that order, so index 0 is the
    // foreground and index 1 the background.
    ASSERT_EQ(picker->count(), 2) << "the brace layer has no components";
    EXPECT_EQ(picker->itemText(1), QStringLiteral("Regular (Background)"));
    EXPECT_EQ(picker->currentIndex(), 0);
    const auto foreground = store.presentedLayer();

    // Buttons follow the sorted names, so index 2 is ogonek, which occurs in the background alone;
    // opening its menu has to leave the foreground.
    auto* ogonek = dialog.strategyButton(2);
    Q_EMIT ogonek->menuWillOpen();
    EXPECT_TRUE(std::dynamic_pointer_cast<host::GSBackgroundLayer>(store.presentedLayer()));
    EXPECT_EQ(picker->currentIndex(), 1);
    Q_EMIT ogonek->menuDidClose();
    // Closing the menu brings back the layer presented before it opened.
    EXPECT_EQ(store.presentedLayer(), foreground);
    Q_EMIT dialog.strategyButton(0)->menuWillOpen();
    EXPECT_EQ(store.presentedLayer(), foreground) << "a layer that has the component stays";
    Q_EMIT dialog.strategyButton(0)->menuDidClose();

    // Counts the pixels of the columns fromX up to but not including toX whose red, green and blue
    // differences from the colour sum to less than 60. The tolerance takes in slight rounding and
    // blending; the comparison is evaluated last and adds 0 or 1.
    const auto countNear = [](const QImage& image, const QColor& color, int fromX, int toX) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = fromX; x < toX; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                             std::abs(pixel.blue() - color.blue()) <
                         60;
            }
        }
        return count;
    };
    // Paints the current state on a fresh white image, 400 wide: the source side falls in columns
    // 0 to 199, the restored side in 200 to 399.
    const auto draw = [&] {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        dialog.visualization()->render(painter, QRectF(0, 0, 400, 200), 0);
        return image;
    };
    // A, full-strength on white: the first colour at 70 % over white.
    QColor green = componentColor(0);
    // Over white a channel c becomes 0.7c + 0.3, so 0.2 turns into 0.44 and 1 stays 1.
    green = QColor::fromRgbF(green.redF() * 0.7 + 0.3, green.greenF() * 0.7 + 0.3, green.blueF() * 0.7 + 0.3);
    auto image = draw();
    EXPECT_GT(countNear(image, green, 0, 200), 1000);
    EXPECT_GT(countNear(image, green, 200, 400), 1000);
    // Changes A alone and leaves acute on the current glyph; the left half must keep its fill
    // while the right half loses it.
    dialog.selectStrategy(Strategy::integrateAsPaths, "A", false);
    image = draw();
    EXPECT_GT(countNear(image, green, 0, 200), 1000);
    EXPECT_EQ(countNear(image, green, 200, 400), 0) << "A restored as paths is an outline";

    // On a dark canvas the arrow is drawn light, and the layer picker a little stronger.
    const auto arrowPixel = [&] { return draw().pixelColor(200, 100); };
    // The point (200,100) is the middle of the image, between the two sides, where the arrow is
    // drawn; anything darker than 255 is not the white ground.
    EXPECT_LT(arrowPixel().lightness(), 255);
    auto* picture = dialog.visualization();
    picture->setAppearance(Appearance::dark);
    EXPECT_DOUBLE_EQ(picture->layerPickerOpacity(), 0.7);
    QImage dark(400, 200, QImage::Format_RGB32);
    dark.fill(Qt::black);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&dark);
        picture->render(painter, QRectF(0, 0, 400, 200), 0);
    }
    // Black has lightness 0, so a higher value shows that the arrow stands out from the dark
    // ground.
    EXPECT_GT(dark.pixelColor(200, 100).lightness(), 0);
    picture->setAppearance(Appearance::light);
    EXPECT_DOUBLE_EQ(picture->layerPickerOpacity(), 0.6);

    // The picture is written to disk on request alone, when the environment variable names a
    // folder; no check depends on it.
    if (const auto folder = qEnvironmentVariable("QUORVEL_RENDER_FOLDER"); !folder.isEmpty()) {
        dialog.resize(dialog.sizeHint());
        dialog.grab().save(folder + QStringLiteral("/components-restoration.png"));
    }
}

} // namespace
} // namespace quorvel
