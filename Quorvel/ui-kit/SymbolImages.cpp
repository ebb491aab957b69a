/*
 * Keeps a table of named drawing functions and turns a name into a picture or an icon. A lookup
 * finds the table entry; `image` and `icon` try a theme icon for it and fall back to `drawn`,
 * which sets up a scaled painter and runs the entry's function. The drawing functions change pen,
 * brush and composition mode without restoring them, which works because `drawn` makes a new
 * painter for each picture.
 */
#include "Quorvel/ui-kit/SymbolImages.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <array>
#include <cmath>
#include <functional>

namespace quorvel::SymbolImages {

namespace {

// Every picture is drawn on a 32-unit grid with the pen and brush set to the symbol's colour.
using Draw = void (*)(QPainter&, const QColor&);

// Leaves the brush cleared, so a caller that wants a filled detail inside must set its brush
// afterwards, as the dot and slider pictures do.
void outlinedSquare(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 5, 5);
}

// The pen still strokes the edge, so the 24-unit square reaches 1.2 units further out on each
// side, from 2.8 to 29.2.
void filledSquare(QPainter& p, const QColor& color) {
    p.setBrush(color);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 5, 5);
}

/// A sheet seen at an angle: a parallelogram with its top edge at y.
QPolygonF sheet(double y) {
    return QPolygonF{QPointF(16, y), QPointF(28, y + 6), QPointF(16, y + 12), QPointF(4, y + 6)};
}

void stack(QPainter& p, const QColor& color, bool topFilled) {
    p.setBrush(Qt::NoBrush);
    // The two lower sheets show only their front edges, so a V is enough for each. The first lies
    // 8 units below the top sheet's own lower edge (10, 16, 10 becomes 18, 24, 18), the second 4.5
    // below that.
    p.drawPolyline(QPolygonF{QPointF(4, 18), QPointF(16, 24), QPointF(28, 18)});
    p.drawPolyline(QPolygonF{QPointF(4, 22.5), QPointF(16, 28.5), QPointF(28, 22.5)});
    p.setBrush(topFilled ? QBrush(color) : QBrush(Qt::NoBrush));
    p.drawPolygon(sheet(4));
}

/// The two-sheet layers picture with a small dot badge at its upper right.
void layersBadge(QPainter& p, const QColor& color, bool topFilled) {
    // The sheets are centred on x 14 instead of 16 and start at y 8, which leaves room for the
    // badge of radius 4 around (26, 6).
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{QPointF(3, 20), QPointF(14, 26), QPointF(25, 20)});
    p.setBrush(topFilled ? QBrush(color) : QBrush(Qt::NoBrush));
    p.drawPolygon(QPolygonF{QPointF(14, 8), QPointF(25, 14), QPointF(14, 20), QPointF(3, 14)});
    p.setBrush(color);
    p.drawEllipse(QRectF(22, 2, 8, 8));
}

// Three lines centred on x 16, shrinking from 14 to 9 to 4 units. They use the painter's current
// pen and composition mode, so the same call draws them in colour or cuts them out of a filled
// disc.
void filterLines(QPainter& p) {
    p.drawLine(QPointF(9, 11), QPointF(23, 11));
    p.drawLine(QPointF(11.5, 16), QPointF(20.5, 16));
    p.drawLine(QPointF(14, 21), QPointF(18, 21));
}

void verticalArrow(QPainter& p, double fromY, double toY) {
    p.drawLine(QPointF(16, fromY), QPointF(16, toY));
    // y grows downwards and the barbs must point back to the start: from 9 to 2 the head is 4 and
    // they end at y 6, from 5 to 22 it is -4 and they end at 18.
    const double head = toY > fromY ? -4 : 4;
    p.drawPolyline(QPolygonF{QPointF(12, toY + head), QPointF(16, toY), QPointF(20, toY + head)});
}

// The views point at string literals and the lambdas capture nothing, so they convert to plain
// function pointers and an entry owns no memory.
struct Entry {
    std::string_view name;
    std::string_view themeName; // a freedesktop icon of the same meaning, or empty
    Draw draw;
};

