/*
 * Builds the About window's content as two columns and presents the licence acknowledgements from
 * it. The free functions make the building blocks, from a single person's row up to titled
 * sections, and the column makers assemble them once, in the constructor. Clicks on websites leave
 * through openLink, while the acknowledgements credit calls back into the view, which opens a
 * window-modal sheet. The sheet pointer and the presenting flag are the only state that changes
 * after construction, and the flag changes through one setter that signals each change.
 */
#include "Quorvel/about/AboutView.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "Quorvel/about/AboutStrings.hpp"
#include "Quorvel/about/AboutStyle.hpp"
#include "Quorvel/about/Acknowledgment.hpp"
#include "Quorvel/about/AcknowledgmentView.hpp"
#include "Quorvel/about/Credits.hpp"
#include "Quorvel/about/LinkOpening.hpp"
#include "Quorvel/about/Symbols.hpp"
#include "Quorvel/ui-kit/DisplayText.hpp"

namespace quorvel::about {

namespace {

// Pixel size shared by person names and the acknowledgements credit, so the rows match.
constexpr int creditSize = 19;

// Plain text is forced because QLabel otherwise guesses the format and could read a text
// containing tags as markup.
QLabel* selectableLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The symbol that opens a credit's link or runs its action, in the accent colour.
QToolButton* creditButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(creditSymbol(accentColor(*parent), 15));
    button->setIconSize(QSize(15, 15));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    return button;
}

// Lays out one row: the name, then a dash and the Latin form if both are shown, then a link button
// if there is a website. The object names let the row and its parts be found with findChild.
QWidget* personCredit(const PersonCredit& person, QWidget* parent) {
    auto* credit = new QWidget(parent);
    credit->setObjectName(QStringLiteral("person:") + person.title);
    auto* row = new QHBoxLayout(credit);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QFont font = serifFont(creditSize);
    auto* names = new QHBoxLayout;
    names->setSpacing(4);
    // The locale picks the Han glyph shapes for the native name; the dash and the Latin form keep
    // the plain serif font.
    const QFont titleFont = person.titleLocaleId ? fontForLanguage(font, *person.titleLocaleId) : font;
    // A name in a script no installed font has would show as boxes: its Latin form stands alone then.
    const bool native = !person.romanizedTitle || isDrawable(person.title, titleFont);
    // Three outcomes: without a romanized form the title is shown whatever the fonts can draw;
    // with one and a drawable title both appear; with one and an undrawable title only the
    // romanized form appears, in the plain font.
    auto* name = selectableLabel(native ? person.title : *person.romanizedTitle, native ? titleFont : font, credit);
    name->setObjectName(QStringLiteral("name"));
    names->addWidget(name);
    if (person.romanizedTitle && native) {
        auto* dash = new QLabel(QStringLiteral("—"), credit);
        dash->setObjectName(QStringLiteral("dash"));
        dash->setFont(font);
        names->addWidget(dash);
        auto* romanized = selectableLabel(*person.romanizedTitle, font, credit);
        romanized->setObjectName(QStringLiteral("romanized"));
        names->addWidget(romanized);
    }
    row->addLayout(names);
    if (person.website) {
        auto* link = creditButton(credit);
        link->setObjectName(QStringLiteral("link"));
        link->setToolTip(displayString(*person.website));
        // The URL is captured by value because the person reference need not outlive this call,
        // while the button does. The row is the context object, so the connection ends with it.
        QObject::connect(link, &QToolButton::clicked, credit, [url = *person.website] { openLink(url); });
        row->addWidget(link);
    }
    row->addStretch(1);
    return credit;
}

// Same row shape as a person credit, but the button runs the given action instead of opening a
// link. The action is moved into the connection and lives as long as that does.
QWidget* acknowledgementCredit(const QString& title, std::function<void()> action, QWidget* parent) {
    auto* credit = new QWidget(parent);
    credit->setObjectName(QStringLiteral("acknowledgementCredit"));
    auto* row = new QHBoxLayout(credit);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* label = new QLabel(title, credit);
    label->setFont(serifFont(creditSize));
    row->addWidget(label);
    auto* button = creditButton(credit);
    button->setObjectName(QStringLiteral("button"));
    button->setToolTip(title);
    QObject::connect(button, &QToolButton::clicked, credit, std::move(action));
    row->addWidget(button);
    row->addStretch(1);
    return credit;
}

// A titled group of credits; a group of subsections sits 10 points apart, plain credits 4.
QWidget* creditsSection(const QString& title, bool isGroup, const std::vector<QWidget*>& content, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* heading = new QLabel(title, section);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    // Starts from the section's inherited font, so only the small capitals and the extra pixel
    // between letters set the heading apart.
    QFont font = section->font();
    font.setCapitalization(QFont::SmallCaps);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* body = new QVBoxLayout;
    body->setObjectName(QStringLiteral("sectionContent"));
    body->setContentsMargins(24, 0, 0, 0);
    body->setSpacing(isGroup ? 10 : 4);
    for (auto* widget : content) {
        // The caller made these widgets under a different parent; from here the section owns them
        // and deletes them with itself.
        widget->setParent(section);
        body->addWidget(widget);
    }
    layout->addLayout(body);
    return section;
}

// A lighter group inside a section: its content is not indented, and its heading is set apart by
// weight and the faded colour. It takes over its content widgets just as a section does.
QWidget* creditsSubsection(const QString& title, const std::vector<QWidget*>& content, QWidget* parent) {
    auto* subsection = new QWidget(parent);
    auto* layout = new QVBoxLayout(subsection);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* heading = new QLabel(title, subsection);
    QFont font = subsection->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    setTextColor(*heading, secondaryColor(*subsection));
    layout->addWidget(heading);
    for (auto* widget : content) {
        widget->setParent(subsection);
        layout->addWidget(widget);
    }
    return subsection;
}

} // namespace

