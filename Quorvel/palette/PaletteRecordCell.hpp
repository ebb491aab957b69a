#pragma once

// How the versions table draws its rows: a version as the author's picture, the date and time columns, the commit
// subject with glyph names, code points and code set off, and a colour-label swatch of the active glyph or
// layer; a section as its date; a spacer as a small gap. Every length is a multiple of the palette font size.

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include "Quorvel/model/PaletteSettings.hpp"
#include "Quorvel/model/Record.hpp"

namespace quorvel::core {
class Session;
}

namespace quorvel::palette {

class TablePresentation;

/// The QFont of a palette font description (features cannot be applied by Qt 6.4; the width becomes the stretch).
QFont makeFont(const FontDescription& description);

/// The formats of a commit subject: glyph names ("/a.sc") in the glyph-name font with the slash dimmed, code
/// points ("U+00E9") in the code-point font, code spans in the code font with the backticks dimmed. Ranges are in
/// UTF-16 units of the subject; the text itself is never changed.
QList<QTextLayout::FormatRange> commitMessageFormats(const QString& subject, const RecordFormat& format,
                                                     const QColor& dimmed);

/// The subject as laid out: a word joiner (U+2060) after the slash of each glyph name, so that a line never
/// breaks between "/" and the name, and a break opportunity (U+200B) after each ".", "_" and "-" inside a name, so
/// that a name too long for a line breaks there rather than anywhere; `formats` (ranges in the subject) are moved to
/// match.
QString keepingGlyphNamesWhole(const QString& subject, QList<QTextLayout::FormatRange>& formats);

/// The side of a profile picture at the palette's base size: 1.2, 1.44 or 1.728 times the base, rounded.
int profilePictureSide(ProfilePicture::Size size, double base);
/// The vertical padding factor of a row by spacing; a compact row holds nothing but a subject that may wrap.
double rowPaddingFactor(const RowSpacing& spacing, bool isCompact);
/// The two halves of the colour-label swatch; none when the option and the labels give no swatch.
std::optional<std::pair<std::optional<QColor>, std::optional<QColor>>>
swatchColors(std::optional<PaletteViewColorLabelOption> option, const std::optional<QColor>& glyph,
             const std::optional<QColor>& layer);
/// The row's tool tip: "name <address>", the committer date (long date, time), the summary.
QString recordToolTip(const Record& record);

class PaletteRecordCell final : public QStyledItemDelegate {
    Q_OBJECT

public:
    /// Draws a picture for a profile into a square; set by the palette when pictures are available.
    using PicturePainter = std::function<void(QPainter&, const QRect&, const Profile&)>;

    PaletteRecordCell(std::weak_ptr<core::Session> session, TablePresentation& presentation, QObject* parent = nullptr);

    void setPicturePainter(PicturePainter painter) { picturePainter_ = std::move(painter); }
    /// The row whose context menu is open: outlined in the accent colour until it is set to none.
    void setContextMenuRow(std::optional<int> row) { contextMenuRow_ = row; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    /// Whether rows show the author's picture under the current settings.
    bool isShowingPicture() const;

private:
    struct Layout;
    Layout layout(const Record& record, int width) const;

    std::weak_ptr<core::Session> session_;
    TablePresentation& presentation_;
    PicturePainter picturePainter_;
    std::optional<int> contextMenuRow_;
};

} // namespace quorvel::palette
