// The glyph inspector's status indicator: its tables, its place in the host's inspector and its details.

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <gtest/gtest.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include <nlohmann/json.hpp>

#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/FontExtensions.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/diff-container/DiffPreviewViewController.hpp"
#include "Quorvel/diff-container/DiffViewController.hpp"
#include "Quorvel/diff-container/DiffVisualViewController.hpp"
#include "Quorvel/diff-view/DiffOutlineModel.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"
#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/repository-window/InspectorViewGlyphController.hpp"
#include "Quorvel/repository-window/tests/StatusTestSupport.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/WindowMessage.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/InspectorViewGlyphController.hpp"
#include "testing/EventLoop.hpp"
#include "testing/SessionSettled.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel {
namespace {

using D = HeadDifference;
using Style = InspectorStatusStyle;
using testing::TableStatusSource;

// The glyph's difference is passed as a callback, and the table checks when it runs. A modified
// layer decides by itself. An added layer is reported as such unless the whole glyph is added, and
// for an unmodified or unknown layer the glyph's difference is the answer.
TEST(InspectorStatusTables, StatusFromTheLayersAndTheGlyphsDifference) {
    struct Case {
        D layer, glyph;
        InspectorStatus expected;
        // Whether the glyph callback has to run. A modified layer must settle the status without
        // it.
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
    // Unknown and unmodified share one tint.
    EXPECT_EQ(Style::tintColor(D::unknown, false), Style::tintColor(D::unmodified, false));

    const QColor tint(10, 20, 30);
    struct Shadow {
        bool prominence, dark;
        QColor color;
        double alpha;
    };
    // The tint colours the shadow in just one of the four combinations, a light appearance without
    // prominence; the others use black.
    for (const auto& c : std::vector<Shadow>{{true, true, Qt::black, 0.8},
                                             {true, false, Qt::black, 0.4},
                                             {false, false, tint, 0.3},
                                             {false, true, Qt::black, 0.6}}) {
        const auto shadow = Style::shadowColor(c.prominence, c.dark, tint);
        // rgb() leaves the alpha out, so colour and opacity are checked apart. The opacity gets a
        // tolerance because QColor stores its channels as integers and 0.8 doesn't come back
        // exactly.
        EXPECT_EQ(shadow.rgb(), c.color.rgb());
        EXPECT_NEAR(shadow.alphaF(), c.alpha, 0.01);
    }

    struct Border {
        bool contrast, dark, prominence;
        double opacity;
    };
    // With increased contrast, a dark appearance or a prominent background is enough for a border
    // of 0.7. Without it prominence alone decides, giving 0.6 or nothing, whatever the appearance.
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
    // Pressing outranks hovering: pressed and hovered in the dark gives 0.4, not the 0.2 of
    // hovering. The dark values lie 0.05 above the light ones, except at rest, where both are 0.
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
    // The scale matters for a modified layer, whose dot is small at 1 and large at 2. A modified
    // glyph gets a ring instead, so the two can be told apart. Unknown and unmodified have neither
    // symbol nor help text.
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
        // The state holds the status, the background prominence, the layer and the container to
        // discard into. The last two stay empty here, so being enabled must follow from the status
        // alone.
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
    // Create this before calling awakeFromNib() on an inspector: the integration takes the place
    // of that method, and the indicator is looked up right after it. The hooks belong to the
    // class, not to one inspector, so the destructor must reset them or later tests would run with
    // them.
    InspectorHooks() { installGlyphInspectorIntegration(); }
    ~InspectorHooks() { host::InspectorViewGlyphController::resetHooks(); }
};

// Writes to the standard defaults shared by the whole process. Passing nullopt removes the key,
// which is not the same as storing false, so a test that sets it should end with nullopt.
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
    // Layer differences are keyed by layer id alone, so "b" is unmodified both in A and in N. The
    // glyph table then decides what the indicator shows for that layer.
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

    // The label is set on the glyph, not on the layer. The layer is then set again as the
    // represented object, and the new state must carry the prominence.
    a->setColor(QColor(Qt::red));
    inspector.setRepresentedObject(a->layerForId("m01"));
    EXPECT_TRUE(indicator->state().isIncreasedBackgroundProminence) << "a colour label";

    // The indicator must follow the setting while the same layer stays represented; no
    // setRepresentedObject() call comes between these changes.
    setEditViewSetting(false);
    EXPECT_FALSE(indicator->isShowingBadge());
    setEditViewSetting(true);
    EXPECT_EQ(indicator->state().status, InspectorStatus::layer(D::modified)) << "back without reselecting";

    // After a commit only the notification of this document's working diff refreshes.
    source->layers["m01"] = D::unmodified;
    // The table now says unmodified, but nothing has told the indicator yet. That makes the next
    // two posts meaningful: if the indicator refreshed on the wrong one, its status would change
    // too early.
    source->glyphs["A"] = D::unmodified;
    // A working diff that belongs to no document here. Its address is the notification's sender,
    // and the indicator must ignore a sender other than its own source's identity.
    const auto other = core::WorkingDiff::make();
    host::NotificationCenter::defaultCenter().post(core::headArchiveDidChangeNotification,
                                                   static_cast<const core::WorkingDiff*>(other.get()));
    EXPECT_EQ(indicator->state().status, InspectorStatus::layer(D::modified));
    host::NotificationCenter::defaultCenter().post(core::headArchiveDidChangeNotification,
                                                   static_cast<const core::WorkingDiff*>(source->identity.get()));
    EXPECT_EQ(indicator->state().status, InspectorStatus::glyph(D::unmodified));
    EXPECT_FALSE(indicator->isShowingBadge());

    // Without a represented layer the status falls back to unknown, so no badge of the previous
    // glyph is left behind.
    inspector.setRepresentedObject(nullptr);
    EXPECT_EQ(indicator->state().status, InspectorStatus::glyph(D::unknown));
    // Removes the stored value, so the following tests start without one.
    setEditViewSetting(std::nullopt);
}

TEST(GlyphInspectorIntegration, AMissingHostMethodIsLoggedAndLeavesThatPairAlone) {
    // A method table of its own, in which the host's "setRepresentedObject:" is absent and its
    // plug-in counterpart is present. The awakeFromNib pair is complete, so one installation
    // covers both outcomes.
    MethodTable<host::InspectorViewGlyphController> renamed("InspectorViewGlyphController");
    renamed.add<>("awakeFromNib", [](host::InspectorViewGlyphController&) {});
    renamed.add<>("quorvel_awakeFromNib", [](host::InspectorViewGlyphController&) {});
    renamed.add<>("quorvel_setRepresentedObject:", [](host::InspectorViewGlyphController&) {});
    bool exchanged = false;
    renamed.add<>("marker", [&](host::InspectorViewGlyphController&) { exchanged = true; });
    ::testing::internal::CaptureStderr();
    installGlyphInspectorIntegration(renamed);
    const auto log = ::testing::internal::GetCapturedStderr();
    // The message has to name both methods of the pair and the class, since that is what a
    // maintainer needs to find a method the host has renamed.
    EXPECT_NE(log.find("failed to look up instance methods setRepresentedObject:/quorvel_setRepresentedObject: from "
                       "class InspectorViewGlyphController"),
              std::string::npos)
        << log;
    // The present pair was exchanged: the host's name now runs the plug-in's implementation.
    host::InspectorViewGlyphController inspector;
    EXPECT_TRUE(renamed.call("awakeFromNib", inspector));
    EXPECT_FALSE(exchanged);
}

/// The open popover's outline, once the diff view has shown it; null when no popover opens.
DiffOutlineViewController* presentedOutline(const InspectorStatusIndicator& indicator) {
    // The details fill in asynchronously, so the event loop runs until the visual page is
    // selected, for at most 300000 ms (five minutes). Null means that no popover opened or that
    // the page didn't appear in time; callers must check for it.
    auto* details = indicator.presentedDetails();
    if (!details ||
        !QTest::qWaitFor([&] { return details->selectedPage() == DiffViewController::Page::visual; }, 300000)) {
        return nullptr;
    }
    return details->visualViewController()->outlineViewController();
}

/// Every row of the outline as "key: value", depth first (the value column shows "before<tab>after").
QStringList outlineRows(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
    // Rows come out parent first, then their children, so one contains() finds a value at any
    // depth.
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const auto key = model.index(row, DiffOutlineModel::keyColumn, parent);
        rows << key.data().toString() + ": " +
                    model.index(row, DiffOutlineModel::valueColumn, parent).data().toString();
        // Children hang on column 0, as is usual in Qt's tree models, so the recursion passes that
        // sibling rather than the index of the key column.
        rows << outlineRows(model, key.siblingAtColumn(0));
    }
    return rows;
}