AboutView::AboutView(QString versionString, std::int64_t version, double windowPadding, QWidget* parent)
    : QWidget(parent), versionString_(std::move(versionString)), version_(version), windowPadding_(windowPadding) {
    // The colours come first because the column makers read the palette through their child
    // widgets, which inherit it from this view.
    applyDisplayColors(*this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(makeIdentityColumn());
    // The stretch of 1 gives the credits all the width the fixed identity column leaves.
    row->addWidget(makeCreditsColumn(), 1);
}

// Fills the two placeholders of the localized text by plain search and replace, so a text may put
// them in either order.
QString AboutView::versionLine() const {
    QString line = strings::about("version");
    line.replace(QStringLiteral("%@"), versionString_);
    line.replace(QStringLiteral("%lld"), QString::number(version_));
    return line;
}

QWidget* AboutView::makeIdentityColumn() {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("identity"));
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(2);
    // With the default padding of 44 the margins are 44 left, 9 top, 26 right (26.4 rounded) and
    // 44 bottom. The narrower right side meets the equally narrow left margin of the credits
    // column.
    layout->setContentsMargins(qRound(windowPadding_), 9, qRound(windowPadding_ * 0.6), qRound(windowPadding_));

    auto* icon = new QLabel(column);
    icon->setObjectName(QStringLiteral("icon"));
    // The pixel ratio is passed along with the 128 point size so the icon can be drawn for the
    // screen's density; the label's size stays 128 either way.
    icon->setPixmap(appIcon(128, devicePixelRatioF()));
    icon->setFixedSize(128, 128);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* name = new QLabel(strings::standard("Quorvel"), column);
    name->setObjectName(QStringLiteral("productName"));
    name->setFont(systemFont(20, QFont::Medium));
    layout->addWidget(name, 0, Qt::AlignHCenter);
    auto* version = new QLabel(versionLine(), column);
    version->setObjectName(QStringLiteral("version"));
    setTextColor(*version, secondaryColor(*column));
    layout->addWidget(version, 0, Qt::AlignHCenter);

    layout->addStretch(1);

    auto* website = new QLabel(column);
    website->setObjectName(QStringLiteral("website"));
    website->setTextFormat(Qt::RichText);
    // The three values go into one arg call, which replaces all markers in a single pass. Chained
    // calls would search the inserted URL too and could take a percent escape such as %20 for a
    // marker. URL and title are escaped because they land inside HTML.
    website->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
                         .arg(credits::productWebsite().toString(QUrl::FullyEncoded).toHtmlEscaped(),
                              accentColor(*column).name(), strings::about("website.link.title").toHtmlEscaped()));
    website->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    website->setToolTip(displayString(credits::productWebsite()));
    // The label does not open links by itself; it only reports them, and this handler passes them
    // to openLink.
    connect(website, &QLabel::linkActivated, this, [](const QString& link) { openLink(QUrl(link)); });
    layout->addWidget(website, 0, Qt::AlignHCenter);
    auto* copyright = new QLabel(credits::copyright(), column);
    copyright->setObjectName(QStringLiteral("copyright"));
    setTextColor(*copyright, secondaryColor(*column));
    layout->addWidget(copyright, 0, Qt::AlignHCenter);

    column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return column;
}

