/*
 * Shows one breadcrumb segment as a widget and opens its menu on mouse-down. Title, icon and menu
 * listing come from the segment value and the delegate at each use; only the accessible name is
 * stored. Two child widgets cover the whole view: the menu view, and above it the responder that
 * catches mouse-downs. A mouse-down or an accessible press sets the presenting flag and then tells
 * the menu view to update, which reads and writes that flag through callbacks. Hovering raises the
 * layout priority, and with it the minimum width, which an animation carries to its new value.
 */
#pragma once

// The view of one breadcrumb segment: icon and title, then a chevron towards the next segment; a highlight
// while the pointer is over it; its pop-up menu opens on mouse-down. Titles are shown verbatim and truncated
// when the row is too narrow; the hovered segment, then the terminal one, keep their width first.

#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/breadcrumb/BreadcrumbSegment.hpp"
#include "Quorvel/ui-kit/breadcrumb/MouseDownResponder.hpp"
#include "Quorvel/ui-kit/breadcrumb/PopOverMenuView.hpp"
#include "Quorvel/ui-kit/breadcrumb/SegmentAccessibility.hpp"
#include "Quorvel/ui-kit/breadcrumb/SegmentDrawing.hpp"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace quorvel {

template <class Item> class BreadcrumbSegmentView final : public breadcrumb::AccessibleSegment {
public:
    using Delegate = BreadcrumbDelegate<Item>;
    using Segment = BreadcrumbSegment<Item>;

    // fullWidth(), textAreaWidth() and paintEvent() must agree on these sizes. Around the title
    // they add up to 3 + 4 + 8 + 3 = 18 pixels, or 36 with an icon and its spacing.
    static constexpr int horizontalPadding = 3;
    static constexpr int verticalPadding = 2;
    static constexpr int iconSide = 16;
    static constexpr int iconSpacing = 2;
    static constexpr int separatorSpacing = 4;
    static constexpr QSize separatorSize{8, 12};

    BreadcrumbSegmentView(Segment segment, std::function<void(const Item&)> selectItem,
                          std::shared_ptr<const Delegate> delegate, QWidget* parent = nullptr)
        : AccessibleSegment(parent), segment_(std::move(segment)), delegate_(std::move(delegate)) {
        Q_ASSERT(isMainThread());
        breadcrumb::installSegmentAccessibility();
        // Asks Qt for the hover events that event() turns into setHovering().
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The menu view gets functions instead of values, so a later call sees the segment and the
        // flag of that moment, even after setSegment().
        menuView_ = new PopOverMenuView<Item>([this] { return segment_.listing(*delegate_); },
                                              {std::move(selectItem), [this] { return isPresentingMenu_; },
                                               [this](bool presenting) { setPresentingMenu(presenting); }},
                                              delegate_, this);
        responder_ = new MouseDownResponder([this](QMouseEvent&) { setPresentingMenu(true); }, this);
        refreshAccessibility();
    }

    const Segment& segment() const { return segment_; }
    /// A new value for the same place in the row: the view's state stays.
    void setSegment(Segment segment) {
        // The segment is replaced first because everything below reads it: the accessible name,
        // the size hints, the painting and the menu's listing.
        segment_ = std::move(segment);
        refreshAccessibility();
        updateGeometry();
        update();
        menuView_->updateView();
    }

    /// Hidden until its deletion, which comes later: it lets go of its item now, so that the item's owner, not a
    /// deferred deletion, decides on which thread what the item holds is freed.
    void retire() {
        // Hiding comes first, so that the label put in place of the segment is not seen. The
        // assignment drops this view's copy of the item.
        hide();
        segment_ = Segment::terminalLabel(std::nullopt, QString());
    }

    QString title() const { return segment_.title(*delegate_); }
    QString accessibleTitle() const override { return title(); }
    void pressAccessibly() override { setPresentingMenu(true); }
    std::optional<QIcon> image() const { return segment_.image(*delegate_); }
    bool isPresentingMenu() const { return isPresentingMenu_; }
    bool isHovering() const { return isHovering_; }
    /// 2 while hovered, else 1 for the terminal segment, else 0.
    int layoutPriority() const { return isIncreasedLayoutPriority_ ? 2 : segment_.isTerminal() ? 1 : 0; }
    // Hovering is tested first, so the terminal segment, which has no mark at rest, gets one under
    // the pointer. The width of the mark is reserved in all three cases, so the title does not
    // move when it changes.
    breadcrumb::SeparatorMark separatorMark() const {
        return isHovering_             ? breadcrumb::SeparatorMark::upAndDown
               : segment_.isTerminal() ? breadcrumb::SeparatorMark::none
                                       : breadcrumb::SeparatorMark::chevron;
    }
    // An inactive window moves each kind two levels down: an item from primary to tertiary, a
    // label from secondary to quaternary.
    breadcrumb::ForegroundLevel foregroundLevel() const {
        const bool item = segment_.asItem() != nullptr;
        if (appearsActive()) {
            return item ? breadcrumb::ForegroundLevel::primary : breadcrumb::ForegroundLevel::secondary;
        }
        return item ? breadcrumb::ForegroundLevel::tertiary : breadcrumb::ForegroundLevel::quaternary;
    }
    bool appearsActive() const { return window()->isActiveWindow(); }

    /// The system's increased-contrast setting, which Qt does not report; the owner passes it on.
    void setIncreasedContrast(bool increased) {
        increasedContrast_ = increased;
        update();
    }
    /// The highlight switches at once; the width follows in an ease-out of 0.25 s.
    void setHovering(bool hovering) {
        // A repeated state must not restart the width animation.
        if (hovering == isHovering_) {
            return;
        }
        isHovering_ = hovering;
        update();
        // Measured before the priority changes, because minimumSizeHint() depends on it. During a
        // running animation this is the width reached so far, so a quick reversal starts from
        // there without a jump.
        const int from = minimumSizeHint().width();
        isIncreasedLayoutPriority_ = hovering;
        animateMinimumWidth(from);
    }

    PopOverMenuView<Item>* popOverMenuView() const { return menuView_; }

    /// The title as drawn: whole wherever the segment has the width its size hint asked for. Eliding measures
    /// the text unrounded, so a title whose rounded width just fits would otherwise lose its last letters.
    QString shownTitle() const {
        const int available = textAreaWidth();
        return available >= textWidth() ? title() : fontMetrics().elidedText(title(), Qt::ElideRight, available);
    }

    QSize sizeHint() const override { return {fullWidth(), rowHeight(fontMetrics())}; }
    // The animated width goes before everything else; then a hovered or terminal segment insists
    // on its full width, and the others may shrink to the compact one.
    QSize minimumSizeHint() const override {
        if (animatedMinimumWidth_) {
            return {*animatedMinimumWidth_, rowHeight(fontMetrics())};
        }
        if (layoutPriority() > 0) {
            return sizeHint();
        }
        // The title counts for at most three ellipses. With a title of 60, an ellipsis of 10 and
        // no icon, this is 78 - 60 + 30 = 48; a title of 20 keeps its 20, and the minimum equals
        // the size hint.
        const int compact =
            fullWidth() - textWidth() + std::min(textWidth(), fontMetrics().horizontalAdvance(u'…') * 3);
        return {compact, rowHeight(fontMetrics())};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto direction = layoutDirection();
        const QRect area = rect();
        breadcrumb::drawHighlight(painter, area, isHovering_, increasedContrast_, palette());
        const qreal opacity = appearsActive() ? 1.0 : 0.5;
        // Positions are counted from the left and mirrored by visualRect() for right-to-left
        // layouts.
        int x = horizontalPadding;
        if (auto icon = image()) {
            const QRect iconRect(x, (area.height() - iconSide) / 2, iconSide, iconSide);
            painter.setOpacity(opacity);
            icon->paint(&painter, QStyle::visualRect(direction, area, iconRect), Qt::AlignCenter);
            // The title is drawn at full opacity, since foregroundLevel() already weakens its
            // colour in an inactive window.
            painter.setOpacity(1.0);
            x += iconSide + iconSpacing;
        }
        const QRect separatorRect(area.width() - horizontalPadding - separatorSize.width(),
                                  (area.height() - separatorSize.height()) / 2, separatorSize.width(),
                                  separatorSize.height());
        const QRect textRect(x, 0, textAreaWidth(), area.height());
        painter.setPen(breadcrumb::foreground(palette(), foregroundLevel()));
        painter.drawText(QStyle::visualRect(direction, area, textRect), Qt::AlignVCenter | Qt::AlignLeading,
                         shownTitle());
        painter.setOpacity(opacity);
        breadcrumb::drawSeparator(painter, QStyle::visualRect(direction, area, separatorRect), separatorMark(),
                                  palette(), direction == Qt::RightToLeft);
    }

    void resizeEvent(QResizeEvent*) override {
        // No layout manages the two children, so they follow the size here. The responder must
        // stay on top to receive the mouse-down.
        menuView_->setGeometry(rect());
        responder_->setGeometry(rect());
        responder_->raise();
    }

    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::HoverEnter:
            setHovering(true);
            break;
        case QEvent::HoverLeave:
            setHovering(false);
            break;
        // Activation changes what appearsActive() answers, and with it the colours and the
        // opacity.
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            update();
            break;
        default:
            break;
        }
        // Passed on in every case: QWidget also delivers paint and resize events from here.
        return QWidget::event(event);
    }

