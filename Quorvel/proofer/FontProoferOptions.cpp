/*
 * Fills the pop-ups of the proof export's options and reads the choices back. makeStyleMenu and
 * makeContentMenu build plain lists of entries, in which each item that can be chosen carries its
 * meaning as a QVariant: an ExportProfile or a text. The widget's setters pass the lists to fill,
 * which turns them into combo box rows with that QVariant as the row's data. After the panel,
 * exportProfile, proofContent and arrangementTag read the data of the current row, so the shown
 * titles can be shortened, quoted or translated without changing what is exported.
 */
#include "Quorvel/proofer/FontProoferOptions.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QStandardItemModel>

#include "Quorvel/model/QtText.hpp"
#include "Quorvel/proofer/ProoferStrings.hpp"
#include "Quorvel/proofer/SampleTextConversion.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSInstance.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel::proofer {

namespace {

// The quote marks come from the localized pattern, so a translation can bring its own. The text
// takes the place of %@.
std::string quoted(const std::string& text) {
    return quorvel::strings::formatted(quorvel::strings::standard().text("string.quoted", "\u201c%@\u201d"), text);
}

// Turns a written-out backslash and n into one real line feed, so the four characters A,
// backslash, n, B become three. The search goes on one position further, behind the line feed just
// put in.
std::string replacingEscapedLineBreaks(std::string text) {
    for (auto at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
        // The count-and-character form: GCC 12 reports a false -Wrestrict for the string-literal one at -O2.
        text.replace(at, 2, 1, '\n');
    }
    return text;
}

MenuEntry separator() {
    return {MenuEntry::Kind::separator, {}, {}, {}, 0, false, {}};
}

// The object is what the widget hands back when this row is chosen; the title is for display only.
MenuEntry item(std::string title, QVariant object, int indentation = 0) {
    return {MenuEntry::Kind::item, std::move(title), {}, {}, indentation, true, std::move(object)};
}

// Holds no object and is disabled: a heading names the rows below it and must not be taken for a
// choice.
MenuEntry heading(const std::string& title) {
    return {MenuEntry::Kind::heading, title, {}, {}, 0, false, {}};
}

QVariant profileObject(ExportProfile profile) {
    return QVariant::fromValue(std::move(profile));
}

QVariant textObject(const std::string& text) {
    return QVariant(toQString(text));
}

// Replaces whatever the box held, so an earlier choice is lost. Row numbers equal entry positions,
// since each entry adds exactly one row, separators included.
void fill(QComboBox& box, const std::vector<MenuEntry>& entries) {
    box.clear();
    // Flags and fonts of single rows can be set only through the standard item model that a
    // QComboBox uses by default. With another model the cast gives null and the rows keep their
    // plain look.
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    for (const auto& entry : entries) {
        if (entry.kind == MenuEntry::Kind::separator) {
            // Qt makes a separator row neither enabled nor selectable, so the selection loop at
            // the end passes over it without further work here.
            box.insertSeparator(box.count());
            continue;
        }
        // Four spaces for each level: an entry with indentation 1 starts four spaces in, which
        // sets masters and instances apart from their heading.
        const auto title = QString(entry.indentation * 4, QChar(' ')) + toQString(entry.displayTitle());
        box.addItem(title, entry.representedObject);
        const int row = box.count() - 1;
        if (!entry.toolTip.empty()) {
            box.setItemData(row, toQString(entry.toolTip), Qt::ToolTipRole);
        }
        // An item view takes a row as a choice by its flags, so both are cleared. Other flags of
        // the row stay as they were.
        if (model && (!entry.enabled || entry.kind == MenuEntry::Kind::heading)) {
            model->item(row)->setFlags(model->item(row)->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            if (entry.kind == MenuEntry::Kind::heading) {
                auto font = box.font();
                font.setWeight(QFont::DemiBold);
                model->item(row)->setFont(font);
            }
        }
    }
    // The first item that can be chosen, as a pop-up starts.
    for (int row = 0; row < box.count(); ++row) {
        // Qt selects the first row added to an empty box by itself, even one that is disabled
        // afterwards; this loop moves the selection to an enabled row. If no row is enabled, the
        // selection stays as Qt left it.
        if (!model || (model->item(row)->flags() & Qt::ItemIsEnabled)) {
            box.setCurrentIndex(row);
            break;
        }
    }
}

} // namespace

// The pattern is applied once for each subtitle, so with the default one "Bold" with the subtitles
// "a" and "b" reads "Bold — a — b".
std::string MenuEntry::displayTitle() const {
    std::string text = title;
    for (const auto& subtitle : subtitles) {
        text += quorvel::strings::formatted(quorvel::strings::standard().text("separator.subtitle", " \u2014 %@"),
                                            subtitle);
    }
    return text;
}

// Counts Unicode code points rather than bytes or UTF-16 units, so the cut cannot split a
// character outside the basic plane. With a limit of 25, a text of 25 stays whole and one of 26
// becomes its first 25 and the ellipsis, 26 in all.
std::string displayForm(const std::string& text, std::size_t limit) {
    auto characters = QString::fromStdString(text).replace(QChar('\n'), QChar(' ')).toUcs4();
    if (static_cast<std::size_t>(characters.size()) <= limit) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), characters.size())
            .toStdString();
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), qsizetype(limit))
               .toStdString() +
           "\u2026";
}

