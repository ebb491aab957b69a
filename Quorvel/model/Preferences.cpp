#include "Quorvel/model/Preferences.hpp"

#include "Quorvel/model/ApplicationAppearance.hpp"
#include "Quorvel/model/AssetColors.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/RegisteredDefaults.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "diff-tree/MainThread.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <mutex>

namespace quorvel {

namespace {

QString qkey(std::string_view key) {
    return toQString(key);
}

void assertPreferencesOnMainThread() {
    Q_ASSERT(!QCoreApplication::instance() || MainThread::isCurrent());
}

FontDescription withFeatures(FontDescription font, std::initializer_list<const char*> tags) {
    for (const char* tag : tags) {
        font.features[tag] = 1;
    }
    return font;
}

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

} // namespace

void Preferences::registerDefaults() {
    static std::once_flag once;
    std::call_once(once, [] { quorvel::registerDefaults(UserDefaults::standard()); });
}

Preferences& Preferences::shared() {
    static Preferences* instance = [] {
        auto* appearance = new PaletteApplicationAppearance();
        return new Preferences(UserDefaults::standard(), *appearance);
    }();
    return *instance;
}

Preferences::~Preferences() = default;

void Preferences::on(std::string_view key, std::function<void()> reader) {
    reader();
    readers_[std::string(key)].push_back(std::move(reader));
}

void Preferences::keyDidChange(const QString& key) {
    assertPreferencesOnMainThread();
    if (auto it = readers_.find(toStdString(key)); it != readers_.end()) {
        for (const auto& reader : it->second) {
            reader();
        }
    }
}

Preferences::Preferences(UserDefaults& defaults, ApplicationAppearance& appearance, QObject* parent)
    : QObject(parent), defaults_(defaults), appearance_(appearance) {
    using Style = ComparisonTheme::Outline::Style;
    auto& d = defaults_;

    on(keys::paletteHeight, [this, &d] {
        paletteHeight_ = static_cast<std::uint64_t>(std::max<qint64>(0, d.integerValue(qkey(keys::paletteHeight))));
        emit paletteHeightDidChange(paletteHeight_);
    });
    on(keys::paletteRowSpacing, [this, &d] {
        const auto text = d.stringValue(qkey(keys::paletteRowSpacing));
        paletteRowSpacing_ =
            text ? RowSpacing::fromRawValue(toStdString(*text)).value_or(RowSpacing::normal()) : RowSpacing::normal();
        emit paletteRowSpacingDidChange(paletteRowSpacing_);
    });
    on(keys::paletteSubjectLineLimit, [this, &d] {
        paletteSubjectLineLimit_ = std::max<qint64>(0, d.integerValue(qkey(keys::paletteSubjectLineLimit)));
        emit paletteSubjectLineLimitDidChange(paletteSubjectLineLimit_);
    });
    on(keys::paletteGroupingMode, [this, &d] {
        const auto text = d.stringValue(qkey(keys::paletteGroupingMode));
        paletteGroupingMode_ =
            text ? groupingFromRawValue(toStdString(*text)).value_or(Grouping::month) : Grouping::month;
        emit paletteGroupingModeDidChange(paletteGroupingMode_);
        publishGrouping();
    });
    on(keys::paletteGroupingEnabled, [this, &d] {
        paletteGroupingEnabled_ = d.boolValue(qkey(keys::paletteGroupingEnabled));
        publishGrouping();
    });
    on(keys::paletteProfilePicturesImageStyle, [this, &d] {
        const qint64 raw = d.integerValue(qkey(keys::paletteProfilePicturesImageStyle));
        paletteProfilePicturesImageStyle_ = raw == 1   ? ProfilePicture::ImageStyle::monochrome
                                            : raw == 2 ? ProfilePicture::ImageStyle::colorCoded
                                                       : ProfilePicture::ImageStyle::normal;
        emit paletteProfilePicturesImageStyleDidChange(paletteProfilePicturesImageStyle_);
    });
    on(keys::paletteProfilePicturesSize, [this, &d] {
        const qint64 raw = d.integerValue(qkey(keys::paletteProfilePicturesSize));
        paletteProfilePicturesSize_ = raw == 0   ? ProfilePicture::Size::medium
                                      : raw == 1 ? ProfilePicture::Size::large
                                                 : ProfilePicture::Size::small;
        emit paletteProfilePicturesSizeDidChange(paletteProfilePicturesSize_);
    });
    auto dateTimeReader = [this, &d] {
        paletteDateTimeSetting_ = {d.boolValue(qkey(keys::paletteShowDate)), d.boolValue(qkey(keys::paletteShowTime)),
                                   d.boolValue(qkey(keys::paletteEnforce24HourTime))};
        emit paletteDateTimeSettingDidChange(paletteDateTimeSetting_);
        publishTableFormat();
    };
    on(keys::paletteShowDate, dateTimeReader);
    on(keys::paletteShowTime, dateTimeReader);
    on(keys::paletteEnforce24HourTime, dateTimeReader);
    auto recordFormatReader = [this, &d] {
        paletteRecordFormat_ =
            recordFormat(d.doubleValue(qkey(keys::paletteFontSize)), d.doubleValue(qkey(keys::paletteFontWidth)));
        emit paletteRecordFormatDidChange(paletteRecordFormat_);
        publishSectionFormat();
    };
    on(keys::paletteFontSize, recordFormatReader);
    on(keys::paletteFontWidth, recordFormatReader);
    on(keys::paletteColorLabelAnnotation, [this, &d] {
        paletteColorLabelAnnotation_ =
            paletteViewColorLabelOptionFromRawValue(d.integerValue(qkey(keys::paletteColorLabelAnnotation)));
        emit paletteColorLabelAnnotationDidChange(paletteColorLabelAnnotation_);
    });

    // The edit view's appearance and everything coloured by it.
    addedSection_ = {
        qkey(keys::addedSectionLightColor), qkey(keys::addedSectionDarkColor), {}, {}, AssetColors::addedSection()};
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

    applicationIsDark_ = appearance_.isDark();
    on(keys::hostEditViewDarkMode, [this, &d] {
        hostEditViewDarkMode_ = d.boolValue(qkey(keys::hostEditViewDarkMode));
        readAppearance();
    });
    on(keys::comparisonActiveLayerOnly, [this, &d] {
        compareActiveLayerOnly_ = d.boolValue(qkey(keys::comparisonActiveLayerOnly));
        emit compareActiveLayerOnlyDidChange(compareActiveLayerOnly_);
    });
    auto pair = [this](ColorPair& colorPair, void (Preferences::*signal)(const QColor&)) {
        on(toStdString(colorPair.lightKey), [this, &colorPair, signal] { readColorKey(colorPair, false, signal); });
        on(toStdString(colorPair.darkKey), [this, &colorPair, signal] { readColorKey(colorPair, true, signal); });
    };
    pair(addedSection_, &Preferences::addedSectionColorDidChange);
    pair(deletedSection_, &Preferences::deletedSectionColorDidChange);
    pair(unchangedSection_, &Preferences::unchangedSectionColorDidChange);
    pair(baseOutline_, &Preferences::baseOutlineColorDidChange);
    on(keys::baseOutlineThickness, [this, &d] {
        baseOutlineThickness_ = std::clamp(d.doubleValue(qkey(keys::baseOutlineThickness)), 0.1, 99.9);
        emit baseOutlineThicknessDidChange(baseOutlineThickness_);
    });
    on(keys::baseOutlineStyle, [this, &d] {
        const qint64 raw = d.integerValue(qkey(keys::baseOutlineStyle));
        baseOutlineStyle_ = raw == 1 ? Style::dashed : raw == 2 ? Style::dotted : Style::solid;
        emit baseOutlineStyleDidChange(baseOutlineStyle_);
    });
    pair(compOutline_, &Preferences::compOutlineColorDidChange);
    on(keys::compOutlineThickness, [this, &d] {
        compOutlineThickness_ = std::clamp(d.doubleValue(qkey(keys::compOutlineThickness)), 0.1, 99.9);
        emit compOutlineThicknessDidChange(compOutlineThickness_);
    });
    on(keys::compOutlineStyle, [this, &d] {
        const qint64 raw = d.integerValue(qkey(keys::compOutlineStyle));
        compOutlineStyle_ = raw == 0 ? Style::solid : raw == 2 ? Style::dotted : Style::dashed;
        emit compOutlineStyleDidChange(compOutlineStyle_);
    });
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
        if (anchorDelivered_ && anchor == defaultLayoutAlignmentAnchor_) {
            return;
        }
        anchorDelivered_ = true;
        defaultLayoutAlignmentAnchor_ = anchor;
        emit defaultLayoutAlignmentAnchorDidChange(anchor);
        publishDefaultLayoutAlignment();
    });
    auto triggerReader = [this, &d] {
        const auto key = d.stringValue(qkey(keys::comparisonToolTriggerKey));
        if (!key) {
            return;
        }
        // A negative number is no modifier-flag mask: it means no temporary activation.
        const qint64 flags = d.integerValue(qkey(keys::comparisonToolTemporaryTriggerModifierFlags));
        comparisonToolTrigger_ = {toStdString(*key), flags < 0 ? 0 : static_cast<std::uint64_t>(flags)};
        emit comparisonToolTriggerDidChange(comparisonToolTrigger_);
    };
    on(keys::comparisonToolTriggerKey, triggerReader);
    on(keys::comparisonToolTemporaryTriggerModifierFlags, triggerReader);

    auto boolean = [this, &d](std::string_view key, bool Preferences::*field, void (Preferences::*signal)(bool)) {
        on(key, [this, &d, key, field, signal] {
            this->*field = d.boolValue(qkey(key));
            emit(this->*signal)(this->*field);
        });
    };
    auto number = [this, &d](std::string_view key, double Preferences::*field, void (Preferences::*signal)(double)) {
        on(key, [this, &d, key, field, signal] {
            this->*field = d.doubleValue(qkey(key));
            emit(this->*signal)(this->*field);
        });
    };
    boolean(keys::allowAccessingGitHub, &Preferences::allowAccessingGitHub_,
            &Preferences::allowAccessingGitHubDidChange);
    boolean(keys::allowAccessingGravatar, &Preferences::allowAccessingGravatar_,
            &Preferences::allowAccessingGravatarDidChange);
    boolean(keys::showStatusIndicatorsInFontView, &Preferences::showStatusIndicatorsInFontView_,
            &Preferences::showStatusIndicatorsInFontViewDidChange);
    boolean(keys::showStatusIndicatorsInEditView, &Preferences::showStatusIndicatorsInEditView_,
            &Preferences::showStatusIndicatorsInEditViewDidChange);
    number(keys::outlineDiffRowHeight, &Preferences::outlineDiffRowHeight_,
           &Preferences::outlineDiffRowHeightDidChange);
    number(keys::outlineDiffIndentSize, &Preferences::outlineDiffIndentSize_,
           &Preferences::outlineDiffIndentSizeDidChange);
    on(keys::outlineDiffIndentValue, [this, &d] {
        outlineDiffIndentValue_ =
            outlineDiffItemIndentationFromRawValue(d.integerValue(qkey(keys::outlineDiffIndentValue)))
                .value_or(OutlineDiffItemIndentation::reduced);
        emit outlineDiffIndentValueDidChange(outlineDiffIndentValue_);
    });
    boolean(keys::gitDiscardChangeAlertSuppression, &Preferences::gitDiscardChangeAlertSuppression_,
            &Preferences::gitDiscardChangeAlertSuppressionDidChange);
    on(keys::hostVisibleReporters, [this, &d] {
        visibleReporters_.clear();
        if (const auto list = d.stringListValue(qkey(keys::hostVisibleReporters))) {
            visibleReporters_ = QSet<QString>(list->begin(), list->end());
        }
        emit visibleReportersDidChange(visibleReporters_);
    });

    connect(&defaults_, &UserDefaults::valueDidChange, this, &Preferences::keyDidChange);
    connect(&appearance_, &ApplicationAppearance::appearanceDidChange, this, [this] {
        assertPreferencesOnMainThread();
        applicationIsDark_ = appearance_.isDark();
        readAppearance();
    });
}

