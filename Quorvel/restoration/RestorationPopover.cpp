/*
 * Builds the popover's widgets, fills their texts from a restoration info and runs the restore a
 * button asks for. showPopover takes the anchor's frame, made on the first call, gives the info to
 * the controller's update and places the window. update fills the texts and arms a single-shot
 * timer whose timeout calls update again. A click goes through startRestore to one of two
 * coroutines, which await the restorer and then close the frame. Hiding the frame calls update
 * with null, which drops the info and stops the timer, so a running coroutine works on its own
 * reference to the info.
 */
#include "Quorvel/restoration/RestorationPopover.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "Quorvel/core/TextAttributes.hpp"
#include "Quorvel/restoration/RestorationLogging.hpp"
#include "Quorvel/restoration/RestoreMenuActions.hpp"
#include "Quorvel/restoration/VersionRestorer.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSGraphicView.hpp"

namespace quorvel {

namespace {

// Width of the explanation labels; as they wrap their words, a longer text makes the popover
// taller and not wider.
constexpr int labelWidth = 320;

// For names put into Markdown texts: richText and plainText parse the finished text, so a name's
// own characters must not be read as markup.
QString markdownEscaped(const std::string& text) {
    return QString::fromStdString(core::AttributedText::markdownEscaped(text));
}

/// The Markdown text with the names as rich text: the names in the legible font of the size.
QString richText(const QString& markdown, double pointSize) {
    const auto text =
        core::AttributedText::fromMarkdown(markdown.toStdString()).resolvingLegibility(pointSize, QFont::Normal);
    QString html;
    // Runs without a font are ordinary text and are only escaped; runs with one are names and get
    // a span.
    for (const auto& run : text.runs()) {
        if (!run.font) {
            html += QString::fromStdString(run.text).toHtmlEscaped();
            continue;
        }
        // A glyph name is one word: no line break at its dots, hyphens or slashes ("Aacute.|001").
        QString name = QString::fromStdString(run.text);
        // Runs from the end, so that an insertion shifts only places already visited. In "a.b-c"
        // the joiner goes in at 4, then at 2; a separator at the end or before another separator
        // gets none.
        for (qsizetype at = name.size() - 1; at >= 0; --at) {
            if (QStringView(u".-_/").contains(name[at]) && at + 1 < name.size() && name[at + 1].isLetterOrNumber()) {
                name.insert(at + 1, QChar(0x2060)); // word joiner
            }
        }
        const QString escaped = name.toHtmlEscaped();
        const QFont& font = run.font->font();
        // Each arg call fills the lowest-numbered marker left in the string. The name goes in
        // last, so a "%1" within it stays as it is.
        html += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2pt; font-weight:%3;\">%4</span>")
                    .arg(font.family().toHtmlEscaped())
                    .arg(font.pointSizeF())
                    .arg(static_cast<int>(font.weight()))
                    .arg(escaped);
    }
    return html;
}

// A push button shows plain text, so the title's Markdown is parsed and only its characters are
// kept, without the escapes of markdownEscaped.
QString plainText(const QString& markdown) {
    return QString::fromStdString(core::AttributedText::fromMarkdown(markdown.toStdString()).string());
}

QLabel* explanationLabel() {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setFixedWidth(labelWidth);
    label->setTextFormat(Qt::RichText);
    return label;
}

QLabel* headingLabel() {
    auto* label = new QLabel;
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

/// The frame that shows a controller as a popover: closes on a click outside it, and lets go of the info then.
class RestorationPopoverFrame : public QFrame {
public:
    // The anchor is the frame's parent: it deletes the frame with itself, and showPopover finds
    // the frame again among its children.
    explicit RestorationPopoverFrame(QWidget* anchor)
        : QFrame(anchor, Qt::Popup), controller_(new RestorationPopover(this)) {
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Always as large as its texts need: a size fitted once kept the line breaks of the names it showed first.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(controller_);
        // The restore coroutines close the window through this pointer; without it the frame would
        // stay open after a restore.
        controller_->setPresentingPopover(this);
    }
    RestorationPopover* controller() const { return controller_; }

protected:
    // Runs after close() as well as after a click outside, so both stop the minute timer. The
    // controller itself stays for the next showing.
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        controller_->update(nullptr);
    }

private:
    RestorationPopover* controller_;
};

using GlyphOperation = RestoreMenuActions::GlyphOperation;
using LayerOperation = RestoreMenuActions::LayerOperation;

// The parameters are taken by value because they must outlive the suspension: the popover may be
// hidden meanwhile, which clears its own info, or be deleted, which turns the QPointer null.
QCoro::Task<void> restoreGlyph(QPointer<RestorationPopover> controller, GlyphOperation operation,
                               std::shared_ptr<RestorationInfo> info) {
    // The info is not moved here, as its baseGlyph_ is read after the restore.
    auto restore = operation(info);
    auto glyph = co_await std::move(restore);
    // Without a restored glyph the popover stays open, and the user can choose another action.
    if (!glyph || !controller) {
        co_return;
    }
    // Null when no view was given or when it was deleted during the restore; the popover is closed
    // all the same.
    if (auto* view = controller->graphicsView()) {
        replaceActiveLayersWithGlyphs(*view, {glyph, info->baseGlyph_});
    }
    if (auto* popover = controller->presentingPopover()) {
        popover->close();
    }
}

// Works like restoreGlyph but leaves the edit view as it is. The info is not needed after the call
// and is moved into the operation.
QCoro::Task<void> restoreLayer(QPointer<RestorationPopover> controller, LayerOperation operation,
                               std::shared_ptr<RestorationInfo> info) {
    auto restore = operation(std::move(info));
    auto layer = co_await std::move(restore);
    if (!layer || !controller) {
        co_return;
    }
    if (auto* popover = controller->presentingPopover()) {
        popover->close();
    }
}

} // namespace

