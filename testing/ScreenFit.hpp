#pragma once

// What a person would find cut or off screen in a window: every shown label, button, header section and tab whose
// text is wider than its widget (or a wrapped label taller than it), and a top-level frame outside its screen's
// available geometry.
//
//     for (const auto& problem : testing::cutTexts(*window)) ADD_FAILURE() << problem;
//     if (const auto problem = testing::offScreen(*window)) ADD_FAILURE() << *problem;

#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace quorvel::testing {

namespace screen_fit {

inline std::string describe(const QWidget& widget, const QString& text) {
    const auto name = widget.objectName().isEmpty() ? QString() : QStringLiteral(" ") + widget.objectName();
    return QStringLiteral("%1%2 “%3”")
        .arg(QString::fromLatin1(widget.metaObject()->className()), name, text)
        .toStdString();
}

/// A label's text as shown: rich text without its markup; mnemonic ampersands dropped.
inline QString shownText(const QLabel& label) {
    if (Qt::mightBeRichText(label.text()) && label.textFormat() != Qt::PlainText) {
        QTextDocument document;
        document.setHtml(label.text());
        return document.toPlainText();
    }
    return label.text();
}

inline int widestLine(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const auto& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

inline QString withoutMnemonic(QString text) {
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

} // namespace screen_fit

/// The texts of `root` and its shown children that do not fit their widgets.
inline std::vector<std::string> cutTexts(const QWidget& root) {
    using namespace screen_fit;
    std::vector<std::string> problems;
    auto widgets = root.findChildren<QWidget*>();
    widgets.prepend(const_cast<QWidget*>(&root));
    for (const QWidget* widget : widgets) {
        if (!widget->isVisibleTo(&root) || widget->width() <= 0) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const QString text = shownText(*label);
            if (text.trimmed().isEmpty()) {
                continue;
            }
            const int room =
                label->contentsRect().width() - 2 * std::max(0, label->margin()) - std::max(0, label->indent());
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height() + 1) {
                    problems.push_back(describe(*label, text) + " is taller than its label");
                }
            } else if (widestLine(label->fontMetrics(), text) > room + 1) {
                problems.push_back(describe(*label, text) + " is wider than its label");
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            const QString text = withoutMnemonic(button->text());
            const auto* tool = qobject_cast<const QToolButton*>(button);
            // A button class of the program's own draws itself and may show no text at all.
            const bool drawnByQt = QByteArray(button->metaObject()->className()).startsWith('Q');
            if (text.isEmpty() || !drawnByQt ||
                (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())) {
                continue;
            }
            // A check box or radio button needs its indicator beside the text; another button its text and a little
            // frame.
            const bool indicator = qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button);
            const auto* push = qobject_cast<const QPushButton*>(button);
            const int frame = push && !push->isFlat() ? 8 : 0;
            const int needed =
                indicator ? button->minimumSizeHint().width() : button->fontMetrics().horizontalAdvance(text) + frame;
            if (button->width() + 1 < needed) {
                problems.push_back(describe(*button, text) + " is wider than its button");
            }
        } else if (const auto* header = qobject_cast<const QHeaderView*>(widget); header && header->model()) {
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int section = 0; section < header->count(); ++section) {
                if (header->isSectionHidden(section)) {
                    continue;
                }
                const QString text =
                    header->model()->headerData(section, header->orientation(), Qt::DisplayRole).toString();
                if (!text.isEmpty() &&
                    header->sectionSize(section) < header->fontMetrics().horizontalAdvance(text) + 2 * margin) {
                    problems.push_back(describe(*header, text) + " is wider than its column");
                }
            }
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            for (int tab = 0; tab < tabs->count(); ++tab) {
                const QString text = withoutMnemonic(tabs->tabText(tab));
                if (!text.isEmpty() && tabs->tabRect(tab).width() < tabs->fontMetrics().horizontalAdvance(text)) {
                    problems.push_back(describe(*tabs, text) + " is wider than its tab");
                }
            }
        }
    }
    return problems;
}

/// Where a shown top-level window's frame leaves its screen's available geometry; none when it is inside.
inline std::optional<std::string> offScreen(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen || !window.isVisible()) {
        return std::nullopt;
    }
    const QRect available = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (available.contains(frame)) {
        return std::nullopt;
    }
    return QStringLiteral("%1 “%2”: frame %3,%4 %5×%6 outside %7,%8 %9×%10")
        .arg(QString::fromLatin1(window.metaObject()->className()), window.windowTitle())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(available.x())
        .arg(available.y())
        .arg(available.width())
        .arg(available.height())
        .toStdString();
}

} // namespace quorvel::testing
