/*
 * Turns the display name in a key cell into something Qt can paint, putting off the drawing of
 * glyphs. decoration() finds or replaces the cached entry of a glyph and wraps it in an icon; the
 * icon's engine asks the entry for its picture, and the entry calls draw() at the first request
 * and keeps the result. The cache and the icons handed out share the entries, so replacing one
 * leaves earlier icons intact. Layers bypass the cache and are drawn at once.
 */
#include "Quorvel/diff-view/KeyIcons.hpp"

#include <optional>

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/diff-view/DiffItemIcons.hpp"
#include "host/shell/GSDocument.hpp"

namespace quorvel {

struct KeyIcons::Entry {
    PropertyListDiffPathComponentDisplayName::Glyph glyph;
    // None without an open document: then the character is drawn.
    std::optional<core::GlyphIconStamp> stamp;
    // Shared with the KeyIcons that made the entry, because an icon can outlive that object and
    // still count a draw.
    std::shared_ptr<std::size_t> drawn;
    std::optional<QImage> image;

    const QImage& picture() {
        if (!image) {
            image = KeyIcons::draw({glyph});
            ++*drawn;
        }
        return *image;
    }
};

namespace {

// Draws its entry's picture on the first paint; the size is known before.
class KeyIconEngine final : public QIconEngine {
public:
    explicit KeyIconEngine(std::shared_ptr<KeyIcons::Entry> entry) : entry_(std::move(entry)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->drawImage(QRectF(rect), entry_->picture());
    }
    // Scaling keeps the aspect ratio, so a square picture asked for at 40 × 18 gives an 18 × 18
    // pixmap.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QPixmap::fromImage(entry_->picture()).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QSize actualSize(const QSize&, QIcon::Mode, QIcon::State) override { return side(); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {side()}; }
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new KeyIconEngine(entry_); }
    QString key() const override { return QStringLiteral("quorvel.key"); }

private:
    static QSize side() { return {KeyIcons::glyphIconSide, KeyIcons::glyphIconSide}; }
    std::shared_ptr<KeyIcons::Entry> entry_;
};

} // namespace

KeyIcons::KeyIcons() : drawn_(std::make_shared<std::size_t>(0)) {}

KeyIcons::~KeyIcons() = default;

QVariant KeyIcons::decoration(const PropertyListDiffPathComponentDisplayName& name) {
    const auto* glyph = name.asGlyph();
    if (!glyph) {
        const QImage image = draw(name);
        return image.isNull() ? QVariant() : QVariant::fromValue(image);
    }
    std::optional<core::GlyphIconStamp> stamp;
    if (glyph->documentFileURL) {
        if (const auto document = core::fontDocument(*glyph->documentFileURL); document && document->font()) {
            stamp = core::glyphIconStamp(glyph->name, *document->font());
        }
    }
    auto& entry = entries_[{glyph->name, glyph->documentFileURL ? glyph->documentFileURL->string() : std::string()}];
    // The key holds just the name and the document path, so the stamp and the rest of the glyph,
    // such as its unicode, have to be compared here. A new entry is made instead of editing the
    // old one, since icons already handed out still point at it.
    if (!entry || entry->stamp != stamp || entry->glyph != *glyph) {
        entry = std::make_shared<Entry>(Entry{*glyph, std::move(stamp), drawn_, std::nullopt});
    }
    // QIcon takes ownership of the engine.
    return QVariant::fromValue(QIcon(new KeyIconEngine(entry)));
}

QImage KeyIcons::draw(const PropertyListDiffPathComponentDisplayName& name) {
    if (const auto* layer = name.asLayer()) {
        return Icons::symbolIcon(layer->isSpecial ? "square.3.stack.3d.top.filled" : "square.3.stack.3d");
    }
    const auto* glyph = name.asGlyph();
    if (!glyph) {
        return {};
    }
    if (glyph->documentFileURL) {
        if (const auto document = core::fontDocument(*glyph->documentFileURL); document && document->font()) {
            if (auto icon = core::glyphIcon(glyph->name, *document->font(), {0.1, glyphIconSide})) {
                return icon->image.pixmap(glyphIconSide, glyphIconSide).toImage();
            }
        }
    }
    // Also reached when the document is open but yields no icon for this glyph name.
    if (glyph->unicode) {
        if (auto icon = core::characterIcon(*glyph->unicode)) {
            return icon->pixmap(glyphIconSide, glyphIconSide).toImage();
        }
    }
    return Icons::symbolIcon("circle.dotted");
}

} // namespace quorvel
