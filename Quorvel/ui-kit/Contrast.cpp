/*
 * Measures the contrast of two colours and searches for a legible variant of one. readable()
 * flattens the preferred colour with over(), then steps its HSL lightness until ratio() reaches
 * the minimum.
 */
#include "Quorvel/ui-kit/Contrast.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::Contrast {

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    // The weights add up to 1, so black gives 0 and white 1, and ratio() tops out at 1.05 / 0.05 =
    // 21.
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

double ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom) {
    const QColor t = top.toRgb();
    const QColor b = bottom.toRgb();
    const double alpha = t.alphaF();
    const auto mix = [&](double front, double back) { return front * alpha + back * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(t.redF(), b.redF())),
                            static_cast<float>(mix(t.greenF(), b.greenF())),
                            static_cast<float>(mix(t.blueF(), b.blueF())));
}

QColor readable(const QColor& preferred, const QColor& background, double minimum) {
    QColor candidate = over(preferred, background);
    if (ratio(candidate, background) >= minimum) {
        return candidate;
    }
    // Towards the far end of the lightness scale from the background, keeping the hue.
    const bool darken = luminance(background) > 0.18;
    // At the luminance of 0.18 tested above, black and white contrast about equally: 0.23 / 0.05 =
    // 4.6 and 1.05 / 0.23 ≈ 4.57.
    const QColor hsl = candidate.toHsl();
    for (int step = 1; step <= 20; ++step) {
        // From lightness 0.4, step 5 gives 0.3 when darkening and 0.55 when lightening; step 20
        // reaches 0 or 1.
        const double lightness =
            darken ? hsl.lightnessF() * (1 - step / 20.0) : hsl.lightnessF() + (1 - hsl.lightnessF()) * step / 20.0;
        candidate = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), static_cast<float>(lightness));
        if (ratio(candidate, background) >= minimum) {
            return candidate;
        }
    }
    // Reached when even the last step misses the minimum, so the result can fall short of it.
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace quorvel::Contrast
