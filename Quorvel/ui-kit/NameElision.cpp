#include "Quorvel/ui-kit/NameElision.hpp"

#include <algorithm>

#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace quorvel {

QString elidedName(const QString& name, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(name) <= width) {
        return name;
    }
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot + 1 < name.size()) {
        const QString suffix = name.mid(dot);
        const QString stem =
            metrics.elidedText(name.left(dot), Qt::ElideMiddle, width - metrics.horizontalAdvance(suffix));
        // A stem cut to its ellipsis alone says nothing: then the whole name is cut instead.
        if (stem.size() > 2) {
            return stem + suffix;
        }
    }
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

void elideNameInCell(QStyleOptionViewItem& option) {
    if (option.text.isEmpty()) {
        return;
    }
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The styles draw a cell's text inside a margin of their focus frame's width and one point more.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget).width() - 2 * margin;
    option.text = elidedName(option.text, QFontMetrics(option.font), std::max(0, room));
    // The style lays the text out a fraction wider than the metrics measure it and would cut the cut name again.
    option.textElideMode = Qt::ElideNone;
}

} // namespace quorvel
