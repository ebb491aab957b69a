/*
 * Builds a row of three exclusive icon buttons and ties them to one stored setting. A click writes
 * the raw value of the chosen anchor to the user defaults. The checked button follows the other
 * direction: it is set from the preferences once during construction and again on each change
 * signal. Buttons, anchors and tooltips are matched by index alone.
 */
#include "Quorvel/settings/DefaultLayoutAlignmentPicker.hpp"

#include "Quorvel/model/LayerAlignment.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/settings/SettingsStrings.hpp"
#include "ui-kit/MainActor.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace quorvel {

namespace {

// The order is shared: the index is the button's id in the group, its place in buttons_ and its
// tooltip's place, so a reordering here must be made in the tooltips too.
constexpr std::array<LayoutAnchor, 3> anchors{LayoutAnchor::leading, LayoutAnchor::center, LayoutAnchor::trailing};

// Two glyph boxes, a wide one behind a narrow one, aligned at the anchor.
QIcon sampleIcon(LayoutAnchor anchor) {
    // 64 by 48 pixels at a ratio of 2 give 32 by 24 logical units, the icon size set on the
    // buttons; the coordinates below are in these units.
    QPixmap pixmap(64, 48);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF wide(4, 4, 24, 16);
    const double narrowWidth = 12;
    // The wide box spans 4 to 28, so the narrow one starts at 4, 10 (16 - 6) or 16 (28 - 12), and
    // the dashed line below stands at 4, 16 or 28.
    const double x = anchor == LayoutAnchor::leading  ? wide.left()
                     : anchor == LayoutAnchor::center ? wide.center().x() - narrowWidth / 2
                                                      : wide.right() - narrowWidth;
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(QColor(200, 200, 200, 120));
    painter.drawRect(wide);
    painter.setPen(QPen(QColor(40, 110, 220), 1));
    painter.setBrush(QColor(40, 110, 220, 90));
    painter.drawRect(QRectF(x, 8, narrowWidth, 12));
    painter.setPen(QPen(QColor(220, 60, 50), 1, Qt::DashLine));
    const double line = anchor == LayoutAnchor::leading  ? wide.left()
                        : anchor == LayoutAnchor::center ? wide.center().x()
                                                         : wide.right();
    painter.drawLine(QPointF(line, 1), QPointF(line, 23));
    return QIcon(pixmap);
}

} // namespace

DefaultLayoutAlignmentPicker::DefaultLayoutAlignmentPicker(UserDefaults& defaults, Preferences& preferences,
                                                           QWidget* parent)
    : QWidget(parent) {
    Q_ASSERT(isMainThread());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    static constexpr std::array<std::string_view, 3> tooltips{
        "default-alignment.anchor.leading", "default-alignment.anchor.center", "default-alignment.anchor.trailing"};
    for (std::size_t n = 0; n < anchors.size(); ++n) {
        auto* button = new QToolButton;
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(sampleIcon(anchors[n]));
        button->setIconSize(QSize(32, 24));
        button->setToolTip(strings::text(strings::settingsComparison(), tooltips[n]));
        group->addButton(button, int(n));
        layout->addWidget(button);
        buttons_[n] = button;
    }
    layout->addStretch();
    // Only a user's click emits idClicked, so the setChecked call in show does not write back. The
    // lambda holds a reference to the defaults, which must outlive the picker.
    connect(group, &QButtonGroup::idClicked, this, [&defaults](int id) {
        defaults.setValue(toQString(keys::comparisonDefaultLayoutAlignmentAnchor),
                          toQString(rawValue(anchors[std::size_t(id)])));
    });
    const auto show = [self = QPointer(this)](LayoutAnchor anchor) {
        if (!self) {
            return;
        }
        for (std::size_t n = 0; n < anchors.size(); ++n) {
            if (anchors[n] == anchor) {
                self->buttons_[n]->setChecked(true);
            }
        }
    };
    // The signal reports later changes only, so the current anchor is shown once by hand.
    show(preferences.defaultLayoutAlignmentAnchor());
    connect(&preferences, &Preferences::defaultLayoutAlignmentAnchorDidChange, this, show);
}

} // namespace quorvel
