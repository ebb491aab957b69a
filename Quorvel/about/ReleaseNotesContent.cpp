// The release notes built into the plug-in, the fade gradient of their list, and the pieces of a note and its date.

#include "Quorvel/about/ReleaseNotes.hpp"

#include <array>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Quorvel/about/Credits.hpp"

namespace quorvel::about {

namespace {

using Note = ReleaseNotes::VersionView::Note;

// Turns one literal entry into a view whose notes start out without a translation. The number is
// decoded as UTF-8, and the date counts seconds since 1970, the unit longDateText takes.
ReleaseNotes::VersionView version(const char* number, std::int64_t date, std::initializer_list<QString> notes) {
    ReleaseNotes::VersionView view{QString::fromUtf8(number), date, {}};
    for (const auto& message : notes) {
        // The empty second member marks the note as untranslated; Note::translated later returns a
        // copy with that member filled.
        view.notes.push_back(Note{message, std::nullopt});
    }
    return view;
}

// Takes the name and its Latin form from the credits record, so this note changes along with that
// record. The Latin form is optional, and value_or supplies an empty string instead of reading an
// absent value.
QString translatorCredit() {
    const auto translator = credits::traditionalChineseLocalizer();
    return QStringLiteral("Traditional Chinese localization by ") + translator.title + QStringLiteral(" (") +
           translator.romanizedTitle.value_or(QString()) + QStringLiteral(").");
}

} // namespace

// The list is built on the first call and lives until the process ends, so the returned reference
// stays valid and later calls cost nothing. translatorCredit therefore runs once, during that
// first call. Entries run from newest to oldest with falling dates; nothing here sorts them, so a
// new release has to be written at the top. The list is const: a caller that wants translated
// notes works on its own copy.
const std::vector<ReleaseNotes::VersionView>& ReleaseNotes::builtInVersions() {
    static const std::vector<VersionView> versions{
        version("0.11.1", 1750953187,
                {QStringLiteral("Fixes sorting of palette records. Now, the committer date is used as the primary "
                                "sorting criterion."),
                 QStringLiteral("Fixes a crash when switching between windows.")}),
        version("0.11.0", 1750710229,
                {QStringLiteral("The fontinfo.plist file of Glyphs Packages is split into “virtual files” for the "
                                "font, masters, exports, kerning, and other info."),
                 QStringLiteral("The working copy preview now uses the italic angle."),
                 QStringLiteral("Adds separate Info box icons for modified layers and modified glyphs (indicating "
                                "that the current layer is not modified)."),
                 QStringLiteral("Adds discarding support to layer bounds metrics."),
                 QStringLiteral("Fixes writing files with unconventional formatting."),
                 QStringLiteral("Fixes the table column width of the working copy diff view.")}),
        version("0.10.3", 1749045177,
                {QStringLiteral("Fixes crash when opening a document under specific circumstances.")}),
        version("0.10.2", 1747865367,
                {QStringLiteral("Fixes `qv_glyph_changeset_of_record` Python API."),
                 QStringLiteral("Adds `qv_raw_glyph_changeset_of_record` to Python API."),
                 QStringLiteral("Handle the file of a document getting moved to the trash.")}),
        version("0.10.1", 1746979523,
                {QStringLiteral("The working copy preview now displays nodes using the appropriate node icon "
                                "(circle, square, diamond)."),
                 QStringLiteral("When restoring a glyph as a replacement (not as an alternative), components of this "
                                "glyph are now reconfigured to point to the newly restored glyph, not its backup "
                                "copy.")}),
        version("0.10.0", 1746483421,
                {QStringLiteral("Adds highlighting to the working copy preview that reflects the selected rows from "
                                "the diff table below."),
                 QStringLiteral("The working copy preview now displays the layer corresponding to the selected rows "
                                "instead of the first changed layer of the glyph."),
                 QStringLiteral("When opening a new tab with the changed glyphs or layers of a version, now there are "
                                "also options to separately consider just added or modified glyphs/layers."),
                 QStringLiteral("Fixes an issue where an incorrect glyph layer could be shown in the working copy "
                                "preview."),
                 QStringLiteral("Fixes an issue that would prevent creating a new version when all files were "
                                "staged."),
                 QStringLiteral("Completes Italian and Simplified Chinese localization.")}),
        version("0.9.8", 1745359413,
                {QStringLiteral("Multiple files can now be selected in the repository file list."),
                 QStringLiteral("Comparing glyphs and font info in the working copy view is now faster."),
                 QStringLiteral("Fixes display of the file list filter field in dark appearance."),
                 QStringLiteral("Improves localization for German, Italian, and Traditional Chinese."),
                 QStringLiteral("Now includes more extensive release notes, including for past versions.")}),
        version("0.9.7", 1744721043,
                {translatorCredit(),
                 QStringLiteral("A new filter field below the file list can be used to filter for files and glyphs "
                                "by name."),
                 QStringLiteral("A new “Show only staged changes” button allows focusing on the files which are "
                                "(partially) staged.")}),
        version("0.9.6", 1743633101,
                {QStringLiteral("Fixes an issue where restoring glyphs and layers might cause a crash on the latest "
                                "cutting-edge Glyphs version (3408).")}),
        version("0.9.5", 1743414295,
                {QStringLiteral("Commits can now be created by pressing ⌘⏎ in either the subject or details text "
                                "field."),
                 QStringLiteral("The split view in a glyph diff now remembers its height.")}),
        version("0.9.4", 1743081834, {QStringLiteral("Fixes Python API `RestorationInfo.info_for(element)`.")}),
        version("0.9.3", 1743012621,
                {QStringLiteral("Fixes drawing diff for zero-width layers."),
                 QStringLiteral("Adds the option to show the color label of the active glyph and/or layer for each "
                                "version in the palette.")}),
        version("0.9.2", 1743012490,
                {QStringLiteral("Fixes handling of special glyph names."),
                 QStringLiteral("Adds menu items in *File* → *Quorvel* to open the changed glyphs/layers in a new "
                                "tab.")}),
        version(
            "0.9.1", 1743012372,
            {QStringLiteral("More refined structured diff view."), QStringLiteral("Fix crash on old macOS versions.")}),
        version("0.9.0", 1743012241, {QStringLiteral("Initial public beta.")}),
    };
    return versions;
}

// Both numbers of a stop rise from 0 to 1 across the list, but between the ends the second stays
// below the first, so the curve sags under a straight line: at 0.41 it has reached 0.26, and it
// gets to 0.5 at 0.71. Keep the stops in rising order when changing them.
std::span<const ReleaseNotes::GradientStop> ReleaseNotes::fadeGradient() {
    // Static storage is what lets the function return a span: the span owns nothing, and over an
    // ordinary local array it would dangle as soon as the function returned.
    static constexpr std::array<GradientStop, 7> stops{{
        {0, 0},
        {0.41, 0.26},
        {0.58, 0.39},
        {0.71, 0.5},
        {0.82, 0.61},
        {0.91, 0.74},
        {1, 1},
    }};
    return stops;
}

// Leaves this note alone and returns a new one. A response in English, whatever its region
// ("en-GB" gives "en"), returns the note as it was, since the notes are written in English. With
// "zh-Hans" the copy keeps the original message and gains a translation carrying the code "zh" and
// the translated text.
Note Note::translated(const TranslationResponse& response) const {
    // A response that names no language gives no code. An empty optional never equals "en", so
    // such a text is still taken as a translation, stored without a code.
    const auto code = response.targetLanguage ? languageCode(*response.targetLanguage) : std::nullopt;
    if (code == QStringLiteral("en")) {
        return *this;
    }
    return Note{message, Translation{code, response.targetText}};
}

// Formats the day in ICU's long style. An empty locale or time zone means the process default, and
// passing both makes the result independent of the machine's settings. The zone matters even
// though no time is shown, because the same second can fall on different days in two zones.
QString longDateText(std::int64_t secondsSince1970, const std::string& locale, const std::string& timeZone) {
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    // The factory hands over ownership and can return null, in which case the caller gets an empty
    // string.
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, where));
    if (!format) {
        return {};
    }
    if (!timeZone.empty()) {
        // adoptTimeZone takes ownership of the zone, so it must not be deleted here. For an
        // identifier ICU does not know, createTimeZone returns a zone that behaves like GMT, not
        // null.
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    }
    icu::UnicodeString text;
    // ICU counts milliseconds in a double: 1750953187 seconds become 1750953187000. Casting before
    // multiplying keeps the product out of integer arithmetic.
    format->format(static_cast<UDate>(secondsSince1970) * 1000.0, text);
    // Both libraries store UTF-16, so the units are copied without conversion. The length is
    // passed because ICU's buffer need not end in a null, and the copy outlives the local text.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace quorvel::about
