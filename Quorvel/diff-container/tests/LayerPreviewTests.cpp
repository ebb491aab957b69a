#include "Quorvel/core/Session.hpp"
#include "Quorvel/core/WorkingDiff.hpp"
#include "Quorvel/diff-container/DiffPreviewViewController.hpp"
#include "Quorvel/diff-container/DiffVisualViewController.hpp"
#include "Quorvel/diff-container/LayerDiffView.hpp"
#include "Quorvel/diff-container/LayerView.hpp"
#include "Quorvel/diff-container/tests/DiffContainerTestSupport.hpp"
#include "Quorvel/diff-container/tests/LayerPreviewTestSupport.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "host/GSFontMaster.hpp"
#include "host/shell/GSDocument.hpp"
#include "testing/EventLoop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QTest>

using namespace quorvel;
namespace support = quorvel::testing;
using Index = PropertyList::Diff::PathComponent::Index;
using Path = PropertyList::Diff::Path;

namespace {

GlyphResource glyphOf(const std::shared_ptr<host::GSFont>& font, std::string_view name) {
    auto glyph = font->glyphForName(name);
    EXPECT_TRUE(glyph) << name;
    return GlyphResource::available(Immutable<host::GSGlyph>(std::shared_ptr<const host::GSGlyph>(glyph)));
}

Path layerPath(Index layer, std::initializer_list<PropertyList::Diff::PathComponent> rest = {}) {
    Path path{"layers", layer};
    path.insert(path.end(), rest);
    return path;
}

std::string caption(const LayerDiffSideView& side) {
    return side.caption()->text().toStdString();
}

class RecordingTask : public SnapshotLoadingTask {
public:
    void cancel() override {}
};

} // namespace

TEST(LayerView, FitsTheEmBoxAndScalesTheOverhang) {
    const struct {
        QSizeF canvas;
        double advance;
        QRectF box;
    } cases[] = {
        // Much wider than the layer: as high as 80 % of the canvas, centred horizontally.
        {{1000, 100}, 500, {480, 10, 40, 80}},
        // Much taller: as wide as 96 % of it, centred vertically.
        {{100, 1000}, 1000, {2, 452, 96, 96}},
        // No advance: a box of width 0 in the middle.
        {{200, 100}, 0, {100, 10, 0, 80}},
    };
    for (const auto& c : cases) {
        const QRectF box = LayerView::fittedBox(c.canvas, c.advance, 1000);
        EXPECT_NEAR(box.x(), c.box.x(), 1e-9);
        EXPECT_NEAR(box.y(), c.box.y(), 1e-9);
        EXPECT_NEAR(box.width(), c.box.width(), 1e-9);
        EXPECT_NEAR(box.height(), c.box.height(), 1e-9);
    }
    EXPECT_DOUBLE_EQ(LayerView::metricLineOverhang(100), 5.6);
    EXPECT_DOUBLE_EQ(LayerView::metricLineOverhang(250), 8);
    EXPECT_DOUBLE_EQ(LayerView::metricLineOverhang(1000), 8);
    EXPECT_DOUBLE_EQ(LayerView::metricLineOverhang(0), 4);
}

