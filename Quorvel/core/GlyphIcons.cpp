/*
 * Makes icons for glyphs, either from a font's master layer or from the Unicode character that a
 * glyph name stands for. A file request first becomes a glyph name and, if possible, an open
 * document; the name is then tried in the live font, in the font's HEAD snapshot and finally as a
 * character. Stamps follow the first two of these steps, so they describe the layer the icon would
 * draw. The outlines are collected when an icon is made, but painting waits until it is shown.
 */
#include "Quorvel/core/GlyphIcons.hpp"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include "Quorvel/core/Session.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/Precondition.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyphsInfo.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"

namespace quorvel::core {

namespace {

// Draws on demand, at the size it is shown: making the icon renders nothing.
class DrawnIconEngine : public QIconEngine {
public:
    using Draw = std::function<void(QPainter&, const QRectF&)>;
    // `size` is just what availableSizes reports. Painting goes by the rectangle it is given and
    // actualSize accepts any request, so the icon scales without a fixed raster.
    DrawnIconEngine(QSize size, Draw draw) : size_(size), draw_(std::move(draw)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        draw_(*painter, QRectF(rect));
        painter->restore();
    }
    // The pixmap is cleared first because a new QPixmap has undefined contents, and the drawing
    // does not cover its whole area.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {size_}; }
    // QIcon clones its engine when a shared icon is detached; the copy carries its own drawing
    // function with whatever that captured.
    QIconEngine* clone() const override { return new DrawnIconEngine(size_, draw_); }
    QString key() const override { return QStringLiteral("quorvel.drawn"); }

private:
    QSize size_;
    Draw draw_;
};

QIcon drawnIcon(double edgeLength, DrawnIconEngine::Draw draw) {
    // Rounded to whole pixels and at least 1: an edge of 17.6 gives 18, and 0.3 gives 1 instead of
    // an empty size. QIcon takes ownership of the engine.
    const int side = std::max(1, static_cast<int>(std::lround(edgeLength)));
    return QIcon(new DrawnIconEngine(QSize(side, side), std::move(draw)));
}

// A glyph file name marks reserved device names and capital letters with underscores; these are they.
const QRegularExpression& glyphFileNamePattern() {
    // "A_E_" becomes "AE", and "_con.alt" becomes "con.alt". "T__h" becomes "T_h", because the
    // second underscore follows an underscore and not a capital. "f_i" and "_cons" stay as they
    // are: the reserved name must end at a dot or at the end of the text.
    static const QRegularExpression pattern(R"(
          (?: ^ | (?<=\.) ) _ (?= (?i: AUX | CLOCK\$ | CON | COM[1-9] | LPT[1-9] | NUL | PRN ) (?: \. | $ ) )
        | (?<=[A-Z]) _
    )",
                                            QRegularExpression::ExtendedPatternSyntaxOption);
    return pattern;
}

std::optional<std::string> beforeFirstDot(std::string_view name) {
    const auto dot = name.find('.');
    return dot == std::string_view::npos ? std::nullopt : std::optional(std::string(name.substr(0, dot)));
}

// The whole name goes first, so a suffixed name with a character of its own keeps it; otherwise
// "a.sc.alt" falls back to "a". A name without a dot is not looked up a second time.
std::optional<QIcon> characterIconOrBase(std::string_view name) {
    if (auto icon = characterIcon(name)) {
        return icon;
    }
    if (const auto base = beforeFirstDot(name)) {
        return characterIcon(*base);
    }
    return std::nullopt;
}

// Qt lays out these scripts only with a font whose OpenType tables cover them, and tells the terminal about every
// installed font it tries in vain; their fonts are the ones the font database lists for the writing system.
std::optional<QFontDatabase::WritingSystem> shapedWritingSystem(char32_t scalar) {
    switch (QChar::script(scalar)) {
    case QChar::Script_Syriac: return QFontDatabase::Syriac;
    case QChar::Script_Thaana: return QFontDatabase::Thaana;
    case QChar::Script_Devanagari: return QFontDatabase::Devanagari;
    case QChar::Script_Bengali: return QFontDatabase::Bengali;
    case QChar::Script_Gurmukhi: return QFontDatabase::Gurmukhi;
    case QChar::Script_Gujarati: return QFontDatabase::Gujarati;
    case QChar::Script_Oriya: return QFontDatabase::Oriya;
    case QChar::Script_Tamil: return QFontDatabase::Tamil;
    case QChar::Script_Telugu: return QFontDatabase::Telugu;
    case QChar::Script_Kannada: return QFontDatabase::Kannada;
    case QChar::Script_Malayalam: return QFontDatabase::Malayalam;
    case QChar::Script_Sinhala: return QFontDatabase::Sinhala;
    case QChar::Script_Khmer: return QFontDatabase::Khmer;
    case QChar::Script_Nko: return QFontDatabase::Nko;
    default: return std::nullopt;
    }
}

// The character's own glyph from the first of the fonts whose character map has it: an icon shows one character,
// so nothing needs shaping.
QPainterPath mappedCharacterPath(char32_t scalar, const QFont& font, QFontDatabase::WritingSystem system,
                                 double& descent) {
    const QString text = QString::fromUcs4(&scalar, 1);
    QStringList families{font.family()};
    // The requested font's own family stays first, so the listed ones serve as fallbacks in the
    // database's order.
    families += QFontDatabase::families(system);
    for (const auto& family : families) {
        QFont candidate(font);
        candidate.setFamily(family);
        const QRawFont raw = QRawFont::fromFont(candidate);
        if (!raw.isValid() || !raw.supportsCharacter(scalar)) {
            continue;
        }
        const auto indexes = raw.glyphIndexesForString(text);
        // Index 0 is the missing-character glyph; such a font is passed over and the next family
        // is tried.
        if (!indexes.isEmpty() && indexes.front() != 0) {
            descent = raw.descent();
            return raw.pathForGlyph(indexes.front());
        }
    }
    return {};
}

// The outline of the first glyph the text layout sets for the character, its descender line at y = 0 and its
// ascent upward in y-down coordinates; empty when there is none.
QPainterPath characterPath(char32_t scalar, const QFont& font, double& descent) {
    if (const auto system = shapedWritingSystem(scalar)) {
        return mappedCharacterPath(scalar, font, *system, descent);
    }
    const QString text = QString::fromUcs4(&scalar, 1);
    QTextLayout layout(text, font);
    // QTextLayout has glyph runs only after a line has been created between beginLayout and
    // endLayout.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const auto& run : layout.glyphRuns()) {
        const auto indexes = run.glyphIndexes();
        // Index 0 is the font's stand-in for a missing character, not the character's outline.
        if (!indexes.isEmpty() && indexes.front() != 0) {
            // Taken from the run's font, which may be a fallback with other metrics than the
            // requested `font`.
            descent = run.rawFont().descent();
            return run.rawFont().pathForGlyph(indexes.front());
        }
        break;
    }
    return {};
}

