// The glyph inspector's status indicator: its tables, its place in the host's inspector and its details.

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTreeWidget>

#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/FontExtensions.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/repository-window/InspectorViewGlyphController.hpp"
#include "Quorvel/repository-window/tests/StatusTestSupport.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/InspectorViewGlyphController.hpp"
#include "ui-kit/Assets.hpp"
#include "ui-kit/Beep.hpp"

namespace quorvel {
namespace {

using D = HeadDifference;
using Style = InspectorStatusStyle;
using testing::TableStatusSource;

TEST(InspectorStatusTables, StatusFromTheLayersAndTheGlyphsDifference) {
    struct Case {
        D layer, glyph;
        InspectorStatus expected;
        bool asksGlyph;
    };
    const std::vector<Case> cases{
        {D::modified, D::added, InspectorStatus::layer(D::modified), false},
        {D::added, D::added, InspectorStatus::glyph(D::added), true},
        {D::added, D::modified, InspectorStatus::layer(D::added), true},
        {D::added, D::unknown, InspectorStatus::layer(D::added), true},
        {D::unmodified, D::modified, InspectorStatus::glyph(D::modified), true},
        {D::unknown, D::added, InspectorStatus::glyph(D::added), true},
        {D::unmodified, D::unmodified, InspectorStatus::glyph(D::unmodified), true},
    };
    for (const auto& c : cases) {
        bool asked = false;
        EXPECT_EQ(inspectorStatus(c.layer,
                                  [&] {
                                      asked = true;
                                      return c.glyph;
                                  }),
                  c.expected);
        EXPECT_EQ(asked, c.asksGlyph);
    }
}

TEST(InspectorStatusTables, ColoursOpacitiesSymbolsAndTexts) {
    EXPECT_EQ(Style::tintColor(D::added, false), Assets::color(Assets::ColorName::statusAdded, false));
    EXPECT_EQ(Style::tintColor(D::modified, true), Assets::color(Assets::ColorName::statusModified, true));
    EXPECT_EQ(Style::tintColor(D::unknown, false), Style::tintColor(D::unmodified, false));

    const QColor tint(10, 20, 30);
    struct Shadow {
        bool prominence, dark;
        QColor color;
        double alpha;
    };
    for (const auto& c : std::vector<Shadow>{{true, true, Qt::black, 0.8},
                                             {true, false, Qt::black, 0.4},
                                             {false, false, tint, 0.3},
                                             {false, true, Qt::black, 0.6}}) {
        const auto shadow = Style::shadowColor(c.prominence, c.dark, tint);
        EXPECT_EQ(shadow.rgb(), c.color.rgb());
        EXPECT_NEAR(shadow.alphaF(), c.alpha, 0.01);
    }

    struct Border {
        bool contrast, dark, prominence;
        double opacity;
    };
    for (const auto& c : std::vector<Border>{{true, true, false, 0.7},
                                             {true, true, true, 0.7},
                                             {true, false, true, 0.7},
                                             {true, false, false, 0},
                                             {false, true, true, 0.6},
                                             {false, false, true, 0.6},
                                             {false, true, false, 0},
                                             {false, false, false, 0}}) {
        EXPECT_EQ(Style::borderOpacity(c.contrast, c.dark, c.prominence), c.opacity);
    }

    struct Highlight {
        bool pressed, hovered, dark;
        double opacity;
    };
    for (const auto& c : std::vector<Highlight>{{false, false, false, 0},
                                                {false, false, true, 0},
                                                {false, true, false, 0.15},
                                                {false, true, true, 0.2},
                                                {true, false, false, 0.35},
                                                {true, true, true, 0.4}}) {
        EXPECT_EQ(Style::highlightOpacity(c.pressed, c.hovered, c.dark), c.opacity);
    }

    struct SymbolCase {
        InspectorStatus status;
        double scale;
        Style::Symbol symbol;
        const char* help;
    };
    for (const auto& c : std::vector<SymbolCase>{
             {InspectorStatus::glyph(D::added), 1, Style::Symbol::plus,
              "This glyph has been added to the font since the latest version"},
             {InspectorStatus::layer(D::added), 2, Style::Symbol::plus,
              "This layer has been added to the font since the latest version"},
             {InspectorStatus::glyph(D::modified), 2, Style::Symbol::ring,
              "This glyph has been modified since the latest version"},
             {InspectorStatus::layer(D::modified), 1, Style::Symbol::smallDot,
              "This layer has been modified since the latest version"},
             {InspectorStatus::layer(D::modified), 2, Style::Symbol::largeDot,
              "This layer has been modified since the latest version"},
             {InspectorStatus::glyph(D::unknown), 1, Style::Symbol::none, ""},
             {InspectorStatus::layer(D::unmodified), 1, Style::Symbol::none, ""},
         }) {
        EXPECT_EQ(Style::symbol(c.status, c.scale), c.symbol);
        EXPECT_EQ(inspectorStatusHelpText(c.status), QString::fromUtf8(c.help));
    }
}

TEST(InspectorStatusIndicator, OnlyAModifiedBadgeIsClickableAndOnlyChangesAreDrawn) {
    InspectorStatusIndicator indicator;
    for (const auto& [status, enabled, shown] : std::vector<std::tuple<InspectorStatus, bool, bool>>{
             {InspectorStatus::glyph(D::unknown), false, false},
             {InspectorStatus::glyph(D::unmodified), false, false},
             {InspectorStatus::glyph(D::added), false, true},
             {InspectorStatus::layer(D::added), false, true},
             {InspectorStatus::glyph(D::modified), true, true},
             {InspectorStatus::layer(D::modified), true, true},
         }) {
        indicator.setState({status, false, {}, std::nullopt});
        EXPECT_EQ(indicator.isEnabled(), enabled);
        EXPECT_EQ(indicator.isShowingBadge(), shown);
        EXPECT_EQ(indicator.toolTip(), inspectorStatusHelpText(status));
        EXPECT_EQ(indicator.size(), QSize(20, 20)) << "the place is kept";
    }
}

/// Host hooks installed for one test, removed after it.
class InspectorHooks {
public:
    InspectorHooks() { installGlyphInspectorIntegration(); }
    ~InspectorHooks() { host::InspectorViewGlyphController::resetHooks(); }
};

void setEditViewSetting(std::optional<bool> on) {
    const auto key = QString::fromUtf8(keys::showStatusIndicatorsInEditView.data());
    if (on) {
        UserDefaults::standard().setValue(key, *on);
    } else {
        UserDefaults::standard().remove(key);
    }
}

TEST(GlyphInspectorIntegration, TheBadgeFollowsTheLayerTheSettingAndItsOwnDocumentsSnapshot) {
    const auto font = testing::smallFont({"A", "N"});
    auto source = std::make_shared<TableStatusSource>();
    source->glyphs = {{"A", D::modified}, {"N", D::added}};
    source->layers = {{"m01", D::modified}, {"b", D::unmodified}};
    testing::SourceForEveryFont lookup(source);
    InspectorHooks hooks;
    host::InspectorViewGlyphController inspector;
    inspector.awakeFromNib();
    auto* indicator = statusIndicator(inspector);
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(inspector.accessoryLayout()->indexOf(indicator), 0);

    const auto a = font->glyphForName("A");
    inspector.setRepresentedObject(a->layerForId("m01"));
    EXPECT_EQ(indicator->state().status, InspectorStatus::layer(D::modified));
    EXPECT_FALSE(indicator->state().isIncreasedBackgroundProminence);
    inspector.setRepresentedObject(a->layerForId("b"));
    EXPECT_EQ(indicator->state().status, InspectorStatus::glyph(D::modified)) << "another layer changed";
    inspector.setRepresentedObject(font->glyphForName("N")->layerForId("b"));
    EXPECT_EQ(indicator->state().status, InspectorStatus::glyph(D::added)) << "an unchanged layer: the glyph speaks";

    a->setColor(QColor(Qt::red));
    inspector.setRepresentedObject(a->layerForId("m01"));
    EXPECT_TRUE(indicator->state().isIncreasedBackgroundProminence) << "a colour label";

    setEditViewSetting(false);
    EXPECT_FALSE(indicator->isShowingBadge());
    setEditViewSetting(true);
    EXPECT_EQ(indicator->state().status, InspectorStatus::layer(D::modified)) << "back without reselecting";

    // After a commit only the notification of this document's working diff refreshes.
    source->layers["m01"] = D::unmodified;
    source->glyphs["A"] = D::unmodified;
    const auto other = core::WorkingDiff::make();
    host::NotificationCenter::defaultCenter().post(core::headArchiveDidChangeNotification,
                                                   static_cast<const core::WorkingDiff*>(other.get()));
    EXPECT_EQ(indicator->state().status, InspectorStatus::layer(D::modified));
    host::NotificationCenter::defaultCenter().post(core::headArchiveDidChangeNotification,
                                                   static_cast<const core::WorkingDiff*>(source->identity.get()));
    EXPECT_EQ(indicator->state().status, InspectorStatus::glyph(D::unmodified));
    EXPECT_FALSE(indicator->isShowingBadge());

    inspector.setRepresentedObject(nullptr);
    EXPECT_EQ(indicator->state().status, InspectorStatus::glyph(D::unknown));
    setEditViewSetting(std::nullopt);
}

TEST(GlyphInspectorIntegration, AMissingHostMethodIsLoggedAndLeavesThatPairAlone) {
    MethodTable<host::InspectorViewGlyphController> renamed("InspectorViewGlyphController");
    renamed.add<>("awakeFromNib", [](host::InspectorViewGlyphController&) {});
    renamed.add<>("quorvel_awakeFromNib", [](host::InspectorViewGlyphController&) {});
    renamed.add<>("quorvel_setRepresentedObject:", [](host::InspectorViewGlyphController&) {});
    bool exchanged = false;
    renamed.add<>("marker", [&](host::InspectorViewGlyphController&) { exchanged = true; });
    ::testing::internal::CaptureStderr();
    installGlyphInspectorIntegration(renamed);
    const auto log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("failed to look up instance methods setRepresentedObject:/quorvel_setRepresentedObject: from "
                       "class InspectorViewGlyphController"),
              std::string::npos)
        << log;
    // The present pair was exchanged: the host's name now runs the plug-in's implementation.
    host::InspectorViewGlyphController inspector;
    EXPECT_TRUE(renamed.call("awakeFromNib", inspector));
    EXPECT_FALSE(exchanged);
}

/// A font whose glyph "A" has its first layer's width changed from the HEAD font's.
struct EditedFont {
    std::shared_ptr<host::GSFont> head = testing::smallFont({"A", "B"});
    std::shared_ptr<host::GSFont> live = testing::smallFont({"A", "B"});
    EditedFont() { live->glyphForName("A")->layerForId("m01")->setWidth(640); }
};

TEST(InspectorStatusIndicator, DetailsOfAModifiedGlyphShowItsChangedItemsAndFailuresBeepOrLog) {
    const auto savedVersions = core::BuildVersions::current();
    auto versions = savedVersions;
    versions.hostVersion = 3400;
    core::BuildVersions::setCurrent(versions);
    int beeps = 0;
    const auto savedBeep = setSystemBeepHandler([&] { ++beeps; });

    EditedFont fonts;
    auto source = std::make_shared<TableStatusSource>();
    source->filePath = "/tmp/Sans.glyphs";
    auto snapshot = std::make_shared<FontSnapshot>();
    snapshot->font = std::make_shared<const Immutable<host::GSFont>>(std::shared_ptr<const host::GSFont>(fonts.head));
    source->snapshot.value = FontSnapshotState::Available{snapshot};
    testing::SourceForEveryFont lookup(source);

    InspectorStatusIndicator indicator;
    indicator.setState(
        {InspectorStatus::layer(D::modified), false, fonts.live->glyphForName("A")->layerForId("m01"), std::nullopt});
    indicator.click();
    ASSERT_NE(indicator.presentedDetails(), nullptr);
    const auto* tree = indicator.presentedDetails();
    QStringList texts;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        texts << (*it)->text(0) + ":" + (*it)->text(1);
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("width:modified"))) << texts.join(", ").toStdString();
    EXPECT_EQ(indicator.presentedPopover()->size(), QSize(750, 600));
    indicator.presentedPopover()->close();
    EXPECT_EQ(beeps, 0);

    // Each missing link beeps and opens nothing.
    const auto beepsFor = [&](auto&& arrange) {
        InspectorStatusIndicator fresh;
        fresh.setState({InspectorStatus::layer(D::modified), false, fonts.live->glyphForName("A")->layerForId("m01"),
                        std::nullopt});
        const int before = beeps;
        arrange(fresh);
        fresh.showDetails();
        EXPECT_EQ(fresh.presentedDetails(), nullptr);
        return beeps - before;
    };
    EXPECT_EQ(beepsFor([&](auto&) { source->snapshot.value = FontSnapshotState::Unavailable{}; }), 1);
    source->snapshot.value = FontSnapshotState::Available{snapshot};
    EXPECT_EQ(beepsFor([&](auto&) { source->filePath.reset(); }), 1);
    source->filePath = "/tmp/Sans.glyphs";
    EXPECT_EQ(beepsFor([&](auto& fresh) {
                  fresh.setState({InspectorStatus::glyph(D::modified), false, {}, std::nullopt});
              }),
              1)
        << "no layer";
    EXPECT_EQ(beepsFor([&](auto& fresh) {
                  const auto b = fonts.live->glyphForName("B");
                  b->setName("Q"); // a name HEAD lacks
                  fresh.setState({InspectorStatus::glyph(D::modified), false, b->layerForId("m01"), std::nullopt});
              }),
              1)
        << "HEAD has no glyph of the name";

    setSystemBeepHandler(savedBeep);
    core::BuildVersions::setCurrent(savedVersions);
}

