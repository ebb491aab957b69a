#pragma once

// The save panel's accessory of a proof export: which styles take part, which text the proof shows, rows or
// columns, and whether Font Proofer opens the document afterwards. Nothing is remembered between exports.
//
//     auto* options = new FontProoferOptions();
//     options->setStyleMenu(makeStyleMenu(*font, currentMaster));
//     options->setContentMenu(makeContentMenu(editViewText(controller), sampleTexts, *font));
//     … after the panel: options->exportProfile(), options->proofContent(), options->arrangementTag()
//
// Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QVariant>
#include <QWidget>

#include "Quorvel/proofer/ExportProfile.hpp"

class QCheckBox;
class QComboBox;
class QLabel;

namespace quorvel::host {
class GSFont;
class GSFontMaster;
class GSWindowController;
} // namespace quorvel::host

namespace quorvel::proofer {

/// One item of a pop-up menu.
struct MenuEntry {
    enum class Kind { item, separator, heading };
    Kind kind = Kind::item;
    std::string title;
    /// Shown after the title as " — subtitle", in order.
    std::vector<std::string> subtitles;
    std::string toolTip;
    int indentation = 0;
    bool enabled = true;
    /// What choosing the item means: an ExportProfile (style menu) or a QString (content menu).
    QVariant representedObject;

    /// The title as shown: the title followed by each subtitle.
    std::string displayTitle() const;
};

/// The text in a title: line feeds become spaces, then more than `limit` characters are cut to `limit` and "…".
[[nodiscard]] std::string displayForm(const std::string& text, std::size_t limit);

/// Current master, all masters, all instances, all active instances, then each master and instance by name.
[[nodiscard]] std::vector<MenuEntry> makeStyleMenu(const host::GSFont& font,
                                                   const std::shared_ptr<host::GSFontMaster>& currentMaster);
/// The characters of the active edit view's layers (layers without a glyph or a code point are skipped); none
/// without an edit view.
[[nodiscard]] std::string editViewText(const host::GSWindowController* controller);
/// The host's sample texts ("SampleTextsList": a list of dictionaries with "name" and "text").
[[nodiscard]] QVariant hostSampleTexts();
/// The current edit-view text (when there is one), "Hello World!", then each sample text with its lines; the
/// sample texts are converted against the font. A malformed list adds no sample text.
[[nodiscard]] std::vector<MenuEntry> makeContentMenu(const std::string& editViewText, const QVariant& sampleTexts,
                                                     const host::GSFont& font);
/// The localized "Hello World!".
[[nodiscard]] std::string defaultProofContent();

class FontProoferOptions : public QWidget {
    Q_OBJECT

public:
    explicit FontProoferOptions(QWidget* parent = nullptr);

    void setStyleMenu(const std::vector<MenuEntry>& entries);
    void setContentMenu(const std::vector<MenuEntry>& entries);

    /// The chosen style item's profile; none when nothing is chosen or it holds no profile.
    std::optional<ExportProfile> exportProfile() const;
    /// The chosen content item's text, else the default text.
    std::string proofContent() const;
    /// 0 for rows, 1 for columns.
    int arrangementTag() const;
    bool openInFontProofer() const;

    QComboBox* stylePicker() const { return stylePicker_; }
    QComboBox* contentPicker() const { return contentPicker_; }
    QComboBox* arrangementPicker() const { return arrangementPicker_; }
    QCheckBox* openInFontProoferCheckbox() const { return openInFontProoferCheckbox_; }

private:
    QLabel* styleLabel_;
    QComboBox* stylePicker_;
    QLabel* contentLabel_;
    QComboBox* contentPicker_;
    QLabel* arrangementLabel_;
    QComboBox* arrangementPicker_;
    QCheckBox* openInFontProoferCheckbox_;
};

} // namespace quorvel::proofer
