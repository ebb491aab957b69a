/*
 * Lays out the acknowledgements sheet: a fixed heading on top, a scrolling list of entries in the
 * middle and a bar with the Done button below. Everything is built in the constructor from the
 * vector passed in, which is not kept. Afterwards the view only reacts to clicks, sending links to
 * openLink and the Done button to the dismiss callback supplied by its owner.
 */
#include "Quorvel/about/AcknowledgmentView.hpp"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Quorvel/about/AboutStrings.hpp"
#include "Quorvel/about/AboutStyle.hpp"
#include "Quorvel/about/LinkOpening.hpp"

namespace quorvel::about {

namespace {

// Drawn with the palette's Mid role, so the line stays subdued in both light and dark palettes.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Makes a faintly tinted, rounded box that shows one licence at its full height, with selectable
// but not editable text.
QWidget* licenseBlock(const QString& license, QWidget* parent) {
    auto* block = new QFrame(parent);
    block->setObjectName(QStringLiteral("licenseBlock"));
    // The tint is the text colour at 4 percent opacity, so it darkens a light background and
    // lightens a dark one. As an integer the alpha is 10 of 255.
    QColor fill = parent->palette().color(QPalette::WindowText);
    fill.setAlphaF(0.04);
    // The selector names the object, so the style applies to this frame alone and not to the text
    // view inside, which is a QFrame too.
    block->setStyleSheet(QStringLiteral("QFrame#licenseBlock { background-color: rgba(%1, %2, %3, %4);"
                                        " border-radius: 4px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alpha()));
    auto* layout = new QVBoxLayout(block);
    const int spacing = parent->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    layout->setContentsMargins(spacing, spacing, spacing, spacing);
    // A plain-text view lays out only the lines on screen: a label would shape all 60,000 characters of the
    // libgit2 notice at every layout pass and make the sheet take seconds to open. The texts come wrapped at 80
    // columns, so the view is as high as its lines and the list around it does the scrolling.
    auto* text = new QPlainTextEdit(block);
    text->setObjectName(QStringLiteral("license"));
    text->setPlainText(license);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFrameShape(QFrame::NoFrame);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and style sheet both leave the background unpainted, so the tint of the block shows
    // through.
    text->viewport()->setAutoFillBackground(false);
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    const auto margin = text->document()->documentMargin();
    // One text block equals one line here only because wrapping is off. For 25 lines of 16 pixels
    // and a document margin of 4 the height is 25 * 16 + 8 + 2 = 410. The font must be set before
    // this line, as the metrics are read from it; with both scroll bars off, too small a height
    // would cut off the last lines.
    text->setFixedHeight(int(text->document()->blockCount() * text->fontMetrics().lineSpacing() + 2 * margin) + 2);
    layout->addWidget(text);
    return block;
}

} // namespace

AcknowledgmentView::AcknowledgmentView(std::function<void()> dismiss,
                                       const std::vector<Acknowledgment>& acknowledgments, QWidget* parent)
    : QWidget(parent), dismiss_(std::move(dismiss)) {
    auto* root = new QVBoxLayout(this);
    root->setSpacing(0);
    root->setContentsMargins(0, 0, 0, 0);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->setContentsMargins(20, 20, 20, 20);
    auto* heading = new QLabel(strings::about("acknowledgements"), this);
    heading->setFont(titleFont(font()));
    heading->setAlignment(Qt::AlignCenter);
    auto* explanation = new QLabel(strings::about("acknowledgements.description"), this);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    header->addWidget(heading);
    header->addWidget(explanation);
    root->addLayout(header);
    root->addWidget(divider(this));

    auto* list = new QScrollArea(this);
    list->setObjectName(QStringLiteral("acknowledgmentList"));
    list->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the width of the list, so the descriptions wrap again when the
    // sheet is resized.
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 12, 20, 12);
    sections->setSpacing(18);
    // The texts are copied into widgets during this loop, so the caller's vector need not outlive
    // the constructor. The entry's id becomes part of the object name, which is why ids must be
    // unique for findChild to tell sections apart.
    for (const auto& acknowledgment : acknowledgments) {
        auto* section = new QWidget(content);
        section->setObjectName(QStringLiteral("acknowledgment:") + acknowledgment.id);
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* title = new QLabel(acknowledgment.title, section);
        title->setObjectName(QStringLiteral("title"));
        title->setFont(serifFont(18, QFont::DemiBold));
        layout->addWidget(title);
        // An entry without a note gets no label at all, so no empty gap appears between title and
        // licence.
        if (acknowledgment.description) {
            auto* description = new QLabel(*acknowledgment.description, section);
            description->setObjectName(QStringLiteral("description"));
            description->setTextFormat(Qt::RichText);
            description->setWordWrap(true);
            description->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
            connect(description, &QLabel::linkActivated, this, [](const QString& link) { openLink(QUrl(link)); });
            layout->addWidget(description);
        }
        layout->addWidget(licenseBlock(acknowledgment.license, section));
        sections->addWidget(section);
    }
    // With few entries this absorbs the spare height, so the sections stay together at the top
    // instead of spreading out.
    sections->addStretch(1);
    // From here the scroll area owns the content, which was made without a parent.
    list->setWidget(content);
    // Only the list has a stretch factor, so extra height goes to it while the header and button
    // bar keep theirs.
    root->addWidget(list, 1);
    root->addWidget(divider(this));

    auto* bar = new QHBoxLayout;
    const int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    bar->setContentsMargins(spacing, spacing, spacing, spacing);
    bar->addStretch(1);
    auto* done = new QPushButton(strings::standard("button.done"), this);
    done->setObjectName(QStringLiteral("done"));
    // At least 55 pixels wide, and wider when a translated label needs it: a size hint of 48 gives
    // 55, one of 80 gives 80.
    done->setMinimumWidth(std::max(55, done->sizeHint().width()));
    connect(done, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a view made without a callback simply ignores
        // the button.
        if (dismiss_) {
            dismiss_();
        }
    });
    bar->addWidget(done);
    root->addLayout(bar);
}

} // namespace quorvel::about