// The array size must match the number of pictures: a larger one would leave trailing entries with
// an empty name and a null `draw`, which `drawn` would call if that name were asked for.
const std::array<Entry, 26> entries{{
    {"calendar", "x-office-calendar",
     [](QPainter& p, const QColor& color) {
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(4, 6, 24, 22), 4, 4);
         p.setBrush(color);
         p.drawRect(QRectF(4, 6, 24, 6));
         p.drawLine(QPointF(10, 3), QPointF(10, 8));
         p.drawLine(QPointF(22, 3), QPointF(22, 8));
         for (int row = 0; row < 2; ++row) {
             for (int column = 0; column < 3; ++column) {
                 // Cells start at x 8.5, 14.5 and 20.5 and at y 16 and 22. The pen makes each
                 // 3-unit square 5.4 wide, leaving a gap of 0.6.
                 p.drawRect(QRectF(8.5 + column * 6, 16 + row * 6, 3, 3));
             }
         }
     }},
    {"gearshape", "preferences-system",
     [](QPainter& p, const QColor& color) {
         QPainterPath gear;
         // Winding fill keeps the overlaps of teeth and disc solid; the default odd-even rule
         // would turn them into holes.
         gear.setFillRule(Qt::WindingFill);
         for (int tooth = 0; tooth < 8; ++tooth) {
             QTransform turn;
             // The rotation acts on the tooth before this translation, so the tooth turns about
             // the origin and then moves to the centre of the grid.
             turn.translate(16, 16);
             turn.rotate(tooth * 45.0);
             QPainterPath part;
             // Reaches from 14 to 8 units off the centre, so its inner 2 units lie under the disc
             // of radius 10 and join it without a gap.
             part.addRect(QRectF(-2.5, -14, 5, 6));
             gear.addPath(turn.map(part));
         }
         gear.addEllipse(QPointF(16, 16), 10, 10);
         QPainterPath hole;
         hole.addEllipse(QPointF(16, 16), 4, 4);
         // `fillPath` strokes no outline, so the gear keeps these exact sizes and the pen does not
         // narrow the hole.
         p.fillPath(gear.simplified().subtracted(hole), color);
     }},
    {"square.grid.2x2", "view-grid",
     [](QPainter& p, const QColor&) {
         p.setBrush(Qt::NoBrush);
         for (double x : {4.0, 18.0}) {
             for (double y : {4.0, 18.0}) {
                 p.drawRoundedRect(QRectF(x, y, 10, 10), 2.5, 2.5);
             }
         }
     }},
    {"squareshape.controlhandles.on.squareshape.controlhandles", "",
     [](QPainter& p, const QColor& color) {
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(7, 7, 18, 18));
         p.setBrush(color);
         // Each handle is centred on a corner of the square (4 to 10 around 7, 22 to 28 around 25)
         // and is drawn last to cover it.
         for (double x : {4.0, 22.0}) {
             for (double y : {4.0, 22.0}) {
                 p.drawRect(QRectF(x, y, 6, 6));
             }
         }
     }},
    {"square.3.stack.3d", "", [](QPainter& p, const QColor& color) { stack(p, color, false); }},
    {"square.3.stack.3d.top.filled", "", [](QPainter& p, const QColor& color) { stack(p, color, true); }},
    {"circle.dotted", "",
     [](QPainter& p, const QColor& color) {
         // The pen would widen the dots from radius 1.8 to 3, and with centres about 5.7 apart
         // they would run together.
         p.setPen(Qt::NoPen);
         p.setBrush(color);
         for (int dot = 0; dot < 12; ++dot) {
             // Steps of 30 degrees: dot 0 lands at (27, 16) and dot 3 at (16, 27), the bottom.
             const double angle = dot * M_PI / 6;
             p.drawEllipse(QPointF(16 + 11 * std::cos(angle), 16 + 11 * std::sin(angle)), 1.8, 1.8);
         }
     }},
    {"DiffItemTypeKey", "",
     [](QPainter& p, const QColor& color) {
         // A key: a ring and a bit.
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 16), 6, 6);
         p.drawLine(QPointF(16, 16), QPointF(28, 16));
         p.drawLine(QPointF(24, 16), QPointF(24, 21));
         p.drawLine(QPointF(28, 16), QPointF(28, 20));
         p.setBrush(color);
         p.drawEllipse(QPointF(10, 16), 1.5, 1.5);
     }},
    {"DiffItemTypeIndex", "",
     [](QPainter& p, const QColor&) {
         // A list position: brackets around a number sign.
         p.setBrush(Qt::NoBrush);
         p.drawPolyline(QPolygonF{QPointF(8, 5), QPointF(4, 5), QPointF(4, 27), QPointF(8, 27)});
         p.drawPolyline(QPolygonF{QPointF(24, 5), QPointF(28, 5), QPointF(28, 27), QPointF(24, 27)});
         p.drawLine(QPointF(10, 13), QPointF(22, 13));
         p.drawLine(QPointF(10, 19), QPointF(22, 19));
         p.drawLine(QPointF(14, 9), QPointF(13, 23));
         p.drawLine(QPointF(19, 9), QPointF(18, 23));
     }},
    {"plus.square", "list-add",
     [](QPainter& p, const QColor&) {
         outlinedSquare(p);
         p.drawLine(QPointF(16, 10), QPointF(16, 22));
         p.drawLine(QPointF(10, 16), QPointF(22, 16));
     }},
    {"dot.square", "",
     [](QPainter& p, const QColor& color) {
         outlinedSquare(p);
         p.setBrush(color);
         p.drawEllipse(QPointF(16, 16), 3.5, 3.5);
     }},
    {"rectangle.expand.vertical", "",
     [](QPainter& p, const QColor&) {
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(4, 11, 24, 10), 2, 2);
         // Both shafts start 2 units outside the box and point away from it.
         verticalArrow(p, 9, 2);
         verticalArrow(p, 23, 30);
     }},
    {"rectangle.compress.vertical", "",
     [](QPainter& p, const QColor&) {
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(4, 13, 24, 6), 2, 2);
         // Here the tips point at the box and stop 3 units short of it.
         verticalArrow(p, 2, 10);
         verticalArrow(p, 30, 22);
     }},
    {"arrow.up.to.line.compact", "go-top",
     [](QPainter& p, const QColor&) {
         p.drawLine(QPointF(7, 5), QPointF(25, 5));
         verticalArrow(p, 27, 10);
     }},
    {"arrow.down.to.line.compact", "go-bottom",
     [](QPainter& p, const QColor&) {
         p.drawLine(QPointF(7, 27), QPointF(25, 27));
         verticalArrow(p, 5, 22);
     }},
    {"checkmark.square", "",
     [](QPainter& p, const QColor&) {
         outlinedSquare(p);
         p.drawPolyline(QPolygonF{QPointF(10, 16.5), QPointF(14.5, 21), QPointF(22, 11)});
     }},
    {"checkmark.square.fill", "",
     [](QPainter& p, const QColor& color) {
         filledSquare(p, color);
         // Clear mode erases to transparent whatever the pen covers, so the tick becomes a hole
         // showing the background. It must follow the fill, as drawing in this mode adds no
         // colour.
         p.setCompositionMode(QPainter::CompositionMode_Clear);
         p.drawPolyline(QPolygonF{QPointF(10, 16.5), QPointF(14.5, 21), QPointF(22, 11)});
     }},
    {"line.3.horizontal.decrease.circle", "",
     [](QPainter& p, const QColor&) {
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(16, 16), 12.5, 12.5);
         filterLines(p);
     }},
    {"line.3.horizontal.decrease.circle.fill", "",
     [](QPainter& p, const QColor& color) {
         p.setBrush(color);
         p.drawEllipse(QPointF(16, 16), 13.5, 13.5);
         p.setCompositionMode(QPainter::CompositionMode_Clear);
         filterLines(p);
     }},
    {"quorvel.slider.horizontal.2.square", "",
     [](QPainter& p, const QColor& color) {
         outlinedSquare(p);
         p.drawLine(QPointF(9, 12), QPointF(23, 12));
         p.drawLine(QPointF(9, 20), QPointF(23, 20));
         p.setBrush(color);
         p.drawEllipse(QPointF(19, 12), 2.5, 2.5);
         p.drawEllipse(QPointF(13, 20), 2.5, 2.5);
     }},
    {"quorvel.square.3.layers.3d.badge", "", [](QPainter& p, const QColor& color) { layersBadge(p, color, false); }},
    {"quorvel.square.3.layers.3d.top.filled.badge", "",
     [](QPainter& p, const QColor& color) { layersBadge(p, color, true); }},
    {"trianglearrow.right", "",
     [](QPainter& p, const QColor& color) {
         p.setBrush(color);
         p.drawPolygon(QPolygonF{QPointF(9, 6), QPointF(25, 16), QPointF(9, 26)});
     }},
    {"trianglearrow.left", "",
     [](QPainter& p, const QColor& color) {
         // The right-pointing triangle mirrored about x 16: 9 becomes 23 and 25 becomes 7.
         p.setBrush(color);
         p.drawPolygon(QPolygonF{QPointF(23, 6), QPointF(7, 16), QPointF(23, 26)});
     }},
    {"trianglearrow.up", "",
     [](QPainter& p, const QColor& color) {
         p.setBrush(color);
         p.drawPolygon(QPolygonF{QPointF(6, 23), QPointF(16, 7), QPointF(26, 23)});
     }},
    {"trianglearrow.down", "",
     [](QPainter& p, const QColor& color) {
         p.setBrush(color);
         p.drawPolygon(QPolygonF{QPointF(6, 9), QPointF(16, 25), QPointF(26, 9)});
     }},
}};

