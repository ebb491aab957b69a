// The key column draws each glyph's icon once, and again only after the glyph changed.

#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include "Quorvel/diff-view/DiffOutlineModel.hpp"
#include "Quorvel/diff-view/DiffOutlineView.hpp"
#include "Quorvel/diff-view/KeyIcons.hpp"
#include "Quorvel/diff-view/tests/DiffViewTestSupport.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "testing/SmallFont.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel {
namespace {

QImage painted(const QModelIndex& key) {
    QImage image(KeyIcons::glyphIconSide, KeyIcons::glyphIconSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    key.data(Qt::DecorationRole).value<QIcon>().paint(&painter, image.rect());
    return image;
}

// Measuring a key row drew its glyph's icon and painting it drew it again, on every paint: an icon is drawn when
// first painted, and again only once the designer edited the glyph, which then shows at once.
TEST(DiffOutlineKeyIcons, AGlyphIconIsDrawnOnceAndAgainWhenItsOutlineChanges) {
    quorvel::testing::TemporaryFolder folder;
    const auto file = folder.path / "Small.glyphs";
    host::fixtures::makeSmallFont()->save(file);
    const auto document = host::GSApplication::shared().openDocument(file, false);
    ASSERT_TRUE(document);
    const auto path = *AbsoluteFilePath::raw(file.string());
    DiffUserInfo info;
    info.setFontDocumentFileURL(Delta<AbsoluteFilePath>::identity(path));
    const auto root = testing::fontTree(host::fixtures::smallFontText, testing::smallFontWithOtherWidths(),
                                        ItemTransformers::font(), info);
    // The font's schema names the glyph rows, and the document the tree's user info names draws them.
    DiffOutlineViewController controller;
    controller.resize(800, 600);
    controller.present(
        std::make_shared<OutlinePresentation>(OutlinePresentation{
            OutlineDiff::Environment{DiffBaseLocation::font(), nullptr, std::nullopt, std::nullopt,
                                     DiffItem::Context(ItemTransformers::font(), true, info), DiffItemMappings::font()},
            std::nullopt, std::nullopt}),
        root, TopDiffItems::transparent(root));
    auto* view = controller.outlineView();
    controller.show();
    view->expand(controller.model()->indexOf(*testing::itemAt(root, "glyphs")));
    QCoreApplication::processEvents();
    const auto key = controller.model()->indexOf(*testing::itemAt(root, "glyphs/0"), DiffOutlineModel::keyColumn);
    ASSERT_TRUE(key.isValid());
    ASSERT_EQ(key.data(Qt::DecorationRole).typeId(), QMetaType::QIcon) << "a glyph's key";

    const auto& icons = controller.model()->keyIcons();
    (void)view->grab();
    const std::size_t drawn = icons.drawCount();
    EXPECT_GE(drawn, 2U) << "A and acute are in sight";
    EXPECT_LE(drawn, 3U) << "once each";
    (void)view->contentWidth(DiffOutlineModel::keyColumn, nullptr);
    (void)view->grab();
    const QImage before = painted(key);
    EXPECT_EQ(icons.drawCount(), drawn) << "measured and painted again without drawing";

    const auto layer = document->font()->glyphForName("A")->layerForId("m01");
    layer->paths().front()->nodes().back()->setPosition({250, 300});
    (void)view->grab();
    EXPECT_EQ(icons.drawCount(), drawn + 1) << "the edited glyph alone";
    EXPECT_NE(painted(key), before) << "the icon shows the lower apex";

    host::GSApplication::shared().closeDocument(*document, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the document lives until its window goes
}

} // namespace
} // namespace quorvel
