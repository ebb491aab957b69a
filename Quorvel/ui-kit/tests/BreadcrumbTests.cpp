// The breadcrumb control: its segments for a path, their identities, and its menus on the offscreen platform.

#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/breadcrumb/BreadcrumbControl.hpp"

#include <QAccessible>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace quorvel {
namespace {

// The smallest item type the tests use: an id and nothing else. Titles, parents and icons are
// looked up in the tree by that id.
struct Node {
    int identifier;
    int id() const { return identifier; }
};

// 1 Font {2 Glyphs {3 a, 4 b}, 5 Masters {6 Regular}}, 7 Other; 0 lies outside the tree (an empty path).
const std::map<int, std::pair<QString, int>> tree = {
    {1, {"Font", -1}},   {2, {"Glyphs", 1}},  {3, {"a", 2}},      {4, {"b", 2}},
    {5, {"Masters", 1}}, {6, {"Regular", 5}}, {7, {"Other", -1}},
};

// The map is sorted by id, and so are the children: childrenOf(1) gives 2, 5. The parent -1 gives
// the top level 1, 7; an id without children, such as 3, gives an empty list.
std::vector<Node> childrenOf(int parent) {
    std::vector<Node> children;
    for (const auto& [id, entry] : tree) {
        if (entry.second == parent) {
            children.push_back({id});
        }
    }
    return children;
}

// The functions answer, in this order: children, alternatives at the same level, path from the
// root, whether there are children, title, icon, and adjustments to a menu entry. The fourth is
// left empty, and itemHasChildren() must still answer correctly, as ListingsOfItemsAndLabels
// checks.
std::shared_ptr<BreadcrumbDelegate<Node>> makeDelegate(std::function<void(QAction&, const Node&)> configure = {}) {
    return std::make_shared<BreadcrumbDelegate<Node>>(
        [](const std::optional<Node>& node) { return childrenOf(node ? node->id() : -1); },
        [](const BreadcrumbDelegate<Node>& delegate, const Node& node) {
            // Alternatives are the children of the parent, the node itself included: node 2 has
            // parent 1 and gets 2, 5. Top-level nodes have no parent item, so they ask for the
            // children of nothing. A node outside the tree must not get here, since at() throws
            // for it.
            const auto parent = tree.at(node.id()).second;
            return parent < 0 ? delegate.children(std::nullopt) : delegate.children(Node{parent});
        },
        [](const Node& node) {
            std::vector<Node> path;
            // Climbs to the root and puts each node in front: 3, then 2, then 1 become 1, 2, 3.
            // The climb ends at the parent -1, which is no key of the map. For node 0 it ends
            // before the first step, and the path is empty.
            for (int id = node.id(); tree.contains(id); id = tree.at(id).second) {
                path.insert(path.begin(), Node{id});
            }
            return path;
        },
        std::function<bool(const Node&)>{},
        [](const Node& node) { return tree.contains(node.id()) ? tree.at(node.id()).first : QString("?"); },
        [](const Node& node) -> std::optional<QIcon> {
            // Only Glyphs has an icon, so one tree provides menus with and without images.
            if (node.id() != 2) {
                return std::nullopt;
            }
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::red);
            return QIcon(pixmap);
        },
        std::move(configure));
}

using Segment = BreadcrumbSegment<Node>;

// Turns a row into plain tuples, which compare with one expectation and print readably when they
// differ.
std::vector<std::tuple<QString, bool, bool>> describe(const std::vector<Segment>& row,
                                                      const BreadcrumbDelegate<Node>& delegate) {
    std::vector<std::tuple<QString, bool, bool>> result; // title, terminal, is label
    for (const auto& segment : row) {
        result.emplace_back(segment.title(delegate), segment.isTerminal(), segment.asTerminalLabel() != nullptr);
    }
    return result;
}

TEST(BreadcrumbSegments, RowForAPathWithAndWithoutTerminalLabel) {
    const auto delegate = makeDelegate();
    using Row = std::vector<std::tuple<QString, bool, bool>>;
    EXPECT_EQ(describe(Segment::row(*delegate, Node{3}, std::nullopt), *delegate),
              (Row{{"Font", false, false}, {"Glyphs", false, false}, {"a", true, false}}));
    // With a label the path's last item is no longer terminal; the label is, and it remembers that
    // item as its base.
    const auto labelled = Segment::row(*delegate, Node{3}, QString("Kerning"));
    EXPECT_EQ(describe(labelled, *delegate),
              (Row{{"Font", false, false}, {"Glyphs", false, false}, {"a", false, false}, {"Kerning", true, true}}));
    EXPECT_EQ(labelled.back().asTerminalLabel()->base->id(), 3);

    // An empty path leaves the label alone in the row, without a base. Without a label as well,
    // the row is empty.
    const auto empty = Segment::row(*delegate, Node{0}, QString("Nothing"));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_FALSE(empty.front().asTerminalLabel()->base);
    EXPECT_TRUE(Segment::row(*delegate, Node{0}, std::nullopt).empty());
}