/// For the life of the guard: a host that writes glyph texts (build 3400), and beeps counted instead of heard.
class DetailsHost {
public:
    DetailsHost() {
        // The member's initializer has already stored the current versions when this body runs, so
        // the copy changes the host version alone and the destructor can put the rest back as it
        // was.
        auto versions = savedVersions_;
        versions.hostVersion = 3400;
        core::BuildVersions::setCurrent(versions);
    }
    ~DetailsHost() { core::BuildVersions::setCurrent(savedVersions_); }
    // The beep handler captures `this`; a copy would leave it counting in the first object, and
    // both destructors would restore the versions.
    DetailsHost(const DetailsHost&) = delete;
    DetailsHost& operator=(const DetailsHost&) = delete;

    // Declared before the handler that increments it, so it is destroyed after it.
    int beeps = 0;

private:
    core::BuildVersions savedVersions_ = core::BuildVersions::current();
    HookInstallation beepHandler_ = installSystemBeepHandler([this] { ++beeps; });
};

/// A font whose glyph "A" has its first layer's width changed from the HEAD font's.
struct EditedFont {
    std::shared_ptr<host::GSFont> head = testing::smallFont({"A", "B"});
    std::shared_ptr<host::GSFont> live = testing::smallFont({"A", "B"});
    // Both fonts are built alike, with a width of 500 on this layer, so the outline should show
    // the change as 500 to 640.
    EditedFont() { live->glyphForName("A")->layerForId("m01")->setWidth(640); }
};