// The glyph and its layer that an icon draws: of the master named "Regular", else of the default master.
std::pair<std::shared_ptr<host::GSGlyph>, std::shared_ptr<host::GSLayer>> masterLayerOf(std::string_view glyphName,
                                                                                        const host::GSFont& font) {
    auto glyph = font.localGlyphForName(glyphName);
    if (!glyph) {
        return {};
    }
    std::shared_ptr<host::GSFontMaster> master;
    for (const auto& candidate : font.fontMasters()) {
        if (candidate && candidate->name() == "Regular") {
            master = candidate;
            break;
        }
    }
    if (!master) {
        master = font.defaultFontMaster(0);
    }
    // The glyph can exist while this layer does not; callers therefore test the layer and not the
    // glyph.
    auto layer = glyph->layerForId(master ? master->id() : std::string());
    return {std::move(glyph), std::move(layer)};
}

// The master layer's stamp; nothing without glyph or layer.
std::optional<GlyphIconStamp> masterLayerStamp(std::string_view glyphName, const host::GSFont& font) {
    const auto [glyph, layer] = masterLayerOf(glyphName, font);
    if (!layer) {
        return std::nullopt;
    }
    // Besides the glyph's own change count, the stamp holds what else places and scales the
    // picture: which layer is drawn, its descender and the units per em.
    GlyphIconStamp stamp{{glyph->changeCount()}, layer->layerId(), layer->descender(), font.unitsPerEm()};
    // An edit of a component's glyph changes the picture but not the composite's count. The depth bound stops a
    // font whose components draw each other.
    constexpr int deepestComponent = 8;
    // Passed to itself as `self`, since a lambda cannot name itself. Counts are added depth first,
    // a base before its own components.
    auto addComponents = [&](const host::GSLayer& drawn, int depth, auto& self) -> void {
        for (const auto& component : drawn.components()) {
            if (const auto base = component->component()) {
                stamp.changeCounts.push_back(base->changeCount());
                // Components at depth 8 are still counted but not entered. A glyph whose single
                // component is itself thus ends with nine counts: its own and eight from the
                // descent.
                if (const auto baseLayer = component->componentLayer(); baseLayer && depth < deepestComponent) {
                    self(*baseLayer, depth + 1, self);
                }
            }
        }
    };
    addComponents(*layer, 1, addComponents);
    return stamp;
}

