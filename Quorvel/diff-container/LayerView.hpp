#pragma once

// One side of the layer preview: a layer snapshot fitted into the view with its em box, metric lines, outlines,
// anchors and guides, the parts selected in the outline highlighted in the modification colour. While the layer
// loads it shows a busy indicator, without a layer nothing. Only reads.
//
//     view->setSubject(Resource<GlyphsUI::Layer>::available(snapshot));
//     view->setSelection(PropertyList::PathSet(paths, DeltaSide::target));   // relative to the layer

#include "Quorvel/diff-container/GlyphsUI.hpp"
#include "Quorvel/diff-container/Resource.hpp"
#include "foundation/Delta.hpp"
#include "plist/PropertyListPathSet.hpp"

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;
class QProgressBar;

namespace quorvel {

class LayerView final : public QWidget {
    Q_OBJECT

public:
    /// The colours of the drawing, for one appearance.
    struct Colors {
        QColor layerBackground;
        QColor secondaryMetricLine;
        QColor primaryMetricLine;
        QColor componentFill;
        QColor modified;
        QColor badgeBackground;
        QColor badgeForeground;
        QColor gray;

        static Colors of(const QPalette& palette);
    };

    explicit LayerView(DeltaSide side, QWidget* parent = nullptr);

    void setSubject(Resource<GlyphsUI::Layer> subject);
    const Resource<GlyphsUI::Layer>& subject() const { return subject_; }
    void setSelection(PropertyList::PathSet selection);
    const PropertyList::PathSet& selection() const { return selection_; }
    DeltaSide side() const { return side_; }
    /// Shown while the subject is loading.
    QProgressBar* busyIndicator() const { return busy_; }

    /// The box the em box is fitted into, in a canvas of that size whose y grows upwards: the canvas inset by 2 %
    /// left and right and 10 % top and bottom, the advance-to-em proportion kept, centred.
    static QRectF fittedBox(QSizeF canvas, double advance, std::uint32_t upm);
    /// How far metric lines reach beyond the layer, in canvas points, for a box of that height.
    static double metricLineOverhang(double boxHeight);
    /// Draws a snapshot into the box (in the painter's current coordinates, y down; the box given y up).
    static void draw(QPainter& painter, QSizeF canvas, const GlyphsUI::Layer& layer, const QRectF& box,
                     const PropertyList::PathSet& selection, const Colors& colors);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeltaSide side_;
    Resource<GlyphsUI::Layer> subject_ = Resource<GlyphsUI::Layer>::none();
    PropertyList::PathSet selection_;
    QProgressBar* busy_;
};

} // namespace quorvel
