// In the host shell, with a real font committed to a temporary repository: after an edit and a save the font
// view draws the modified badge on that glyph's cell and on no other, as a rendered image of the view shows.


#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/repository-window/FontViewCellReporter.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSCallbackHandler.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSFontViewController.hpp"
#include "testing/EventLoop.hpp"
#include "testing/Fixtures.hpp"
#include "testing/RenderedFontView.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

bool snapshotIsAvailable(const core::Session& session) {
    return std::holds_alternative<FontSnapshotState::Available>(session.workingDiff()->headSnapshotState().value);
}

TEST(FontViewEndToEnd, AfterAnEditAndASaveOnlyThatGlyphsCellCarriesTheModifiedBadge) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto versions = core::BuildVersions::current();
    const auto saved = versions;
    versions.hostVersion = 3400;
    core::BuildVersions::setCurrent(versions);
    host::GSCallbackHandler::reset();

    git::testing::TemporaryRepository repository;
    fs::copy_file(fixtures / "GlyphsUnitTestSans3.glyphs", repository.root() / "Sans.glyphs");
    fs::permissions(repository.root() / "Sans.glyphs",
                    fs::perms::owner_read | fs::perms::owner_write); // the copy of a read-only fixture
    repository.commitAll("first");
    const auto document = host::GSDocument::open(repository.root() / "Sans.glyphs");
    const auto session = core::Session::make();
    session->link(document);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return session->documentState().kind == core::Session::DocumentState::Kind::operational &&
                   snapshotIsAvailable(*session);
        },
        300000));

    host::GSFontIconView view;
    view.resize(host::GSFontIconView::cellWidth * 6, host::GSFontIconView::cellHeight * 4);
    view.setFont(document->font());
    view.show();
    ASSERT_TRUE(registerFontViewCellReporter(3400));
    const QImage before = testing::renderFontView(view);

    // The edit: the width of one glyph's first layer, then the save.
    const std::size_t edited = 2;
    const auto glyph = document->font()->glyphAtIndex(edited);
    ASSERT_NE(glyph, nullptr);
    const auto layer = view.layerForGlyph(*glyph);
    layer->setWidth(layer->width() + 17);
    document->save();
    ASSERT_TRUE(
        testing::waitUntil([&] { return session->workingDiff()->headDifference(*glyph) == HeadDifference::modified; }));
    const QImage after = testing::renderFontView(view);

    host::GSCallbackHandler::reset();
    const QImage plain = testing::renderFontView(view);

    const auto [first, last] = view.visibleRange();
    ASSERT_GT(last, edited + 1);
    const QRect editedCell = view.cellRect(edited);
    const QRect badge = FontViewCellReporter::badgeRect(editedCell).toAlignedRect();
    int badgeBeforeEdit = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            // Before the edit every cell looks as without the reporter (the edited one differs by its width).
            badgeBeforeEdit += !editedCell.contains(x, y) && before.pixel(x, y) != plain.pixel(x, y);
        }
    }
    // The badge overhangs its cell by 6 points to the left and below, by design.
    const auto pixels = testing::badgePixels(after, plain, badge);
    EXPECT_EQ(badgeBeforeEdit, 0) << "no badge before the edit";
    EXPECT_EQ(pixels.outside, 0) << "no badge on any other cell";
    EXPECT_GT(pixels.inside, 40) << "the modified badge is drawn on the edited glyph's cell";
    // The modified image's mark, not the added one's: the colour at its middle.
    const QColor mark = after.pixelColor(badge.topLeft() + QPoint(25, 7));
    EXPECT_EQ(mark.rgb(), Assets::color(Assets::ColorName::statusModified, false).rgb());
    EXPECT_NE(mark.rgb(), Assets::color(Assets::ColorName::statusAdded, false).rgb());
    EXPECT_EQ(session->workingDiff()->headDifference(*glyph), HeadDifference::modified);
    EXPECT_EQ(session->workingDiff()->headDifference(*document->font()->glyphAtIndex(edited + 1)),
              HeadDifference::unmodified);

    core::BuildVersions::setCurrent(saved);
}

} // namespace
} // namespace quorvel
