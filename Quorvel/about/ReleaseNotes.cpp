// The What's New view's layout: the title, the fading list of version sections and the button row with the
// translation controls.

#include "Quorvel/about/ReleaseNotes.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quorvel/about/AboutStrings.hpp"
#include "Quorvel/about/AboutStyle.hpp"
#include "Quorvel/about/InlineMarkdown.hpp"
#include "Quorvel/about/Symbols.hpp"
#include "host/NotificationCenter.hpp"

namespace quorvel::about {

namespace {

constexpr int listWidth = 470;
constexpr int listHeight = 450;
// Sizes both the overlays and the list's top and bottom margins, which have to match.
constexpr int fadeHeight = 40;

// The background colour fading in over the list's top or bottom edge.
class Fade final : public QWidget {
public:
    Fade(bool atTop, QWidget* parent) : QWidget(parent), atTop_(atTop) {
        // Clicks, wheel turns and text selection pass through to the notes beneath; otherwise the
        // covered strips would not react to the mouse.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The gradient starts at the edge that borders the list and ends at the window's edge.
        QLinearGradient gradient(0, atTop_ ? height() : 0, 0, atTop_ ? 0 : height());
        QColor color = backgroundColor(*this);
        // The colour stays the same and only its opacity varies. In a fade 40 high, a stop at 0.25
        // lies at y 30 at the top edge and at y 10 at the bottom edge.
        for (const auto& stop : ReleaseNotes::fadeGradient()) {
            color.setAlphaF(stop.opacity);
            gradient.setColorAt(stop.location, color);
        }
        painter.fillRect(rect(), gradient);
    }

private:
    bool atTop_;
};

// The fades are children of the area itself, not of the scrolled content, so they stay in place
// while the notes move under them.
class FadingScrollArea final : public QScrollArea {
public:
    explicit FadingScrollArea(QWidget* parent) : QScrollArea(parent) {
        top_ = new Fade(true, this);
        bottom_ = new Fade(false, this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        const QRect area = viewport()->geometry();
        top_->setGeometry(area.left(), area.top(), area.width(), fadeHeight);
        // QRect::bottom() is the last row inside, hence the + 1: for a viewport from 0 to 449 the
        // fade starts at 410.
        bottom_->setGeometry(area.left(), area.bottom() + 1 - fadeHeight, area.width(), fadeHeight);
        // The viewport is a sibling of the fades, so they must be above it in the stacking order
        // to be seen.
        top_->raise();
        bottom_->raise();
    }

private:
    Fade* top_;
    Fade* bottom_;
};

// The accent-coloured bullet of a note, set on the first line's text.
class Bullet final : public QWidget {
public:
    // As tall as one text line, so that a row aligned at the top sets the bullet beside the first
    // line of a wrapped note.
    explicit Bullet(QWidget* parent) : QWidget(parent) { setFixedSize(6, fontMetrics().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentColor(*this));
        const auto metrics = fontMetrics();
        // Centred on the lower-case letters of the first line, one point higher.
        const qreal centre = metrics.ascent() - metrics.xHeight() / 2.0 - 1.0;
        // With an ascent of 12 and an x-height of 7, the centre lies 12 - 3.5 - 1 = 7.5 below the
        // top. The radius of 3 fills the width of 6.
        painter.drawEllipse(QPointF(3, centre), 3, 3);
    }
};

// A null `color` leaves the label's text colour as it is.
QLabel* noteLabel(const QString& markdown, const QColor* color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(inlineMarkdownToHtml(markdown));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setMinimumWidth(0);
    // Ignoring the width hint lets the stretch alone share out the row, so a translation and its
    // English note get equal columns however long either is. This policy replaces the label's own,
    // so height-for-width has to be set again for wrapped text to get its full height.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    if (color) {
        setTextColor(*label, *color);
    }
    return label;
}

// Builds the widgets for one version from a snapshot of its data; later changes to the version
// show only after buildSections runs again.
QWidget* versionSection(const ReleaseNotes::VersionView& version, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("version:") + version.version);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(14, 0, 0, 0);
    auto* heading = new QLabel(strings::standard("Quorvel") + u' ' + version.version, section);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(scaledFont(section->font(), 1.6, QFont::Bold));
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(*heading, accentColor(*section));
    auto* date = new QLabel(longDateText(version.date), section);
    date->setObjectName(QStringLiteral("date"));
    date->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(*date, secondaryColor(*section));
    header->addWidget(heading);
    header->addWidget(date);
    layout->addLayout(header);

    auto* notes = new QVBoxLayout;
    notes->setSpacing(6);
    const QColor accent = accentColor(*section);
    for (const auto& note : version.notes) {
        auto* row = new QHBoxLayout;
        row->addWidget(new Bullet(section), 0, Qt::AlignTop);
        // The translation goes before the English note in the same row; without one, the note
        // takes the whole width. These object names repeat from row to row, so a lookup by name
        // has to allow for several matches.
        if (note.translatedMessage) {
            auto* translation = noteLabel(note.translatedMessage->string, &accent, section);
            translation->setObjectName(QStringLiteral("translation"));
            row->addWidget(translation, 1, Qt::AlignTop);
        }
        auto* message = noteLabel(note.message, nullptr, section);
        message->setObjectName(QStringLiteral("note"));
        row->addWidget(message, 1, Qt::AlignTop);
        notes->addLayout(row);
    }
    layout->addLayout(notes);
    return section;
}

} // namespace