// The labels and buttons start without a parent and get this widget as their owner when they are
// added to its grid. Only the headings receive their text here; the buttons and explanations stay
// empty until the first update.
RestorationPopover::RestorationPopover(QWidget* parent)
    : QWidget(parent), glyphHeadingLabel_(headingLabel()), layerHeadingLabel_(headingLabel()),
      restoreGlyphButton_(new QPushButton), restoreGlyphLabel_(explanationLabel()),
      restoreGlyphAsAlternativeButton_(new QPushButton), restoreGlyphAsAlternativeLabel_(explanationLabel()),
      restoreLayerButton_(new QPushButton), restoreLayerLabel_(explanationLabel()),
      restoreLayerAsBackupLayerButton_(new QPushButton), restoreLayerAsBackupLayerLabel_(explanationLabel()),
      restoreLayerAsBackgroundButton_(new QPushButton), restoreLayerAsBackgroundLabel_(explanationLabel()) {
    glyphHeadingLabel_->setText(restorationString("context.glyph.heading"));
    layerHeadingLabel_->setText(restorationString("context.layer.heading"));
    // These three explanations contain layer names and dates but no styled names. As plain text, a
    // "<" in a layer name is shown and not taken for a tag.
    for (auto* label : {restoreLayerLabel_, restoreLayerAsBackupLayerLabel_, restoreLayerAsBackgroundLabel_}) {
        label->setTextFormat(Qt::PlainText);
    }
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 14, 16, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    int row = 0;
    // Both calls share the row counter. The glyph section takes rows 0 to 2; the layer section
    // then leaves row 3 as a gap and puts its heading in row 4 and its actions in rows 5 to 7. A
    // button and its label share a row, since only the label's line advances the counter.
    const auto section = [&](QLabel* heading, std::initializer_list<std::pair<QPushButton*, QLabel*>> actions) {
        if (row > 0) {
            grid->setRowMinimumHeight(row++, 8);
        }
        grid->addWidget(heading, row++, 0, 1, 2);
        for (const auto& [button, label] : actions) {
            grid->addWidget(button, row, 0, Qt::AlignTop);
            grid->addWidget(label, row++, 1, Qt::AlignTop);
        }
    };
    section(glyphHeadingLabel_, {{restoreGlyphButton_, restoreGlyphLabel_},
                                 {restoreGlyphAsAlternativeButton_, restoreGlyphAsAlternativeLabel_}});
    section(layerHeadingLabel_, {{restoreLayerButton_, restoreLayerLabel_},
                                 {restoreLayerAsBackupLayerButton_, restoreLayerAsBackupLayerLabel_},
                                 {restoreLayerAsBackgroundButton_, restoreLayerAsBackgroundLabel_}});
    connect(restoreGlyphButton_, &QPushButton::clicked, this, &RestorationPopover::performRestoreGlyph);
    connect(restoreGlyphAsAlternativeButton_, &QPushButton::clicked, this,
            &RestorationPopover::performRestoreGlyphAsAlternative);
    connect(restoreLayerButton_, &QPushButton::clicked, this, &RestorationPopover::performRestoreLayer);
    connect(restoreLayerAsBackupLayerButton_, &QPushButton::clicked, this,
            &RestorationPopover::performRestoreLayerAsBackupLayer);
    connect(restoreLayerAsBackgroundButton_, &QPushButton::clicked, this,
            &RestorationPopover::performRestoreLayerAsBackground);

    // Single shot because update works out the wait anew each time, which keeps the refreshes on
    // the minute instead of letting them drift.
    refreshTimer_.setSingleShot(true);
    // Handing the held info back to update refills the texts and arms the timer for the following
    // minute.
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        if (activeRestoreInfo_) {
            update(activeRestoreInfo_);
        }
    });
}