TEST(LayerDiffSideView, ChoosesTheSelectedLayerElseTheFallbackElseTheDefaultMaster) {
    const auto font = support::previewFont();
    DiffPreviewState state;
    LayerDiffView view(&state);
    view.setGlyphs(glyphOf(font, "q"), glyphOf(font, "q"));
    auto& source = *view.sourceView();
    auto& target = *view.targetView();

    // Nothing selected, no fallback: the default master's layer, without a caption.
    ASSERT_TRUE(target.layer().value());
    EXPECT_FALSE(target.layerInfo());
    EXPECT_EQ(target.layer().value()->advance, 600);
    EXPECT_EQ(caption(target), "");

    // A selection on the target side only moves the target side, with the selected paths highlighted.
    state.setSelectedHandlePaths({layerPath(Index::target(1), {"shapes", Index::shared(0)})});
    ASSERT_TRUE(target.layerInfo());
    EXPECT_EQ(target.layerInfo()->index, 1u);
    EXPECT_EQ(target.layerInfo()->layerId, "B1");
    EXPECT_TRUE(target.layerInfo()->selectedPaths[ByteString("shapes")]);
    EXPECT_EQ(target.layer().value()->advance, 500);
    // A layer of a master that is neither special nor a colour layer: the master's name in bold, then its own.
    EXPECT_EQ(caption(target), "<b>Regular</b> Bold Draft");
    EXPECT_FALSE(source.layerInfo());

    // Selecting the layer element itself shows the layer with nothing highlighted.
    state.setSelectedHandlePaths({layerPath(Index::shared(0))});
    ASSERT_TRUE(source.layerInfo());
    EXPECT_EQ(source.layerInfo()->index, 0u);
    EXPECT_TRUE(source.layerInfo()->selectedPaths.isEmpty());
    EXPECT_EQ(caption(source), "<b>Regular</b>");
    // Captions alike on both sides ("Regular" and "Regular"): the titles above the canvases tell the sides apart.
    EXPECT_EQ(source.sideTitle()->text(), "Committed Version");
    EXPECT_EQ(target.sideTitle()->text(), "Working File");

    // Two layers touched: the one that comes first in the glyph's sorted layers, with only its paths.
    state.setSelectedHandlePaths({layerPath(Index::shared(1), {"width"}), layerPath(Index::shared(0), {"anchors"})});
    ASSERT_TRUE(target.layerInfo());
    EXPECT_EQ(target.layerInfo()->index, 0u);
    EXPECT_TRUE(target.layerInfo()->selectedPaths[ByteString("anchors")]);
    EXPECT_FALSE(target.layerInfo()->selectedPaths[ByteString("width")]);

    // A position at the layer count is skipped; with nothing else the default master's layer, no caption.
    state.setSelectedHandlePaths({layerPath(Index::shared(2), {"width"})});
    EXPECT_FALSE(target.layerInfo());
    EXPECT_EQ(target.layer().value()->advance, 600);

    // The fallback position serves while nothing is selected; it is read when the side resolves again.
    state.setFallbackLayerIndex(Index::target(1));
    state.setSelectedHandlePaths({});
    EXPECT_EQ(target.layerInfo()->index, 1u);
    EXPECT_FALSE(source.layerInfo()); // no source position in the fallback
}

TEST(LayerDiffSideView, ResolvesAgainOnlyForAnotherGlyphObjectOrSelection) {
    const auto font = support::previewFont();
    DiffPreviewState state;
    LayerDiffSideView side(DeltaSide::target, &state);
    side.setGlyph(glyphOf(font, "q"));
    const int resolved = side.resolutionCount();
    // The same host glyph in a new holder, and the same selection again: nothing to do.
    side.setGlyph(glyphOf(font, "q"));
    state.setSelectedHandlePaths({});
    state.setFallbackLayerIndex(Index::shared(1));
    EXPECT_EQ(side.resolutionCount(), resolved);
    side.setGlyph(glyphOf(font, "dot"));
    EXPECT_EQ(side.resolutionCount(), resolved + 1);

    // Loading and none show no layer and no caption; the canvas shows its busy indicator while loading.
    side.setGlyph(GlyphResource::loading());
    EXPECT_TRUE(side.layer().isLoading());
    EXPECT_FALSE(side.layerInfo());
    EXPECT_FALSE(side.canvas()->busyIndicator()->isHidden());
    side.setGlyph(GlyphResource::none());
    EXPECT_TRUE(side.layer().isNone());
    EXPECT_TRUE(side.canvas()->busyIndicator()->isHidden());

    // A glyph of no font cannot be resolved: an empty canvas.
    auto orphan = font->glyphForName("q")->copy();
    side.setGlyph(GlyphResource::available(Immutable<host::GSGlyph>(std::shared_ptr<const host::GSGlyph>(orphan))));
    EXPECT_TRUE(side.layer().isNone());
    EXPECT_THROW(LayerDiffSideView::resolveLayer(*orphan, std::nullopt), LayerDiffSideView::ResolveLayerError);
}

namespace {

constexpr std::string_view glyphBefore = "{glyphname = q; layers = ({layerId = m01; width = 600;}, "
                                         "{associatedMasterId = m01; layerId = B1; width = 500;});}";
constexpr std::string_view glyphAfter = "{glyphname = q; layers = ({layerId = m01; width = 600;}, "
                                        "{associatedMasterId = m01; layerId = B1; width = 510;});}";

OutlineDiff glyphOutline(std::shared_ptr<core::Session> session, std::string_view before = glyphBefore,
                         std::string_view after = glyphAfter) {
    auto outline = support::outline(before, after);
    outline.environment.baseLocation = DiffBaseLocation::glyph(Delta<std::string>::transition("q", "q"));
    outline.environment.session = std::move(session);
    return outline;
}

struct PreviewFixture {
    std::shared_ptr<host::GSFont> liveFont = support::previewFont();
    std::shared_ptr<host::GSFont> headFont = support::previewFont();
    std::shared_ptr<host::GSDocument> document = host::GSDocument::untitled(liveFont);
    std::shared_ptr<core::Session> session = core::Session::make();