constexpr auto nameList = [] {
    std::array<std::string_view, entries.size()> list{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        list[i] = entries[i].name;
    }
    return list;
}();

// Exact, case-sensitive match by a linear scan. The pointer refers into the static table, so
// callers may keep it but never free it.
const Entry* find(std::string_view name) {
    for (const auto& entry : entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// Gives a null icon when the entry has no theme counterpart, no icon theme is set or the theme
// lacks the name; callers take null as the sign to draw instead.
QIcon themeIcon(const Entry& entry) {
    if (entry.themeName.empty() || QIcon::themeName().isEmpty()) {
        return {};
    }
    // The length is passed because a string view does not promise a terminating zero.
    const QString name = QString::fromLatin1(entry.themeName.data(), static_cast<qsizetype>(entry.themeName.size()));
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
}

} // namespace

// The span refers to static storage in table order, so it stays valid after the call.
std::span<const std::string_view> names() {
    return nameList;
}

bool has(std::string_view name) {
    return find(name) != nullptr;
}

QImage drawn(std::string_view name, int side, const QColor& color, qreal devicePixelRatio) {
    const Entry* entry = find(name);
    if (!entry) {
        return {};
    }
    // A side of 16 at ratio 1.5 gives 24 pixels, a scale of 0.75 and a pen 1.8 pixels wide. The
    // lower bound of 1 keeps a zero or negative side from producing a null image.
    const int pixels = std::max(1, static_cast<int>(std::lround(side * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 32.0, pixels / 32.0);
    painter.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    entry->draw(painter, color);
    painter.end();
    // Set only after painting: a painter opened on an image that already has a ratio scales by it
    // too, which would enlarge the drawing twice.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

// The colour affects only the drawn fallback; a theme icon keeps its own colours, and its pixmap
// can be smaller than `side`.
QImage image(std::string_view name, int side, const QColor& color, qreal devicePixelRatio) {
    const Entry* entry = find(name);
    if (!entry) {
        return {};
    }
    if (const QIcon theme = themeIcon(*entry); !theme.isNull()) {
        QImage fromTheme = theme.pixmap(QSize(side, side), devicePixelRatio).toImage();
        if (!fromTheme.isNull()) {
            return fromTheme;
        }
    }
    return drawn(name, side, color, devicePixelRatio);
}

QIcon icon(std::string_view name) {
    const Entry* entry = find(name);
    if (!entry) {
        return {};
    }
    if (QIcon theme = themeIcon(*entry); !theme.isNull()) {
        return theme;
    }
    // Read once while the icon is built, so a later palette change does not recolour an icon
    // already handed out.
    const QColor color = QApplication::palette().color(QPalette::ButtonText);
    QIcon result;
    for (int side : {16, 32}) {
        result.addPixmap(QPixmap::fromImage(drawn(name, side, color)));
    }
    return result;
}

} // namespace quorvel::SymbolImages