namespace {

/// Beside the anchor, to its right and centred on it, or to its left where the screen has no room on the right;
/// kept inside the screen so that all of its buttons stay within reach.
QPoint popoverPosition(const QWidget& anchor, QSize size) {
    const QPoint topLeft = anchor.mapToGlobal(QPoint(0, 0));
    QPoint at(topLeft.x() + anchor.width(), topLeft.y() + anchor.height() / 2 - size.height() / 2);
    const QScreen* screen = anchor.screen();
    if (!screen) {
        return at;
    }
    // The room is in desktop coordinates and need not start at 0 on a second screen. Its edge is
    // taken as x plus width, as QRect::right() is one less.
    const QRect room = screen->availableGeometry();
    // With a room of 1920 by 1080 from 0, a 100 by 20 anchor at (1800, 500) and a popover of 400
    // by 300, the first place is (1900, 360). Its right edge, 2300, is outside and 1800 - 400 =
    // 1400 is inside, so x becomes 1400.
    if (at.x() + size.width() > room.x() + room.width() && topLeft.x() - size.width() >= room.x()) {
        at.setX(topLeft.x() - size.width());
    }
    // std::clamp needs an upper bound not below the lower one. For a popover larger than the room
    // the inner max makes both equal, and the popover starts at the left or top edge.
    at.setX(std::clamp(at.x(), room.x(), std::max(room.x(), room.x() + room.width() - size.width())));
    at.setY(std::clamp(at.y(), room.y(), std::max(room.y(), room.y() + room.height() - size.height())));
    return at;
}

} // namespace

RestorationPopover* RestorationPopover::showPopover(std::shared_ptr<RestorationInfo> info,
                                                    host::GSGraphicView* graphicView, QWidget* anchor) {
    auto* popover = anchor->findChild<RestorationPopoverFrame*>(QString(), Qt::FindDirectChildrenOnly);
    if (!popover) {
        popover = new RestorationPopoverFrame(anchor);
    }
    auto* controller = popover->controller();
    controller->setGraphicsView(graphicView);
    // Without an info the view is still set, but a popover already on screen keeps its info and
    // stays open.
    if (!info) {
        return controller;
    }
    // Needed at every showing, because hiding the frame cleared the info.
    controller->update(std::move(info));
    // Applies the new texts to the frame's size at once; otherwise the layout would do so in a
    // later event and the position would be worked out from the old size.
    popover->layout()->activate();
    popover->move(popoverPosition(*anchor, popover->frameGeometry().size()));
    popover->show();
    // Shown, its frame is known: placed again by its whole size.
    popover->move(popoverPosition(*anchor, popover->frameGeometry().size()));
    return controller;
}

// Cuts off seconds and milliseconds, then adds a minute: 10:59:42.500 becomes 10:59:00 and then
// 11:00:00. addSecs also carries into the next day, and a time exactly on the minute gives the
// following one.
QDateTime RestorationPopover::startOfNextMinute(const QDateTime& now) {
    const QTime time = now.time();
    const QDateTime minute(now.date(), QTime(time.hour(), time.minute()), now.timeSpec());
    return minute.addSecs(60);
}

void RestorationPopover::update(std::shared_ptr<RestorationInfo> info) {
    // Stored before anything else, so that a null info also releases the previous one. With the
    // timer stopped, nextRefresh answers an invalid date.
    activeRestoreInfo_ = std::move(info);
    if (!activeRestoreInfo_) {
        refreshTimer_.stop();
        return;
    }
    fillTexts(*activeRestoreInfo_);
    const auto now = QDateTime::currentDateTime();
    nextRefresh_ = startOfNextMinute(now);
    // At 10:59:42.500 the wait is 17500 ms. Starting a running timer restarts it, so repeated
    // updates leave a single refresh pending.
    refreshTimer_.start(std::max<qint64>(0, now.msecsTo(nextRefresh_)));
}