QWidget* AboutView::makeCreditsColumn() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("credits"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, as setWidget below hands it to the scroll area, which then owns it.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(20);
    const int padding = qRound(windowPadding_);
    layout->setContentsMargins(qRound(windowPadding_ * 0.6), padding, padding, padding);

    // The key serves twice: it looks up the section's title and becomes the section's object name,
    // so renaming a key also changes what findChild must look for.
    const auto add = [&](const char* key, bool isGroup, const std::vector<QWidget*>& widgets) {
        auto* section = creditsSection(strings::about(key), isGroup, widgets, content);
        section->setObjectName(QString::fromUtf8(key));
        layout->addWidget(section, 0, Qt::AlignLeading);
    };
    add("development", false, {personCredit(credits::developer(), content)});
    // The only section holding subsections, hence the wider spacing of its content.
    add("localization", true,
        {creditsSubsection(strings::about("localization.zh-Hans"),
                           {personCredit(credits::simplifiedChineseLocalizer(), content)}, content),
         creditsSubsection(strings::about("localization.zh-Hant"),
                           {personCredit(credits::traditionalChineseLocalizer(), content)}, content)});
    add("testing", false,
        {personCredit(credits::firstTester(), content), personCredit(credits::secondTester(), content)});
    add("acknowledgements", false,
        {acknowledgementCredit(
            strings::about("acknowledgements.license"), [this] { presentAcknowledgments(); }, content)});
    layout->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

void AboutView::presentAcknowledgments() {
    // A second request while the sheet exists only brings it forward, so there is at most one
    // sheet. The pointer is a QPointer and turns null by itself once the closed sheet is deleted.
    if (sheet_) {
        sheet_->raise();
        return;
    }
    auto* sheet = new QDialog(window(), Qt::Sheet);
    sheet->setObjectName(QStringLiteral("acknowledgmentsSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(strings::about("acknowledgements"));
    sheet->setMinimumSize(700, 700);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback may hold the raw sheet pointer because the view that keeps it is a child of
    // that sheet and cannot outlive it.
    layout->addWidget(new AcknowledgmentView([sheet] { sheet->accept(); }, Acknowledgment::all(), sheet));
    // QDialog emits finished for accept and reject alike, so the flag is cleared for the Done
    // button and the Escape key. With this view as context, nothing is called after the view is
    // gone.
    connect(sheet, &QDialog::finished, this, [this] { setPresentingAcknowledgments(false); });
    sheet_ = sheet;
    setPresentingAcknowledgments(true);
    // Returns at once instead of waiting for the sheet, so the pointer and flag are set
    // beforehand.
    sheet->open();
}

// Signals only real changes. The flag is stored before the signal goes out, so a handler that asks
// isPresentingAcknowledgments already gets the new value.
void AboutView::setPresentingAcknowledgments(bool presenting) {
    if (isPresentingAcknowledgments_ == presenting) {
        return;
    }
    isPresentingAcknowledgments_ = presenting;
    Q_EMIT acknowledgmentsPresentationDidChange(presenting);
}

} // namespace quorvel::about