ReleaseNotes::ReleaseNotes(QWidget* parent) : QWidget(parent), versions_(builtInVersions()) {
    // The target starts equal to the source language and stays so until a translation is asked
    // for. The size is passed because a string_view need not end in a null character.
    targetLanguageCode_ = QString::fromUtf8(sourceLanguage.data(), qsizetype(sourceLanguage.size()));
    applyDisplayColors(*this);

    auto* root = new QVBoxLayout(this);
    root->setSpacing(5);
    root->setContentsMargins(0, 35, 0, 35);

    auto* title = new QLabel(strings::whatIsNewTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(titleFont(font()));
    title->setContentsMargins(0, 5, 0, 0);
    root->addWidget(title, 0, Qt::AlignHCenter);

    scrollArea_ = new FadingScrollArea(this);
    scrollArea_->setFixedSize(listWidth, listHeight);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so notes wrap; with the horizontal bar off, wider
    // content could not be reached.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->viewport()->setAutoFillBackground(false);
    root->addWidget(scrollArea_, 0, Qt::AlignHCenter);

    auto* buttons = new QWidget(this);
    buttons->setFixedWidth(400);
    auto* grid = new QGridLayout(buttons);
    grid->setContentsMargins(0, 20, 0, 0);
    auto* done = new QPushButton(strings::standard("button.done"), buttons);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    done->setMinimumHeight(30);
    // Each arg() fills the lowest-numbered placeholder left, so the order of the calls matters. A
    // 10-point font gives a label of 11.5 points, and darker(120) divides the colour's brightness
    // by 1.2 while the button is pressed.
    done->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                       " border-radius: 6px; padding: 5px 22px; font-size: %2pt; }"
                                       "QPushButton:pressed { background-color: %3; }")
                            .arg(accentColor(*this).name())
                            .arg(font().pointSizeF() * 1.15)
                            .arg(accentColor(*this).darker(120).name()));
    // Only posts the notification; the view does not close itself, so an observer has to close the
    // window.
    connect(done, &QPushButton::clicked, this,
            [] { host::NotificationCenter::defaultCenter().post(closeWindowNotification); });
    // A default button answers Return by itself only in a QDialog, so shortcuts cover other
    // windows. Qt has separate codes for the main key and the keypad's Enter. Both go through
    // click(), and so take the same path as the mouse.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, done, &QPushButton::click);
    }
    // Done and the translation controls share cell 0, 0 with different alignments, so Done stays
    // centred whether or not the controls are visible. Separate columns would shift it.
    grid->addWidget(done, 0, 0, Qt::AlignCenter);

    translationControls_ = new QWidget(buttons);
    translationControls_->setObjectName(QStringLiteral("translationControls"));
    auto* controls = new QHBoxLayout(translationControls_);
    controls->setContentsMargins(14, 0, 0, 0);
    auto* translate = new QToolButton(translationControls_);
    translate->setObjectName(QStringLiteral("translate"));
    translate->setAutoRaise(true);
    translate->setToolButtonStyle(Qt::ToolButtonIconOnly);
    translate->setText(strings::standard("button.translate"));
    // With only the icon drawn, the text serves as the tooltip and as the name for screen readers.
    translate->setToolTip(translate->text());
    translate->setAccessibleName(translate->text());
    translate->setIcon(translateSymbol(accentColor(*this), 22));
    translate->setIconSize(QSize(22, 22));
    connect(translate, &QToolButton::clicked, this, &ReleaseNotes::startTranslation);
    translateButton_ = translate;
    progress_ = new QProgressBar(translationControls_);
    progress_->setObjectName(QStringLiteral("translationProgress"));
    // An empty range makes the bar a busy indicator, with no share of the work shown.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 8);
    controls->addWidget(translate);
    controls->addWidget(progress_);
    grid->addWidget(translationControls_, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
    root->addWidget(buttons, 0, Qt::AlignHCenter);

    // Both calls use widgets created above, so they come last. The state flags are still false
    // here, which hides the translation controls.
    buildSections();
    updateTranslationControls();
}

ReleaseNotes::~ReleaseNotes() = default;

// Rebuilds the whole list from versions_. The labels hold copies of the text, so a change to
// versions_ is not seen until this runs.
void ReleaseNotes::buildSections() {
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    sectionsLayout_ = new QVBoxLayout(content);
    sectionsLayout_->setSpacing(30);
    // The fades lie over the first and last 40 points, so the list starts and ends beneath them.
    sectionsLayout_->setContentsMargins(35, fadeHeight, 35, fadeHeight);
    for (const auto& version : versions_) {
        sectionsLayout_->addWidget(versionSection(version, content));
    }
    // Takes up spare height, so that sections shorter than the viewport stay at the top with their
    // spacing intact.
    sectionsLayout_->addStretch(1);
    // setWidget() deletes the previous content and resets the scroll bars, so the position is read
    // before and restored after. Pointers to old labels are invalid from then on.
    const int position = scrollArea_->verticalScrollBar()->value();
    scrollArea_->setWidget(content);
    scrollArea_->verticalScrollBar()->setValue(position);
}

// Hiding the container hides the button and the progress bar together, so once a translation is
// complete neither shows, whatever the loading flag says. Call this after changing one of the
// three flags.
void ReleaseNotes::updateTranslationControls() {
    translationControls_->setVisible(isTranslationAvailable_ && !isTranslationCompleted_);
    progress_->setVisible(isTranslationLoading_);
}

void ReleaseNotes::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the view reappears; only the first one starts the work
    // below.
    if (wasShown_) {
        return;
    }
    wasShown_ = true;
    // The check is not awaited: the hook starts as soon as the check first suspends, so it cannot
    // count on the availability being known.
    QCoro::connect(checkTranslationAvailability(), this, [] {});
    runTranslationHook();
}

} // namespace quorvel::about