std::vector<MenuEntry> makeStyleMenu(const host::GSFont& font,
                                     const std::shared_ptr<host::GSFontMaster>& currentMaster) {
    using Kind = ExportProfile::Kind;
    std::vector<MenuEntry> entries;
    // The first entry is an item, so fill preselects the current master. It stays available
    // without a current master and then merely lacks the name as subtitle.
    auto current =
        item(strings::text("export-styles.option.master.current"), profileObject(ExportProfile(Kind::selectedMaster)));
    if (currentMaster) {
        current.subtitles.push_back(currentMaster->name());
    }
    entries.push_back(current);
    entries.push_back(separator());
    entries.push_back(
        item(strings::text("export-styles.option.all-masters"), profileObject(ExportProfile(Kind::allMasters))));
    entries.push_back(
        item(strings::text("export-styles.option.all-instances"), profileObject(ExportProfile(Kind::allInstances))));
    entries.push_back(item(strings::text("export-styles.option.all-instances.active"),
                           profileObject(ExportProfile(Kind::allActiveInstances))));
    entries.push_back(separator());
    entries.push_back(heading(strings::text("export-styles.section.masters.title")));
    // Each row carries the master itself rather than its name, so two masters with the same name
    // remain different choices.
    for (const auto& master : font.fontMasters()) {
        entries.push_back(item(master->name(), profileObject(ExportProfile::forMaster(master)), 1));
    }
    entries.push_back(separator());
    entries.push_back(heading(strings::text("export-styles.section.instances.title")));
    // Inactive and variable instances are listed too and can be chosen; their subtitles only tell
    // them apart. An instance that is both gets the two notes in this order.
    for (const auto& instance : font.instances()) {
        auto entry = item(instance->name(), profileObject(ExportProfile::forInstance(instance)), 1);
        if (!instance->exports()) {
            entry.subtitles.push_back(strings::text("separator.title-and-subtitle"));
        }
        if (instance->type() == host::GSInstance::Type::variable) {
            entry.subtitles.push_back(strings::text("export-styles.note.is-variable-font"));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// A missing controller, edit view or graphic view gives an empty text, which makeContentMenu takes
// as a reason to leave out the edit view's item.
std::string editViewText(const host::GSWindowController* controller) {
    const auto* editView = controller ? controller->activeEditViewController() : nullptr;
    if (!editView || !editView->graphicView()) {
        return {};
    }
    std::string text;
    for (const auto& layer : editView->graphicView()->layers()) {
        const auto glyph = layer ? layer->parent() : nullptr;
        if (glyph) {
            // Characters are joined in layer order. A glyph without a character adds nothing, so
            // the text can be shorter than the line of layers.
            text += characterText(glyph->unicodeChar()).value_or("");
        }
    }
    return text;
}

// The value is returned as stored, unchecked; makeContentMenu tests its shape.
QVariant hostSampleTexts() {
    return host::GSApplication::shared().defaultsValue(QStringLiteral("SampleTextsList"));
}

std::string defaultProofContent() {
    return strings::text("export-text.option.default-text.ascii");
}

// The order of entries decides the preselection: the edit view's text when there is one, otherwise
// the default text. The font is used for converting the sample texts alone.
std::vector<MenuEntry> makeContentMenu(const std::string& currentText, const QVariant& sampleTexts,
                                       const host::GSFont& font) {
    std::vector<MenuEntry> entries;
    if (!currentText.empty()) {
        auto entry = item(strings::text("export-text.option.edit-view"), textObject(currentText));
        // The title shows at most 25 characters, while the tool tip and the item's object keep the
        // whole text.
        entry.subtitles.push_back(quoted(displayForm(currentText, 25)));
        entry.toolTip = currentText;
        entries.push_back(std::move(entry));
    }
    const auto defaultText = defaultProofContent();
    auto hello = item(quoted(defaultText), textObject(defaultText));
    hello.toolTip = defaultText;
    entries.push_back(std::move(hello));

    // Every element must be a dictionary of texts, else no sample text is offered.
    const auto list = sampleTexts.toList();
    if (!sampleTexts.isValid() || sampleTexts.typeId() != QMetaType::QVariantList) {
        return entries;
    }
    // All elements are checked and collected before the first is converted. One wrong element
    // therefore leaves the menu with the entries above, not with half of the sample texts.
    std::vector<QVariantMap> dictionaries;
    for (const auto& element : list) {
        if (element.typeId() != QMetaType::QVariantMap) {
            return entries;
        }
        const auto dictionary = element.toMap();
        for (const auto& value : dictionary) {
            if (value.typeId() != QMetaType::QString) {
                return entries;
            }
        }
        dictionaries.push_back(dictionary);
    }
    SampleTextConversion conversion(font);
    for (const auto& dictionary : dictionaries) {
        // A dictionary of texts that lacks a name or a text is passed over alone; the others are
        // still offered.
        if (dictionary.isEmpty() || !dictionary.contains("name") || !dictionary.contains("text")) {
            continue;
        }
        const auto converted = conversion.convert(dictionary.value("text").toString().toStdString());
        // The whole text gets its written-out line breaks replaced, but the loop below splits the
        // text from before that step. Only real line feeds therefore start a new line item.
        const auto full = replacingEscapedLineBreaks(converted);
        entries.push_back(separator());
        auto named = item(dictionary.value("name").toString().toStdString(), textObject(full));
        named.toolTip = full;
        entries.push_back(std::move(named));
        std::size_t start = 0;
        // Walks the lines of the converted text: "AB", an empty line and "CD" give the items "AB"
        // and "CD", as an empty line has end equal to start. After the last line, end is the size
        // and start goes one beyond it, which ends the loop.
        while (start <= converted.size()) {
            auto end = converted.find('\n', start);
            if (end == std::string::npos) {
                end = converted.size();
            }
            if (end > start) {
                // A written-out break inside the line becomes a real one here, so the item can set
                // several lines; displayForm shows it as a space in the title.
                const auto line = replacingEscapedLineBreaks(converted.substr(start, end - start));
                auto lineItem = item(quoted(displayForm(line, 40)), textObject(line), 1);
                lineItem.toolTip = line;
                entries.push_back(std::move(lineItem));
            }
            start = end + 1;
        }
    }
    return entries;
}

// All controls are children of this widget, so Qt deletes them with it. The style and content
// pickers stay empty until their setters are called.
FontProoferOptions::FontProoferOptions(QWidget* parent)
    : QWidget(parent), styleLabel_(new QLabel(toQString(strings::text("proof-options.style.label")), this)),
      stylePicker_(new QComboBox(this)),
      contentLabel_(new QLabel(toQString(strings::text("proof-options.content.label")), this)),
      contentPicker_(new QComboBox(this)),
      arrangementLabel_(new QLabel(toQString(strings::text("proof-options.arrangement.label")), this)),
      arrangementPicker_(new QComboBox(this)),
      openInFontProoferCheckbox_(
          new QCheckBox(toQString(strings::text("proof-options.open-in-font-proofer.title")), this)) {
    // The data, not the row or title, is the tag that arrangementTag returns: 0 for rows, which is
    // preselected as the first item, and 1 for columns.
    arrangementPicker_->addItem(toQString(strings::text("proof-options.arrangement.option.rows.title")), 0);
    arrangementPicker_->addItem(toQString(strings::text("proof-options.arrangement.option.columns.title")), 1);
    openInFontProoferCheckbox_->setChecked(true);
    auto* layout = new QFormLayout(this);
    layout->addRow(styleLabel_, stylePicker_);
    layout->addRow(contentLabel_, contentPicker_);
    layout->addRow(arrangementLabel_, arrangementPicker_);
    layout->addRow(QString(), openInFontProoferCheckbox_);
}

void FontProoferOptions::setStyleMenu(const std::vector<MenuEntry>& entries) {
    fill(*stylePicker_, entries);
}

void FontProoferOptions::setContentMenu(const std::vector<MenuEntry>& entries) {
    fill(*contentPicker_, entries);
}

// Before setStyleMenu, or when only rows without a profile exist, there is no profile to return.
// The exact type is compared first, because value() would otherwise give a default-made profile
// for foreign data.
std::optional<ExportProfile> FontProoferOptions::exportProfile() const {
    const auto data = stylePicker_->currentData();
    if (stylePicker_->currentIndex() < 0 || data.metaType() != QMetaType::fromType<ExportProfile>()) {
        return std::nullopt;
    }
    return data.value<ExportProfile>();
}

// Falls back to the default text for an empty picker or a row without a text, so a caller needs no
// check of its own.
std::string FontProoferOptions::proofContent() const {
    const auto data = contentPicker_->currentData();
    if (contentPicker_->currentIndex() < 0 || data.typeId() != QMetaType::QString) {
        return defaultProofContent();
    }
    return data.toString().toStdString();
}

int FontProoferOptions::arrangementTag() const {
    return arrangementPicker_->currentData().toInt();
}

bool FontProoferOptions::openInFontProofer() const {
    return openInFontProoferCheckbox_->isChecked();
}

} // namespace quorvel::proofer
