#pragma once

// How a compared layer is painted over the current one, how the edit view's canvas looks, and which key
// activates the comparison tool.

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

/// A stroke as the comparison drawing applies it.
struct StrokeStyle {
    enum class LineCap : std::uint8_t { butt, round, square };
    enum class LineJoin : std::uint8_t { miter, round, bevel };
    double lineWidth = 1;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 10;
    std::vector<double> dash;
    double dashPhase = 0;
    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

struct ComparisonTheme {
    struct Outline {
        enum class Style : int { solid = 0, dashed = 1, dotted = 2 };

        QColor color;
        double thickness = 0;
        Style style = Style::solid;

        /// Clear, thickness 0, solid: for drawing without outlines.
        static const Outline& hidden();
    };

    QColor addedSectionColor;
    QColor deletedSectionColor;
    QColor unchangedSectionColor;
    Outline baseOutline;
    Outline compOutline;
};

/// Twice the thickness divided by the scale, so that an outline keeps its on-screen width at every zoom.
StrokeStyle strokeStyle(ComparisonTheme::Outline::Style style, double scale, double thickness);

enum class ColorScheme : std::uint8_t { light, dark };

struct EditorTheme {
    QColor canvasColor;
    ColorScheme canvasColorScheme = ColorScheme::light;
};

struct DisplayTheme {
    ComparisonTheme comparison;
    EditorTheme editor;
};

struct ToolTrigger {
    std::string activationKey;
    /// Modifier keys that activate the tool while held; 0 means no temporary activation.
    std::uint64_t temporaryActivationModifierFlags = 0;
};

} // namespace quorvel