TEST(InspectorStatusIndicator, DetailsOfAModifiedGlyphShowItsChangedItemsAndFailuresBeepOrLog) {
    DetailsHost host;
    int& beeps = host.beeps;

    EditedFont fonts;
    auto source = std::make_shared<TableStatusSource>();
    // The details need a file path: the case further down that resets it gets a beep and no
    // popover.
    source->filePath = "/tmp/Sans.glyphs";
    auto snapshot = std::make_shared<FontSnapshot>();
    snapshot->font = std::make_shared<const Immutable<host::GSFont>>(std::shared_ptr<const host::GSFont>(fonts.head));
    source->snapshot.value = FontSnapshotState::Available{snapshot};
    testing::SourceForEveryFont lookup(source);

    InspectorStatusIndicator indicator;
    // No container is given to discard into, so the details must be for viewing only, which the
    // presentation's `discarding` flag confirms below.
    indicator.setState(
        {InspectorStatus::layer(D::modified), false, fonts.live->glyphForName("A")->layerForId("m01"), std::nullopt});
    indicator.click();
    const auto* outline = presentedOutline(indicator);
    ASSERT_NE(outline, nullptr);
    const auto rows = outlineRows(*outline->model());
    EXPECT_TRUE(rows.contains(QStringLiteral("Width: 500\t640"))) << rows.join(", ").toStdString();
    EXPECT_EQ(indicator.presentedPopover()->size(), QSize(750, 600));
    EXPECT_FALSE(outline->presentation()->discarding) << "no container, no discarding";
    indicator.presentedPopover()->close();

    // A badge in the screen's bottom right corner opens its popover on the screen all the same.
    const QRect available = indicator.screen()->availableGeometry();
    // The badge is 20 by 20 and is placed 30 points in from the corner, so a popover of 750 by 600
    // fits neither to its right nor below it and has to be shifted.
    indicator.move(available.bottomRight() - QPoint(30, 30));
    indicator.show();
    indicator.click();
    ASSERT_NE(indicator.presentedPopover(), nullptr);
    // This platform places every window a few points off where it was moved to.
    const QRect shown = indicator.presentedPopover()->geometry();
    EXPECT_TRUE(available.adjusted(-4, -4, 4, 4).contains(shown))
        << "popover at " << shown.x() << "," << shown.y() << " in " << available.width() << "x" << available.height();
    // Clear of the screen's edge, and framed: run up to the edge with no border, it looked cut off.
    EXPECT_LE(shown.right(), available.right() - 4) << "popover at " << shown.x() << " in " << available.width();
    // The cast gives null when the popover isn't a QFrame, so the expectation tests the pointer
    // before it reads the width.
    const auto* frame = qobject_cast<const QFrame*>(indicator.presentedPopover());
    EXPECT_TRUE(frame && frame->frameWidth() > 0) << "the popover has a border";
    // mapToGlobal() of the origin is the badge's top left corner, so the popover has to end above
    // the badge instead of covering it; 4 points are allowed for the window placement.
    EXPECT_LT(shown.bottom(), indicator.mapToGlobal(QPoint()).y() + 4) << "above the badge";
    indicator.presentedPopover()->close();
    indicator.hide();
    EXPECT_EQ(beeps, 0);

    // Each missing link beeps and opens nothing.
    const auto beepsFor = [&](auto&& arrange) {
        // Each case starts from a new indicator with a complete state, and `arrange` then breaks
        // one link. The count is returned as a difference because `beeps` keeps growing over the
        // whole test.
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
    EXPECT_EQ(beepsFor([&](auto&) { source->snapshot.value = FontSnapshotState::Loading{}; }), 1) << "HEAD reloads";
    // Each link is mended before the next is broken. With the snapshot still loading, the missing
    // path below would beep for the wrong reason.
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
                  // This renames the glyph in the live font alone. The layer is present, and what
                  // fails is looking up "Q" in the HEAD font.
                  b->setName("Q"); // a name HEAD lacks
                  fresh.setState({InspectorStatus::glyph(D::modified), false, b->layerForId("m01"), std::nullopt});
              }),
              1)
        << "HEAD has no glyph of the name";
}

