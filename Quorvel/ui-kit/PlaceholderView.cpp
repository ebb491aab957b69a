/*
 * Centres a dimmed, wrapping text between two stretches, with an optional icon or spinner above
 * it, and draws that spinner. The constructor builds the layout and then calls setDecoration,
 * which also serves later changes: it deletes the old widget and puts the new one in the same
 * place. The spinner drives itself: being shown starts a timer, each tick advances step_ and asks
 * for a repaint, and being hidden stops the timer.
 */
#include "Quorvel/ui-kit/PlaceholderView.hpp"

#include "Quorvel/ui-kit/MainActor.hpp"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel {

namespace {

QColor tertiaryTextColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.3f);
    return color;
}

} // namespace

PlaceholderView::PlaceholderView(QString text, std::optional<Decoration> decoration, QWidget* parent)
    : QWidget(parent), text_(new QLabel(std::move(text))) {
    Q_ASSERT(isMainThread());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    QFont font = this->font();
    font.setPointSizeF(18);
    font.setWeight(QFont::Medium);
    text_->setFont(font);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, tertiaryTextColor(palette));
    text_->setPalette(palette);
    // Across the whole width: a box layout asks an aligned item's height without its width, so wrapped text
    // kept the height of one line.
    layout->addWidget(text_);
    layout->addStretch(1);
    // With both directions ignored, the size hint of text and decoration does not press on the
    // surrounding layout; the view takes whatever space it gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Comes last because setDecoration inserts into the finished layout, where index 1 lies
    // between the upper stretch and the text.
    setDecoration(std::move(decoration));
}

void PlaceholderView::setText(const QString& text) {
    text_->setText(text);
}

void PlaceholderView::setDecoration(std::optional<Decoration> decoration) {
    // Deleting null does nothing, and a deleted widget leaves its layout by itself, so index 1 is
    // the text's place again.
    delete decoration_;
    // Cleared before the early return, so that decorationWidget() does not hand out the deleted
    // widget.
    decoration_ = nullptr;
    if (!decoration) {
        return;
    }
    if (const auto* icon = std::get_if<QIcon>(&*decoration)) {
        auto* label = new QLabel;
        // 54 - 12 = 42 a side; the 12 come back as the label's bottom margin and fill the band to
        // 54.
        const int side = decorationHeight - imagePadding;
        label->setPixmap(icon->pixmap(QSize(side, side)));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setContentsMargins(0, 0, 0, imagePadding);
        decoration_ = label;
    } else {
        decoration_ = new SpinningProgressIndicator;
    }
    decoration_->setFixedHeight(decorationHeight);
    auto* opacity = new QGraphicsOpacityEffect(decoration_);
    opacity->setOpacity(0.8);
    decoration_->setGraphicsEffect(opacity);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, decoration_, 0, Qt::AlignHCenter);
}

SpinningProgressIndicator::SpinningProgressIndicator(QWidget* parent) : QWidget(parent) {}

QSize SpinningProgressIndicator::sizeHint() const {
    return {32, 32};
}

void SpinningProgressIndicator::showEvent(QShowEvent*) {
    // Zero means that no timer runs. Without the test, a second show event would start another
    // timer and lose the id of the first, which could then not be stopped.
    if (!timer_) {
        timer_ = startTimer(80);
    }
}

void SpinningProgressIndicator::hideEvent(QHideEvent*) {
    if (timer_) {
        killTimer(timer_);
        timer_ = 0;
    }
}

void SpinningProgressIndicator::timerEvent(QTimerEvent*) {
    // Twelve steps of 80 ms make one turn, just under a second.
    step_ = (step_ + 1) % 12;
    update();
}

void SpinningProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    // Puts the origin in the centre and scales a square of 32 units to the shorter side. The
    // spokes end at 14 and their round caps add 1.25, which stays within the half side of 16.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(side / 32.0, side / 32.0);
    QColor color = palette().color(QPalette::WindowText);
    for (int spoke = 0; spoke < 12; ++spoke) {
        // The remainder runs from 0 to 11. With step_ at 3, spoke 3 gets 0 and opacity 0.15, while
        // spoke 2 gets 11 and full opacity; the next step moves both one spoke on. Adding 12 keeps
        // the difference from going negative.
        color.setAlphaF(0.15f + 0.85f * float((spoke + 12 - step_) % 12) / 11.0f);
        painter.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -8), QPointF(0, -14));
        painter.rotate(30);
    }
}

} // namespace quorvel
