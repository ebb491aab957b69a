// The kit's small pieces: method exchange, the colour transformer, menus, images, assets, placeholder, icons.

#include "Quorvel/model/AssetColors.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/DesktopEntry.hpp"
#include "Quorvel/ui-kit/FileIcon.hpp"
#include "Quorvel/ui-kit/ImageResizing.hpp"
#include "Quorvel/ui-kit/InterfaceAppearance.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/MenuHelpers.hpp"
#include "Quorvel/ui-kit/MethodExchange.hpp"
#include "Quorvel/ui-kit/PlaceholderView.hpp"
#include "Quorvel/ui-kit/RepresentedObjectMenu.hpp"
#include "Quorvel/ui-kit/ValueTransformer.hpp"
#include "Quorvel/ui-kit/Weak.hpp"
#include "diff-tree/MainThread.hpp"
#include "testing/EventsSettled.hpp"
#include "testing/LogCapture.hpp"
#include "testing/PipeInPlace.hpp"

#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace quorvel {
namespace {

// Exercises the kit's small helpers, each in tests that stand apart from the others. This type is
// the stand-alone object on which the method tables act: methods append to its list, so the order
// of entries shows whose code ran. The remaining tests build their own menus, images, widgets or
// files and check results and edge cases directly. Transformer registration and the main-thread
// checker are process-wide; the checker is put back before its test ends.
struct Inspector {
    std::vector<std::string> calls;
};

// The first pair exchanges a method that the inspector only inherits from its base table, the
// second pair two methods of its own. After the exchange each name leads to the other's code, so
// "awakeFromNib" records "host awake" and then "badge", and the "quorvel_" name of the setter
// records "host A".
TEST(MethodExchange, ExchangedMethodsRunEachOthersCode) {
    MethodTable<Inspector> base("InspectorViewController");
    base.add<>("awakeFromNib", [](Inspector& i) { i.calls.push_back("host awake"); });
    MethodTable<Inspector> inspector("InspectorViewGlyphController", &base);
    inspector.add<>("quorvel_awakeFromNib", [&inspector](Inspector& i) {
        // This works only after the exchange; before it, the name still leads to this very
        // function, which would call itself without end.
        inspector.call("quorvel_awakeFromNib", i); // now the host's code
        i.calls.push_back("badge");
    });
    inspector.add<QString>("setRepresentedObject:",
                           [](Inspector& i, QString o) { i.calls.push_back("host " + o.toStdString()); });
    inspector.add<QString>("quorvel_setRepresentedObject:", [](Inspector& i, QString) { i.calls.push_back("ours"); });

    exchangeInstanceMethods(inspector, "awakeFromNib", "quorvel_awakeFromNib");
    exchangeInstanceMethods(inspector, "setRepresentedObject:", "quorvel_setRepresentedObject:");
    Inspector object;
    EXPECT_TRUE(inspector.call("awakeFromNib", object));
    EXPECT_TRUE(inspector.call<QString>("quorvel_setRepresentedObject:", object, "A"));
    EXPECT_EQ(object.calls, (std::vector<std::string>{"host awake", "badge", "host A"}));
}

// When one of the two methods can't be found, the exchange is dropped as a whole: the existing one
// keeps its code, the missing name stays unknown and call() answers false for it.
TEST(MethodExchange, AMissingMethodChangesNothingAndIsLogged) {
    MethodTable<Inspector> inspector("InspectorViewGlyphController");
    inspector.add<>("awakeFromNib", [](Inspector& i) { i.calls.push_back("host"); });
    testing::LogCapture log;
    exchangeInstanceMethods(inspector, "awakeFromNib", "quorvel_awakeFromNib");
    Inspector object;
    inspector.call("awakeFromNib", object);
    EXPECT_EQ(object.calls, std::vector<std::string>{"host"});
    ASSERT_EQ(log.captured().size(), 1u);
    EXPECT_EQ(log.captured()[0].message, "failed to look up instance methods awakeFromNib/quorvel_awakeFromNib from "
                                         "class InspectorViewGlyphController");
    EXPECT_FALSE(inspector.call("quorvel_awakeFromNib", object));
}

TEST(ColorTransformer, RegisteredUnderItsNameAndAcceptsColoursOnly) {
    // Registration has to come before the lookup, which finds transformers by name.
    SecureUnarchiveColorFromDataTransformer::registerTransformer();
    const auto transformer = ValueTransformer::valueTransformer("QuorvelSecureUnarchiveNSColorFromDataTransformer");
    ASSERT_TRUE(transformer);
    EXPECT_TRUE(dynamic_cast<const SecureUnarchiveColorFromDataTransformer*>(transformer.get()));
    // An alpha other than 255 shows that transparency survives the round trip.
    const QColor color = QColor::fromRgb(10, 20, 30, 40);
    const auto data = transformer->reverseTransformedValue(color);
    ASSERT_TRUE(data);
    EXPECT_EQ(transformer->transformedValue(*data)->value<QColor>(), color);
    // Bytes that hold no colour, and values of the wrong type, give an empty result instead of a
    // default colour. A string is refused even when it spells a colour.
    EXPECT_FALSE(transformer->transformedValue(QByteArray("not a colour")));
    EXPECT_FALSE(transformer->transformedValue(QString("#FF000000")));
    EXPECT_FALSE(transformer->reverseTransformedValue(QString("red")));
    EXPECT_FALSE(ValueTransformer::valueTransformer("Unknown"));
}

TEST(Menus, SectionsAreSeparatedByExactlyOneSeparator) {
    QMenu menu;
    // Gives back a function rather than a list, so the actions are created when that function is
    // called. The menu is their parent and deletes them.
    const auto items = [&](int count) {
        return [&menu, count] {
            QList<QAction*> list;
            for (int i = 0; i < count; ++i) {
                list << new QAction(QString::number(i), &menu);
            }
            return list;
        };
    };
    // An empty section leaves no trace, not even a separator.
    addSection(menu, items(0));
    EXPECT_TRUE(menu.actions().isEmpty());
    addSection(menu, items(2));
    EXPECT_EQ(menu.actions().size(), 2);
    addSection(menu, items(1));
    // Two actions, a separator and the new one make 4.
    EXPECT_EQ(menu.actions().size(), 4);
    EXPECT_TRUE(menu.actions()[2]->isSeparator());
    menu.addSeparator();
    addSection(menu, items(1));
    // The menu already ended in a separator, so only the action is added: 4 + 1 + 1 = 6, not 7.
    EXPECT_EQ(menu.actions().size(), 6);

    RepresentedObjectMenu represented("Editor");
    EXPECT_FALSE(represented.representedObject.isValid());
    represented.representedObject = 3;
    EXPECT_EQ(represented.representedObject.toInt(), 3);

    // The test owns the heading and deletes it.
    std::unique_ptr<QAction> heading(headingMenuItem("Glyphs", false));
    EXPECT_FALSE(heading->isEnabled());
    EXPECT_EQ(heading->text(), "Glyphs");
}

TEST(ImageResizing, NeverEnlargesUnlessAskedAndRoundsTheTarget) {
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // Fitting 64 x 64 would shrink the width from 100 but raise the height from 50, and one side
    // that would grow is enough to leave the image alone.
    EXPECT_EQ(resized(image, {64, 64}, false)->size(), QSize(100, 50)); // its height is smaller
    // With enlarging allowed, the result takes exactly the target size, without keeping the 2:1
    // proportions.
    EXPECT_EQ(resized(image, {64, 64}, true)->size(), QSize(64, 64));
    // 31.5 is rounded up to 32 on both sides.
    EXPECT_EQ(resized(image, {31.5, 31.5}, false)->size(), QSize(32, 32));
    EXPECT_EQ(resized(image, {100, 50}, false)->size(), QSize(100, 50));
    // A null image has nothing to scale, so the result is empty.
    EXPECT_FALSE(resized(QImage(), {10, 10}, true));
}

TEST(Assets, EveryNameOnceAndEveryAssetPresent) {
    EXPECT_EQ(Assets::allColors().size(), 32u);
    std::set<std::string_view> names;
    for (const auto color : Assets::allColors()) {
        names.insert(Assets::name(color));
        EXPECT_TRUE(Assets::color(color, false).isValid()) << Assets::name(color);
        EXPECT_TRUE(Assets::color(color, true).isValid()) << Assets::name(color);
    }
    // The set drops duplicates, so 32 names for 32 colours means that no two share one.
    EXPECT_EQ(names.size(), 32u);
    EXPECT_EQ(Assets::name(Assets::ColorName::statusModified), "StatusModified");
    EXPECT_EQ(Assets::name(Assets::ImageName::plusTab), "quorvel.plus.tab");
    EXPECT_EQ(Assets::color(Assets::ColorName::addedSection, true), AssetColors::named("AddedSection"));
    for (const auto image : Assets::allImages()) {
        // 32 points at a scale of 2 give 64 pixels a side.
        const auto drawn = Assets::image(image, 32, 2.0);
        EXPECT_EQ(drawn.size(), QSize(64, 64)) << Assets::name(image);
        // Six scattered pixels are combined with OR, so one that isn't blank is enough; an image
        // with a hole in its centre still passes.
        EXPECT_NE(drawn.pixel(0, 0) | drawn.pixel(32, 32) | drawn.pixel(10, 40) | drawn.pixel(40, 10) |
                      drawn.pixel(50, 16) | drawn.pixel(32, 52),
                  0u)
            << Assets::name(image) << " draws nothing";
    }
}

TEST(Appearance, DarkAndHighContrast) {
    EXPECT_TRUE(isDark(InterfaceAppearance::highContrastDarkAqua));
    EXPECT_FALSE(isHighContrast(InterfaceAppearance::darkAqua));
    EXPECT_TRUE(isHighContrast(InterfaceAppearance::highContrastAqua));
    // The appearance is derived from the palette, here from a window colour dark enough to count
    // as dark.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    EXPECT_EQ(appearance(dark), InterfaceAppearance::darkAqua);
}

TEST(Placeholder, TextAloneOrUnderItsDecoration) {
    PlaceholderView alone("No Selection");
    alone.resize(400, 300);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    EXPECT_FALSE(alone.decorationWidget());
    EXPECT_EQ(alone.textLabel()->font().pointSizeF(), 18);
    // The middle of a 400 x 300 view is (200, 150); the tolerance of 2 allows for rounding in the
    // layout.
    const auto centre = alone.textLabel()->geometry().center();
    EXPECT_NEAR(centre.x(), 200, 2);
    EXPECT_NEAR(centre.y(), 150, 2);

    PlaceholderView busy("Loading", PlaceholderView::Progress{});
    busy.resize(400, 300);
    busy.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&busy));
    ASSERT_TRUE(dynamic_cast<SpinningProgressIndicator*>(busy.decorationWidget()));
    EXPECT_EQ(busy.decorationWidget()->height(), 54);
    EXPECT_LT(busy.decorationWidget()->geometry().bottom(), busy.textLabel()->geometry().top());

    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::black);
    // Setting a new decoration replaces the spinner by a label with the picture, at the same
    // height of 54 although the pixmap is 64 high.
    busy.setDecoration(QIcon(pixmap));
    ASSERT_TRUE(qobject_cast<QLabel*>(busy.decorationWidget()));
    EXPECT_EQ(busy.decorationWidget()->height(), 54);
}

