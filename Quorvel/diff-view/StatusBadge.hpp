#pragma once

// The badge of the status column: a coloured letter for the status of a changed item (A, D, M; X for an
// unchanged one), or an arrow for one half of a moved element.

#include <QImage>
#include <QString>

#include "diff-tree/DiffItem.hpp"

namespace quorvel::StatusBadge {

struct Symbol {
    enum class Kind : std::uint8_t { added, deleted, modified, unknown, moveSource, moveTarget };
    Kind kind;
    friend bool operator==(const Symbol&, const Symbol&) = default;
};

/// The move of a moved item, whatever its status; otherwise the letter of its status.
Symbol symbol(const DiffItem& item);
/// "A", "D", "M", "X", "←", "→".
QString text(Symbol symbol);
/// A 16 × 16 badge in the status colour.
QImage image(Symbol symbol);

} // namespace quorvel::StatusBadge
