/*
 * Turns a diff item into a badge in steps: symbol() picks the kind, text() gives its character,
 * and image() adds the colour and returns the picture. image() keeps the last badge of each kind
 * for each thread and draws it anew only when the colour or the default font has changed.
 */
#include "Quorvel/diff-view/StatusBadge.hpp"

#include <array>

#include <QFont>
#include <QPainter>

#include "Quorvel/ui-kit/Assets.hpp"

namespace quorvel::StatusBadge {

using Kind = Symbol::Kind;

Symbol symbol(const DiffItem& item) {
    if (item.hasLiveMove()) {
        return {*item.moveSide() == DeltaSide::source ? Kind::moveSource : Kind::moveTarget};
    }
    switch (item.status()) {
    case DiffItem::Status::equal:
        return {Kind::unknown};
    case DiffItem::Status::added:
        return {Kind::added};
    case DiffItem::Status::deleted:
        return {Kind::deleted};
    case DiffItem::Status::modified:
        break;
    }
    return {Kind::modified};
}

QString text(Symbol symbol) {
    switch (symbol.kind) {
    case Kind::added:
        return QStringLiteral("A");
    case Kind::deleted:
        return QStringLiteral("D");
    case Kind::modified:
        return QStringLiteral("M");
    case Kind::unknown:
        return QStringLiteral("X");
    case Kind::moveSource:
        return QStringLiteral("\u2190");
    case Kind::moveTarget:
        break;
    }
    return QStringLiteral("\u2192");
}

namespace {

QImage drawnBadge(Symbol symbol, const QColor& color) {
    QImage badge(32, 32, QImage::Format_ARGB32_Premultiplied);
    // 32 pixels at a ratio of 2 make 16 × 16 logical units, in which the rectangles below are
    // given.
    badge.setDevicePixelRatio(2.0);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3.5, 3.5);
    QFont font;
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text(symbol));
    // The painter has to let go of the image before it is changed and returned.
    painter.end();
    badge.setText(QStringLiteral("symbol"), text(symbol));
    return badge;
}

} // namespace

QImage image(Symbol symbol) {
    using Assets::ColorName;
    // Both move kinds end up with the colour of a modified item.
    const ColorName colorName = symbol.kind == Kind::added     ? ColorName::statusAdded
                                : symbol.kind == Kind::deleted ? ColorName::statusDeleted
                                : symbol.kind == Kind::unknown ? ColorName::statusUnchanged
                                                               : ColorName::statusModified;
    const QColor color = Assets::color(colorName, false);
    // Asked for every status cell of every paint: drawing it each time made most of a paint of the rows.
    struct Drawn {
        QRgb color = 0;
        QFont font;
        QImage badge;
    };
    // One slot for each of the six kinds; a new kind needs a larger array, as at() throws past the
    // end. Being per thread, the slots need no lock.
    thread_local std::array<Drawn, 6> drawn;
    auto& known = drawn.at(static_cast<std::size_t>(symbol.kind));
    const QFont font;
    if (known.badge.isNull() || known.color != color.rgba() || known.font != font) {
        known = {color.rgba(), font, drawnBadge(symbol, color)};
    }
    // Copies of a QImage share their pixels until one is changed, so returning it by value is
    // cheap.
    return known.badge;
}

} // namespace quorvel::StatusBadge
