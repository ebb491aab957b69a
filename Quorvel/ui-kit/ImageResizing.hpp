#pragma once

#include <QImage>
#include <QSizeF>

#include <optional>

namespace quorvel {

/// The image redrawn to fill the target size (rounded to whole pixels, halves away from zero; the aspect ratio
/// is not kept). Without evenIfSmaller an image narrower or lower than the target is answered unchanged, never
/// enlarged. A null image gives none.
std::optional<QImage> resized(const QImage& image, QSizeF target, bool evenIfSmaller);

} // namespace quorvel