TEST(Placeholder, AWrappedTextSetWhileHiddenIsShownWhole) {
    // The details pane changes its text while a file's diff is shown instead; brought back with a text that wraps
    // onto two lines, the text kept the height of one line and both lines were cut.
    QStackedWidget pages;
    // The stacked widget takes ownership of both pages when they are added, so neither is deleted
    // here.
    auto* view = new PlaceholderView("No File Selected");
    auto* other = new QWidget;
    pages.addWidget(view);
    pages.addWidget(other);
    pages.resize(490, 680);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    // The view must be hidden before its decoration and text change, because the case concerns a
    // layout that is not shown at the time.
    pages.setCurrentWidget(other);
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::black);
    view->setDecoration(QIcon(pixmap));
    view->setText("Glyphs Package Contains Changes");
    pages.setCurrentWidget(view);
    ASSERT_TRUE(quorvel::testing::waitForEventsSettled()); // the layouts the switch asked for
    const QLabel& label = *view->textLabel();
    EXPECT_LE(label.width(), view->width());
    // heightForWidth gives the height that the wrapped text needs at the label's actual width;
    // anything less would cut off lines.
    EXPECT_GE(label.height(), label.heightForWidth(label.width()));
    EXPECT_LT(view->decorationWidget()->geometry().bottom(), label.geometry().top());
}

