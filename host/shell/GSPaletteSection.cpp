/*
 * Stacks a palette's title, view and drag grip, and keeps the view at the height the palette
 * reports. A drag does not resize the view directly: the grip calls setCurrentHeight() on the
 * palette, and applyHeight() reads the height back when the palette signals heightDidChange. A
 * palette that ignores the request therefore keeps its size.
 */
#include "host/shell/GSPaletteSection.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::host {
namespace {

// A bar as wide as the palette with a ridge of dots in its middle, so that it is seen and hit where a thin edge was
// missed.
class PaletteHeightGrip final : public QWidget {
public:
    PaletteHeightGrip(GSPaletteSection& section, QWidget* parent) : QWidget(parent), section_(section) {
        setObjectName(QStringLiteral("paletteHeightGrip"));
        setFixedHeight(10);
        setCursor(Qt::SizeVerCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(tr("Drag to change the palette's height"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor line = palette().color(QPalette::Mid);
        painter.setPen(QPen(line, 1));
        painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Dark));
        const double middle = height() / 2.0 + 0.5;
        for (int i = -2; i <= 2; ++i) {
            painter.drawEllipse(QPointF(width() / 2.0 + i * 5.0, middle), 1.3, 1.3);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            dragging_ = true;
            // Global coordinates are used because the grip moves with the view's lower edge, so a
            // position relative to it would shift during the drag.
            start_ = event->globalPosition().y();
            startHeight_ = section_.heightWithinLimits();
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (dragging_ && (event->buttons() & Qt::LeftButton)) {
            dragTo(event->globalPosition().y());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (dragging_ && event->button() == Qt::LeftButton) {
            dragTo(event->globalPosition().y());
            dragging_ = false;
        }
    }

private:
    // The height is worked out from the press, not from the last move, so rounding does not add
    // up. With limits of 60 and 600, a press at y = 500 and a height of 200, the mouse at 530 asks
    // for 230 and at 1000 for 600.
    void dragTo(double y) {
        auto& palette = section_.palette();
        const int minimum = std::max(0, palette.minHeight());
        const int maximum = std::max(minimum, palette.maxHeight());
        const int wanted = std::clamp(startHeight_ + int(std::lround(y - start_)), minimum, maximum);
        if (wanted != section_.heightWithinLimits()) {
            palette.setCurrentHeight(wanted);
        }
    }

    GSPaletteSection& section_;
    bool dragging_ = false;
    double start_ = 0;
    int startHeight_ = 0;
};

} // namespace

GSPaletteSection::GSPaletteSection(GSPaletteView& palette, QWidget* parent) : QWidget(parent), palette_(palette) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(2);
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QString::fromStdString(palette.title()), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    layout->addWidget(header);
    // A palette without a view gets just the header; view_ and grip_ stay null, and applyHeight()
    // then does nothing.
    if (QWidget* view = palette.theView()) {
        layout->addWidget(view);
        view_ = view;
        applyHeight();
        grip_ = new PaletteHeightGrip(*this, this);
        layout->addWidget(grip_);
    }
    // With this section as the context object, Qt drops the connection when the section is
    // destroyed, so the lambda does not run on a dead one.
    QObject::connect(&palette, &GSPaletteView::heightDidChange, this, [this] { applyHeight(); });
}

int GSPaletteSection::heightWithinLimits() const {
    const int minimum = std::max(0, palette_.minHeight());
    // std::clamp needs a lower bound not above the upper one; if a palette reports a maximum below
    // its minimum, the minimum wins.
    const int maximum = std::max(minimum, palette_.maxHeight());
    return std::clamp(palette_.currentHeight(), minimum, maximum);
}

void GSPaletteSection::applyHeight() {
    if (view_) {
        view_->setFixedHeight(heightWithinLimits());
    }
}

} // namespace quorvel::host
