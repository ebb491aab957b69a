/*
 * Works out how the key column names a diff item and renders that name as text. make() picks a
 * structured value from the item's kind, its move and its symbolic path, then lets a matching
 * schema transformer replace it. text() turns the value into a string, and title() adds the target
 * position of a move. Positions stay zero-based throughout and become one-based only in
 * position().
 */
#include "Quorvel/diff-view/KeyCellDescription.hpp"

#include "Quorvel/diff-view/DiffItemMappings.hpp"
#include "Quorvel/diff-view/DiffViewStrings.hpp"
#include "diff-tree/UnchangedDiffItem.hpp"

namespace quorvel {

using DisplayName = PropertyListDiffPathComponentDisplayName;
using diff_view_strings::diffItem;
using diff_view_strings::formatted;

namespace {

// Adds the 1 that separates stored from displayed positions. The locale may group digits: 1233
// becomes "1,234" in US English.
QString position(std::int64_t zeroBased, const QLocale& locale) {
    return locale.toString(qlonglong(zeroBased + 1));
}

/// The positions of an array step present on both sides.
std::optional<std::pair<std::int64_t, std::int64_t>> sharedPositions(const DiffItem::Path& path) {
    if (path.empty() || !path.back().isIndex()) {
        return std::nullopt;
    }
    const auto& index = *path.back().indexValue();
    // An index with a position on one side only cannot describe a move.
    if (!index.sourcePosition() || !index.targetPosition()) {
        return std::nullopt;
    }
    return std::pair(*index.sourcePosition(), *index.targetPosition());
}

} // namespace

std::string movedEntryText(std::int64_t source, std::int64_t target) {
    const QLocale locale;
    return formatted(diff_view_strings::text(diffItem(), "moved-item-tooltip",
                                             "This entry was moved from position %lld to position %lld"),
                     {position(source, locale), position(target, locale)})
        .toStdString();
}

KeyCellDescription KeyCellDescription::make(DiffItem& item, const OutlineDiff::Environment* environment) {
    KeyCellDescription description{DisplayName::string("--", DisplayName::FontStyle::standard), std::nullopt,
                                   std::nullopt};
    if (const auto* run = dynamic_cast<const UnchangedDiffItem*>(&item)) {
        const std::int64_t first = run->firstItemTargetIndex().value_or(0);
        // Both ends are inclusive: a first index of 4 and a count of 6 give 4 to 9, shown as 5–10.
        description.value = DisplayName::range(first, first + run->count() - 1);
        return description;
    }
    const auto move = item.move();
    const auto path = item.path();
    const auto positions = sharedPositions(path);
    // The source side of a move from 0 to 3 is named "1 → 4". The target side keeps its own name
    // below and records index 3 for title().
    if (move && move->side == DeltaSide::source && positions) {
        description.value = DisplayName::move(positions->first, positions->second);
        description.toolTip = movedEntryText(positions->first, positions->second);
    } else {
        const auto symbolic = item.symbolicPath();
        // Without a path step there is nothing to name, so the "--" placeholder stays and the
        // schema lookup is skipped.
        if (symbolic.empty()) {
            return description;
        }
        const auto& last = symbolic.back();
        description.value = last.isIndex()
                                ? DisplayName::index(*last.indexValue())
                                : DisplayName::string(last.keyValue()->str(), DisplayName::FontStyle::standard);
        std::optional<std::string> moved;
        if (move && move->side == DeltaSide::target && positions) {
            description.moveTargetIndex = positions->second;
            moved = movedEntryText(positions->first, positions->second);
        }
        const auto raw = item.rawKeyDescription();
        if (raw && moved) {
            description.toolTip = *raw + "\n" + *moved;
        } else if (raw) {
            description.toolTip = raw;
        } else {
            description.toolTip = moved;
        }
    }
    if (environment && environment->mappings) {
        if (auto transformer = environment->mappings->displayNameTransformers.match(item.symbolicPath())) {
            // A named local, so that the reference below has an object to bind to that lives
            // through the call.
            const DiffUserInfo empty;
            const DiffUserInfo& userInfo =
                environment->itemContext.userInfo ? *environment->itemContext.userInfo : empty;
            // The transformer receives the name found so far and its result replaces it; tool tip
            // and move target stay. shared_from_this() requires the item to be owned by a
            // shared_ptr and throws std::bad_weak_ptr otherwise.
            description.value = (*transformer)(asDifference(item.shared_from_this()), description.value, userInfo);
        }
    }
    return description;
}

QString KeyCellDescription::text(const QLocale& locale) const {
    return std::visit(
        [&](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, DisplayName::String>) {
                return QString::fromStdString(v.text);
            } else if constexpr (std::is_same_v<T, DisplayName::Index>) {
                // The target position wins when both exist. Reading the source position unchecked
                // relies on an index having at least one of the two.
                return position(v.targetPosition() ? *v.targetPosition() : *v.sourcePosition(), locale);
            } else if constexpr (std::is_same_v<T, DisplayName::Move>) {
                return formatted(diff_view_strings::text(diffItem(), "index.move", "%lld → %lld"),
                                 {position(v.source, locale), position(v.target, locale)});
            } else if constexpr (std::is_same_v<T, DisplayName::Range>) {
                // A run of a single item reads "5" rather than "5–5".
                if (v.lower == v.upper) {
                    return position(v.lower, locale);
                }
                return formatted(diff_view_strings::text(diffItem(), "index.range", "%lld–%lld"),
                                 {position(v.lower, locale), position(v.upper, locale)});
            } else if constexpr (std::is_same_v<T, DisplayName::Glyph>) {
                return QString::fromStdString(v.name);
            } else {
                // Takes whatever alternative is left, so a new one needs its own branch above.
                // Master and spec are both optional; with neither, the text is empty.
                QStringList parts;
                if (v.master) {
                    parts << QString::fromStdString(*v.master);
                }
                if (v.spec) {
                    parts << QString::fromStdString(*v.spec);
                }
                return parts.join(QLatin1Char(' '));
            }
        },
        value.value);
}

// Only the target side of a move has a prefix: index 3 with the name Regular gives "4 – Regular".
QString KeyCellDescription::title(const QLocale& locale) const {
    if (!moveTargetIndex) {
        return text(locale);
    }
    return position(*moveTargetIndex, locale) + QStringLiteral(" \u2013 ") + text(locale);
}

} // namespace quorvel
