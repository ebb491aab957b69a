#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/restoration/ComponentsRestoration.hpp"
#include "Quorvel/restoration/EditTransaction.hpp"
#include "Quorvel/restoration/RestorationHandler.hpp"
#include "Quorvel/restoration/tests/RestorationTesting.hpp"
#include "diff-tree/DiffItem.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "host/GSGlyph.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel {
namespace {

using Strategy = ComponentIntegrationPlan::Strategy;

std::shared_ptr<host::GSGlyph> glyphWithComponents() {
    auto font = host::GSFont::fromFileText(testing::fontText(
        {{"m01", "Regular"}},
        {"{\nglyphname = Aacute;\nlayers = (\n{\nlayerId = m01;\nshapes = (\n{\nref = A;\n},\n{\nref = acute;\n},\n{\n"
         "ref = A;\n}\n);\nwidth = 500;\n}\n);\n}"}));
    return font->glyphForName("Aacute");
}

TEST(ComponentsRestorationDialog, editsOnePlanFromTheComponentAndTheCombinedPopUps) {
    auto glyph = glyphWithComponents();
    ComponentsRestoration dialog(ComponentsRestorationSubject{glyph, false});
    EXPECT_EQ(dialog.store().componentGlyphNames(), (std::vector<std::string>{"A", "acute"}));
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("Restore glyph “Aacute”"));
    EXPECT_EQ(dialog.restoreButton()->text(), QStringLiteral("Restore Glyph"));
    ASSERT_EQ(dialog.strategyButton(0)->count(), 3);
    EXPECT_EQ(dialog.strategyButton(0)->itemText(2), QStringLiteral("Decompose and restore as paths"));
    EXPECT_EQ(dialog.combinedButton()->currentIndex(), 0) << "every component starts on the current glyph";

    dialog.strategyButton(1)->setCurrentIndex(1);
    emit dialog.strategyButton(1)->activated(1);
    EXPECT_EQ(dialog.store().plan().strategy("acute"), Strategy::integrateComponentGlyph);
    EXPECT_EQ(dialog.store().plan().strategy("A"), Strategy::useBaseComponentGlyph);
    EXPECT_EQ(dialog.combinedButton()->currentText(), QStringLiteral("Multiple Selection"));

    emit dialog.combinedButton()->activated(2);
    EXPECT_EQ(dialog.store().commonStrategy(), Strategy::integrateAsPaths);
    EXPECT_EQ(dialog.strategyButton(0)->currentIndex(), 2);
    EXPECT_EQ(dialog.strategyButton(1)->currentIndex(), 2);
}

TEST(ComponentsRestorationDialog, theDetailsToggleIsRemembered) {
    const auto key = QString::fromUtf8(keys::restoreComponentsShowRestorationDetails);
    UserDefaults::standard().setValue(key, false);
    {
        ComponentsRestoration dialog(ComponentsRestorationSubject{glyphWithComponents(), false});
        EXPECT_FALSE(dialog.detailsToggle()->isChecked());
        dialog.detailsToggle()->click();
        EXPECT_TRUE(UserDefaults::standard().boolValue(key));
    }
    ComponentsRestoration dialog(ComponentsRestorationSubject{glyphWithComponents(), false});
    EXPECT_TRUE(dialog.detailsToggle()->isChecked());
}

TEST(ComponentsRestorationDialog, answersThePlanOnRestoreAndACancellationOnCancel) {
    const ComponentsRestorationSubject subject{glyphWithComponents(), false};
    for (bool accept : {true, false}) {
        QTimer::singleShot(0, [accept] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<ComponentsRestoration*>(widget); dialog && dialog->isVisible()) {
                    emit dialog->combinedButton()->activated(1);
                    accept ? dialog->accept() : dialog->reject();
                }
            }
        });
        auto outcome = QCoro::waitFor(ComponentsRestoration::requestPlan(subject, {}, nullptr));
        if (accept) {
            ASSERT_EQ(outcome.kind, PlanRequestOutcome::Kind::plan);
            EXPECT_EQ(outcome.plan.strategy("acute"), Strategy::integrateComponentGlyph);
        } else {
            EXPECT_EQ(outcome.kind, PlanRequestOutcome::Kind::cancelled);
        }
    }
    auto plain =
        host::GSFont::fromFileText(testing::fontText({{"m01", "Regular"}}, {"{\nglyphname = a;\nlayers = ();\n}"}));
    auto outcome = QCoro::waitFor(
        ComponentsRestoration::requestPlan(ComponentsRestorationSubject{plain->glyphForName("a"), false}, {}, nullptr));
    EXPECT_EQ(outcome.kind, PlanRequestOutcome::Kind::notNeeded);
}

TEST(RestorationHandlerActions, anItemWithoutRestoreInfoBeepsAndRestoresNothing) {
    RestorationHandler handler(nullptr);
    auto actions = RestorationHandler::makeRestoreActions(nullptr, &handler, &handler);
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Restore Layer as Backup Layer"));
    const auto beeps = host::GSApplication::shared().beepCount();
    for (auto* action : actions) {
        action->setData(QVariant(QStringLiteral("something else")));
        action->trigger();
    }
    EXPECT_EQ(host::GSApplication::shared().beepCount(), beeps + 5);
}