void RestorationPopover::fillTexts(const RestorationInfo& info) {
    const auto baseName = markdownEscaped(info.baseGlyphName_);
    // The free name both glyph restores give (the version's glyph name made free in the open font), also when the
    // glyphs were matched by code point under different names.
    const auto alternativeName = markdownEscaped(
        info.baseFont_ ? info.baseFont_->saveNameForName(info.restorationGlyphName_) : info.restorationGlyphName_);
    const auto versionName = markdownEscaped(info.restorationGlyphName_);
    // Not escaped, as it goes only into the plain-text layer explanations.
    const auto versionLayerName =
        QString::fromStdString(info.restorationLayer_ ? info.restorationLayer_->nameUI() : "");
    // The names the layer restores will give: the present time for the current layer's backup, the version's
    // date for a layer restored as a backup layer.
    const auto currentBackupName = restorationDateText(QDateTime::currentDateTime());
    const auto versionBackupName = restorationDateText(info.versionDate());

    restoreGlyphButton_->setText(restorationString("action.restore-glyph-as-replacement.title.specific"));
    // One arg call with all names fills the markers in a single pass, so a "%2" inside a name is
    // not replaced. The order belongs to the text: current, free, version name here, but version,
    // free, current name for the alternative below.
    restoreGlyphLabel_->setText(richText(restorationString("action.restore-glyph-as-replacement.description.specific")
                                             .arg(baseName, alternativeName, versionName),
                                         0));
    restoreGlyphAsAlternativeButton_->setText(
        plainText(restorationString("action.restore-glyph-as-alternative.title.specific").arg(alternativeName)));
    restoreGlyphAsAlternativeLabel_->setText(
        richText(restorationString("action.restore-glyph-as-alternative.description.specific")
                     .arg(versionName, alternativeName, baseName),
                 0));
    restoreLayerButton_->setText(restorationString("action.restore-layer-as-replacement.title.specific"));
    restoreLayerLabel_->setText(restorationString("action.restore-layer-as-replacement.description.specific")
                                    .arg(currentBackupName, versionLayerName));
    restoreLayerAsBackupLayerButton_->setText(restorationString("action.restore-layer-as-backup.title.specific"));
    restoreLayerAsBackupLayerLabel_->setText(restorationString("action.restore-layer-as-backup.description.specific")
                                                 .arg(versionLayerName, versionBackupName));
    restoreLayerAsBackgroundButton_->setText(restorationString("action.restore-layer-as-background.title.specific"));
    restoreLayerAsBackgroundLabel_->setText(
        restorationString("action.restore-layer-as-background.description.specific").arg(versionLayerName));
}

// Takes a function and not a started task, so that nothing runs without an info. The lambdas
// passed in are not coroutines: they run within this call, and the coroutine copies its
// parameters, so it does not depend on the lambda afterwards.
void RestorationPopover::startRestore(bool glyph, const std::function<QCoro::Task<void>()>& restore) {
    if (activeRestoreInfo_) {
        detachTask(restore());
        return;
    }
    qCCritical(log::restorationController, "restoring %s failed: missing restore info", glyph ? "glyph" : "layer");
    host::GSApplication::shared().beep();
}

// This slot and the four below differ in the restorer's operation and the coroutine that runs it.
// The flag only chooses the word for the log message.
void RestorationPopover::performRestoreGlyph() {
    startRestore(
        true, [this] { return restoreGlyph(this, &VersionRestorer::restoreGlyphAsReplacement, activeRestoreInfo_); });
}

void RestorationPopover::performRestoreGlyphAsAlternative() {
    startRestore(
        true, [this] { return restoreGlyph(this, &VersionRestorer::restoreGlyphAsAlternative, activeRestoreInfo_); });
}

void RestorationPopover::performRestoreLayer() {
    startRestore(
        false, [this] { return restoreLayer(this, &VersionRestorer::restoreLayerAsReplacement, activeRestoreInfo_); });
}

void RestorationPopover::performRestoreLayerAsBackupLayer() {
    startRestore(
        false, [this] { return restoreLayer(this, &VersionRestorer::restoreLayerAsBackupLayer, activeRestoreInfo_); });
}

void RestorationPopover::performRestoreLayerAsBackground() {
    startRestore(false,
                 [this] { return restoreLayer(this, &VersionRestorer::restoreLayerAsBackground, activeRestoreInfo_); });
}

} // namespace quorvel
