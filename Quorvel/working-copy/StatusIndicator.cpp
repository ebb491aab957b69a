/*
 * Draws the small status tile of a file: a coloured rounded square with a shadow, an optional
 * border and a white mark. Each function looks at the symbol's move first and reads its status
 * only when there is no move, so a symbol must hold at least one of the two. paint combines the
 * colour, border and letter rules with the environment, and pixmap wraps it for callers that need
 * an image.
 */
#include "Quorvel/working-copy/StatusIndicator.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/working-copy/WorkingCopyStrings.hpp"

namespace quorvel {

using git::FileStatus;

QString StatusIndicator::Symbol::description() const {
    if (move) {
        return strings::text(strings::dashboard(),
                             *move == DeltaSide::source ? "status.move.source" : "status.move.target");
    }
    switch (*status) {
    case FileStatus::added:
        return strings::text(strings::dashboard(), "status.added");
    case FileStatus::deleted:
        return strings::text(strings::dashboard(), "status.deleted");
    case FileStatus::modified:
        return strings::text(strings::dashboard(), "status.modified");
    case FileStatus::copied:
        return strings::text(strings::dashboard(), "status.copied");
    case FileStatus::renamed:
        return strings::text(strings::dashboard(), "status.renamed");
    case FileStatus::typeChanged:
        return strings::text(strings::dashboard(), "status.changed-type");
    case FileStatus::unmerged:
        return strings::text(strings::dashboard(), "status.unmerged");
    case FileStatus::untracked:
        return strings::text(strings::dashboard(), "status.untracked");
    case FileStatus::ignored:
        return strings::text(strings::dashboard(), "status.ignored");
    case FileStatus::unknown:
        break;
    }
    // Shared by the unknown status and by a value outside the listed cases, so the function
    // returns a text either way.
    return strings::text(strings::dashboard(), "status.unknown");
}

QColor StatusIndicator::fillColor(const Symbol& symbol, bool dark) {
    using Assets::ColorName;
    if (symbol.move) {
        return Assets::color(ColorName::statusModified, dark);
    }
    switch (*symbol.status) {
    case FileStatus::added:
    case FileStatus::copied:
        return Assets::color(ColorName::statusAdded, dark);
    case FileStatus::deleted:
        return Assets::color(ColorName::statusDeleted, dark);
    case FileStatus::modified:
    case FileStatus::renamed:
    case FileStatus::typeChanged:
    case FileStatus::unmerged:
        return Assets::color(ColorName::statusModified, dark);
    // Untracked, ignored and unknown files end up here.
    default:
        return Assets::color(ColorName::statusUnchanged, dark);
    }
}

QColor StatusIndicator::shadowColor(const Symbol& symbol, const Environment& environment) {
    QColor color(Qt::black);
    // A dark or prominent background gets a black shadow. Otherwise the shadow is the tile's own
    // light-mode colour at 30 %, which looks like a soft glow of the tile.
    if (environment.dark) {
        color.setAlphaF(environment.increasedBackgroundProminence ? 0.8f : 0.6f);
    } else if (environment.increasedBackgroundProminence) {
        color.setAlphaF(0.4f);
    } else {
        color = fillColor(symbol, false);
        color.setAlphaF(0.3f);
    }
    return color;
}

double StatusIndicator::borderOpacity(const Environment& environment) {
    if (environment.increasedBackgroundProminence) {
        return environment.increasedContrast ? 0.8 : 0.5;
    }
    // Without a prominent background, a border appears only when increased contrast and dark mode
    // meet; 0.0 makes paint skip the border altogether.
    return environment.increasedContrast && environment.dark ? 0.6 : 0.0;
}

QString StatusIndicator::letter(const Symbol& symbol) {
    // These are the cases paint draws as shapes. The two must stay in step: a status that reaches
    // paint's text branch but is listed here would show an empty tile.
    if (symbol.move || *symbol.status == FileStatus::added || *symbol.status == FileStatus::deleted ||
        *symbol.status == FileStatus::modified) {
        return {};
    }
    return QString(QChar(git::rawValue(*symbol.status)));
}

void StatusIndicator::paint(QPainter& painter, const QRectF& bounds, const Symbol& symbol,
                            const Environment& environment) {
    const double side = std::min(bounds.width(), bounds.height());
    // The largest square that fits, centred: bounds of 20 × 16 give a 16 × 16 tile starting 2 from
    // the left.
    const QRectF rect(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(rect, 2, 2);
    // Inactive dims the shadow and the tile only; the opacity returns to 1 before the border and
    // the mark, which stay crisp.
    painter.setOpacity(environment.active ? 1.0 : 0.6);
    painter.fillPath(tile.translated(0, 0.5), shadowColor(symbol, environment));
    painter.fillPath(tile, fillColor(symbol, environment.dark));
    painter.setOpacity(1.0);
    if (const double opacity = borderOpacity(environment); opacity > 0) {
        QColor white(Qt::white);
        white.setAlphaF(float(opacity));
        painter.setPen(QPen(white, 1));
        // Insetting by half the pen's width keeps the one-unit stroke inside the tile's edge.
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const QPointF center = rect.center();
    // The marks are designed on a 16-unit grid and scale with the tile: at side 32 a unit is 2, so
    // the 9 × 2 bar becomes 18 × 4. The corner radius and the border width do not scale.
    const double unit = side / 16.0;
    if (symbol.move) {
        QPolygonF arrow;
        const double d = 3.5 * unit;
        // The source arrow points left and the target arrow right. For a 16-unit tile centred on
        // (8, 8), the source's tip is at (4.5, 8) and its base runs from (11.5, 4.5) to (11.5,
        // 11.5).
        if (*symbol.move == DeltaSide::source) {
            arrow << QPointF(center.x() - d, center.y()) << QPointF(center.x() + d, center.y() - d)
                  << QPointF(center.x() + d, center.y() + d);
        } else {
            arrow << QPointF(center.x() + d, center.y()) << QPointF(center.x() - d, center.y() - d)
                  << QPointF(center.x() - d, center.y() + d);
        }
        painter.drawPolygon(arrow);
    } else if (*symbol.status == FileStatus::modified) {
        const double diameter = (environment.displayScale > 1.0 ? 7.0 : 6.0) * unit;
        painter.drawEllipse(center, diameter / 2, diameter / 2);
    } else if (*symbol.status == FileStatus::added || *symbol.status == FileStatus::deleted) {
        const double length = 9 * unit;
        const double thickness = 2 * unit;
        painter.drawRect(QRectF(center.x() - length / 2, center.y() - thickness / 2, length, thickness));
        // The minus of a deleted file becomes a plus by laying the same bar upright across it.
        if (*symbol.status == FileStatus::added) {
            painter.drawRect(QRectF(center.x() - thickness / 2, center.y() - length / 2, thickness, length));
        }
    } else {
        QFont font = painter.font();
        font.setPointSizeF((environment.displayScale > 1.0 ? 13.0 : 12.0) * unit);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // Lifts the letter slightly above the centred position, in proportion to the font size: 12
        // goes with 1 unit, 13 with 13/12.
        const double offset = environment.displayScale > 1.0 ? 13.0 / 12.0 : 1.0;
        painter.drawText(rect.translated(0, -offset * unit), Qt::AlignCenter, letter(symbol));
    }
    painter.restore();
}

// The size counts the pixmap's own pixels. displayScale does not enlarge it; it only selects the
// proportions of the dot and the letter.
QPixmap StatusIndicator::pixmap(const Symbol& symbol, const Environment& environment, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, size, size), symbol, environment);
    return pixmap;
}

} // namespace quorvel
