#pragma once

// The picture of the components dialog: the presented layer as the version has it (left) and as the presented
// plan would restore it (right, worked out on a scratch copy in the dialog's copy of the version's font), every
// component filled in its colour, outlines in grey, corner components as coloured bands. While a strategy menu is
// open its components pulse. A pop-up under the picture chooses the layer shown.
//
//     auto* picture = new ComponentsRestorationVisualization(store, temporaryFont);
//
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include "Quorvel/model/Appearance.hpp"
#include "Quorvel/restoration/ComponentsRestorationStore.hpp"

class QComboBox;

namespace quorvel {

class ComponentsRestorationVisualization : public QWidget {
    Q_OBJECT
public:
    /// A layer reduced to what the picture draws, in font units.
    struct Layer {
        struct Shape {
            enum class Kind { path, hint, component };
            Kind kind = Kind::path;
            /// The component glyph name as the version uses it (empty for a path).
            std::string name;
            QPainterPath outline;
        };
        std::vector<Shape> shapes;
        /// Paths and components; corner components do not widen it. Null without either.
        QRectF bounds;

        /// `componentNames` maps the names a preview pointed references at back to the version's names.
        static Layer make(const host::GSLayer& layer, const std::map<std::string, std::string>& componentNames);
    };

    struct Content {
        Layer source;
        Layer restored;
    };

    /// The source layer and a copy of it with the plan applied; previews bring glyphs of the open font into the
    /// source layer's font, which must be the scratch font (otherwise both sides show the source unchanged).
    static Content generateContent(const std::shared_ptr<host::GSLayer>& source, const ComponentIntegrationPlan& plan,
                                   const IntegrationThread& thread, const std::shared_ptr<host::GSFont>& scratchFont);

    ComponentsRestorationVisualization(ComponentsRestorationStore& store, std::shared_ptr<host::GSFont> scratchFont,
                                       QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    QComboBox* layerPicker() const { return layerPicker_; }
    /// Whether the emphasised components are pulsing now.
    bool isAnimating() const { return animation_.isActive(); }
    /// Follows the edit view's appearance: titles and arrow light on a dark canvas, the layer picker a little
    /// stronger there.
    void setAppearance(Appearance appearance);
    Appearance appearance() const { return appearance_; }
    double layerPickerOpacity() const;
    /// Draws the picture at a moment of the pulse (seconds since it began).
    void render(QPainter& painter, const QRectF& canvas, double seconds) const;

    QSize sizeHint() const override { return {520, 230}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void regenerate();
    void highlightDidChange();
    void selectPresentedLayer();

    ComponentsRestorationStore& store_;
    std::shared_ptr<host::GSFont> scratchFont_;
    Content content_;
    QComboBox* layerPicker_;
    QTimer animation_;
    QElapsedTimer pulse_;
    Appearance appearance_ = Appearance::light;
    std::vector<QWidget*> titles_;
};

} // namespace quorvel