TEST(InspectorStatusIndicator, DetailsUseTheProgramsGlyphItemTransformersWithTheSummariesOfBothFonts) {
    DetailsHost host;
    const auto head = testing::smallFont({"A"});
    // The differing master name makes the two font summaries differ. With equal ones, a swap of
    // source and target would pass unnoticed.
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
    // The transformer writes here by reference, so it is declared before the schema that holds the
    // transformer.
    std::vector<std::optional<Delta<FontInfoSummary>>> handed;
    GitCoordinator::DiffSchema schema;
    // The key matches whatever the item's path is, and the router returns the item unchanged, so
    // recording doesn't alter the diff being shown.
    schema.glyphItemTransformers = Mapping{
        {Mapping::Key::any(), Mapping::Router::match([&](std::shared_ptr<DiffItem> item, const DiffUserInfo& info) {
             handed.push_back(info.fontInfoSummary());
             return item;
         })}};
    auto recording = GitCoordinator::installDiffSchema(std::move(schema));

    InspectorStatusIndicator indicator;
    indicator.setState(
        {InspectorStatus::layer(D::modified), false, live->glyphForName("A")->layerForId("m01"), std::nullopt});
    indicator.showDetails();
    // Ended before the outline is awaited: showDetails() must already have picked up the recording
    // transformers, even though the diff page may appear later.
    recording.end(); // the environment's schema again
    ASSERT_NE(presentedOutline(indicator), nullptr);
    indicator.presentedPopover()->close();

    // An assertion rather than an expectation, because the lines below index the first element.
    ASSERT_EQ(handed.size(), 1u) << "the changed \"layers\" item only";
    ASSERT_TRUE(handed[0].has_value());
    ASSERT_TRUE(handed[0]->source() && handed[0]->target());
    EXPECT_EQ(handed[0]->source()->encoded(), core::fontInfoSummary(*head).encoded()) << "HEAD's font";
    EXPECT_EQ(handed[0]->target()->encoded(), core::fontInfoSummary(*live).encoded()) << "the open font";
    // Shows that the two comparisons above can tell the fonts apart.
    EXPECT_NE(handed[0]->source()->encoded(), handed[0]->target()->encoded());
}

