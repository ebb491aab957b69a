/*
 * Turns stored user defaults into typed values and reports their changes through signals. One
 * table of settings yields the defaults to register and the readers of single keys; keys that
 * combine, such as a light and a dark colour, get their readers in the constructor. A reader runs
 * once when installed and again when its key changes: it stores the result, emits it and then
 * refreshes what depends on it, as grouping feeds the table format and that the section format.
 * Defaults have to be registered before an instance is built, because construction reads the store
 * at once.
 */
#include "Quorvel/model/Preferences.hpp"

#include "Quorvel/model/ApplicationAppearance.hpp"
#include "Quorvel/model/AssetColors.hpp"
#include "Quorvel/model/ColorCoding.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/RegisteredDefaults.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "diff-tree/MainThread.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <type_traits>

namespace quorvel {

namespace {

QString qkey(std::string_view key) {
    return toQString(key);
}

// Takes the font by value, so recordFormat can derive several fonts from one unchanged base. A
// value of 1 switches an OpenType feature on.
FontDescription withFeatures(FontDescription font, std::initializer_list<const char*> tags) {
    for (const char* tag : tags) {
        font.features[tag] = 1;
    }
    return font;
}

// The code voice font starts from a fresh description instead of the base, so only the size
// carries over. With size 12 and width 90 the subject font gets 12 points at 90 percent, the code
// voice font 12 points at 100 percent.
RecordFormat recordFormat(double size, double width) {
    FontDescription base;
    base.pointSize = size;
    base.width = width;
    RecordFormat format;
    format.baseSize = base.pointSize;
    format.subjectFont = base;
    format.glyphNameFont = withFeatures(base, {"cv05", "cv06", "cv08", "ss01"});
    format.unicodeCodePointFont = withFeatures(base, {"ss01"});
    format.codeVoiceFont.pointSize = base.pointSize;
    format.codeVoiceFont.monospaced = true;
    format.dateTimeFont = withFeatures(base, {"ss01", "tnum"});
    return format;
}

// How a setting is stored: the form its default is registered in (none: no default is registered) and how a stored
// value reads back, the default standing in where the store holds none of the setting's values.
template <class T> struct SettingCodec {
    // An empty encode keeps the setting out of defaultsTable. An empty decode is allowed only for
    // a setting without a field, because the constructor calls decode unchecked and an empty
    // std::function throws.
    std::function<QVariant(const T&)> encode;
    std::function<T(const UserDefaults&, const QString&, const T&)> decode;
};

// Published is the signal's parameter type, named separately because a member function pointer
// must match the signature exactly, const reference included. Where field is set, signal and
// decode must be set too; then stays optional.
template <class T, class Published = T> struct Setting {
    std::string_view key;
    T defaultValue;
    SettingCodec<T> codec;
    // A setting read on its own publishes through these; one that a combined reader reads leaves them empty.
    T Preferences::*field = nullptr;
    void (Preferences::*signal)(Published) = nullptr;
    void (Preferences::*then)() = nullptr;
};

SettingCodec<bool> boolean() {
    return {[](const bool& value) { return QVariant(value); },
            [](const UserDefaults& d, const QString& key, const bool&) { return d.boolValue(key); }};
}

// Without arguments the limits are infinite and change nothing. The outlines pass 0.1 and 99.9, so
// a stored 0 reads as 0.1 and a stored 250 as 99.9.
SettingCodec<double> real(double low = -std::numeric_limits<double>::infinity(),
                          double high = std::numeric_limits<double>::infinity()) {
    return {[](const double& value) { return QVariant(value); },
            [low, high](const UserDefaults& d, const QString& key, const double&) {
                return std::clamp(d.doubleValue(key), low, high);
            }};
}

// Whole numbers below zero read as zero.
template <class T> SettingCodec<T> count() {
    return {[](const T& value) { return std::is_signed_v<T> ? QVariant(qint64(value)) : QVariant(qulonglong(value)); },
            [](const UserDefaults& d, const QString& key, const T&) {
                // The limit has to come before the cast: -1 cast to an unsigned 64-bit number
                // would be 18446744073709551615 instead of 0.
                return static_cast<T>(std::max<qint64>(0, d.integerValue(key)));
            }};
}

// An enumeration stored as its integer value; any other integer reads as the default.
template <class E> SettingCodec<E> integerCases(std::initializer_list<E> cases) {
    // The codec copies the cases into a vector because the array behind an initializer_list is
    // gone once the table entry is built, while the reader lives on.
    return {[](const E& value) { return QVariant(static_cast<qint64>(value)); },
            [values = std::vector<E>(cases)](const UserDefaults& d, const QString& key, const E& fallback) {
                const qint64 raw = d.integerValue(key);
                const auto found = std::find_if(values.begin(), values.end(),
                                                [raw](E value) { return static_cast<qint64>(value) == raw; });
                // A stored 7 for the image style matches none of 0, 1 and 2 and so reads as
                // normal.
                return found != values.end() ? *found : fallback;
            }};
}

// A value stored as its text; a text that names no value reads as the default.
template <class T>
SettingCodec<T> text(std::function<std::string(const T&)> encode,
                     std::function<std::optional<T>(std::string_view)> decode) {
    return {[encode](const T& value) { return QVariant(toQString(encode(value))); },
            [decode](const UserDefaults& d, const QString& key, const T& fallback) {
                const auto stored = d.stringValue(key);
                return stored ? decode(toStdString(*stored)).value_or(fallback) : fallback;
            }};
}

// Has no decode because a colour key is not read on its own: readColorKey fetches it and joins it
// to the other appearance's colour.
SettingCodec<QColor> color() {
    return {[](const QColor& value) { return QVariant(encodeColor(value)); }, {}};
}

} // namespace

void Preferences::registerDefaults() {
    static std::once_flag once;
    std::call_once(once, [] { quorvel::registerDefaults(UserDefaults::standard()); });
}

// Built on first use and never deleted, along with the appearance object that the instance refers
// to. Call registerDefaults before the first use, or the constructor reads without the defaults.
Preferences& Preferences::shared() {
    static Preferences* instance = [] {
        auto* appearance = new PaletteApplicationAppearance();
        return new Preferences(UserDefaults::standard(), *appearance);
    }();
    return *instance;
}

QVariantMap Preferences::defaultsTable() {
    QVariantMap table;
    visitSettings([&table](const auto& setting) {
        // The colour label annotation and the host's reporters have no encode, so they stay out of
        // the table.
        if (setting.codec.encode) {
            table.insert(qkey(setting.key), setting.codec.encode(setting.defaultValue));
        }
    });
    return table;
}

// The one list behind both defaultsTable and the constructor's single-key readers: an entry gets
// its default from here and, if it names a field, its reader. Entries are temporaries, so a
// visitor that keeps one must copy it.
template <class Visitor> void Preferences::visitSettings(Visitor&& visit) {
    using Style = ComparisonTheme::Outline::Style;
    using ImageStyle = ProfilePicture::ImageStyle;
    using Size = ProfilePicture::Size;
    using Indentation = OutlineDiffItemIndentation;
    using P = Preferences;
    const auto groupingText =
        text<Grouping>([](const Grouping& value) { return std::string(rawValue(value)); }, groupingFromRawValue);
    const auto anchorText = text<LayoutAnchor>([](const LayoutAnchor& value) { return std::string(rawValue(value)); },
                                               layoutAnchorFromRawValue);
    const auto spacingText =
        text<RowSpacing>([](const RowSpacing& value) { return value.rawValue(); }, RowSpacing::fromRawValue);
    const SettingCodec<qint64> integer{[](const qint64& value) { return QVariant(value); }, {}};
    const SettingCodec<std::string> plainText{[](const std::string& value) { return QVariant(toQString(value)); }, {}};

    // The palette.
    // A new profile's versions list shows several versions, also with long messages: 150 showed about two.
    visit(Setting<std::uint64_t>{keys::paletteHeight, 300, count<std::uint64_t>(), &P::paletteHeight_,
                                 &P::paletteHeightDidChange});
    // Font size and width have no field, since recordFormatReader combines them. It fetches the
    // raw numbers itself, so limits given to real() here would not apply.
    visit(Setting<double>{keys::paletteFontSize, 12.0, real()});
    visit(Setting<qint64>{keys::paletteFontWidth, 90, integer});
    visit(Setting<RowSpacing, const RowSpacing&>{keys::paletteRowSpacing, RowSpacing::normal(), spacingText,
                                                 &P::paletteRowSpacing_, &P::paletteRowSpacingDidChange});
    visit(Setting<bool>{keys::paletteGroupingEnabled, true, boolean()});
    visit(Setting<Grouping>{keys::paletteGroupingMode, Grouping::month, groupingText, &P::paletteGroupingMode_,
                            &P::paletteGroupingModeDidChange, &P::publishGrouping});
    visit(Setting<bool>{keys::paletteShowDate, true, boolean()});
    visit(Setting<bool>{keys::paletteShowTime, false, boolean()});
    visit(Setting<bool>{keys::paletteEnforce24HourTime, true, boolean()});
    visit(Setting<std::int64_t>{keys::paletteSubjectLineLimit, 0, count<std::int64_t>(), &P::paletteSubjectLineLimit_,
                                &P::paletteSubjectLineLimitDidChange});
    visit(Setting<bool>{keys::paletteIsShowingProfilePictures, true, boolean()});
    visit(Setting<bool>{keys::paletteIsShowingProfilePicturesOnlyInCaseOfMultipleCollaborators, false, boolean()});
    visit(Setting<ImageStyle>{keys::paletteProfilePicturesImageStyle, ImageStyle::normal,
                              integerCases({ImageStyle::normal, ImageStyle::monochrome, ImageStyle::colorCoded}),
                              &P::paletteProfilePicturesImageStyle_, &P::paletteProfilePicturesImageStyleDidChange});
    // The cases include -1 for small, so count would not do here: it would turn a stored -1 into
    // 0, which is medium.
    visit(Setting<Size>{keys::paletteProfilePicturesSize, Size::small,
                        integerCases({Size::small, Size::medium, Size::large}), &P::paletteProfilePicturesSize_,
                        &P::paletteProfilePicturesSizeDidChange});
    visit(Setting<std::optional<PaletteViewColorLabelOption>, const std::optional<PaletteViewColorLabelOption>&>{
        keys::paletteColorLabelAnnotation,
        std::nullopt,
        {{},
         [](const UserDefaults& d, const QString& key, const std::optional<PaletteViewColorLabelOption>&) {
             return paletteViewColorLabelOptionFromRawValue(d.integerValue(key));
         }},
        &P::paletteColorLabelAnnotation_,
        &P::paletteColorLabelAnnotationDidChange});

    // The comparison: its colours in both appearances, outlines, alignment and tool.
    visit(Setting<bool>{keys::comparisonActiveLayerOnly, false, boolean(), &P::compareActiveLayerOnly_,
                        &P::compareActiveLayerOnlyDidChange});
    visit(Setting<QColor>{keys::addedSectionLightColor, AssetColors::addedSection(), color()});
    visit(Setting<QColor>{keys::addedSectionDarkColor, AssetColors::addedSection(), color()});
    visit(Setting<QColor>{keys::deletedSectionLightColor, AssetColors::deletedSection(), color()});
    visit(Setting<QColor>{keys::deletedSectionDarkColor, AssetColors::deletedSection(), color()});
    visit(Setting<QColor>{keys::unchangedSectionLightColor, AssetColors::unchangedSection(), color()});
    visit(Setting<QColor>{keys::unchangedSectionDarkColor, AssetColors::unchangedSection(), color()});
    visit(Setting<QColor>{keys::baseOutlineLightColor, AssetColors::baseOutline(), color()});
    visit(Setting<QColor>{keys::baseOutlineDarkColor, AssetColors::baseOutline(), color()});
    visit(Setting<double>{keys::baseOutlineThickness, 0.5, real(0.1, 99.9), &P::baseOutlineThickness_,
                          &P::baseOutlineThicknessDidChange});
    visit(Setting<Style>{keys::baseOutlineStyle, Style::solid,
                         integerCases({Style::solid, Style::dashed, Style::dotted}), &P::baseOutlineStyle_,
                         &P::baseOutlineStyleDidChange});
    visit(Setting<QColor>{keys::compOutlineLightColor, AssetColors::compOutline(), color()});
    visit(Setting<QColor>{keys::compOutlineDarkColor, AssetColors::compOutline(), color()});
    visit(Setting<double>{keys::compOutlineThickness, 0.5, real(0.1, 99.9), &P::compOutlineThickness_,
                          &P::compOutlineThicknessDidChange});
    visit(Setting<Style>{keys::compOutlineStyle, Style::dashed,
                         integerCases({Style::solid, Style::dashed, Style::dotted}), &P::compOutlineStyle_,
                         &P::compOutlineStyleDidChange});
    visit(Setting<bool>{keys::comparisonDefaultLayerAlignmentEnabled, false, boolean()});
    visit(Setting<LayoutAnchor>{keys::comparisonDefaultLayoutAlignmentAnchor, LayoutAnchor::leading, anchorText});
    visit(Setting<std::string>{keys::comparisonToolTriggerKey, "d", plainText});
    visit(Setting<std::uint64_t>{keys::comparisonToolTemporaryTriggerModifierFlags, 0, count<std::uint64_t>()});
    visit(Setting<bool>{keys::restoreComponentsShowRestorationDetails, true, boolean()});

    // Profile pictures, status indicators, the structural diff.
    visit(Setting<bool>{keys::allowAccessingGitHub, false, boolean(), &P::allowAccessingGitHub_,
                        &P::allowAccessingGitHubDidChange});
    visit(Setting<bool>{keys::allowAccessingGravatar, false, boolean(), &P::allowAccessingGravatar_,
                        &P::allowAccessingGravatarDidChange});
    visit(Setting<bool>{keys::showStatusIndicatorsInFontView, true, boolean(), &P::showStatusIndicatorsInFontView_,
                        &P::showStatusIndicatorsInFontViewDidChange});
    visit(Setting<bool>{keys::showStatusIndicatorsInEditView, true, boolean(), &P::showStatusIndicatorsInEditView_,
                        &P::showStatusIndicatorsInEditViewDidChange});
    visit(Setting<double>{keys::outlineDiffRowHeight, 22.0, real(), &P::outlineDiffRowHeight_,
                          &P::outlineDiffRowHeightDidChange});
    visit(Setting<double>{keys::outlineDiffIndentSize, 12.0, real(), &P::outlineDiffIndentSize_,
                          &P::outlineDiffIndentSizeDidChange});
    visit(Setting<Indentation>{
        keys::outlineDiffIndentValue, Indentation::reduced,
        integerCases({Indentation::none, Indentation::reduced, Indentation::equal, Indentation::increased}),
        &P::outlineDiffIndentValue_, &P::outlineDiffIndentValueDidChange});
    visit(Setting<bool>{keys::gitDiscardChangeAlertSuppression, false, boolean(), &P::gitDiscardChangeAlertSuppression_,
                        &P::gitDiscardChangeAlertSuppressionDidChange});
    visit(Setting<QSet<QString>, const QSet<QString>&>{
        keys::hostVisibleReporters,
        {},
        {{},
         [](const UserDefaults& d, const QString& key, const QSet<QString>&) {
             // A missing list and an empty one both give the empty set.
             const auto list = d.stringListValue(key);
             return list ? QSet<QString>(list->begin(), list->end()) : QSet<QString>();
         }},
        &P::visibleReporters_,
        &P::visibleReportersDidChange});
}

Preferences::~Preferences() = default;

// Runs the reader before storing it, so the value is filled in by the time this returns, and
// whatever the reader uses must already be set up. Readers sharing a key later run in the order
// they were added.
void Preferences::on(std::string_view key, std::function<void()> reader) {
    reader();
    readers_[std::string(key)].push_back(std::move(reader));
}

// A key without a reader, such as the access token, is passed over. The loop walks the stored
// vector itself, so a reader must not add another one for the same key while it runs.
void Preferences::keyDidChange(const QString& key) {
    QUORVEL_ASSERT_MAIN_THREAD();
    if (auto it = readers_.find(toStdString(key)); it != readers_.end()) {
        for (const auto& reader : it->second) {
            reader();
        }
    }
}

// Readers run as they are installed, so the order counts: colour pairs get their keys before their
// readers, and the appearance is settled before a colour is read. Signals sent from here reach
// nobody, so a new user has to fetch the current values first.
Preferences::Preferences(UserDefaults& defaults, ApplicationAppearance& appearance, QObject* parent)
    : QObject(parent), defaults_(defaults), appearance_(appearance) {
    // Names the object behind defaults_ and not a copy, so readers that capture it by reference
    // may outlive this constructor.
    auto& d = defaults_;

    // The settings read on their own, then those whose keys combine into one value.
    visitSettings([this](const auto& setting) {
        if (!setting.field) {
            return;
        }
        // The entry is captured by value because it is a temporary of visitSettings, while the
        // reader stays in readers_.
        on(setting.key, [this, setting] {
            this->*setting.field = setting.codec.decode(defaults_, qkey(setting.key), setting.defaultValue);
            Q_EMIT(this->*setting.signal)(this->*setting.field);
            if (setting.then) {
                (this->*setting.then)();
            }
        });
    });

    // The mode has been read by now, so this run publishes the real grouping; the earlier one,
    // from the mode's reader, still used the initial value of paletteGroupingEnabled_.
    on(keys::paletteGroupingEnabled, [this, &d] {
        paletteGroupingEnabled_ = d.boolValue(qkey(keys::paletteGroupingEnabled));
        publishGrouping();
    });
    // Each of the three keys gets a copy of this reader, which rereads all three: switching the
    // time on delivers a complete setting, not just the changed part.
    auto dateTimeReader = [this, &d] {
        paletteDateTimeSetting_ = {d.boolValue(qkey(keys::paletteShowDate)), d.boolValue(qkey(keys::paletteShowTime)),
                                   d.boolValue(qkey(keys::paletteEnforce24HourTime))};
        Q_EMIT paletteDateTimeSettingDidChange(paletteDateTimeSetting_);
        publishTableFormat();
    };
    on(keys::paletteShowDate, dateTimeReader);
    on(keys::paletteShowTime, dateTimeReader);
    on(keys::paletteEnforce24HourTime, dateTimeReader);
    auto recordFormatReader = [this, &d] {
        paletteRecordFormat_ =
            recordFormat(d.doubleValue(qkey(keys::paletteFontSize)), d.doubleValue(qkey(keys::paletteFontWidth)));
        Q_EMIT paletteRecordFormatDidChange(paletteRecordFormat_);
        publishSectionFormat();
    };
    on(keys::paletteFontSize, recordFormatReader);
    on(keys::paletteFontWidth, recordFormatReader);

    // The edit view's appearance and everything coloured by it.
    addedSection_ = {
        qkey(keys::addedSectionLightColor), qkey(keys::addedSectionDarkColor), {}, {}, AssetColors::addedSection()};
    // The two empty entries are the light and dark colours, unset until their readers run. The
    // last is the value held until both have arrived.
    deletedSection_ = {qkey(keys::deletedSectionLightColor),
                       qkey(keys::deletedSectionDarkColor),
                       {},
                       {},
                       AssetColors::deletedSection()};
    unchangedSection_ = {qkey(keys::unchangedSectionLightColor),
                         qkey(keys::unchangedSectionDarkColor),
                         {},
                         {},
                         AssetColors::unchangedSection()};
    baseOutline_ = {
        qkey(keys::baseOutlineLightColor), qkey(keys::baseOutlineDarkColor), {}, {}, AssetColors::baseOutline()};
    compOutline_ = {
        qkey(keys::compOutlineLightColor), qkey(keys::compOutlineDarkColor), {}, {}, AssetColors::compOutline()};
    const QColor controlBackground = Qt::white;
    foreground_ = {
        qkey(keys::hostColorForeground), qkey(keys::hostColorForegroundDark), Qt::black, Qt::white, {}, {}, Qt::black};
    canvas_ = {qkey(keys::hostColorCanvas),
               qkey(keys::hostColorCanvasDark),
               controlBackground,
               QColor::fromRgbF(0.05f, 0.05f, 0.05f),
               {},
               {},
               controlBackground};
    // The dark fallback asks for hue 20.0 on a 0…1 scale, which lands on red (hue 0) either way it is reduced.
    canvasBackground_ = {qkey(keys::hostColorBackgroundCanvas),
                         qkey(keys::hostColorBackgroundCanvasDark),
                         QColor::fromRgbF(1.0f, 0.94f, 0.91f),
                         QColor::fromHsvF(0.0f, 0.3f, 0.23f),
                         {},
                         {},
                         controlBackground};
    const QColor blue = QColor::fromRgb(0, 122, 255);
    const QColor green = QColor::fromRgb(52, 199, 89);
    cornerNode_ = {qkey(keys::hostColorNodeCorner), qkey(keys::hostColorNodeCornerDark), blue, blue, {}, {}, blue};
    smoothNode_ = {qkey(keys::hostColorNodeSmooth), qkey(keys::hostColorNodeSmoothDark), green, green, {}, {}, green};

    // Must be set before the next reader is installed, because that one runs at once and
    // readAppearance combines both flags.
    applicationIsDark_ = appearance_.isDark();
    on(keys::hostEditViewDarkMode, [this, &d] {
        hostEditViewDarkMode_ = d.boolValue(qkey(keys::hostEditViewDarkMode));
        readAppearance();
    });
    // Readers keep a reference to the pair, so it has to be a member and not a local. Installing
    // the light reader publishes nothing yet; the dark one completes the pair.
    auto pair = [this](ColorPair& colorPair, void (Preferences::*signal)(const QColor&)) {
        on(toStdString(colorPair.lightKey), [this, &colorPair, signal] { readColorKey(colorPair, false, signal); });
        on(toStdString(colorPair.darkKey), [this, &colorPair, signal] { readColorKey(colorPair, true, signal); });
    };
    pair(addedSection_, &Preferences::addedSectionColorDidChange);
    pair(deletedSection_, &Preferences::deletedSectionColorDidChange);
    pair(unchangedSection_, &Preferences::unchangedSectionColorDidChange);
    pair(baseOutline_, &Preferences::baseOutlineColorDidChange);
    pair(compOutline_, &Preferences::compOutlineColorDidChange);
    // Unlike a pair, a host colour also takes over a missing result: when colorValue finds no
    // colour, that side is emptied and its fallback returns.
    auto host = [this, &d](HostColor& color, void (Preferences::*signal)(const QColor&)) {
        on(toStdString(color.lightKey), [this, &d, &color, signal] {
            color.light = d.colorValue(color.lightKey);
            publishHostColor(color, signal);
        });
        on(toStdString(color.darkKey), [this, &d, &color, signal] {
            color.dark = d.colorValue(color.darkKey);
            publishHostColor(color, signal);
        });
    };
    host(foreground_, &Preferences::foregroundColorDidChange);
    host(canvas_, &Preferences::canvasColorDidChange);
    host(canvasBackground_, &Preferences::canvasBackgroundColorDidChange);
    host(cornerNode_, &Preferences::cornerNodeColorDidChange);
    host(smoothNode_, &Preferences::smoothNodeColorDidChange);

    on(keys::comparisonDefaultLayerAlignmentEnabled, [this, &d] {
        defaultLayerAlignmentEnabled_ = d.boolValue(qkey(keys::comparisonDefaultLayerAlignmentEnabled));
        publishDefaultLayoutAlignment();
    });
    on(keys::comparisonDefaultLayoutAlignmentAnchor, [this, &d] {
        const auto text = d.stringValue(qkey(keys::comparisonDefaultLayoutAlignmentAnchor));
        const LayoutAnchor anchor =
            text ? layoutAnchorFromRawValue(toStdString(*text)).value_or(LayoutAnchor::leading) : LayoutAnchor::leading;
        // Skips repeats: going from one unknown text to another gives leading both times and sends
        // no second signal. The flag lets the first anchor through even if it equals the member's
        // initial value.
        if (anchorDelivered_ && anchor == defaultLayoutAlignmentAnchor_) {
            return;
        }
        // Set before publishDefaultLayoutAlignment, which returns early as long as the flag is
        // false.
        anchorDelivered_ = true;
        defaultLayoutAlignmentAnchor_ = anchor;
        Q_EMIT defaultLayoutAlignmentAnchorDidChange(anchor);
        publishDefaultLayoutAlignment();
    });
    auto triggerReader = [this, &d] {
        const auto key = d.stringValue(qkey(keys::comparisonToolTriggerKey));
        // Without a trigger key the former trigger stays in force, and a change of the modifier
        // flags goes unpublished too.
        if (!key) {
            return;
        }
        // A negative number is no modifier-flag mask: it means no temporary activation.
        const qint64 flags = d.integerValue(qkey(keys::comparisonToolTemporaryTriggerModifierFlags));
        // A plain cast would turn -1 into a mask with all 64 bits set.
        comparisonToolTrigger_ = {toStdString(*key), flags < 0 ? 0 : static_cast<std::uint64_t>(flags)};
        Q_EMIT comparisonToolTriggerDidChange(comparisonToolTrigger_);
    };
    on(keys::comparisonToolTriggerKey, triggerReader);
    on(keys::comparisonToolTemporaryTriggerModifierFlags, triggerReader);

    connect(&defaults_, &UserDefaults::valueDidChange, this, &Preferences::keyDidChange);
    connect(&appearance_, &ApplicationAppearance::appearanceDidChange, this, [this] {
        QUORVEL_ASSERT_MAIN_THREAD();
        applicationIsDark_ = appearance_.isDark();
        readAppearance();
    });
}

// The edit view is dark only if the application and the host's switch both say so: a dark
// application with the switch off gives light. The appearance is stored first because the colours
// published afterwards pick their side by it.
void Preferences::readAppearance() {
    editViewAppearance_ = applicationIsDark_ && hostEditViewDarkMode_ ? Appearance::dark : Appearance::light;
    Q_EMIT editViewAppearanceDidChange(editViewAppearance_);
    publishAppearanceDependents();
}

// Lists the colours by hand: one that the constructor sets up but this method omits would keep the
// old appearance's colour until one of its keys changes.
void Preferences::publishAppearanceDependents() {
    publishColor(addedSection_, &Preferences::addedSectionColorDidChange);
    publishColor(deletedSection_, &Preferences::deletedSectionColorDidChange);
    publishColor(unchangedSection_, &Preferences::unchangedSectionColorDidChange);
    publishColor(baseOutline_, &Preferences::baseOutlineColorDidChange);
    publishColor(compOutline_, &Preferences::compOutlineColorDidChange);
    publishHostColor(foreground_, &Preferences::foregroundColorDidChange);
    publishHostColor(canvas_, &Preferences::canvasColorDidChange);
    publishHostColor(canvasBackground_, &Preferences::canvasBackgroundColorDidChange);
    publishHostColor(cornerNode_, &Preferences::cornerNodeColorDidChange);
    publishHostColor(smoothNode_, &Preferences::smoothNodeColorDidChange);
}

// Keeps a side's last good colour when a new one cannot be read. If the light key is damaged at
// the start, the registered colour is used; a valid colour then replaces it; damage after that
// leaves the valid one and sends no signal.
void Preferences::readColorKey(ColorPair& pair, bool dark, void (Preferences::*signal)(const QColor&)) {
    const QString& key = dark ? pair.darkKey : pair.lightKey;
    auto& side = dark ? pair.dark : pair.light;
    auto color = defaults_.colorValue(key);
    if (!color && !side) {
        // A side that never delivered stands in with its registered colour, so that one damaged key does not
        // keep its pair (and so the other appearance's colour) from ever being published.
        color = defaults_.registeredColorValue(key);
    }
    if (!color) {
        return; // an undecodable or absent colour delivers nothing
    }
    side = color;
    publishColor(pair, signal);
}

// Waits for both sides, so a half-read pair is not reported. A change to the side not in use sends
// the signal as well: in the light appearance, a new dark colour reports the light one again.
void Preferences::publishColor(ColorPair& pair, void (Preferences::*signal)(const QColor&)) {
    if (!pair.light || !pair.dark) {
        return;
    }
    pair.value = editViewAppearance_ == Appearance::dark ? *pair.dark : *pair.light;
    Q_EMIT(this->*signal)(pair.value);
}

void Preferences::publishHostColor(HostColor& color, void (Preferences::*signal)(const QColor&)) {
    color.value = editViewAppearance_ == Appearance::dark ? color.dark.value_or(color.darkFallback)
                                                          : color.light.value_or(color.lightFallback);
    Q_EMIT(this->*signal)(color.value);
}

// Switching grouping off publishes nullopt but leaves the mode in place. The grouping must be
// stored before publishTableFormat, which picks the date formats by it.
void Preferences::publishGrouping() {
    paletteGrouping_ = paletteGroupingEnabled_ ? std::optional(paletteGroupingMode_) : std::nullopt;
    Q_EMIT paletteGroupingDidChange(paletteGrouping_);
    publishTableFormat();
}

void Preferences::publishTableFormat() {
    paletteTableFormat_ = TableFormat::make(paletteGrouping_, paletteDateTimeSetting_);
    Q_EMIT paletteTableFormatDidChange(paletteTableFormat_);
    publishSectionFormat();
}

// Takes only the size from the record format, yet waits for the table format too. A change of
// either sends the signal again, even with the same size.
void Preferences::publishSectionFormat() {
    if (!paletteRecordFormat_ || !paletteTableFormat_) {
        return;
    }
    paletteSectionFormat_ = SectionFormat{paletteRecordFormat_->baseSize};
    Q_EMIT paletteSectionFormatDidChange(paletteSectionFormat_);
}

// With alignment switched off the anchor is kept but coordinates are published, so a new anchor
// then sends the same coordinates again.
void Preferences::publishDefaultLayoutAlignment() {
    if (!anchorDelivered_) {
        return;
    }
    defaultLayoutAlignment_ = defaultLayerAlignmentEnabled_ ? LayoutAlignment::anchor(defaultLayoutAlignmentAnchor_)
                                                            : LayoutAlignment::coordinates();
    Q_EMIT defaultLayoutAlignmentDidChange(defaultLayoutAlignment_);
}

// Read from the store on each call, with no member and no signal, so a new token counts from the
// next call on. A text that fromSetting turns down gives nullopt, just like a missing one.
std::optional<GraphQL::BearerToken> Preferences::gitHubAccessToken() const {
    const auto setting = defaults_.stringValue(qkey(keys::gitHubAccessToken));
    return setting ? GraphQL::BearerToken::fromSetting(toStdString(*setting)) : std::nullopt;
}

// While access is not allowed, the store is not even asked for the token. A token change sends no
// signal, so ask anew before each lookup.
bool Preferences::gitHubLookupEnabled() const {
    return allowAccessingGitHub_ && gitHubAccessToken().has_value();
}

// The initialisers follow the member order of the theme: swapping the base and the comp outline,
// for one, would still compile.
ComparisonTheme Preferences::comparisonTheme() const {
    return {addedSectionColor(),
            deletedSectionColor(),
            unchangedSectionColor(),
            {baseOutlineColor(), baseOutlineThickness_, baseOutlineStyle_},
            {compOutlineColor(), compOutlineThickness_, compOutlineStyle_}};
}

// Follows the edit view's appearance and not the application's, so a dark application with the
// host's dark mode off gets the light scheme.
EditorTheme Preferences::editorTheme() const {
    return {canvasColor(), editViewAppearance_ == Appearance::dark ? ColorScheme::dark : ColorScheme::light};
}

} // namespace quorvel