// Identity decides which view is kept when the row changes. An item must therefore stay the same
// when a label takes over the terminal place, and a label when its text or base changes. Equal
// identities must also have equal hashes.
TEST(BreadcrumbSegments, IdentityIgnoresTerminalFlagAndLabelContents) {
    const Segment::IDHash hash;
    EXPECT_EQ(Segment::item(Node{3}, true).id(), Segment::item(Node{3}, false).id());
    EXPECT_EQ(hash(Segment::item(Node{3}, true).id()), hash(Segment::item(Node{3}, false).id()));
    EXPECT_NE(Segment::item(Node{3}, true).id(), Segment::item(Node{4}, true).id());
    EXPECT_EQ(Segment::terminalLabel(Node{1}, "x").id(), Segment::terminalLabel(std::nullopt, "y").id());
    EXPECT_EQ(hash(Segment::terminalLabel(Node{1}, "x").id()), hash(Segment::terminalLabel(std::nullopt, "y").id()));
    // A label never equals an item, not even one whose id is 0.
    EXPECT_NE(Segment::terminalLabel(std::nullopt, "a").id(), Segment::item(Node{0}, false).id());
}

TEST(BreadcrumbSegments, ListingsOfItemsAndLabels) {
    const auto delegate = makeDelegate();
    // An item lists its alternatives and highlights itself; a label lists the children of its
    // base, or the top level without one, and highlights nothing.
    const auto [items, highlighted] = Segment::item(Node{2}, false).listing(*delegate);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id(), 2);
    EXPECT_EQ(items[1].id(), 5);
    EXPECT_EQ(highlighted, 2);
    const auto [labelItems, labelHighlighted] = Segment::terminalLabel(Node{2}, "x").listing(*delegate);
    EXPECT_EQ(labelItems.size(), 2u); // a, b
    EXPECT_FALSE(labelHighlighted);
    EXPECT_EQ(Segment::terminalLabel(std::nullopt, "x").listing(*delegate).first.size(), 2u); // Font, Other
    EXPECT_TRUE(delegate->itemHasChildren(Node{2}));
    EXPECT_FALSE(delegate->itemHasChildren(Node{3}));
}

class BreadcrumbControlTest : public ::testing::Test {
protected:
    // Replaces the audible beep by a counter for the duration of each test.
    void SetUp() override {
        beepHandler_ = installSystemBeepHandler([this] { ++beeps_; });
    }

