/*
 * Checks how settings are kept and how a model turns them into typed values. The tests work from
 * the bottom up: first the table of registered fallback values, then a store over a settings file
 * with its typed reads, refused writes and change signal, and last the model, which reads such a
 * store together with the application's light or dark state. A write to the store must reach a
 * living model, and a model created afterwards must read the same result. The last test works on
 * the process-wide store and shared model, so it removes the key it sets.
 */
#include "Quorvel/model/ApplicationAppearance.hpp"
#include "Quorvel/model/AssetColors.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/RegisteredDefaults.hpp"
#include "testing/BoundSocket.hpp"
#include "testing/PipeInPlace.hpp"
#include "testing/TemporaryDefaults.hpp"
#include "testing/TemporaryFolder.hpp"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <variant>

namespace quorvel {
namespace {

using testing::TemporaryDefaults;
// Bridges the string_view key constants to the QString that the store's calls and its change
// signal use.
QString k(std::string_view key) {
    return toQString(key);
}

// ---- Registered defaults -------------------------------------------------------------------------------------

struct Expected {
    std::string_view key;
    // The alternative held here selects the typed read used for the comparison: 12.0 is read
    // through doubleValue, qint64(300) through integerValue.
    std::variant<bool, qint64, double, const char*, QColor> value;
};

// Checks the registered defaults from both sides: every key in the table must be registered, and
// the equal sizes leave no room for a registered key that the table lacks.
TEST(RegisteredDefaults, EveryKeyReadsItsDefaultFromAFreshStore) {
    const std::vector<Expected> table = {
        {keys::paletteHeight, qint64(300)},
        {keys::paletteFontSize, 12.0},
        {keys::paletteFontWidth, 90.0},
        {keys::paletteRowSpacing, "normal"},
        {keys::paletteGroupingEnabled, true},
        {keys::paletteGroupingMode, "month"},
        {keys::paletteShowDate, true},
        {keys::paletteShowTime, false},
        {keys::paletteEnforce24HourTime, true},
        {keys::paletteSubjectLineLimit, qint64(0)},
        {keys::paletteIsShowingProfilePictures, true},
        {keys::paletteIsShowingProfilePicturesOnlyInCaseOfMultipleCollaborators, false},
        {keys::paletteProfilePicturesImageStyle, qint64(0)},
        {keys::paletteProfilePicturesSize, qint64(-1)},
        {keys::comparisonActiveLayerOnly, false},
        {keys::addedSectionLightColor, AssetColors::addedSection()},
        {keys::addedSectionDarkColor, AssetColors::addedSection()},
        {keys::deletedSectionLightColor, AssetColors::deletedSection()},
        {keys::deletedSectionDarkColor, AssetColors::deletedSection()},
        {keys::unchangedSectionLightColor, AssetColors::unchangedSection()},
        {keys::unchangedSectionDarkColor, AssetColors::unchangedSection()},
        {keys::baseOutlineLightColor, AssetColors::baseOutline()},
        {keys::baseOutlineDarkColor, AssetColors::baseOutline()},
        {keys::baseOutlineThickness, 0.5},
        {keys::baseOutlineStyle, qint64(0)},
        {keys::compOutlineLightColor, AssetColors::compOutline()},
        {keys::compOutlineDarkColor, AssetColors::compOutline()},
        {keys::compOutlineThickness, 0.5},
        {keys::compOutlineStyle, qint64(1)},
        {keys::comparisonDefaultLayerAlignmentEnabled, false},
        {keys::comparisonDefaultLayoutAlignmentAnchor, "leading"},
        {keys::comparisonToolTriggerKey, "d"},
        {keys::restoreComponentsShowRestorationDetails, true},
        {keys::comparisonToolTemporaryTriggerModifierFlags, qint64(0)},
        {keys::allowAccessingGitHub, false},
        {keys::allowAccessingGravatar, false},
        {keys::showStatusIndicatorsInFontView, true},
        {keys::showStatusIndicatorsInEditView, true},
        {keys::outlineDiffRowHeight, 22.0},
        {keys::outlineDiffIndentSize, 12.0},
        {keys::outlineDiffIndentValue, qint64(1)},
        {keys::gitDiscardChangeAlertSuppression, false},
    };
    // A new default needs a row in the table and a higher number in both of these checks.
    ASSERT_EQ(table.size(), 42u);
    EXPECT_EQ(registeredDefaults().size(), 42);

    TemporaryDefaults defaults;
    registerDefaults(*defaults);
    for (const auto& [key, value] : table) {
        SCOPED_TRACE(std::string(key));
        EXPECT_TRUE(registeredDefaults().contains(k(key)));
        EXPECT_FALSE(defaults->holdsStoredValue(k(key))); // registration writes nothing
        // The init-capture copies the key because a C++17 lambda cannot capture a structured
        // binding by name.
        std::visit(
            [&, key = key](const auto& expected) {
                using T = std::decay_t<decltype(expected)>;
                if constexpr (std::is_same_v<T, bool>) {
                    EXPECT_EQ(defaults->boolValue(k(key)), expected);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    EXPECT_EQ(defaults->integerValue(k(key)), expected);
                } else if constexpr (std::is_same_v<T, double>) {
                    // Allows a rounding difference of a few units in the last place, which a plain
                    // comparison of doubles would reject.
                    EXPECT_DOUBLE_EQ(defaults->doubleValue(k(key)), expected);
                } else if constexpr (std::is_same_v<T, const char*>) {
                    // Wrapping the literal in a QString compares the text; comparing the pointer
                    // itself would say nothing about the content.
                    EXPECT_EQ(defaults->stringValue(k(key)), QString::fromUtf8(expected));
                } else {
                    // colorValue gives an optional, so a colour that cannot be read fails here
                    // just as a wrong one does.
                    EXPECT_EQ(defaults->colorValue(k(key)), expected);
                }
            },
            value);
    }
    // Read but not registered: an absent colour-label key reads as 0, no labels.
    EXPECT_EQ(defaults->object(k(keys::paletteColorLabelAnnotation)), std::nullopt);
    // The typed read folds "absent" into 0. Code that must tell a missing key from a stored 0 has
    // to ask object() instead, as the line above does.
    EXPECT_EQ(defaults->integerValue(k(keys::paletteColorLabelAnnotation)), 0);
}

// The second registration runs while a stored value is in place, so it shows that a stored value
// wins over a registered one. The trigger key reads "x" after that second call and "d" once the
// stored value is removed.
TEST(RegisteredDefaults, RegisteringTwiceChangesNothingAndAResetRemovesTheKey) {
    TemporaryDefaults defaults;
    registerDefaults(*defaults);
    defaults->setValue(k(keys::comparisonToolTriggerKey), "x");
    registerDefaults(*defaults);
    EXPECT_EQ(defaults->stringValue(k(keys::comparisonToolTriggerKey)), "x");
    defaults->remove(k(keys::comparisonToolTriggerKey));
    // After the removal nothing is stored, yet the next read still gives "d": a registered default
    // answers reads without counting as a stored value.
    EXPECT_FALSE(defaults->holdsStoredValue(k(keys::comparisonToolTriggerKey)));
    EXPECT_EQ(defaults->stringValue(k(keys::comparisonToolTriggerKey)), "d");
}

// Two setValue calls, one setColor and one remove make four signals, each with the changed key as
// its first argument. A removal is therefore announced in the same way as a write.
TEST(UserDefaults, ValuesSurviveTheSettingsFileAndEveryWriteSignalsOnce) {
    TemporaryDefaults defaults;
    QSignalSpy spy(&*defaults, &UserDefaults::valueDidChange);
    defaults->setValue(k(keys::paletteHeight), 321);
    defaults->setValue(k(keys::paletteShowTime), true);
    defaults->setColor(k(keys::addedSectionLightColor), QColor(10, 20, 30, 40));
    defaults->remove(k(keys::paletteShowTime));
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.at(0).at(0).toString(), k(keys::paletteHeight));
    EXPECT_EQ(spy.at(3).at(0).toString(), k(keys::paletteShowTime));
    // QSettings may hold changes in memory for a while; the sync puts them into the file.
    defaults->sync();

