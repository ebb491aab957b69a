/*
 * Resolves the plug-in's colours by name in a fixed table that sets each colour's opacity as well
 * as its hue. Lookup comes in two strengths: an optional result for callers that handle absence,
 * and one that logs and substitutes magenta. The per-colour accessors build on the second and keep
 * its result for the life of the process.
 */
#include "Quorvel/model/AssetColors.hpp"

#include "Quorvel/model/Logging.hpp"

#include <array>
#include <utility>

namespace quorvel::AssetColors {

namespace {

// Colours that read as added (green), deleted (red), unchanged (grey) over both light and dark canvases.
constexpr std::array<std::pair<std::string_view, QRgb>, 5> table{{
    {"AddedSection", qRgba(52, 199, 89, 102)},
    {"DeletedSection", qRgba(255, 59, 48, 102)},
    {"UnchangedSection", qRgba(142, 142, 147, 64)},
    {"BaseOutline", qRgba(0, 122, 255, 255)},
    {"CompOutline", qRgba(255, 45, 85, 255)},
}};

} // namespace

std::optional<QColor> lookUp(std::string_view name) {
    for (const auto& [entryName, rgba] : table) {
        if (entryName == name) {
            return QColor::fromRgba(rgba);
        }
    }
    return std::nullopt;
}

QColor fallback() {
    return QColor::fromRgb(255, 0, 255);
}

QColor named(std::string_view name) {
    if (auto color = lookUp(name)) {
        return *color;
    }
    // A string_view need not end in a null character, so the length is passed along with the
    // pointer.
    qCCritical(log::preferences) << "missing asset colour" << QByteArray(name.data(), qsizetype(name.size()))
                                 << "; using the fallback colour";
    return fallback();
}

QColor addedSection() {
    // Initialised once, on the first call, even when several threads race for it.
    static const QColor color = named("AddedSection");
    return color;
}
QColor deletedSection() {
    static const QColor color = named("DeletedSection");
    return color;
}
QColor unchangedSection() {
    static const QColor color = named("UnchangedSection");
    return color;
}
QColor baseOutline() {
    static const QColor color = named("BaseOutline");
    return color;
}
QColor compOutline() {
    static const QColor color = named("CompOutline");
    return color;
}

} // namespace quorvel::AssetColors