void Preferences::readAppearance() {
    editViewAppearance_ = applicationIsDark_ && hostEditViewDarkMode_ ? Appearance::dark : Appearance::light;
    emit editViewAppearanceDidChange(editViewAppearance_);
    publishAppearanceDependents();
}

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

void Preferences::publishColor(ColorPair& pair, void (Preferences::*signal)(const QColor&)) {
    if (!pair.light || !pair.dark) {
        return;
    }
    pair.value = editViewAppearance_ == Appearance::dark ? *pair.dark : *pair.light;
    emit(this->*signal)(pair.value);
}

void Preferences::publishHostColor(HostColor& color, void (Preferences::*signal)(const QColor&)) {
    color.value = editViewAppearance_ == Appearance::dark ? color.dark.value_or(color.darkFallback)
                                                          : color.light.value_or(color.lightFallback);
    emit(this->*signal)(color.value);
}

void Preferences::publishGrouping() {
    paletteGrouping_ = paletteGroupingEnabled_ ? std::optional(paletteGroupingMode_) : std::nullopt;
    emit paletteGroupingDidChange(paletteGrouping_);
    publishTableFormat();
}

void Preferences::publishTableFormat() {
    paletteTableFormat_ = TableFormat::make(paletteGrouping_, paletteDateTimeSetting_);
    emit paletteTableFormatDidChange(paletteTableFormat_);
    publishSectionFormat();
}