TEST(RestorationHandlerActions, aLayerItemRestoresTheLayerOfItsInfo) {
    auto [font, undo] = testing::openFont(testing::fontText(
        {{"m01", "Regular"}}, {"{\nglyphname = a;\nlayers = (\n{\nlayerId = m01;\nwidth = 500;\n}\n);\n}"}));
    auto version = testing::versionFont(testing::fontText(
        {{"m01", "Regular"}}, {"{\nglyphname = a;\nlayers = (\n{\nlayerId = m01;\nwidth = 520;\n}\n);\n}"}));
    auto info = std::make_shared<RestorationInfo>();
    info->baseFont_ = font;
    info->baseGlyph_ = font->glyphForName("a");
    info->baseGlyphName_ = "a";
    info->baseLayer_ = info->baseGlyph_->layers()[0];
    info->restorationFont_ = version;
    info->restorationGlyph_ = version->glyphForName("a");
    info->restorationGlyphName_ = "a";
    info->restorationLayer_ = info->restorationGlyph_->layers()[0];
    RestorationHandler handler(nullptr);
    auto actions = RestorationHandler::makeRestoreActions(info, &handler, &handler);
    actions[2]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(font->glyphForName("a")->layerForId("m01")->width(), 520);
    EXPECT_EQ(font->glyphForName("a")->countOfLayers(), 2u);
}

// Discarding through a transaction: the base values are written into the document, which is saved afterwards.
TEST(EditTransactions, writeTheBaseValuesAndSaveTheDocument) {
    testing::TemporaryFolder folder;
    const auto path = folder.path / "Sans.glyphs";
    const std::string current = "{\nglyphname = a;\nlayers = (\n{\nanchors = (\n{\nname = top;\npos = (9,9);\n}\n);\n"
                                "layerId = m01;\nwidth = 520;\n}\n);\n}";
    const std::string base = "{\nglyphname = a;\nlayers = (\n{\nanchors = (\n{\nname = top;\npos = (1,2);\n}\n);\n"
                             "layerId = m01;\nwidth = 500;\n}\n);\n}";
    auto font = host::GSFont::fromFileText(testing::fontText({{"m01", "Regular"}}, {current}));
    font->save(path);
    auto document = host::GSApplication::shared().makeDocumentWithContentsOfURL(path);
    ASSERT_TRUE(document);

    PropertyList::Diff::Context context(ArrayDiffHandlers::glyph());
    auto root = DiffItem::create(PropertyList::Diff::compute(
        Delta<PropertyList>::transition(
            PropertyList::decode(base),
            PropertyList::decode("{\n" + document->font()->glyphForName("a")->representation() + "}\n")),
        context));
    OutlineDiff::Environment environment{DiffBaseLocation::glyph(Delta<std::string>::identity("a")),
                                         nullptr,
                                         std::nullopt,
                                         std::nullopt,
                                         DiffItem::Context::empty(),
                                         nullptr};
    auto transaction = EditTransaction::make(
        DiscardSubject::items({root}, environment, DiscardSubject::Container(document)), EditTransaction::Context{});
    ASSERT_TRUE(transaction);
    ASSERT_EQ(transaction->objectLanes().size(), 1u);
    std::vector<std::string> labels;
    for (const auto& operation : transaction->objectLanes()[0].operations) {
        labels.push_back(operation.handler.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"anchor", "layer.width"}));
    EXPECT_EQ(transaction->undoability(), EditTransaction::Undoability::all);
    EXPECT_TRUE(QCoro::waitFor(transaction->perform()));
    auto layer = document->font()->glyphForName("a")->layerForId("m01");
    EXPECT_EQ(layer->width(), 500);
    QCoreApplication::processEvents();
    auto saved = host::GSFont::open(path);
    EXPECT_EQ(saved->glyphForName("a")->layerForId("m01")->width(), 500);

    auto order = environment;
    order.baseLocation = DiffBaseLocation::fontOrder();
    EXPECT_FALSE(EditTransaction::make(DiscardSubject::items({root}, order, DiscardSubject::Container(document)), {}));
    EXPECT_FALSE(EditTransaction::make(DiscardSubject::files({}), {}));
}

TEST(EditTransactions, alertTextsNameTheDocumentsAndTheFailedChanges) {
    using Index = PropertyList::Diff::PathComponent::Index;
    EXPECT_EQ(EditTransaction::unsavedDocumentsText({"Sans.glyphs"}),
              QStringLiteral("Save the document “Sans.glyphs” before discarding changes."));
    EXPECT_EQ(EditTransaction::unsavedDocumentsText({"A.glyphs", "B.glyphs"}),
              QStringLiteral("Save the following documents before discarding changes:\n\nA.glyphs\nB.glyphs"));
    const EditHandler::Path path{"glyphs",  Index::shared(12, 12), "layers", Index::shared(0, 0),
                                 "anchors", Index::shared(3, 4)};
    EXPECT_EQ(EditTransaction::failedEditsText({path}),
              QStringLiteral("The following changes could not be discarded:\n\n• glyphs → 12:12 → layers → 0:0 → "
                             "anchors → 3:4"));
}

} // namespace
} // namespace quorvel
