/*
 * Checks which icon a glyph, a glyph file or a character gets, and what that icon looks like. A
 * file path leads to the open document that holds it and to a glyph name read from the file stem;
 * with no such document, or no such glyph in the font, the icon falls back to a character. Icons
 * are compared by painting them into images of equal size, and their geometry is checked by the
 * opacity of chosen pixels. Documents are opened in the shared application, so the fixture closes
 * them after each test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include "Quorvel/core/GlyphIcons.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "testing/SmallFont.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel::core {
namespace {

// The image is cleared first because a new QImage holds undefined pixels; after that, an alpha of
// 0 means that the icon painted nothing there.
QImage render(const QIcon& icon, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, side, side));
    return image;
}

int alpha(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

// Pixels that are only partly covered, such as smoothed edges, count too.
int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += alpha(image, x, y) > 0 ? 1 : 0;
        }
    }
    return count;
}

// The result is dereferenced unchecked, so pass only paths that are sure to be accepted, such as
// absolute ones.
AbsoluteFilePath filePath(const std::filesystem::path& path) {
    return *AbsoluteFilePath::raw(path.string());
}

TEST(GlyphIcons, FileStemsGiveGlyphNames) {
    // An underscore after a capital is dropped, so A_E_ gives AE, but one after a small letter
    // stays, as in a_B_. A leading underscore goes when the rest of that dot-separated part is a
    // reserved device name in any case: x._NUL gives x.NUL, while _con_ and _COM0 stay. The stem
    // _notdef is translated only as a whole, not in _notdef.sc.
    const struct {
        const char* stem;
        const char* name;
    } rows[] = {
        {"_notdef", ".notdef"},
        {"A_", "A"},
        {"_con", "con"},
        {"_con_", "_con_"},
        {"a.sc", "a.sc"},
        {"A_.sc", "A.sc"},
        {"a_B_", "a_B"},
        {"x._NUL", "x.NUL"},
        {"_Com1.ss01", "Com1.ss01"},
        {"_COM0", "_COM0"},
        {"_clock$", "clock$"},
        {"A_E_", "AE"},
        {"_notdef.sc", "_notdef.sc"},
        {"_aux_", "_aux_"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(glyphNameForFileStem(row.stem), row.name) << row.stem;
    }
}

// The folder is declared before the documents, so it is destroyed after the pointers to them are
// released.
class FontDocumentTest : public ::testing::Test {
protected:
    quorvel::testing::TemporaryFolder folder;
    std::vector<std::shared_ptr<host::GSDocument>> opened;

    // A .glyphs file, or a package of one glyph "A" for a path ending in ".glyphspackage".
    std::shared_ptr<host::GSDocument> open(const std::filesystem::path& path) {
        if (path.extension() == ".glyphspackage") {
            std::filesystem::create_directories(path / "glyphs");
            // Each stream is a temporary that closes at the end of its statement, so the files are
            // complete before the document is opened.
            std::ofstream(path / "fontinfo.plist") << "{\n.formatVersion = 3;\nfontMaster = (\n{\nid = m01;\nname = "
                                                      "Regular;\n}\n);\nunitsPerEm = 1000;\n}\n";
            std::ofstream(path / "order.plist") << "(\nA\n)\n";
            std::ofstream(path / "glyphs" / "A_.glyph")
                << "{\nglyphname = A;\nlayers = (\n{\nlayerId = m01;\nshapes = (\n{\nclosed = 1;\nnodes = (\n"
                   "(0,0,l),\n(500,0,l),\n(250,700,l)\n);\n}\n);\nwidth = 500;\n}\n);\nunicode = 65;\n}\n";
        } else {
            host::fixtures::makeSmallFont()->save(path);
        }
        opened.push_back(host::GSApplication::shared().openDocument(path, false));
        return opened.back();
    }
    // A document left open in the shared application could answer the path lookups of a later
    // test. No event loop runs here, so the deferred deletions have to be sent by hand.
    void TearDown() override {
        for (const auto& document : opened) {
            host::GSApplication::shared().closeDocument(*document, false);
        }
        // The windows go with their deferred deletions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(FontDocumentTest, APathFindsTheFirstDocumentThatHoldsItWholeComponentsCompared) {
    // The package is opened before the file inside it, and the row for Inner.glyphs depends on
    // that order.
    const auto package = open(folder.path / "Caf\u00e9.glyphspackage");
    const auto inner = open(folder.path / "Caf\u00e9.glyphspackage" / "Inner.glyphs");
    const auto plain = open(folder.path / "Plain.glyphs");
    // The path ending in glyphspackage2 starts with the package's path as text but differs in a
    // whole component, so it finds nothing. The folder around the documents finds nothing either:
    // a document answers for itself and what lies inside it, not for its parents.
    const struct {
        std::filesystem::path path;
        std::shared_ptr<host::GSDocument> expected;
    } rows[] = {
        {folder.path / "Caf\u00e9.glyphspackage" / "glyphs" / "A_.glyph", package},
        {folder.path / "Caf\u00e9.glyphspackage", package},
        {folder.path / "Cafe\u0301.glyphspackage" / "fontinfo.plist", package}, // decomposed: canonically equal
        {folder.path / "Caf\u00e9.glyphspackage" / "Inner.glyphs", package},    // both hold it: the first wins
        {folder.path / "Caf\u00e9.glyphspackage2" / "glyphs", nullptr},
        {folder.path / "Plain.glyphs", plain},
        {folder.path / "Plain", nullptr},
        {folder.path, nullptr},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(fontDocument(filePath(row.path)), row.expected) << row.path;
    }
    (void)inner;
}

TEST_F(FontDocumentTest, AGlyphFileShowsItsDocumentsOutlinesElseItsCharacter) {
    const auto package = open(folder.path / "Small.glyphspackage");
    // The stem A_ stands for the glyph A, so the icon must match the one drawn directly from that
    // glyph in the package's font.
    const auto ofDocument = glyphFileIcon(filePath(folder.path / "Small.glyphspackage" / "glyphs" / "A_.glyph"), {});
    ASSERT_TRUE(ofDocument);
    EXPECT_FALSE(ofDocument->isCharacterIcon);
    EXPECT_EQ(render(ofDocument->image, 32), render(*masterLayerIcon("A", *package->font(), {}), 32));

    // No document is open for this package, so the name A leads to the character A instead.
    const auto outside = glyphFileIcon(filePath(folder.path / "Other.glyphspackage" / "glyphs" / "A_.glyph"), {});
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->isCharacterIcon);
    EXPECT_EQ(render(outside->image, 16), render(*characterIcon(U'A'), 16));
    // The root has no file stem to read a glyph name from, so there is no icon.
    EXPECT_FALSE(glyphFileIcon(filePath("/"), {}));
}

TEST(GlyphIcons, ALayerFillsTheEmBoxBetweenTheMarginsWithItsAdvanceCentred) {
    const auto font = host::fixtures::makeSmallFont();
    const auto layer = font->glyphForName("A")->layerForId("m01");
    const double descender = layer->descender();
    // The style gives a margin of 0.1 of the height and a height of 100 points. That leaves 80
    // points for 1000 units, or 0.08 points per unit, and 10 points of margin are 125 units.
    const auto image = render(layerIcon(*layer, 1000, {0.1, 100}), 100);
    // h = 100: margins of 10 points, 0.08 points per unit, 125 units of margin.
    const auto x = [](double units) { return static_cast<int>((units + 250 + 125) * 0.08); };
    // Font units grow upwards and pixels downwards, hence the subtraction from 100. With a
    // descender of -200, for example, a height of 10 units gives 100 - 335 * 0.08 = 73.2, so row
    // 73.
    const auto y = [&](double units) { return static_cast<int>(100 - (units + 125 - descender) * 0.08); };
    EXPECT_EQ(alpha(image, x(250), y(10)), 255);  // inside the triangle, just above the baseline
    EXPECT_EQ(alpha(image, x(250), y(650)), 255); // near the apex
    EXPECT_EQ(alpha(image, x(-20), y(10)), 0);    // left of the advance
    EXPECT_EQ(alpha(image, x(520), y(10)), 0);    // right of it
    EXPECT_EQ(alpha(image, x(250), y(-20)), 0);   // below the baseline
    EXPECT_EQ(alpha(image, x(50), y(600)), 0);    // beside the slope
    // The size in the style is the one size the icon offers.
    EXPECT_EQ(layerIcon(*layer, 1000, {0.1, 22}).availableSizes(), (QList<QSize>{QSize(22, 22)}));
}

TEST(GlyphIcons, TheRegularMasterIsDrawnAndAnEmptyGlyphShowsAFaintBox) {
    auto text = host::fixtures::smallFontText;
    // The numbers 15 and 12 are the lengths of the searched texts and must change with them. The
    // swap moves the name Regular from the first master to the second.
    text.replace(text.find("name = Regular;"), 15, "name = Light;");
    text.replace(text.find("name = Bold;"), 12, "name = Regular;");
    const auto font = host::GSFont::fromFileText(text);
    // acute is empty in m02, the master now named Regular.
    const auto image = render(*masterLayerIcon("acute", *font, {0.1, 100}), 100);
    const auto descender = font->glyphForName("acute")->layerForId("m02")->descender();
    // This is the row of height 0 by the same scale as above; with a descender of -200, for
    // example, it is 74, and the test looks 5 rows higher.
    const int baseline = static_cast<int>(100 - (125 - descender) * 0.08);
    // 0.15 * 255 is 38.25; the tolerance of 2 allows for rounding while painting.
    EXPECT_NEAR(alpha(image, 50, baseline - 5), 38, 2); // 0.15 of full
    // Centred on column 50, a box 8 points wide covers about 46 to 54, so column 30 lies well
    // outside.
    EXPECT_EQ(alpha(image, 30, baseline - 5), 0);       // the box is the advance wide (100 units, 8 points)
    // No master named Regular: the default master's layer, which has the outline.
    const auto plain = host::GSFont::fromFileText(host::fixtures::smallFontText);
    EXPECT_TRUE(font->fontMasters().at(1)->name() == "Regular");
    EXPECT_GT(paintedPixels(render(*masterLayerIcon("acute", *plain, {0.1, 100}), 100)), 0);
    // A name that the font lacks gives no icon, not a faint box.
    EXPECT_FALSE(masterLayerIcon("missing", *font, {}));
}

TEST(GlyphIcons, AStampChangesWithWhatTheIconDrawsComponentsIncluded) {
    const auto font = host::fixtures::makeSmallFont();
    const auto before = glyphIconStamp("Aacute", *font);
    // With no edit in between, two stamps must be equal, or an unchanged icon would look outdated.
    EXPECT_EQ(glyphIconStamp("Aacute", *font), before);
    // This guards the calls to front() below, which are undefined on an empty list.
    ASSERT_FALSE(font->glyphForName("acute")->layerForId("m01")->paths().empty());
    // Aacute draws acute as a component: moving one of acute's nodes leaves Aacute's own count as it was.
    const auto node = font->glyphForName("acute")->layerForId("m01")->paths().front()->nodes().front();
    node->setPosition(node->position() + QPointF(40, 0));
    const auto after = glyphIconStamp("Aacute", *font);
    EXPECT_NE(after, before);
    // The first count is that of Aacute itself. It stays the same while the whole stamp differs,
    // so the change was noticed through the component.
    EXPECT_EQ(after.changeCounts.front(), before.changeCounts.front());
    EXPECT_EQ(glyphIconStamp("A", *font), glyphIconStamp("A", *font));
}

TEST(GlyphIcons, AGlyphMissingFromTheFontShowsItsCharacterOrItsBaseGlyphs) {
    const auto font = host::fixtures::makeSmallFont();
    const auto own = glyphIcon("A", *font, {});
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->isCharacterIcon);

    const auto character = glyphIcon("B", *font, {});
    ASSERT_TRUE(character);
    EXPECT_TRUE(character->isCharacterIcon);
    // Without this, the comparison on the next line would also pass for two blank images.
    EXPECT_GT(paintedPixels(render(character->image, 16)), 10);
    EXPECT_EQ(render(character->image, 16), render(*characterIcon(U'B'), 16));

    // Neither a.sc nor a is in the font, so the part before the dot supplies the character.
    const auto suffixed = glyphIcon("a.sc", *font, {});
    ASSERT_TRUE(suffixed);
    EXPECT_TRUE(suffixed->isCharacterIcon);
    EXPECT_EQ(render(suffixed->image, 16), render(*characterIcon(U'a'), 16));

    // This name is not in the font and leads to no character, so nothing is left to draw.
    EXPECT_FALSE(glyphIcon("no-such-glyph", *font, {}));
    EXPECT_FALSE(characterIcon(U' ')); // no outline
}

// Scripts Qt lays out only with OpenType tables for them: a character no installed font has gets no icon (the
// layout used to draw some other font's glyph 1) and no line on the terminal for each font tried.
TEST(GlyphIcons, ACharacterOfAShapedScriptIsLookedUpWithoutPrintingAnything) {
    // The handler is a plain function pointer, so its lambda cannot capture and the list must be
    // static. Clearing it matters when the test runs twice in one process.
    static QStringList messages;
    messages.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages.append(message); });
    struct Case {
        char32_t scalar;
        QFontDatabase::WritingSystem system;
    };
    // The icon is requested even where a font for the script is installed, since the check for
    // silence covers that case too; the absence of an icon is expected only where there is no such
    // font.
    for (const auto& [scalar, system] : {Case{U'\u0710', QFontDatabase::Syriac}, Case{U'\u0915', QFontDatabase::Devanagari},
                                         Case{U'\u0B95', QFontDatabase::Tamil}, Case{U'\u1780', QFontDatabase::Khmer}}) {
        const auto icon = characterIcon(scalar);
        if (QFontDatabase::families(system).isEmpty()) {
            EXPECT_FALSE(icon) << std::hex << static_cast<unsigned>(scalar);
        }
    }
    // A font that maps a character of such a script still draws it (DejaVu Sans has N'Ko).
    const bool nkoMapped =
        QRawFont::fromFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).supportsCharacter(U'\u07C0');
    const auto nko = characterIcon(U'\u07C0');
    const auto latin = characterIcon(U'A');
    // The old handler is put back before the last checks. Nothing above leaves the test early, so
    // the replacement cannot stay installed.
    qInstallMessageHandler(previous);
    EXPECT_EQ(bool(nko), nkoMapped);
    EXPECT_TRUE(latin);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace quorvel::core