// The paths are made up, so an icon must be found without a real file behind it. Only its presence
// is checked, not that the members' images differ.
TEST(FileIcons, PackageMembersHaveTheirOwnImages) {
    const auto path = [](std::string_view text) { return AbsoluteFilePath::raw(text).value(); };
    EXPECT_FALSE(fileIcon(path("/f/Sans.glyphspackage/fontinfo.plist"), false).isNull());
    EXPECT_FALSE(fileIcon(path("/f/Sans.glyphspackage/order.plist"), false).isNull());
    EXPECT_FALSE(fileIcon(path("/f/Sans.glyphspackage/glyphs/a.glyph"), false).isNull());
    EXPECT_FALSE(fileIcon(path("/nowhere/Folder"), true).isNull());
    EXPECT_FALSE(fileIcon(path("/nowhere/file.txt"), false).isNull());
}

// A desktop entry's keys by group: comments, blank lines and localized keys are left out, values are trimmed.
TEST(DesktopEntry, KeysByGroupWithoutLocalizedOnes) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.desktop"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The second group repeats Name, which must not replace the first one's value, and "broken
    // line" has no equals sign and must be passed over.
    file.write("# comment\n[Desktop Entry]\nName = Proofer \nName[de]=Prüfer\nX-BundleVersion=104\n\n"
               "[Desktop Action New]\nName=New\nbroken line\n");
    // Closing flushes the buffered text, so the reader below sees the whole file.
    file.close();
    const auto groups = readDesktopFile(path);
    struct Case {
        const char* key;
        const char* value;
    };
    // Values are looked up in the Desktop Entry group: Name gives "Proofer", not "New". A key that
    // was left out or never written gives an empty string.
    for (const auto& c :
         {Case{"Name", "Proofer"}, Case{"X-BundleVersion", "104"}, Case{"Name[de]", ""}, Case{"Exec", ""}}) {
        EXPECT_EQ(desktopEntryValue(groups, c.key), QString::fromUtf8(c.value)) << c.key;
    }
    // Only Name counts; the broken line adds no key.
    EXPECT_EQ(groups.at(QStringLiteral("Desktop Action New")).size(), 1u);
    EXPECT_TRUE(readDesktopFile(folder.filePath(QStringLiteral("absent.desktop"))).empty());
    // A pipe under a .desktop name must give no groups either. A plain open for reading would wait
    // there until a writer came.
    const testing::PipeInPlace pipe(folder.filePath(QStringLiteral("pipe.desktop")).toStdString());
    EXPECT_TRUE(testing::PipeInPlace::callReleasing(pipe.path(), [&] {
                    return readDesktopFile(QString::fromStdString(pipe.path().string()));
                }).empty());
}

// The plug-in's main-thread check is the engine's one notion of the main thread, whatever that notion is told.
TEST(MainActor, TheMainThreadIsTheEnginesMainThread) {
    EXPECT_TRUE(isMainThread());
    // Starts as true, so the check below passes only if the thread really ran and stored false.
    bool onOtherThread = true;
    std::thread([&] { onOtherThread = isMainThread(); }).join();
    EXPECT_FALSE(onOtherThread);
    {
        // The installed checker holds for as long as the returned object lives; the end of the
        // block drops it and brings the former answer back.
        const auto elsewhere = MainThread::installChecker([] { return false; });
        EXPECT_FALSE(isMainThread());
    }
    EXPECT_TRUE(isMainThread());
}

TEST(Weak, EmptyOnceTheObjectIsGone) {
    Weak<int> none = nullptr;
    EXPECT_FALSE(none.get());
    auto object = std::make_shared<int>(3);
    Weak<int> box = object;
    // A copy is as weak as the box it came from: once the only shared pointer is reset, both are
    // empty.
    const auto copy = box;
    EXPECT_EQ(*copy.get(), 3);
    object.reset();
    EXPECT_FALSE(box.get());
    EXPECT_FALSE(copy.get());
}

} // namespace
} // namespace quorvel