    PreviewFixture() {
        session->link(document);
        support::waitUntil([&] { return session->documentState().kind == core::Session::DocumentState::Kind::noFile; });
        settle();
    }
    void settle() {
        session->workingDiff()->settleHeadSnapshotState(
            {FontSnapshotState::Available{std::make_shared<const FontSnapshot>(FontSnapshot{
                std::make_shared<const Immutable<host::GSFont>>(std::shared_ptr<const host::GSFont>(headFont)),
                DocumentDigest{}})}});
    }
};

} // namespace

TEST(DiffPreviewViewController, ShowsTheHeadGlyphBesideTheLiveGlyphOnItsFallbackLayer) {
    PreviewFixture fixture;
    support::TemporaryDefaults defaults;
    DiffVisualViewController page(nullptr, &defaults.defaults);
    QCoro::waitFor(page.present({glyphOutline(fixture.session), std::nullopt, std::nullopt}));

    auto* preview = page.previewViewController();
    EXPECT_FALSE(page.isPreviewCollapsed());
    // The changed layer is the second one on both sides.
    EXPECT_EQ(preview->state().fallbackLayerIndex(), Index::shared(1));
    const auto& source = *preview->layerDiffView()->sourceView();
    const auto& target = *preview->layerDiffView()->targetView();
    ASSERT_TRUE(source.glyph().value() && target.glyph().value());
    EXPECT_EQ(source.glyph().value()->identity(), fixture.headFont->glyphForName("q").get());
    EXPECT_EQ(target.glyph().value()->identity(), fixture.liveFont->glyphForName("q").get());
    EXPECT_EQ(caption(target), "<b>Regular</b> Bold Draft");

    // The outline's selection chooses and highlights the layer on each side.
    preview->state().setSelectedHandlePaths({layerPath(Index::shared(0), {"anchors", Index::shared(2)})});
    EXPECT_EQ(target.layerInfo()->index, 0u);
    EXPECT_EQ(source.layerInfo()->index, 0u);
    EXPECT_TRUE(target.canvas()->selection()[ByteString("anchors")]);

    // A font-wide diff collapses the preview and empties both sides.
    auto fontWide = glyphOutline(fixture.session, "{a = 1;}", "{a = 2;}");
    fontWide.environment.baseLocation = DiffBaseLocation::font();
    QCoro::waitFor(page.present({fontWide, std::nullopt, std::nullopt}));
    EXPECT_TRUE(page.isPreviewCollapsed());
    EXPECT_TRUE(source.glyph().isNone() && target.glyph().isNone());

    // Its handle cannot drag an empty box open; one line says where a glyph's picture is.
    page.resize(600, 500);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* handle = page.splitView()->handle(1);
    const QPoint middle = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QTest::mouseMove(handle, middle + QPoint(0, 200));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(0, 200));
    EXPECT_EQ(page.splitView()->sizes().value(0), 0) << "the preview stays closed";
    ASSERT_TRUE(page.noPreviewNote()->isVisible());
    EXPECT_THAT(page.noPreviewNote()->text().toStdString(), ::testing::HasSubstr("status pop-over"));
    // One line where the pane has the room; a narrower pane wraps it instead of growing, with the file list beside.
    EXPECT_EQ(page.width(), 600);
    auto* note = page.noPreviewNote();
    const QFontMetrics noteMetrics(note->font());
    const QMargins margins = note->contentsMargins();
    page.resize(noteMetrics.horizontalAdvance(note->text()) + margins.left() + margins.right() + 20, 500);
    QCoreApplication::processEvents();
    EXPECT_LE(note->height(), noteMetrics.lineSpacing() + margins.top() + margins.bottom() + 2) << "one line";
    // A glyph of a font that is not open (a package's glyph file) has no picture either: the note says why.
    QCoro::waitFor(page.present({glyphOutline(nullptr, "{a = 1;}", "{a = 3;}"), std::nullopt, std::nullopt}));
    EXPECT_TRUE(page.isPreviewCollapsed());
    EXPECT_EQ(page.noPreviewNote()->text(),
              QStringLiteral("No picture of this glyph: its font must be open in the editor."));
    // A glyph's diff opens it again, without the note, at half the page's height: it opened as low as its minimum.
    QCoro::waitFor(page.present({glyphOutline(fixture.session), std::nullopt, std::nullopt}));
    EXPECT_FALSE(page.isPreviewCollapsed());
    EXPECT_TRUE(handle->isEnabled());
    EXPECT_FALSE(page.noPreviewNote()->isVisible());
    const auto sizes = page.splitView()->sizes();
    EXPECT_NEAR(sizes.value(0), sizes.value(1), 2) << sizes.value(0) << " above " << sizes.value(1);
}

