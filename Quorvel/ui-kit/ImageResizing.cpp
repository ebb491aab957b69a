/*
 * Redraws an image at an exact pixel size with smooth filtering, or hands back the same image, or
 * nothing, when there is no scaling to do.
 */
#include "Quorvel/ui-kit/ImageResizing.hpp"

#include <cmath>

namespace quorvel {

std::optional<QImage> resized(const QImage& image, QSizeF target, bool evenIfSmaller) {
    if (image.isNull()) {
        return std::nullopt;
    }
    // One short side is enough: a 100 by 50 image for an 80 by 60 target comes back as it is.
    if (!evenIfSmaller && (image.width() < target.width() || image.height() < target.height())) {
        return image;
    }
    const QSize size(int(std::lround(target.width())), int(std::lround(target.height())));
    // A target of 0.4 by 10 rounds to 0 by 10, which is empty and gives none.
    if (size.isEmpty()) {
        return std::nullopt;
    }
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace quorvel