    // Builds a control over the test tree and records each selection it reports in chosen_. The
    // callback refers to the fixture, which outlives the control that each test holds locally.
    std::unique_ptr<BreadcrumbControl<Node>> makeControl(Node selected, std::optional<QString> label = std::nullopt,
                                                         std::function<void(QAction&, const Node&)> configure = {}) {
        auto control =
            std::make_unique<BreadcrumbControl<Node>>(selected, std::move(label), makeDelegate(std::move(configure)));
        control->onSelectedItemChanged([this](const Node& node) { chosen_.push_back(node.id()); });
        return control;
    }
    // The size is wide enough for the whole paths of the tree. A failed assertion ends only this
    // helper, not the calling test.
    static void show(QWidget& widget) {
        widget.resize(500, 30);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    // Presses on the responder, because it lies above the view and is what receives the mouse.
    // There is no release, since the menu opens on mouse-down; the events are processed so that
    // queued work is done before the test looks at the menu.
    static void press(BreadcrumbSegmentView<Node>& view) {
        auto* responder = view.findChild<MouseDownResponder*>();
        ASSERT_TRUE(responder);
        QTest::mousePress(responder, Qt::LeftButton, {}, responder->rect().center());
        QCoreApplication::processEvents();
    }
    // Full titles of all segment views, even of those hidden or truncated in a narrow row.
    static QStringList titles(const BreadcrumbControl<Node>& control) {
        QStringList result;
        for (auto* view : control.segmentViews()) {
            result << view->title();
        }
        return result;
    }
    static QStringList texts(const QMenu& menu) {
        QStringList result;
        for (auto* action : menu.actions()) {
            result << action->text();
        }
        return result;
    }
    // The first entry with this text, or null if there is none.
    static QAction* entry(const QMenu& menu, const QString& text) {
        for (auto* action : menu.actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }
    // The second round lets work run that was queued during the first, so that the selection and
    // the row are up to date afterwards.
    static void close(QMenu& menu) {
        menu.hide();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    int beeps_ = 0;
    std::vector<int> chosen_;
    // Declared after beeps_ and so destroyed before it, while the counter its handler increments
    // still exists.
    HookInstallation beepHandler_;
};

TEST_F(BreadcrumbControlTest, ShowsOneSegmentViewPerPathElement) {
    auto control = makeControl(Node{3});
    show(*control);
    EXPECT_EQ(titles(*control), (QStringList{"Font", "Glyphs", "a"}));
    const auto& views = control->segmentViews();
    views[0]->setHovering(false); // the offscreen pointer rests at the window's corner
    EXPECT_EQ(views[0]->separatorMark(), breadcrumb::SeparatorMark::chevron);
    EXPECT_EQ(views[2]->separatorMark(), breadcrumb::SeparatorMark::none);
    EXPECT_EQ(views[0]->layoutPriority(), 0);
    EXPECT_EQ(views[2]->layoutPriority(), 1);
    // The icon function answers for node 2 only, so Glyphs has an image and Font has none.
    EXPECT_TRUE(views[1]->image());
    EXPECT_FALSE(views[0]->image());

    // Hovering outranks the terminal place: the mark changes from none to upAndDown and the
    // priority from 1 to 2.
    views[2]->setHovering(true);
    EXPECT_EQ(views[2]->separatorMark(), breadcrumb::SeparatorMark::upAndDown);
    EXPECT_EQ(views[2]->layoutPriority(), 2);

    control->setTerminalLabel(QString("Kerning"));
    EXPECT_EQ(titles(*control), (QStringList{"Font", "Glyphs", "a", "Kerning"}));
    EXPECT_EQ(control->segmentViews()[2], views[2]); // same identity, same view, state kept
    // A newly created view would start without the hover state; it is still set because the view
    // was given its new segment in place.
    EXPECT_TRUE(control->segmentViews()[2]->isHovering());
    // Whether the window counts as active is left open here, so both levels of a label are
    // accepted.
    EXPECT_EQ(control->segmentViews()[3]->foregroundLevel() == breadcrumb::ForegroundLevel::secondary ||
                  control->segmentViews()[3]->foregroundLevel() == breadcrumb::ForegroundLevel::quaternary,
              true);
}

TEST_F(BreadcrumbControlTest, MenuListsAlternativesAndAChoiceSelectsThroughSubmenus) {
    auto control = makeControl(Node{3});
    show(*control);
    auto* glyphs = control->segmentViews()[1];
    // Glyphs lies below Font, so its menu offers Font's children, Glyphs and Masters. Both have
    // children of their own and thus a submenu.
    press(*glyphs);
    EXPECT_TRUE(glyphs->isPresentingMenu());
    auto* menu = glyphs->popOverMenuView()->menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(*menu), (QStringList{"Glyphs", "Masters"}));
    EXPECT_EQ(glyphs->popOverMenuView()->menuLocation().x(), -11); // an entry has an image
    EXPECT_TRUE(entry(*menu, "Glyphs")->menu());
    ASSERT_TRUE(entry(*menu, "Masters")->menu());

    // A second mouse-down while the menu is open starts no second menu.
    press(*glyphs);
    EXPECT_EQ(glyphs->popOverMenuView()->menu(), menu);

    auto* masters = entry(*menu, "Masters")->menu();
    EXPECT_TRUE(masters->actions().isEmpty()); // filled only when it opens
    // The test does not open the submenu on screen, so it sends the signal that makes the submenu
    // fill itself.
    Q_EMIT masters->aboutToShow();
    EXPECT_EQ(texts(*masters), QStringList{"Regular"});
    entry(*masters, "Regular")->trigger();
    // The presenting flag must fall as soon as the menu hides. The selection is checked only after
    // close() has processed the queued events.
    menu->hide();
    EXPECT_FALSE(glyphs->isPresentingMenu());
    close(*menu);
    EXPECT_EQ(control->selectedItem().id(), 6);
    EXPECT_EQ(chosen_, std::vector<int>{6});
    // The row is rebuilt for the chosen item: the path of node 6 is 1, 5, 6.
    EXPECT_EQ(titles(*control), (QStringList{"Font", "Masters", "Regular"}));
    EXPECT_EQ(beeps_, 0);
}

TEST_F(BreadcrumbControlTest, LabelMenuListsChildrenOfItsBaseAndReachesThreeLevelsDown) {
    // Node 0 has an empty path, so the label is the only segment; without a base, its menu starts
    // at the top level.
    auto control = makeControl(Node{0}, QString("Search"));
    show(*control);
    ASSERT_EQ(control->segmentViews().size(), 1u);
    auto* label = control->segmentViews()[0];
    press(*label);
    auto* menu = label->popOverMenuView()->menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(*menu), (QStringList{"Font", "Other"}));
    // Other has no children, so its entry is a plain choice without a submenu.
    EXPECT_FALSE(entry(*menu, "Other")->menu());
    auto* font = entry(*menu, "Font")->menu();
    Q_EMIT font->aboutToShow();
    auto* glyphs = entry(*font, "Glyphs")->menu();
    Q_EMIT glyphs->aboutToShow();
    EXPECT_EQ(texts(*glyphs), (QStringList{"a", "b"}));
    entry(*glyphs, "b")->trigger();
    close(*menu);
    // The label stays at the end while the path of the chosen node 4 appears before it. Labels
    // share one identity, so the view the test holds is kept and can still be asked below.
    EXPECT_EQ(titles(*control), (QStringList{"Font", "Glyphs", "b", "Search"}));
    EXPECT_FALSE(label->popOverMenuView()->isActive());
}

TEST_F(BreadcrumbControlTest, WithoutImagesTheMenuOpensFurtherRight) {
    // Regular is the only child of Masters, so the menu has a single entry and no image. Its
    // position is -5 instead of the -11 expected for the menu with Glyphs in it.
    auto control = makeControl(Node{6});
    show(*control);
    auto* regular = control->segmentViews()[2];
    press(*regular);
    ASSERT_TRUE(regular->popOverMenuView()->menu());
    EXPECT_EQ(regular->popOverMenuView()->menuLocation().x(), -5);
    close(*regular->popOverMenuView()->menu());
}

TEST_F(BreadcrumbControlTest, AMenuThatCannotOpenBeepsAndLetsTheNextMouseDownTryAgain) {
    auto control = makeControl(Node{3}); // never shown
    auto* glyphs = control->segmentViews()[1];
    // The view has never been on screen, so the menu cannot open. The attempt must end with one
    // beep and with both states reset; a leftover state would make the next mouse-down look like
    // one on an open menu.
    press(*glyphs);
    QCoreApplication::processEvents();
    EXPECT_EQ(beeps_, 1);
    EXPECT_FALSE(glyphs->isPresentingMenu());
    EXPECT_FALSE(glyphs->popOverMenuView()->isActive());
    press(*glyphs);
    QCoreApplication::processEvents();
    EXPECT_EQ(beeps_, 2);

    // The same view opens its menu once the control is visible, so the failed attempts left
    // nothing behind.
    show(*control);
    press(*glyphs);
    EXPECT_TRUE(glyphs->popOverMenuView()->menu());
    close(*glyphs->popOverMenuView()->menu());
}

TEST_F(BreadcrumbControlTest, AssistiveTechnologiesSeeButtonsThatOpenTheMenu) {
    auto control = makeControl(Node{3});
    show(*control);
    auto* glyphs = control->segmentViews()[1];
    auto* accessible = QAccessible::queryAccessibleInterface(glyphs);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Glyphs");
    ASSERT_TRUE(accessible->actionInterface());
    // The accessible press ends in the same setPresentingMenu(true) as a mouse-down, so the menu
    // must open without any mouse event.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_TRUE(glyphs->isPresentingMenu());
    ASSERT_TRUE(glyphs->popOverMenuView()->menu());
    close(*glyphs->popOverMenuView()->menu());
}

TEST_F(BreadcrumbControlTest, AdjustmentsKeepTheirLooksButNotTheirReactions) {
    // Declared before the control, whose delegate keeps a reference to it. It must stay 0: a
    // reaction connected by the adjustment is not to run when the entry is chosen.
    int foreign = 0;
    auto control = makeControl(Node{3}, std::nullopt, [&](QAction& action, const Node& node) {
        QObject::connect(&action, &QAction::triggered, [&foreign] { ++foreign; });
        if (node.id() == 5) {
            action.setToolTip("masters");
        }
    });
    show(*control);
    auto* glyphs = control->segmentViews()[1];
    press(*glyphs);
    auto* menu = glyphs->popOverMenuView()->menu();
    ASSERT_TRUE(menu);
    // What the adjustment sets on the action itself, here the tool tip, is kept.
    EXPECT_EQ(entry(*menu, "Masters")->toolTip(), "masters");
    entry(*menu, "Masters")->trigger();
    close(*menu);
    EXPECT_EQ(foreign, 0);
    // The control's own reaction to the entry still works, as the selection shows.
    EXPECT_EQ(control->selectedItem().id(), 5);
}

// A row too narrow for the whole path leaves out segments from the left instead of cutting every title to a few
// letters ("Gly… › Lay… › Sha… › Nod…"); the tool tip holds the whole path.
TEST_F(BreadcrumbControlTest, ANarrowRowShortensThePathFromTheLeft) {
    QWidget row; // a window would keep its layout's minimum width
    auto control = makeControl(Node{3}, QString("Kerning"));
    // Inside a parent without a layout the control takes the widths given by resize() as they are.
    control->setParent(&row);
    show(row);
    control->resize(500, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(control->toolTip(), "Font › Glyphs › a › Kerning");
    // Collects what a user would read: hidden segments are left out and truncated titles appear
    // truncated. isVisibleTo() asks only about hiding below the control, whatever the state of the
    // window.
    const auto shown = [&] {
        QStringList titles;
        for (auto* view : control->segmentViews()) {
            if (view->isVisibleTo(control.get())) {
                titles << view->shownTitle();
            }
        }
        return titles;
    };
    EXPECT_EQ(shown(), (QStringList{"Font", "Glyphs", "a", "Kerning"}));
    const auto& views = control->segmentViews();
    const int lastTwo = views[2]->sizeHint().width() + views[3]->sizeHint().width();
    // Room for the last two segments and 2 pixels more: "a" and "Kerning" stay whole, and the two
    // before them disappear.
    control->resize(lastTwo + 2, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), (QStringList{"a", "Kerning"}));
    // What holds the row is not widened by the path's depth: the last segment is the least the row needs.
    EXPECT_EQ(control->minimumSizeHint().width(), views[3]->minimumSizeHint().width());
    // No fixed minimum is set on the control; otherwise the resizing above could not have reached
    // the narrow width.
    EXPECT_EQ(control->minimumWidth(), 0);
    // Segments left out are only hidden, so they return with the width.
    control->resize(500, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), (QStringList{"Font", "Glyphs", "a", "Kerning"}));
}

