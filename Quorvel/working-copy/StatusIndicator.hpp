#pragma once

// The small square badge of one Git file status (a "plus", a "minus", a dot for modified, or the status letter on
// a tile in the status colour), or the move of an element as a left or right arrow.
//
//     StatusIndicator::paint(painter, rect, StatusIndicator::Symbol::fileStatus(git::FileStatus::added), palette);

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

#include "foundation/DeltaSide.hpp"
#include "git/FileStatus.hpp"

class QPainter;

namespace quorvel {

class StatusIndicator {
public:
    struct Symbol {
        std::optional<git::FileStatus> status; ///< set for a file status
        std::optional<DeltaSide> move;         ///< set for a move

        static Symbol fileStatus(git::FileStatus value) { return {value, std::nullopt}; }
        static Symbol moved(DeltaSide side) { return {std::nullopt, side}; }

        /// The badge's help text ("added", "position before move").
        QString description() const;
        friend bool operator==(const Symbol&, const Symbol&) = default;
    };

    struct Environment {
        bool increasedBackgroundProminence = false;
        bool active = true;
        bool dark = false;
        bool increasedContrast = false;
        double displayScale = 1.0;
    };

    /// The tile colour of a symbol.
    static QColor fillColor(const Symbol& symbol, bool dark);
    static QColor shadowColor(const Symbol& symbol, const Environment& environment);
    static double borderOpacity(const Environment& environment);
    /// What is drawn on the tile: a letter, or empty for the drawn shapes.
    static QString letter(const Symbol& symbol);

    static void paint(QPainter& painter, const QRectF& rect, const Symbol& symbol, const Environment& environment);
    /// A badge of `size` points square.
    static QPixmap pixmap(const Symbol& symbol, const Environment& environment, int size = 16);
};

} // namespace quorvel