/// Discards the change of the row whose values read `values` ("before<tab>after") through its menu; returns once
/// the discard has finished.
void discardRow(DiffOutlineViewController& outline, const QString& values) {
    // The assertions in here leave this function alone, not the calling test, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop as well.
    auto* model = outline.model();
    QModelIndex found;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        // The search stops at the first match, parents before children. The test for `found` also
        // makes the recursive call return at once when the row just checked was the match.
        for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row) {
            const auto index = model->index(row, DiffOutlineModel::valueColumn, parent);
            if (index.data().toString() == values) {
                found = index.siblingAtColumn(0);
            }
            find(index.siblingAtColumn(0));
        }
    };
    find({});
    ASSERT_TRUE(found.isValid()) << values.toStdString();
    // The menu is filled from the outline's selected items, so the row must be selected first,
    // replacing any earlier selection.
    outline.outlineView()->selectionModel()->select(found,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu menu;
    outline.fillMenu(menu, outline.selectedItems());
    QAction* discard = nullptr;
    for (auto* action : menu.actions()) {
        discard = action->text() == QStringLiteral("Discard Change") ? action : discard;
    }
    ASSERT_TRUE(discard && discard->isEnabled());
    // Connected before the trigger, since a discard that finished inside trigger() would otherwise
    // go uncounted and the wait would fail.
    QSignalSpy finished(&outline, &DiffOutlineViewController::discardDidFinish);
    discard->trigger();
    ASSERT_TRUE(testing::waitUntil([&] { return finished.count() > 0; }));
}

/// A small font committed to a temporary repository, open as a document whose session has read HEAD.
class CommittedFont {
public:
    // The order matters: the font has to be committed before the session is linked, as HEAD is
    // what the session then reads. That reading goes on after the constructor returns, so tests
    // assert headIsRead() before relying on any difference.
    CommittedFont() {
        repository.write("Sans.glyphs", testing::smallFontText({"A", "B"}));
        repository.commitAll("first");
        document = host::GSDocument::open(repository.root() / "Sans.glyphs");
        session->link(document);
    }
    // Unlinks the document while the repository and the document still exist; members are
    // destroyed in reverse order only after this body.
    ~CommittedFont() { session->link(nullptr); }

    // Both conditions are needed: an operational session may still lack the HEAD snapshot. Returns
    // false if they aren't met within 300000 ms.
    bool headIsRead() const {
        return QTest::qWaitFor(
            [&] {
                return session->documentState().kind == core::Session::DocumentState::Kind::operational &&
                       std::holds_alternative<FontSnapshotState::Available>(
                           session->workingDiff()->headSnapshotState().value);
            },
            300000);
    }

    git::testing::TemporaryRepository repository;
    std::shared_ptr<host::GSDocument> document;
    std::shared_ptr<core::Session> session = core::Session::make();
};