TEST(InspectorStatusIndicator, DetailsUseTheProgramsGlyphItemTransformersWithTheSummariesOfBothFonts) {
    const auto savedVersions = core::BuildVersions::current();
    auto versions = savedVersions;
    versions.hostVersion = 3400;
    core::BuildVersions::setCurrent(versions);

    const auto head = testing::smallFont({"A"});
    const auto live = testing::smallFont({"A"}, "Light"); // the master was renamed since HEAD
    live->glyphForName("A")->layerForId("m01")->setWidth(640);
    auto source = std::make_shared<TableStatusSource>();
    source->filePath = "/tmp/Sans.glyphs";
    auto snapshot = std::make_shared<FontSnapshot>();
    snapshot->font = std::make_shared<const Immutable<host::GSFont>>(std::shared_ptr<const host::GSFont>(head));
    source->snapshot.value = FontSnapshotState::Available{snapshot};
    testing::SourceForEveryFont lookup(source);

    // A transformer on every top-level item of a glyph records what it is handed.
    using Mapping = PathMapping<DiffItem::PathComponent, DiffItem::Transformer>;
    std::vector<std::optional<Delta<FontInfoSummary>>> handed;
    GitCoordinator::DiffSchema schema;
    schema.glyphItemTransformers = Mapping{
        {Mapping::Key::any(), Mapping::Router::match([&](std::shared_ptr<DiffItem> item, const DiffUserInfo& info) {
             handed.push_back(info.fontInfoSummary());
             return item;
         })}};
    GitCoordinator::setDiffSchema(std::move(schema));

    InspectorStatusIndicator indicator;
    indicator.setState(
        {InspectorStatus::layer(D::modified), false, live->glyphForName("A")->layerForId("m01"), std::nullopt});
    indicator.showDetails();
    GitCoordinator::setDiffSchema({});
    ASSERT_NE(indicator.presentedDetails(), nullptr);
    indicator.presentedPopover()->close();

    ASSERT_EQ(handed.size(), 1u) << "the changed \"layers\" item only";
    ASSERT_TRUE(handed[0].has_value());
    ASSERT_TRUE(handed[0]->source() && handed[0]->target());
    EXPECT_EQ(handed[0]->source()->encoded(), core::fontInfoSummary(*head).encoded()) << "HEAD's font";
    EXPECT_EQ(handed[0]->target()->encoded(), core::fontInfoSummary(*live).encoded()) << "the open font";
    EXPECT_NE(handed[0]->source()->encoded(), handed[0]->target()->encoded());
    core::BuildVersions::setCurrent(savedVersions);
}

} // namespace
} // namespace quorvel
