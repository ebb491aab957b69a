#pragma once

// The font view: a grid of glyph cells in font order, each showing the glyph's layer of the current master and its
// name. Only visible cells are drawn; after the host draws a cell it calls every callback registered for
// GSDrawFontViewCallbackName with that cell. A double click opens the glyph in a new edit tab.

#include <cstddef>
#include <memory>
#include <optional>

#include <QAbstractScrollArea>
#include <QWidget>

namespace quorvel::host {

class GSFont;
class GSGlyph;
class GSLayer;
class GSWindowController;

class GSFontIconView : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int cellWidth = 84;
    static constexpr int cellHeight = 104;

    explicit GSFontIconView(QWidget* parent = nullptr);

    void setFont(std::shared_ptr<GSFont> font);
    std::shared_ptr<GSFont> font() const { return font_; }
    /// The master whose layers the cells show (the font's first master when unset or unknown).
    void setMasterId(std::string masterId);
    std::shared_ptr<GSLayer> layerForGlyph(const GSGlyph& glyph) const;

    std::optional<std::size_t> selectedIndex() const { return selected_; }
    void selectGlyphAtIndex(std::size_t index);
    /// The cell's rectangle in viewport coordinates.
    QRect cellRect(std::size_t index) const;
    std::size_t columns() const;
    /// The range [first, last) of glyph indexes with a cell in view.
    std::pair<std::size_t, std::size_t> visibleRange() const;

    /// Redraws every cell (the callbacks run again).
    void setNeedsDisplay() { viewport()->update(); }

Q_SIGNALS:
    void glyphActivated(std::size_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<std::size_t> indexAt(QPoint point) const;
    void updateScrollRange();
    void drawCell(QPainter& painter, std::size_t index, const QRect& rect);

    std::shared_ptr<GSFont> font_;
    std::string masterId_;
    std::optional<std::size_t> selected_;
};

class GSFontViewController : public QWidget {
    Q_OBJECT

public:
    explicit GSFontViewController(GSWindowController* windowController, QWidget* parent = nullptr);

    GSFontIconView* fontIconView() const { return iconView_; }
    GSWindowController* windowController() const { return windowController_; }

private:
    GSWindowController* windowController_;
    GSFontIconView* iconView_;
};

} // namespace quorvel::host