// Through the inspector of a real session: the click shows the glyph's changed values in the outline, with the
// layer preview at a readable size; discarding one change writes HEAD's value into the open document, keeps the other
// change and closes the popover. The other change is an unsaved edit: the discard leaves saving it to the designer (it
// was saved with the discard, unasked).
TEST(InspectorStatusIndicator, TheOutlineOfAModifiedGlyphDiscardsOneChangeIntoTheOpenDocument) {
    DetailsHost host;
    {
        CommittedFont font;
        ASSERT_TRUE(font.headIsRead());
        const auto glyph = font.document->font()->glyphForName("A");
        const auto edited = glyph->layerForId("m01");
        const auto other = glyph->layerForId("b");
        edited->setWidth(640);
        other->setWidth(650);
        // The edits end as a person's do, with the turn of the event loop that closes their undo step; the
        // discard's own step must not take them in.
        QCoreApplication::processEvents();

        InspectorHooks hooks;
        host::InspectorViewGlyphController inspector;
        inspector.awakeFromNib();
        auto* indicator = statusIndicator(inspector);
        ASSERT_NE(indicator, nullptr);
        inspector.setRepresentedObject(edited);
        // Nothing has been saved yet, so the difference must come from the open font and not from
        // the file.
        ASSERT_EQ(indicator->state().status, InspectorStatus::layer(D::modified));
        ASSERT_TRUE(indicator->state().discardingContainer) << "the open document";

        indicator->click();
        auto* outline = presentedOutline(*indicator);
        ASSERT_NE(outline, nullptr);
        const auto rows = outlineRows(*outline->model());
        EXPECT_TRUE(rows.contains(QStringLiteral("Width: 500\t640"))) << rows.join(", ").toStdString();
        EXPECT_TRUE(rows.contains(QStringLiteral("Width: 600\t650"))) << rows.join(", ").toStdString();
        const auto& environment = outline->presentation()->environment;
        ASSERT_TRUE(environment.presentationAffinity);
        // The presentation is tied to the layer the inspector shows, "m01", although "b" has
        // changed as well.
        EXPECT_EQ(environment.presentationAffinity->layerID, "m01");
        EXPECT_EQ(environment.session, font.session);
        EXPECT_FALSE(indicator->presentedDetails()->visualViewController()->isPreviewCollapsed())
            << "both versions of the layer above the outline";
        // The picture opens at a readable size: it opened little taller than its minimum (about 60 points).
        auto* popover = indicator->presentedPopover();
        auto* picture = indicator->presentedDetails()->visualViewController()->previewViewController();
        ASSERT_TRUE(QTest::qWaitFor([&] { return picture->isVisible(); }, 300000));
        // Two fifths of the popover: at a height of 600 points the picture needs at least 240.
        EXPECT_GE(picture->height(), popover->height() * 2 / 5)
            << picture->height() << " of " << popover->height() << " points";

        // Discard the first layer's width only.
        const std::string onDisk = font.repository.read("Sans.glyphs");
        // The row is found by its values, so the two edits need different ones: "500" to "640"
        // here, "600" to "650" for the other layer.
        ASSERT_NO_FATAL_FAILURE(discardRow(*outline, QStringLiteral("500\t640")));
        EXPECT_EQ(edited->width(), 500) << "HEAD's value";
        EXPECT_EQ(other->width(), 650) << "the other change stays";
        EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->presentedPopover() == nullptr; }, 300000))
            << "the popover closes";
        QCoreApplication::processEvents(); // the turn on which a save after the discard runs
        EXPECT_EQ(font.repository.read("Sans.glyphs"), onDisk) << "no unsaved edit is saved unasked";
        EXPECT_TRUE(font.document->isDocumentEdited());
        font.document->undoStack()->undo();
        // Had the discard joined the edit's undo step, undoing would go back past the edit to 500.
        // Getting 640 shows that the two steps are separate.
        EXPECT_EQ(edited->width(), 640) << "the discard is one undo step of the document";
    }
    // Checked after the inner block, so beeps during the teardown of the inspector and the session
    // count too.
    EXPECT_EQ(host.beeps, 0);
}