TEST_F(BreadcrumbControlTest, ASegmentGivenTheWidthItAskedForShowsItsWholeTitle) {
    // Eliding measures text unrounded: a title a fraction wider than its rounded width lost its last letters
    // ("Bold" showed as "B…") with room to spare.
    const QStringList words = {"Bold", "Light", "Width", "Layers", "Regular", "Condensed Bold", "Ünïcödé", "fifl", "W"};
    // A flat delegate: each node is its own path and its only alternative, and its id is an index
    // into the words. Odd ids have an icon, so the text area is checked with and without one.
    const auto delegate = std::make_shared<BreadcrumbDelegate<Node>>(
        [](const std::optional<Node>&) { return std::vector<Node>{}; },
        [](const BreadcrumbDelegate<Node>&, const Node& node) { return std::vector<Node>{node}; },
        [](const Node& node) { return std::vector<Node>{node}; }, std::function<bool(const Node&)>{},
        [words](const Node& node) { return words[node.id()]; },
        [](const Node& node) -> std::optional<QIcon> {
            if (node.id() % 2 == 0) {
                return std::nullopt;
            }
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::red);
            return QIcon(pixmap);
        });
    // Fractional sizes make it likely that measured text widths are fractional too, which is where
    // rounding matters.
    for (const qreal size : {7.5, 9.0, 10.5, 11.3, 13.0, 17.7}) {
        for (int id = 0; id < words.size(); ++id) {
            SCOPED_TRACE(::testing::Message() << words[id].toStdString() << " at " << size << " pt");
            // Not terminal on purpose: a terminal segment's minimum is its full width, and the
            // truncation below would never be tried.
            BreadcrumbSegmentView<Node> view(
                Segment::item(Node{id}, false), [](const Node&) {}, delegate);
            QFont font = view.font();
            font.setPointSizeF(size);
            view.setFont(font);
            // The font is set before this, because the size hint is measured with the view's
            // current font.
            view.resize(view.sizeHint());
            EXPECT_EQ(view.shownTitle().toStdString(), words[id].toStdString());
            // A title no wider than three ellipses has a minimum equal to its size hint and is not
            // cut, so only longer ones are checked for the ellipsis.
            if (view.minimumSizeHint().width() < view.sizeHint().width()) {
                view.resize(view.minimumSizeHint());
                EXPECT_TRUE(view.shownTitle().endsWith(u'…')) << view.shownTitle().toStdString();
            }
        }
    }
}

} // namespace
} // namespace quorvel