// The font's HEAD snapshot, when its session has one loaded.
template <class Body> auto withHeadFont(const host::GSFont& font, Body&& body) -> decltype(body(font)) {
    // `body` must return an optional, because a missing session, a snapshot that is not available
    // or one without a font all end in nullopt. It runs inside withValue, so its result must not
    // refer to the head font.
    if (const auto session = sessionOfFont(font)) {
        const auto state = session->workingDiff()->headSnapshotState();
        if (const auto* available = std::get_if<FontSnapshotState::Available>(&state.value);
            available && available->snapshot && available->snapshot->font) {
            return available->snapshot->font->withValue([&](const host::GSFont& head) { return body(head); });
        }
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<host::GSDocument> fontDocument(const AbsoluteFilePath& path) {
    // Checked before the shared application is touched, so a process without a Qt application gets
    // no document.
    if (!QCoreApplication::instance()) {
        return nullptr;
    }
    for (const auto& document : host::GSApplication::shared().fontDocuments()) {
        const auto url = document ? document->fileURL() : std::nullopt;
        const auto file = url ? AbsoluteFilePath::raw(url->string()) : std::nullopt;
        // A prefix test, not equality: a glyph file inside a font stored as a folder finds the
        // document of that folder. Documents without a file URL are skipped, and the first match
        // wins.
        if (file && path.startsWith(*file, FilePathCompareOptions::unicodeEquality)) {
            return document;
        }
    }
    return nullptr;
}

std::string glyphNameForFileStem(std::string_view stem) {
    // The pattern would leave this stem unchanged, since "notdef" is not a reserved device name,
    // so its leading underscore is turned into a dot here.
    if (stem == "_notdef") {
        return ".notdef";
    }
    auto text = QString::fromUtf8(stem.data(), static_cast<qsizetype>(stem.size()));
    return text.remove(glyphFileNamePattern()).toStdString();
}

std::optional<GlyphIcon> glyphFileIcon(const AbsoluteFilePath& file, IconSize size) {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto stem = file.stem();
    if (!stem) {
        return std::nullopt;
    }
    const auto name = glyphNameForFileStem(*stem);
    // With an open document the answer is glyphIcon's, even when it is nothing; that function
    // already includes the character fallback used below.
    if (const auto document = fontDocument(file); document && document->font()) {
        return glyphIcon(name, *document->font(), size);
    }
    if (auto icon = characterIconOrBase(name)) {
        return GlyphIcon{*std::move(icon), true};
    }
    return std::nullopt;
}

// The flag in the result is true when the picture shows a character instead of the font's own
// drawing. The HEAD step lets a glyph that is gone from the live font still appear as it was
// there.
std::optional<GlyphIcon> glyphIcon(std::string_view glyphName, const host::GSFont& font, IconSize size) {
    if (auto icon = masterLayerIcon(glyphName, font, size)) {
        return GlyphIcon{*std::move(icon), false};
    }
    if (auto icon =
            withHeadFont(font, [&](const host::GSFont& head) { return masterLayerIcon(glyphName, head, size); })) {
        return GlyphIcon{*std::move(icon), false};
    }
    if (auto icon = characterIconOrBase(glyphName)) {
        return GlyphIcon{*std::move(icon), true};
    }
    return std::nullopt;
}

// Uses the same order as glyphIcon. When neither font has the layer, the stamp is a default one,
// whether or not a character icon exists.
GlyphIconStamp glyphIconStamp(std::string_view glyphName, const host::GSFont& font) {
    QUORVEL_ASSERT_MAIN_THREAD();
    if (auto stamp = masterLayerStamp(glyphName, font)) {
        return *std::move(stamp);
    }
    if (auto stamp = withHeadFont(font, [&](const host::GSFont& head) { return masterLayerStamp(glyphName, head); })) {
        return *std::move(stamp);
    }
    return {};
}

std::optional<QIcon> masterLayerIcon(std::string_view glyphName, const host::GSFont& font, IconSize size) {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto [glyph, layer] = masterLayerOf(glyphName, font);
    if (!layer) {
        return std::nullopt;
    }
    return layerIcon(*layer, font.unitsPerEm(), size);
}

QIcon layerIcon(const host::GSLayer& layer, unsigned unitsPerEm, IconSize size) {
    const double width = layer.width();
    const double descender = layer.descender();
    const QPainterPath closed = layer.drawBezierPath();
    const QPainterPath open = layer.drawOpenBezierPath();
    const double em = unitsPerEm;
    const double margin = size.margin;
    // Captures copies of the paths and numbers, so the icon can be painted after the layer has
    // changed or gone.
    return drawnIcon(size.edgeLength, [=](QPainter& painter, const QRectF& rect) {
        const double height = rect.height();
        const double marginPoints = height * margin;
        const double inner = height - 2 * marginPoints;
        // Avoids dividing by zero below: a margin of 0.5 or more leaves no inner height, and
        // nothing is painted.
        if (em <= 0 || inner <= 0) {
            return;
        }
        // For a height of 20, a margin of 0.1 and an em of 1000, the margin is 2 points, the inner
        // height 16, the margin in font units 125 and the scale 0.016; 1250 units then fill the 20
        // points.
        const double marginUnits = em * marginPoints / inner;
        const double scale = inner / em;
        // Font units grow upward: the descender sits on the lower margin, the advance is centred.
        painter.translate(rect.left(), rect.bottom());
        painter.scale(scale, -scale);
        // Continuing with a width of 600 and a descender of -200, the origin moves by (325, 325)
        // units. The descender then lies 125 units, or 2 points, above the lower edge, and the
        // advance runs from 5.2 to 14.8 points.
        painter.translate((em - width) / 2 + marginUnits, marginUnits - descender);
        // A glyph with nothing to draw, such as a space, shows its advance width as a pale box one
        // em high.
        if (closed.isEmpty() && open.isEmpty()) {
            painter.fillRect(QRectF(0, descender, width, em), QColor(0, 0, 0, qRound(0.15 * 255)));
            return;
        }
        painter.fillPath(closed, Qt::black);
        if (!open.isEmpty()) {
            QPen pen(Qt::black);
            pen.setWidthF(std::min(height / 48, 1.0));
            painter.strokePath(open, pen);
        }
    });
}

std::optional<QIcon> characterIcon(char32_t scalar) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(14);
    double descent = 0;
    QPainterPath path = characterPath(scalar, font, descent);
    // Covers both a character that no font could supply and one whose glyph has no outline, such
    // as a space.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    constexpr double side = 16;
    const double offset = (side - path.boundingRect().width()) / 2;
    // The baseline arrives at y = 0 with y growing downward. Raising the path by the descent puts
    // the descender line there instead, and the drawing below moves that line to the lower edge of
    // the 16-unit box; a descent of 4 leaves the baseline at 12.
    path.translate(0, -descent);
    // With the default odd-even rule, overlapping contours of one glyph would cancel out and leave
    // holes.
    path.setFillRule(Qt::WindingFill);
    return drawnIcon(side, [path, offset](QPainter& painter, const QRectF& rect) {
        painter.translate(rect.left(), rect.top());
        painter.scale(rect.width() / side, rect.height() / side);
        painter.translate(offset, side);
        painter.fillPath(path, Qt::black);
    });
}

std::optional<QIcon> characterIcon(std::string_view glyphName) {
    const auto info = host::GSGlyphsInfo::sharedManager().glyphInfoForName(glyphName);
    if (!info) {
        return std::nullopt;
    }
    for (const auto& text : info->unicodes) {
        const auto value = host::GSGlyphsInfo::parseCodePoint(text);
        // Surrogates and values past 0x10FFFF are not Unicode scalar values and cannot be drawn as
        // characters. They are skipped, as is text that does not parse, so a later code point of
        // the same glyph can still supply the icon.
        if (!value || *value >= 0x110000 || (*value >= 0xD800 && *value <= 0xDFFF)) {
            continue;
        }
        if (auto icon = characterIcon(static_cast<char32_t>(*value))) {
            return icon;
        }
    }
    return std::nullopt;
}

} // namespace quorvel::core
