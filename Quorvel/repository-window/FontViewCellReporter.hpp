#pragma once

// The badge of a glyph cell in the host's font view: an image over the cell's corner of minimum x and maximum y
// for a glyph added or modified since HEAD, asked of the font's session at every call. The host calls it for
// every cell it draws; it reads the font-view setting each time.
//
//     registerFontViewCellReporter(hostVersion); // at start-up; nothing with a host older than build 3332

#include <optional>

#include <QRectF>

#include "Quorvel/repository-window/StatusSource.hpp"
#include "Quorvel/ui-kit/Assets.hpp"

namespace quorvel {

namespace host {
struct GSCallbackArguments;
}

class FontViewCellReporter {
public:
    /// The one reporter, made on first use.
    static FontViewCellReporter& shared();

    /// Draws the badge of one cell (main thread).
    void drawFontViewForeground(const host::GSCallbackArguments& arguments) const;

    /// The image of a difference; none for unknown and unmodified.
    [[nodiscard]] static std::optional<Assets::ImageName> badgeImage(HeadDifference difference);
    /// Where the 32 × 32 image goes: 6 beyond the cell's minimum-x edge and 6 beyond its maximum-y edge.
    [[nodiscard]] static QRectF badgeRect(const QRectF& cell);
    static constexpr double badgeSide = 32;

private:
    FontViewCellReporter() = default;
};

/// The first host build that offers the font-view callback and the glyph writer the badges rely on.
inline constexpr long minimumHostVersionForFontViewBadges = 3332;

/// Registers the shared reporter with the host's callback registry when the host's build is recent enough;
/// whether it did. The registration stays for the life of the process.
bool registerFontViewCellReporter(long hostVersion);

} // namespace quorvel