private:
    void animateMinimumWidth(int from) {
        // The old animation and its width go first, so that minimumSizeHint() below answers the
        // target and not a value in between. The pointer is null if no animation is left, and
        // deleting null does nothing.
        delete widthAnimation_.data();
        animatedMinimumWidth_.reset();
        const int to = minimumSizeHint().width();
        // A terminal segment, for example, has its full width at priority 1 and at 2, so hovering
        // it at rest leaves nothing to animate.
        if (from == to || !isVisible()) {
            updateGeometry();
            return;
        }
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(from);
        animation->setEndValue(to);
        QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& width) {
            animatedMinimumWidth_ = width.toInt();
            updateGeometry();
        });
        QObject::connect(animation, &QVariantAnimation::finished, this, [this] {
            // Gives the minimum width back to the calculation, so that later changes of title or
            // font count again.
            animatedMinimumWidth_.reset();
            updateGeometry();
        });
        widthAnimation_ = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

    // The flag is set before the update, because the menu view reads it through its callback. The
    // menu view can also come here itself to change the flag.
    void setPresentingMenu(bool presenting) {
        isPresentingMenu_ = presenting;
        menuView_->updateView();
    }

    void refreshAccessibility() { setAccessibleName(title()); }

    int textWidth() const { return fontMetrics().horizontalAdvance(title()); }
    // The inverse of fullWidth(): a title of 30 without an icon asks for 48, and a width of 48
    // gives 48 - 11 - 4 - 3 = 30 back. Never negative, however narrow the view is.
    int textAreaWidth() const {
        const int icon = image() ? iconSide + iconSpacing : 0;
        const int separatorLeft = width() - horizontalPadding - separatorSize.width();
        return std::max(0, separatorLeft - separatorSpacing - horizontalPadding - icon);
    }
    int fullWidth() const {
        const int icon = image() ? iconSide + iconSpacing : 0;
        return horizontalPadding + icon + textWidth() + separatorSpacing + separatorSize.width() + horizontalPadding;
    }
    // A font height of 14 gives 2 + 16 + 2 = 20, as the icon is taller; a font height of 22 gives
    // 26.
    static int rowHeight(const QFontMetrics& metrics) {
        return verticalPadding + std::max({iconSide, metrics.height(), int(separatorSize.height())}) + verticalPadding;
    }

    Segment segment_;
    std::shared_ptr<const Delegate> delegate_;
    // Both children have this view as their parent, which deletes them.
    PopOverMenuView<Item>* menuView_;
    MouseDownResponder* responder_;
    bool isPresentingMenu_ = false;
    bool isHovering_ = false;
    // Follows isHovering_ within setHovering(), but only after the old width has been measured.
    bool isIncreasedLayoutPriority_ = false;
    bool increasedContrast_ = false;
    // Has a value only while the width animation runs.
    std::optional<int> animatedMinimumWidth_;
    // The animation deletes itself when it stops; QPointer then becomes null.
    QPointer<QVariantAnimation> widthAnimation_;
};

} // namespace quorvel