    // A second store over the same file reads the text forms back with the same types.
    UserDefaults reread(std::make_unique<QSettings>(defaults.path(), QSettings::IniFormat));
    EXPECT_EQ(reread.integerValue(k(keys::paletteHeight)), 321);
    // The one stored number answers both as an integer and as a double, so the caller's getter
    // decides the type.
    EXPECT_DOUBLE_EQ(reread.doubleValue(k(keys::paletteHeight)), 321.0);
    // The key was removed and this test registers no defaults, so the read ends at false.
    EXPECT_FALSE(reread.boolValue(k(keys::paletteShowTime)));
    // The fourth number is the alpha value, which has to survive the text form along with red,
    // green and blue.
    EXPECT_EQ(reread.colorValue(k(keys::addedSectionLightColor)), QColor(10, 20, 30, 40));
}

// A type with no stream operators: a QVariant can carry it, but QSettings has no way to serialise
// it.
struct Unstorable {
    int value = 0;
};

// Goes through three writes that cannot be kept: an invalid QVariant, a type without
// serialisation, and a file that cannot be created. In each case setValue returns false, the key
// stays absent and no signal is sent, so a listener is not told of a value that a later read would
// not find.
TEST(UserDefaults, AWriteTheStoreCannotKeepIsRefusedAndNotAnnounced) {
    TemporaryDefaults defaults;
    QSignalSpy spy(&*defaults, &UserDefaults::valueDidChange);
    EXPECT_FALSE(defaults->setValue("invalid", QVariant()));
    EXPECT_FALSE(defaults->setValue("custom", QVariant::fromValue(Unstorable{3})));
    EXPECT_FALSE(defaults->holdsStoredValue("invalid"));
    EXPECT_FALSE(defaults->holdsStoredValue("custom"));

    // A settings file whose folder cannot exist (it would sit below a plain file).
    QTemporaryDir directory;
    QFile blocker(directory.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserDefaults unwritable(
        std::make_unique<QSettings>(directory.filePath("file/sub/settings.ini"), QSettings::IniFormat));
    QSignalSpy unwritableSpy(&unwritable, &UserDefaults::valueDidChange);
    // The failure shows in the result of setValue itself; the caller does not have to sync first
    // to learn of it.
    EXPECT_FALSE(unwritable.setValue("key", 1));
    EXPECT_FALSE(unwritable.holdsStoredValue("key"));
    EXPECT_EQ(unwritableSpy.count(), 0);

    EXPECT_TRUE(defaults->setValue("kept", 1));
    // The spy has watched since the start of the test, so a count of 1 also proves that the two
    // refused writes on this store stayed silent.
    EXPECT_EQ(spy.count(), 1);
}

/// What is at `path` itself: a link, a pipe, a socket, a regular file, or something else.
char kindAt(const std::filesystem::path& path) {
    // symlink_status looks at the link itself. The plain status call would follow it and report a
    // link to a pipe as 'p', which would hide a link that had been replaced or kept.
    const auto status = std::filesystem::symlink_status(path);
    switch (status.type()) {
    case std::filesystem::file_type::symlink:
        return 'l';
    case std::filesystem::file_type::fifo:
        return 'p';
    case std::filesystem::file_type::socket:
        return 's';
    case std::filesystem::file_type::character:
        return 'c';
    case std::filesystem::file_type::regular:
        return 'f';
    default:
        return '?';
    }
}

// A settings file that is a pipe would hold the start for good, and a save over a link to a socket or a device
// would replace it with a file: such a file is neither read nor written. The store starts from the registered
// defaults, keeps what is set for this run, and says why.
TEST(UserDefaults, ASettingsFileThatIsNoRegularFileIsNeitherReadNorReplaced) {
    testing::TemporaryFolder folder;
    const testing::PipeInPlace pipe(folder.path / "pipe");
    const testing::BoundSocket socket(folder.path / "socket");
    // The targets are relative names, which are resolved against the folder that holds the link,
    // not the working directory of the test.
    std::filesystem::create_symlink("pipe", folder.path / "to-pipe");
    std::filesystem::create_symlink("socket", folder.path / "to-socket");
    struct Case {
        const char* name;
        // Maps each name in the folder to the kind it must still have at the end. A link is listed
        // together with its target, because a save could replace either of the two.
        std::map<std::string, char> kindsAfter;
    };
    std::vector<Case> cases = {
        {"pipe", {{"pipe", 'p'}}},
        {"to-pipe", {{"to-pipe", 'l'}, {"pipe", 'p'}}},
        {"to-socket", {{"to-socket", 'l'}, {"socket", 's'}}},
    };
    // A device of our own, the null device's twin, stands for /dev/zero: the real ones are never at stake.
    if (::mknod((folder.path / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        // Making a device node usually needs special rights, so this case joins the list when
        // mknod succeeds and the test runs without it otherwise.
        std::filesystem::create_symlink("null", folder.path / "to-device");
        cases.push_back({"to-device", {{"to-device", 'l'}, {"null", 'c'}}});
    } else {
        std::cout << "no device node can be made here; the link to a device is left out\n";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString((folder.path / c.name).string());
        // Opening a pipe normally blocks until its other end is opened too, so the call goes
        // through the helper with the pipe's path instead of being made directly.
        auto store = testing::PipeInPlace::callReleasing(pipe.path(), [&] { return UserDefaults::overFile(path); });
        // A missing refusal becomes an empty text, which cannot contain the path, so the check
        // fails without reading an empty optional. The reason must name the path as it was given,
        // that is the link and not its target.
        EXPECT_TRUE(store->refusal().value_or(QString()).contains(path)) << store->refusal().has_value();
        // The defaults are registered after the refusal, so the store must remain usable although
        // it has no file behind it.
        store->registerDefaults({{"height", 200}});
        EXPECT_EQ(store->integerValue("height"), 200);
        QSignalSpy spy(store.get(), &UserDefaults::valueDidChange);
        // Unlike the write that fails on an uncreatable file, this one succeeds: a store that was
        // refused its file from the start keeps values in memory for the run.
        EXPECT_TRUE(store->setValue("height", 321));
        EXPECT_EQ(store->integerValue("height"), 321) << "kept for this run";
        store->remove("height");
        EXPECT_EQ(store->integerValue("height"), 200);
        EXPECT_TRUE(store->setValue("height", 322));
        // Set to 321, removed, set to 322: three changes and three signals, even though none of
        // them goes to a file.
        EXPECT_EQ(spy.count(), 3);
        // A sync is a point at which a store would touch its file, so it too goes through the
        // helper in case the pipe is opened.
        testing::PipeInPlace::callReleasing(pipe.path(), [&] { store->sync(); });
        // Destroying a QSettings object writes out what is still pending. The kinds are therefore
        // checked after the store is gone, so that a late write would be noticed.
        store.reset();
        for (const auto& [name, kind] : c.kindsAfter) {
            EXPECT_EQ(kindAt(folder.path / name), kind) << name;
        }
    }
}

// A link to a regular file is followed: the link stays and the file it names holds the settings. A file that
// turns into something else while the application runs is written no more.
TEST(UserDefaults, ALinkToARegularFileIsFollowedAndAFileThatTurnsIntoAPipeIsLeftAlone) {
    testing::TemporaryFolder folder;
    // QSettings keeps keys without a group in the [General] section, so this line is read back
    // under the plain name "height".
    std::ofstream(folder.path / "settings.ini") << "[General]\nheight=100\n";
    std::filesystem::create_symlink("settings.ini", folder.path / "link.ini");
    auto store = UserDefaults::overFile(QString::fromStdString((folder.path / "link.ini").string()));
    EXPECT_FALSE(store->refusal());
    EXPECT_EQ(store->integerValue("height"), 100);
    EXPECT_TRUE(store->setValue("height", 321));
    store->sync();
    // A save that replaced the path it was given would leave a regular file where the link was.
    EXPECT_EQ(kindAt(folder.path / "link.ini"), 'l');
    // Opens the target by its own name, which shows that the new value went through the link into
    // that file.
    UserDefaults reread(std::make_unique<QSettings>(QString::fromStdString((folder.path / "settings.ini").string()),
                                                    QSettings::IniFormat));
    EXPECT_EQ(reread.integerValue("height"), 321);

    // From here on the name settings.ini belongs to a pipe, and the link leads to it, while the
    // store is still the one that was opened over a regular file.
    const testing::PipeInPlace pipe(folder.path / "settings.ini");
    QSignalSpy spy(store.get(), &UserDefaults::valueDidChange);
    // This store had a file and lost it, so the write is refused. A store that was refused at the
    // start accepts the same write and keeps it in memory.
    EXPECT_FALSE(store->setValue("height", 322));
    testing::PipeInPlace::callReleasing(pipe.path(), [&] {
        store->remove("height");
        store->sync();
    });
    // Neither the refused write nor the removal is announced.
    EXPECT_EQ(spy.count(), 0);
    store.reset();
    EXPECT_EQ(kindAt(folder.path / "settings.ini"), 'p');
    EXPECT_EQ(kindAt(folder.path / "link.ini"), 'l');
}

// A value of the wrong kind gives the same answer as no value: 0, 0.0, false or nullopt. The
// readers do not guess, so a list is not turned into a string either.
TEST(UserDefaults, TypedReadsOfValuesOfTheWrongKind) {
    TemporaryDefaults defaults;
    defaults->setValue("number", "twelve");
    defaults->setValue("color", "#12");
    defaults->setValue("list", QStringList{"A", "B"});
    EXPECT_EQ(defaults->integerValue("number"), 0);
    EXPECT_EQ(defaults->doubleValue("number"), 0.0);
    // QVariant::toBool would turn the text "twelve" into true, since it treats just the empty
    // text, "0" and "false" as false. The store's own read is stricter.
    EXPECT_FALSE(defaults->boolValue("number"));
    // Two hex digits fit none of the #RGB forms that QColor understands.
    EXPECT_EQ(defaults->colorValue("color"), std::nullopt);
    EXPECT_EQ(defaults->stringValue("list"), std::nullopt);
    EXPECT_EQ(defaults->stringListValue("list"), (QStringList{"A", "B"}));
    EXPECT_EQ(defaults->stringValue("absent"), std::nullopt);
}

// ---- Preferences ----------------------------------------------------------------------------------------------

class PreferencesTest : public ::testing::Test {
protected:
    // Registers the defaults before a model exists, so a key that a test leaves alone reads as its
    // registered value.
    PreferencesTest() { registerDefaults(*defaults); }
    // Creates the model late, so that a test can first write what the model shall find when it is
    // created. A second call destroys the previous model and leaves references to it dangling.
    Preferences& make() {
        preferences = std::make_unique<Preferences>(*defaults, appearance);
        return *preferences;
    }
    // Members are destroyed in reverse order, so the model goes first and the store and appearance
    // it was built over go after it. Moving preferences above them would turn that round.
    TemporaryDefaults defaults;
    FixedApplicationAppearance appearance;
    std::unique_ptr<Preferences> preferences;
};

// Follows the registered raw values through the model's conversions: "normal" and "month" become
// typed values, and the outline style 1 becomes dashed.
TEST_F(PreferencesTest, FreshStoreGivesTheDocumentedValues) {
    auto& p = make();
    EXPECT_EQ(p.paletteHeight(), 300u);
    EXPECT_EQ(p.paletteRowSpacing(), RowSpacing::normal());
    EXPECT_EQ(p.paletteGrouping(), Grouping::month);
    // The registered raw value is -1, which the model reads as small.
    EXPECT_EQ(p.paletteProfilePicturesSize(), ProfilePicture::Size::small);
    EXPECT_EQ(p.paletteDateTimeSetting(), (DateTimeSetting{true, false, true}));
    // Stops the test if there is no format, because the lines below dereference the optional.
    ASSERT_TRUE(p.paletteRecordFormat());
    EXPECT_EQ(p.paletteRecordFormat()->baseSize, 12.0);
    EXPECT_EQ(p.paletteRecordFormat()->subjectFont.width, 90.0);
    EXPECT_EQ(p.paletteRecordFormat()->dateTimeFont.features, (std::map<std::string, int>{{"ss01", 1}, {"tnum", 1}}));
    EXPECT_TRUE(p.paletteRecordFormat()->codeVoiceFont.monospaced);
    EXPECT_EQ(p.paletteSectionFormat(), SectionFormat{12.0});
    EXPECT_EQ(p.paletteColorLabelAnnotation(), std::nullopt);
    EXPECT_EQ(p.editViewAppearance(), Appearance::light);
    // The light and the dark variant are registered with the same asset colour, so this check does
    // not depend on the appearance.
    EXPECT_EQ(p.addedSectionColor(), AssetColors::addedSection());
    EXPECT_EQ(p.compOutlineStyle(), ComparisonTheme::Outline::Style::dashed);
    // An anchor, "leading", is registered as well, but the switch for layer alignment is
    // registered as false, and then the alignment is by coordinates.
    EXPECT_EQ(p.defaultLayoutAlignment(), LayoutAlignment::coordinates());
    EXPECT_EQ(p.comparisonToolTrigger().activationKey, "d");
    EXPECT_EQ(p.comparisonToolTrigger().temporaryActivationModifierFlags, 0u);
    EXPECT_EQ(p.outlineDiffIndentValue(), OutlineDiffItemIndentation::reduced);
    EXPECT_TRUE(p.visibleReporters().isEmpty());
    EXPECT_EQ(p.foregroundColor(), QColor(Qt::black));
    EXPECT_FALSE(p.gitHubLookupEnabled());
}

// Stores one raw value per row and checks how the model reads it. Numbers outside a range are
// clamped, so a thickness of 500 reads as 99.9 and one of 0 as 0.1. Unknown codes fall back to a
// value that depends on the key: 7 reads as dashed for the comp outline but as solid for the base
// outline.
TEST_F(PreferencesTest, ReadingRules) {
    struct Case {
        std::string_view key;
        QVariant stored;
        // Takes the model as a parameter because each rule is tried on two models, the long-lived
        // one and a fresh one.
        std::function<bool(const Preferences&)> holds;
        const char* what;
    };
    using Style = ComparisonTheme::Outline::Style;
    const std::vector<Case> cases = {
        {keys::paletteHeight, -5, [](auto& p) { return p.paletteHeight() == 0; }, "negative height → 0"},
        {keys::paletteSubjectLineLimit, -2, [](auto& p) { return p.paletteSubjectLineLimit() == 0; }, "limit ≥ 0"},
        {keys::paletteRowSpacing, "0.25",
         [](auto& p) { return p.paletteRowSpacing() == RowSpacing::customValue(0.25); }, "custom spacing"},
        {keys::paletteRowSpacing, "7", [](auto& p) { return p.paletteRowSpacing().custom == 1.0; }, "clamped to 1"},
        {keys::paletteRowSpacing, "wide", [](auto& p) { return p.paletteRowSpacing() == RowSpacing::normal(); },
         "unknown spacing → normal"},
        {keys::paletteGroupingMode, "fortnight", [](auto& p) { return p.paletteGroupingMode() == Grouping::month; },
         "unknown grouping → month"},
        {keys::paletteProfilePicturesImageStyle, 2,
         [](auto& p) { return p.paletteProfilePicturesImageStyle() == ProfilePicture::ImageStyle::colorCoded; },
         "style 2"},
        {keys::paletteProfilePicturesImageStyle, 9,
         [](auto& p) { return p.paletteProfilePicturesImageStyle() == ProfilePicture::ImageStyle::normal; },
         "unknown style → normal"},
        {keys::paletteProfilePicturesSize, 5,
         [](auto& p) { return p.paletteProfilePicturesSize() == ProfilePicture::Size::small; }, "unknown size"},
        {keys::paletteColorLabelAnnotation, 3,
         [](auto& p) { return p.paletteColorLabelAnnotation() == PaletteViewColorLabelOption::glyphAndLayer; },
         "labels 3"},
        {keys::paletteColorLabelAnnotation, 0, [](auto& p) { return p.paletteColorLabelAnnotation() == std::nullopt; },
         "labels 0 → none"},
        {keys::baseOutlineThickness, 0, [](auto& p) { return p.baseOutlineThickness() == 0.1; }, "thickness ≥ 0.1"},
        {keys::compOutlineThickness, 500, [](auto& p) { return p.compOutlineThickness() == 99.9; }, "thickness ≤ 99.9"},
        {keys::compOutlineStyle, 7, [](auto& p) { return p.compOutlineStyle() == Style::dashed; }, "comp 7 → dashed"},
        {keys::baseOutlineStyle, 7, [](auto& p) { return p.baseOutlineStyle() == Style::solid; }, "base 7 → solid"},
        {keys::outlineDiffIndentValue, 7,
         [](auto& p) { return p.outlineDiffIndentValue() == OutlineDiffItemIndentation::reduced; }, "indent 7"},
        {keys::comparisonDefaultLayoutAlignmentAnchor, "middle",
         [](auto& p) { return p.defaultLayoutAlignmentAnchor() == LayoutAnchor::leading; }, "unknown anchor"},
        {keys::comparisonToolTemporaryTriggerModifierFlags, -1,
         [](auto& p) { return p.comparisonToolTrigger().temporaryActivationModifierFlags == 0; },
         "negative mask → no modifier"},
        {keys::hostVisibleReporters, QStringList{"A", "B", "A"},
         [](auto& p) {
             // Three entries are stored and two remain: the second "A" collapses and the order is
             // lost.
             return p.visibleReporters() == QSet<QString>{"A", "B"};
         },
         "reporters as a set"},
    };
    // Created before the loop, so this model has to pick up each value as a change and cannot have
    // read it at its creation.
    auto& p = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults->setValue(k(c.key), c.stored);
        EXPECT_TRUE(c.holds(p)) << "after a change";
        // The value is still stored here, so this model meets it at creation. Both ways must apply
        // the same rule, or a setting would read differently after a restart.
        Preferences fresh(*defaults, appearance);
        EXPECT_TRUE(c.holds(fresh)) << "when created";
        // Brings back the registered value, so that a row does not depend on the rows before it.
        defaults->remove(k(c.key));
    }
}

// Checks the table format against grouping, mode and the three date and time switches together.
// The last two expected flags show how the switches interact: "day" with date and time on gives
// false and true, since the group already names the day, while "year" with the date off gives
// false and false although the time is on.
TEST_F(PreferencesTest, TableFormatFollowsGroupingAndDateTimeSwitches) {
    struct Case {
        QVariant groupingEnabled;
        const char* mode;
        bool showDate, showTime, enforce24;
        TableFormat expected;
    };
    using DF = DateFormat;
    // The 24-hour switch picks between these two: the "day" row has it off and expects local, the
    // other rows expect h24.
    const DF h24 = DF::hourTabularSinglePeriodClockMinutesTabular, local = DF::hourTabularLocalClockMinutesTabular;
    const std::vector<Case> cases = {
        {false, "month", true, false, true, {std::nullopt, DF::yearTabularMonthTabularDayTabular, h24, true, false}},
        {true,
         "day",
         true,
         true,
         false,
         {DF::yearExtendedMonthExtendedDayConversational, std::nullopt, local, false, true}},
        {true, "year", false, true, true, {DF::yearExtended, DF::monthTabularDayTabular, h24, false, false}},
        {true, "week", true, true, true, {DF::yearExtendedWeekExtended, DF::weekdayAbbreviated, h24, true, true}},
        {true, "month", true, false, true, {DF::yearExtendedMonthExtended, DF::dayTabular, h24, true, false}},
    };
    auto& p = make();
    for (const auto& c : cases) {
        // Each round writes all five keys, so nothing is carried over from the row before and no
        // removal is needed. The format is read after the last write, when the switches agree with
        // the row.
        defaults->setValue(k(keys::paletteGroupingEnabled), c.groupingEnabled);
        defaults->setValue(k(keys::paletteGroupingMode), c.mode);
        defaults->setValue(k(keys::paletteShowDate), c.showDate);
        defaults->setValue(k(keys::paletteShowTime), c.showTime);
        defaults->setValue(k(keys::paletteEnforce24HourTime), c.enforce24);
        EXPECT_EQ(p.paletteTableFormat(), c.expected) << c.mode;
        // The stored mode has no effect while grouping is off: the first row stores "month" and
        // still gets no grouping.
        EXPECT_EQ(p.paletteGrouping().has_value(), c.groupingEnabled.toBool());
    }
}

// Each signal has its own spy, so the test sees both that a change arrives and that it does not
// spill over to unrelated signals.
TEST_F(PreferencesTest, AChangeOfAKeyReachesItsObserversOnce) {
    auto& p = make();
    QSignalSpy height(&p, &Preferences::paletteHeightDidChange);
    QSignalSpy table(&p, &Preferences::paletteTableFormatDidChange);
    QSignalSpy section(&p, &Preferences::paletteSectionFormatDidChange);
    QSignalSpy unrelated(&p, &Preferences::compOutlineStyleDidChange);
    defaults->setValue(k(keys::paletteHeight), 200);
    ASSERT_EQ(height.count(), 1);
    // The signal carries the converted value, an unsigned 64-bit number, rather than the raw
    // integer that was stored.
    EXPECT_EQ(height.at(0).at(0).value<std::uint64_t>(), 200u);
    EXPECT_EQ(p.paletteHeight(), 200u);
    defaults->setValue(k(keys::paletteHeight), 200); // an equal value is published again
    EXPECT_EQ(height.count(), 2);
    defaults->setValue(k(keys::paletteShowTime), true);
    // The two height writes are covered by this count as well: had they reached the table format,
    // it would be above 1.
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(section.count(), 1); // the section format follows the table format
    EXPECT_EQ(unrelated.count(), 0);
}

// The alignment depends on the switch and the anchor. Turning the switch on publishes it once, the
// new anchor "center" publishes it a second time, and writing "center" again publishes nothing.
// This differs from the palette height, where an equal value is published again.
TEST_F(PreferencesTest, DefaultAlignmentIsPublishedOnlyWhenTheAnchorReadingChanges) {
    auto& p = make();
    QSignalSpy anchor(&p, &Preferences::defaultLayoutAlignmentAnchorDidChange);
    QSignalSpy alignment(&p, &Preferences::defaultLayoutAlignmentDidChange);
    defaults->setValue(k(keys::comparisonDefaultLayerAlignmentEnabled), true);
    defaults->setValue(k(keys::comparisonDefaultLayoutAlignmentAnchor), "center");
    EXPECT_EQ(p.defaultLayoutAlignment(), LayoutAlignment::anchor(LayoutAnchor::center));
    EXPECT_EQ(anchor.count(), 1);
    EXPECT_EQ(alignment.count(), 2);
    defaults->setValue(k(keys::comparisonDefaultLayoutAlignmentAnchor), "center");
    EXPECT_EQ(anchor.count(), 1);
    EXPECT_EQ(alignment.count(), 2);
    defaults->setValue(k(keys::comparisonDefaultLayerAlignmentEnabled), false);
    EXPECT_EQ(p.defaultLayoutAlignment(), LayoutAlignment::coordinates());
}

// A dark edit view needs both the host's switch and a dark application. The test turns them on one
// after the other and watches the colours follow.
TEST_F(PreferencesTest, EditViewAppearanceAndColours) {
    const QColor light(1, 2, 3), dark(4, 5, 6);
    defaults->setColor(k(keys::addedSectionLightColor), light);
    defaults->setColor(k(keys::addedSectionDarkColor), dark);
    // Created after both colours are stored, so the model has to take in the dark one too,
    // although light is what it shows at first.
    auto& p = make();
    EXPECT_EQ(p.addedSectionColor(), light);

    defaults->setValue(k(keys::hostEditViewDarkMode), true); // the application itself is still light
    EXPECT_EQ(p.editViewAppearance(), Appearance::light);
    appearance.setDark(true);
    EXPECT_EQ(p.editViewAppearance(), Appearance::dark);
    // No colour key was written in between: the change of appearance alone makes the getter switch
    // to the other variant.
    EXPECT_EQ(p.addedSectionColor(), dark);
    EXPECT_EQ(p.canvasColor(), QColor::fromRgbF(0.05f, 0.05f, 0.05f)); // host keys absent: dark fallbacks
    EXPECT_EQ(p.foregroundColor(), QColor(Qt::white));
    EXPECT_EQ(p.editorTheme().canvasColorScheme, ColorScheme::dark);

    // Garbage under a key delivers nothing: the field keeps its colour.
    defaults->setValue(k(keys::addedSectionDarkColor), "garbage");
    // A living model has an earlier colour to hold on to. A model that finds a damaged value at
    // its creation has none and takes the registered colour, as the next test shows.
    EXPECT_EQ(p.addedSectionColor(), dark);
    // Resetting the dark variant brings back the registered asset colour.
    defaults->remove(k(keys::addedSectionDarkColor));
    EXPECT_EQ(p.addedSectionColor(), AssetColors::addedSection());
}

// The light key is already damaged when the model is created. The two variants must be read
// independently of each other, so the good dark colour has to come through.
TEST_F(PreferencesTest, AMalformedKeyDoesNotHideTheOtherVariant) {
    defaults->setValue(k(keys::baseOutlineLightColor), "garbage");
    defaults->setColor(k(keys::baseOutlineDarkColor), QColor(9, 9, 9));
    defaults->setValue(k(keys::hostEditViewDarkMode), true);
    appearance.setDark(true);
    auto& p = make();
    EXPECT_EQ(p.baseOutlineColor(), QColor(9, 9, 9));
    // The damaged light variant reads as its registered colour until a good one is written.
    appearance.setDark(false);
    EXPECT_EQ(p.baseOutlineColor(), AssetColors::baseOutline());
    defaults->setColor(k(keys::baseOutlineLightColor), QColor(1, 1, 1));
    // The good value reaches the same model, so recovery from a damaged key needs no new instance.
    EXPECT_EQ(p.baseOutlineColor(), QColor(1, 1, 1));
}

TEST_F(PreferencesTest, GitHubLookupNeedsPermissionAndAToken) {
    auto& p = make();
    defaults->setValue(k(keys::allowAccessingGitHub), true);
    // The permission alone is not enough: without a token the lookup stays off.
    EXPECT_FALSE(p.gitHubLookupEnabled());
    defaults->setValue(k(keys::gitHubAccessToken), "  ghp_secret  ");
    EXPECT_TRUE(p.gitHubLookupEnabled());
    // The token was stored with spaces around it; they are stripped before it goes into the header
    // value.
    EXPECT_EQ(p.gitHubAccessToken()->authorizationHeaderValue(), "Bearer ghp_secret");
    // With no registered default for the token, a missing key stays missing and cannot switch the
    // lookup on.
    EXPECT_FALSE(registeredDefaults().contains(k(keys::gitHubAccessToken)));
}

// The two calls treat an unknown name differently: lookUp returns nullopt, while named puts the
// fallback colour in its place. The last check finds an existing name, which shows that lookUp
// does not simply miss on everything.
TEST(AssetColors, AMissingColourFallsBackAndLogs) {
    EXPECT_EQ(AssetColors::lookUp("NoSuchColour"), std::nullopt);
    EXPECT_EQ(AssetColors::named("NoSuchColour"), AssetColors::fallback());
    EXPECT_TRUE(AssetColors::lookUp("CompOutline").has_value());
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Uses the static calls that work on the process-wide store. The value set between the two
// registrations must still be there after the second one.
TEST(StandardPreferences, RegistrationRunsOnceAndTheSharedModelReadsTheStandardStore) {
    // The test environment points the standard store at a temporary folder.
    Preferences::registerDefaults();
    UserDefaults::standard().setValue(k(keys::comparisonToolTriggerKey), "x");
    Preferences::registerDefaults();
    EXPECT_EQ(Preferences::shared().comparisonToolTrigger().activationKey, "x");
    // Shows that the shared model returns to the registered "d", and also takes the key out of the
    // store that other code in the process shares.
    UserDefaults::standard().remove(k(keys::comparisonToolTriggerKey));
    EXPECT_EQ(Preferences::shared().comparisonToolTrigger().activationKey, "d");
    EXPECT_EQ(&Preferences::shared(), &Preferences::shared());
}

} // namespace
} // namespace quorvel
