#pragma once

// How the key column names an item: its key or array position, a run of unchanged positions, a move, or the
// friendlier name the Glyphs-data schema gives it, with the move target and the tool tip. The breadcrumb and
// the order of dictionary entries use the same text, so an item is named alike everywhere.
//
//     auto description = KeyCellDescription::make(item, &environment);
//     description.text();   // "1 → 4", "5–10", "Regular"

#include <optional>
#include <string>

#include <QLocale>
#include <QString>

#include "Quorvel/model/OutlineDiff.hpp"
#include "glyphs-format/PropertyListDiffPathComponentDisplayName.hpp"

namespace quorvel {

struct KeyCellDescription {
    PropertyListDiffPathComponentDisplayName value;
    std::optional<std::int64_t> moveTargetIndex;
    std::optional<std::string> toolTip;

    /// The description of an item under the presented diff's environment (none: without schema names).
    static KeyCellDescription make(DiffItem& item, const OutlineDiff::Environment* environment);

    /// The plain text: positions counted from 1 in the locale's integer style.
    QString text(const QLocale& locale = QLocale()) const;
    /// The text with "n – " before it for the target side of a move.
    QString title(const QLocale& locale = QLocale()) const;

    friend bool operator==(const KeyCellDescription&, const KeyCellDescription&) = default;
};

/// "This entry was moved from position s+1 to position t+1".
std::string movedEntryText(std::int64_t source, std::int64_t target);

} // namespace quorvel