// The designer's flow: a glyph edited and saved (the save stamps it), its change discarded from the inspector's
// pop-over. The stamp goes back with the change, so the glyph is HEAD's again and shows no badge, also once the
// designer saves other unsaved edits; the glyph kept its red badge for good. The document's window says whether
// the discard was saved at once or waits for the designer's save.
TEST(InspectorStatusIndicator, AGlyphWhoseChangesWereDiscardedShowsNoBadgeAndTheWindowSaysWhereTheDiscardIs) {
    struct Case {
        const char* name;
        // Whether glyph B holds an unsaved edit when A's change is discarded. It decides both the
        // message and whether the file is saved at once.
        bool otherUnsavedEdit;
        const char* told;
    };
    for (const auto& c : {Case{"nothingElseUnsaved", false, "Discarded and saved “Sans.glyphs”."},
                          Case{"anotherGlyphUnsaved", true,
                               "Discarded in the open “Sans.glyphs”, not saved yet: it holds other unsaved edits, "
                               "and the discard is saved with them."}}) {
        SCOPED_TRACE(c.name);
        DetailsHost host;
        CommittedFont font;
        ASSERT_TRUE(font.headIsRead());
        const std::string committed = font.repository.read("Sans.glyphs");
        const auto glyph = font.document->font()->glyphForName("A");
        const auto edited = glyph->layerForId("m01");
        edited->setWidth(640);
        QCoreApplication::processEvents();
        // Unlike the previous test, the change is on disk before it is discarded, and the save has
        // added a "lastChange" entry that the discard must take back too.
        font.document->save();
        ASSERT_NE(font.repository.read("Sans.glyphs").find("lastChange"), std::string::npos) << "the save stamped A";
        const auto badge = [&] { return font.session->workingDiff()->headDifference(*glyph); };
        // The difference is updated some time after the save, so it is awaited; discarding earlier
        // could start from an outdated state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return badge() == D::modified; }, 300000));
        if (c.otherUnsavedEdit) {
            font.document->font()->glyphForName("B")->layerForId("m01")->setWidth(410);
            QCoreApplication::processEvents();
        }

        // Declared before the window, so the hooks are still installed while the window and its
        // inspector are destroyed.
        InspectorHooks hooks;
        QMainWindow window;
        auto* inspector = new host::InspectorViewGlyphController;
        // The window takes ownership of its central widget, so the inspector made with `new` is
        // not deleted here.
        window.setCentralWidget(inspector);
        inspector->awakeFromNib();
        window.show();
        auto* indicator = statusIndicator(*inspector);
        ASSERT_NE(indicator, nullptr);
        inspector->setRepresentedObject(edited);
        indicator->click();
        auto* outline = presentedOutline(*indicator);
        ASSERT_NE(outline, nullptr);
        // Taken before the discard, to be compared once the message is up: the message must lie
        // over the content and not push it aside.
        const QRect drawing = inspector->geometry();
        ASSERT_NO_FATAL_FAILURE(discardRow(*outline, QStringLiteral("500\t640")));
        // Gives an empty string while no message is shown, so the wait below can poll it from the
        // start.
        const auto told = [&] {
            const auto* message = WindowMessage::shown(window);
            return message ? message->text() : QString();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return told() == QString(c.told); }, 300000)) << told().toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(inspector->geometry(), drawing) << "the message moved the window's content";
        if (auto* message = WindowMessage::shown(window)) {
            EXPECT_TRUE(window.rect().contains(message->geometry())) << "the message is whole in the window";
            // Over the inspector's badge, a click sets it aside.
            QTest::mouseClick(message, Qt::LeftButton);
            EXPECT_EQ(WindowMessage::shown(window), nullptr);
        }
        // This holds in both cases, although in the second the discard isn't on disk yet: the
        // badge follows the open font.
        EXPECT_TRUE(QTest::qWaitFor([&] { return badge() == D::unmodified; }, 300000)) << "no badge";
        if (c.otherUnsavedEdit) {
            EXPECT_TRUE(font.document->isDocumentEdited());
            // Writes B's edit and the discard of A together, as the message announced.
            font.document->save();
        }
        // A is HEAD's glyph on disk, its stamp included.
        const auto saved = host::GSFont::open(font.repository.root() / "Sans.glyphs");
        const auto head = host::GSFont::fromFileText(committed);
        // The whole property lists are compared, so a stamp left behind on A would fail here even
        // with the width back at 500.
        EXPECT_EQ(saved->glyphForName("A")->propertyList(), head->glyphForName("A")->propertyList());
        // With nothing else unsaved the file must match the commit byte for byte. With B at 410 it
        // must differ, which shows that B's edit was saved and not lost with the discard.
        EXPECT_EQ(font.repository.read("Sans.glyphs") == committed, !c.otherUnsavedEdit);
        // Without this wait the next check could run before the work started by the save has
        // changed the difference again.
        ASSERT_TRUE(quorvel::testing::waitForSessionSettled(*font.session)); // what the save started has ended
        EXPECT_EQ(badge(), D::unmodified) << "still none after the save";
        EXPECT_EQ(host.beeps, 0);
    }
}

} // namespace
} // namespace quorvel