void Preferences::publishSectionFormat() {
    if (!paletteRecordFormat_ || !paletteTableFormat_) {
        return;
    }
    paletteSectionFormat_ = SectionFormat{paletteRecordFormat_->baseSize};
    emit paletteSectionFormatDidChange(paletteSectionFormat_);
}

void Preferences::publishDefaultLayoutAlignment() {
    if (!anchorDelivered_) {
        return;
    }
    defaultLayoutAlignment_ = defaultLayerAlignmentEnabled_ ? LayoutAlignment::anchor(defaultLayoutAlignmentAnchor_)
                                                            : LayoutAlignment::coordinates();
    emit defaultLayoutAlignmentDidChange(defaultLayoutAlignment_);
}

std::optional<GraphQL::BearerToken> Preferences::gitHubAccessToken() const {
    const auto setting = defaults_.stringValue(qkey(keys::gitHubAccessToken));
    return setting ? GraphQL::BearerToken::fromSetting(toStdString(*setting)) : std::nullopt;
}

bool Preferences::gitHubLookupEnabled() const {
    return allowAccessingGitHub_ && gitHubAccessToken().has_value();
}

ComparisonTheme Preferences::comparisonTheme() const {
    return {addedSectionColor(),
            deletedSectionColor(),
            unchangedSectionColor(),
            {baseOutlineColor(), baseOutlineThickness_, baseOutlineStyle_},
            {compOutlineColor(), compOutlineThickness_, compOutlineStyle_}};
}

EditorTheme Preferences::editorTheme() const {
    return {canvasColor(), editViewAppearance_ == Appearance::dark ? ColorScheme::dark : ColorScheme::light};
}

} // namespace quorvel