TEST(DiffPreviewViewController, AnAddedGlyphHasNoSourceAndALoadingSnapshotUpdatesByItself) {
    PreviewFixture fixture;
    support::TemporaryDefaults defaults;
    DiffVisualViewController page(nullptr, &defaults.defaults);
    const auto& source = *page.previewViewController()->layerDiffView()->sourceView();
    const auto& target = *page.previewViewController()->layerDiffView()->targetView();

    auto added = glyphOutline(fixture.session);
    added.environment.baseLocation = DiffBaseLocation::glyph(Delta<std::string>::target("q"));
    QCoro::waitFor(page.present({added, std::nullopt, std::nullopt}));
    EXPECT_TRUE(source.glyph().isNone());
    EXPECT_TRUE(target.glyph().value());

    fixture.session->workingDiff()->settleHeadSnapshotState(
        {FontSnapshotState::Loading{git::OID::null(), std::make_shared<RecordingTask>()}});
    // Another diff of the glyph (the same diff again would not be presented anew).
    const auto changedAgain = std::string(glyphAfter).replace(std::string(glyphAfter).find("510"), 3, "520");
    QCoro::waitFor(
        page.present({glyphOutline(fixture.session, glyphBefore, changedAgain), std::nullopt, std::nullopt}));
    EXPECT_TRUE(source.glyph().isLoading());
    EXPECT_TRUE(source.layer().isLoading());
    fixture.settle();
    EXPECT_TRUE(support::waitUntil([&] { return source.glyph().value() != nullptr; }));
}

TEST(DiffPreviewViewController, FallbackLayerIndexPrefersTheAffinityThenTheFirstChangedLayerThenTheDefaultMaster) {
    const auto font = support::previewFont();
    const auto indexFor = [&](std::string_view before, std::string_view after,
                              std::optional<std::string> affinity = std::nullopt) {
        auto outline = support::outline(before, after);
        if (affinity) {
            outline.environment.presentationAffinity = OutlineDiff::Environment::PresentationAffinity{*affinity};
        }
        return DiffPreviewViewController::fallbackLayerIndex(DiffItem::create(outline.diff), outline.environment,
                                                             *font);
    };
    EXPECT_EQ(indexFor(glyphBefore, glyphAfter), Index::shared(1));
    EXPECT_EQ(indexFor(glyphBefore, glyphAfter, "m01"), Index::shared(0));
    // Nothing changed in the layers and no affinity: the default master's layer.
    EXPECT_EQ(indexFor(glyphBefore, glyphBefore), Index::shared(0));
    // A layer only the target has, opened for: completed by the first displayed layer with a source side.
    constexpr std::string_view oneLayer = "{layers = ({layerId = m01; width = 600;});}";
    constexpr std::string_view twoLayers = "{layers = ({layerId = m01; width = 610;}, {layerId = B1; width = 5;});}";
    const auto opened = indexFor(oneLayer, twoLayers, "B1");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->targetPosition(), 1);
    EXPECT_EQ(opened->sourcePosition(), 0);
    // A "layers" element that is replaced, not one item: none.
    EXPECT_FALSE(indexFor("{layers = ({layerId = m01;});}", "{layers = x;}"));
}

TEST(LayerView, RendersTheSelectedPartsOfALayer) {
    QUORVEL_REQUIRE_FONT_FIXTURES(dir);
    const auto font = host::GSFont::open(dir / "GlyphsUnitTestSans3.glyphs");
    DiffPreviewState state;
    LayerDiffView view(&state);
    view.resize(640, 360);
    view.setGlyphs(glyphOf(font, "A"), glyphOf(font, "Adieresis"));
    // On the source side (A): the first path's second node, the top anchor with its label and the width. On the
    // target side (Adieresis): the dieresis component.
    state.setSelectedHandlePaths({layerPath(Index::source(0), {"shapes", Index::shared(0), "nodes", Index::shared(1)}),
                                  layerPath(Index::source(0), {"anchors", Index::shared(2)}),
                                  layerPath(Index::source(0), {"width"}),
                                  layerPath(Index::target(0), {"shapes", Index::shared(1)})});
    view.show();
    const QImage image = view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString file = QStringLiteral("/tmp/quorvel-layer-preview.png");
    EXPECT_TRUE(image.save(file));

    const QColor modified = Assets::color(Assets::ColorName::statusModified, view.palette());
    const auto countOf = [&](const QColor& color, int from, int to) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = from; x < to; ++x) {
                count += image.pixelColor(x, y) == color;
            }
        }
        return count;
    };
    // Both halves carry highlights: the marker, label and width line on the left, the filled dieresis on the
    // right (mostly above the em box, which the canvas fits and does not clip).
    EXPECT_GT(countOf(modified, 0, image.width() / 2), 50);
    EXPECT_GT(countOf(modified, image.width() / 2, image.width()), 30);
    EXPECT_GT(countOf(Assets::color(Assets::ColorName::previewLayerBackgroundColor, view.palette()), 0, image.width()),
              1000);
}
