/*
 * Shows either a placeholder or a file header above an embedded diff view, as two pages of one
 * stack. present() first asks placeholderFor() whether the diff calls for a placeholder; if not,
 * the diff view builds its content asynchronously, and header and page change once that has
 * finished. Placeholders and file presentations share a generation counter, so a slow presentation
 * cannot replace what was shown after it. A working copy has to be set before a file diff is
 * presented, because the coordinator comes from it. Picking a side changes nothing here directly:
 * the handler receives the presented entry and the side.
 */
#include "Quorvel/working-copy/WorkingCopyDetails.hpp"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/diff-container/DiffViewController.hpp"
#include "Quorvel/diff-container/DiffVisualViewController.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/FeaturedFont.hpp"
#include "Quorvel/ui-kit/FileIcon.hpp"
#include "Quorvel/ui-kit/PlaceholderView.hpp"
#include "Quorvel/ui-kit/breadcrumb/SegmentDrawing.hpp"
#include "Quorvel/working-copy/WorkingCopyStrings.hpp"
#include "foundation/WellKnownFileType.hpp"

namespace quorvel {

using git::StagingStatus;
using git::StatusArea;

namespace {

// Two pages, one behind the other.
QIcon multipleFilesIcon(const QIcon& page) {
    // Both pages measure 50 on a canvas of 64, hence the offset of 14: the back page covers x 14
    // to 64 and y 0 to 50, the front page x 0 to 50 and y 14 to 64. The fainter page is painted
    // first because the second one covers it where they overlap.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(0.6);
    page.paint(&painter, QRect(14, 0, 50, 50));
    painter.setOpacity(1);
    page.paint(&painter, QRect(0, 14, 50, 50));
    return QIcon(pixmap);
}

// A template image drawn in one colour.
QPixmap tinted(const QIcon& icon, int side, const QColor& color) {
    QPixmap pixmap = icon.pixmap(side, side);
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and replaces its colour, so the fill takes
    // the shape of the icon and its transparent surroundings stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

// The filled information symbol of a virtual file: white on indigo.
QPixmap informationSymbol(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(88, 86, 214));
    painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    painter.setBrush(Qt::white);
    // The figure is laid out on a grid of 24 units. At side 24 a unit is 1: the dot is centred at
    // (12, 7) with radius 1.6, and the stem runs from x 10.5 to 13.5 and from y 10 to 19.
    const double unit = side / 24.0;
    painter.drawEllipse(QPointF(side / 2.0, 7 * unit), 1.6 * unit, 1.6 * unit);
    painter.drawRoundedRect(QRectF(side / 2.0 - 1.5 * unit, 10 * unit, 3 * unit, 9 * unit), unit, unit);
    return pixmap;
}

} // namespace

// Fits the longer side to 24 and derives the other from the aspect ratio: 64 by 32 has aspect 2
// and gives 24 by 12, while 32 by 64 has 0.5 and gives 12 by 24. A size with a side of zero or
// less gets the full square, which also keeps a zero height out of the division.
QSize WorkingCopyDetails::scaledIconSize(QSizeF size) {
    constexpr double edge = 24;
    if (size.isEmpty()) {
        return QSize(int(edge), int(edge));
    }
    const double aspect = size.width() / size.height();
    if (aspect > 1) {
        return QSizeF(edge, edge / aspect).toSize();
    }
    return QSizeF(edge * aspect, edge).toSize();
}

WorkingCopyDetails::WorkingCopyDetails(QWidget* parent) : QStackedWidget(parent) {
    placeholderView_ = new PlaceholderView(QString());
    addWidget(placeholderView_);

    filePane_ = new QWidget;
    auto* layout = new QVBoxLayout(filePane_);
    auto* header = new QHBoxLayout;
    fileIcon_ = new QLabel;
    fileName_ = new QLabel;
    stagedSide_ = new QToolButton;
    stagedSide_->setText(strings::workingCopyText("details.side.staged"));
    stagedSide_->setCheckable(true);
    unstagedSide_ = new QToolButton;
    unstagedSide_->setText(strings::workingCopyText("details.side.unstaged"));
    unstagedSide_->setCheckable(true);
    sides_ = new QButtonGroup(this);
    sides_->setExclusive(true);
    sides_->addButton(stagedSide_, 0);
    sides_->addButton(unstagedSide_, 1);
    // idClicked comes from a click and not from setChecked(), so update() can mark the side of a
    // new diff without asking for that diff again. The ids 0 and 1 given above map the buttons to
    // x and y.
    connect(sides_, &QButtonGroup::idClicked, this,
            [this](int id) { pickStagingSide(id == 0 ? StagingStatus::Side::x : StagingStatus::Side::y); });
    fileIcon_->setFixedSize(32, 32);
    fileIcon_->setAlignment(Qt::AlignCenter);
    header->addWidget(fileIcon_);
    header->addWidget(fileName_, 1);
    header->addWidget(stagedSide_);
    header->addWidget(unstagedSide_);
    layout->addLayout(header);
    diffViewController_ = new DiffViewController;
    layout->addWidget(diffViewController_, 1);
    addWidget(filePane_);

    // Comes after the placeholder view is made and added, since showPlaceholder() fills that view
    // and makes it the current page.
    showPlaceholder(Placeholder::noFileSelected);
}

QString WorkingCopyDetails::placeholderText(Placeholder placeholder) {
    switch (placeholder) {
    case Placeholder::progress:
        return strings::workingCopyText("details.placeholder.progress");
    case Placeholder::noFileSelected:
        return strings::workingCopyText("details.placeholder.no-file-selected");
    case Placeholder::multipleFilesSelected:
        return strings::workingCopyText("details.placeholder.multiple-files-selected");
    case Placeholder::fileContainsChanges:
        return strings::workingCopyText("details.placeholder.file-contains-changes");
    case Placeholder::folderContainsChanges:
        return strings::workingCopyText("details.placeholder.folder-contains-changes");
    case Placeholder::glyphspackageContainsChanges:
        // Leaves for the return below, which gives the function a value after the switch without a
        // default label; a default would keep the compiler from warning about an enumerator added
        // later.
        break;
    }
    return strings::workingCopyText("details.placeholder.glyphspackage-contains-changes");
}

void WorkingCopyDetails::showPlaceholder(Placeholder placeholder) {
    // Drops a file presentation still in progress: its callback in present() compares the value it
    // kept with this counter and returns.
    ++generation_;
    placeholder_ = placeholder;
    placeholderView_->setText(placeholderText(placeholder));
    switch (placeholder) {
    case Placeholder::progress:
        placeholderView_->setDecoration(PlaceholderView::Progress{});
        break;
    case Placeholder::glyphspackageContainsChanges:
        placeholderView_->setDecoration(
            QIcon(QPixmap::fromImage(Assets::image(Assets::ImageName::glyphspackageDocument, 64))));
        break;
    case Placeholder::folderContainsChanges:
        placeholderView_->setDecoration(style()->standardIcon(QStyle::SP_DirIcon));
        break;
    case Placeholder::noFileSelected:
    case Placeholder::fileContainsChanges:
        placeholderView_->setDecoration(style()->standardIcon(QStyle::SP_FileIcon));
        break;
    case Placeholder::multipleFilesSelected:
        placeholderView_->setDecoration(multipleFilesIcon(style()->standardIcon(QStyle::SP_FileIcon)));
        break;
    }
    setCurrentWidget(placeholderView_);
}

// The stored placeholder stays set while the file pane is in front, so the current page decides
// whether it counts.
std::optional<WorkingCopyDetails::Placeholder> WorkingCopyDetails::shownPlaceholder() const {
    return currentWidget() == placeholderView_ ? placeholder_ : std::nullopt;
}

void WorkingCopyDetails::showProgress() {
    showPlaceholder(Placeholder::progress);
}

void WorkingCopyDetails::showMultipleSelection() {
    showPlaceholder(Placeholder::multipleFilesSelected);
}

std::optional<WorkingCopyDetails::Placeholder>
WorkingCopyDetails::placeholderFor(const std::optional<DisplayDiff>& diff) {
    if (!diff) {
        return Placeholder::noFileSelected;
    }
    if (std::holds_alternative<DisplayDiff::VirtualizedFile>(diff->content)) {
        return Placeholder::fileContainsChanges;
    }
    if (!std::holds_alternative<DisplayDiff::Directory>(diff->content)) {
        return std::nullopt;
    }
    // A directory diff made for a virtual file has no package path to test, so it takes the folder
    // text before the paths are looked at.
    if (diff->info.id.kind == DisplayDiff::Info::ID::Kind::virtualFile) {
        return Placeholder::folderContainsChanges;
    }
    // The target path is preferred and the source stands in when there is none. With neither, the
    // folder text is used.
    const auto& paths = diff->info.id.paths;
    const auto& path = paths.target() ? paths.target() : paths.source();
    return path && path->describes(WellKnownFileType::glyphspackage) ? Placeholder::glyphspackageContainsChanges
                                                                     : Placeholder::folderContainsChanges;
}

void WorkingCopyDetails::present(const std::optional<DisplayDiff>& diff) {
    if (const auto placeholder = placeholderFor(diff)) {
        showPlaceholder(*placeholder);
        return;
    }
    // The view is read as a system file or else as a virtual part. A part is no file on disk, so
    // discarding is given the path of its base file.
    const auto* system = diff->info.statusEntry.view.asSystem();
    const auto* part = diff->info.statusEntry.view.asVirtual();
    const RelativeFilePath& path =
        system ? system->handle(StatusArea::workingTree) : part->baseFilePath.handle(StatusArea::workingTree);
    const auto coordinator = workingCopy_->sharedCoordinator();
    DiffPresentation<DisplayDiff::Content> presentation{
        diff->content, StagingPresentation{diff->info, coordinator},
        DiscardingPresentation{coordinator->workingTree().appending(path), DiscardDelegate{[] {}}}};
    // Copied because the callback below can run after the caller's diff is gone.
    const DisplayDiff::Info info = diff->info;
    // A placeholder or another file shown while the diff view builds this one wins over it.
    const auto generation = ++generation_;
    QCoro::connect(diffViewController_->present(std::move(presentation)), this, [this, info, generation] {
        if (generation != generation_) {
            return;
        }
        // Header and page change together and only now, so the new name does not stand above the
        // previous file's diff while the view is still building.
        update(info);
        setCurrentWidget(filePane_);
    });
}

// Refills the header from the info and passes it on to the diff view, leaving page and diff
// content alone. It is shared by present(), once the view is ready, and showPresentedFile().
void WorkingCopyDetails::update(const DisplayDiff::Info& info) {
    const StatusEntry& entry = info.statusEntry;
    presentedStatusEntry_ = entry;
    fileName_->setText(QString::fromStdString(entry.displayName));
    QFont font = fileName_->font();
    font.setWeight(QFont::DemiBold);
    const QFont baseFont = font;
    const auto* system = entry.view.asSystem();
    // Holds for virtual entries, and for any entry while no working copy is set; the branch below
    // replaces it for system files.
    iconKind_ = IconKind::information;
    if (system && workingCopy_) {
        const RelativeFilePath& path = system->handle(StatusArea::workingTree);
        const auto absolute = workingCopy_->coordinator().workingTree().appending(path);
        const bool isGlyphFile = path.describes(WellKnownFileType::glyph) || path.describes(WellKnownFileType::glif);
        if (isGlyphFile) {
            font = FeaturedFont(baseFont).highLegibility().font();
        }
        // A glyph file for which no icon can be made falls through to the ordinary file icon.
        const auto glyph = isGlyphFile ? core::glyphFileIcon(absolute, {0.1, 32}) : std::nullopt;
        if (glyph) {
            // A character stands in for the glyph's own outline: drawn fainter.
            iconKind_ = glyph->isCharacterIcon ? IconKind::character : IconKind::glyph;
            fileIcon_->setPixmap(tinted(
                glyph->image, 32,
                breadcrumb::foreground(palette(), glyph->isCharacterIcon ? breadcrumb::ForegroundLevel::quaternary
                                                                         : breadcrumb::ForegroundLevel::secondary)));
        } else {
            iconKind_ = IconKind::file;
            const QIcon icon = fileIcon(absolute, entry.role != StatusEntry::Role::leaf);
            const auto sizes = icon.availableSizes();
            const QSize shown = scaledIconSize(sizes.isEmpty() ? QSizeF(24, 24) : QSizeF(sizes.last()));
            QPixmap pixmap = icon.pixmap(shown);
            // QIcon::pixmap() may return less than the requested size but does not enlarge. An
            // icon with just a 16 by 16 image is asked for at 24 by 24, comes back at 16 and is
            // scaled here; the target already has the right aspect ratio.
            if (!pixmap.isNull() && pixmap.size() != shown) {
                pixmap = pixmap.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            fileIcon_->setPixmap(pixmap);
        }
    } else {
        fileIcon_->setPixmap(informationSymbol(24));
    }
    fileName_->setFont(font);
    const bool showsPicker = info.side.has_value();
    stagedSide_->setVisible(showsPicker);
    unstagedSide_->setVisible(showsPicker);
    if (showsPicker) {
        // A side without a status has no diff to show, so its button stays visible but cannot be
        // picked.
        stagedSide_->setEnabled(entry.status.x().has_value());
        unstagedSide_->setEnabled(entry.status.y().has_value());
        (*info.side == StagingStatus::Side::x ? stagedSide_ : unstagedSide_)->setChecked(true);
    }
    diffViewController_->updateInfo(info);
}

// Used when the diff view already holds the right content: no new presentation is started, and the
// raised counter discards one that is still being built.
void WorkingCopyDetails::showPresentedFile(const DisplayDiff::Info& info) {
    ++generation_;
    update(info);
    setCurrentWidget(filePane_);
}

const std::optional<DiffDigest>& WorkingCopyDetails::presentedDiffDigest() const {
    return diffViewController_->presentedDiffDigest();
}

std::optional<WorkingCopyDetails::Picker> WorkingCopyDetails::picker() const {
    // Tests isHidden() and not isVisible(), because the buttons are also invisible while a
    // placeholder covers the file pane; the answer has to follow what update() set.
    if (stagedSide_->isHidden()) {
        return std::nullopt;
    }
    return Picker{stagedSide_->isEnabled(), unstagedSide_->isEnabled(),
                  stagedSide_->isChecked() ? StagingStatus::Side::x : StagingStatus::Side::y};
}

// Beeps when there is no handler or no file has been presented yet. The new diff arrives later,
// through present() or showPresentedFile().
void WorkingCopyDetails::pickStagingSide(StagingStatus::Side side) {
    if (!sidePicked_ || !presentedStatusEntry_) {
        systemBeep();
        return;
    }
    sidePicked_(*presentedStatusEntry_, side);
}

QPixmap WorkingCopyDetails::icon() const {
    return fileIcon_->pixmap();
}

QString WorkingCopyDetails::fileName() const {
    return fileName_->text();
}

DiffOutlineViewController* WorkingCopyDetails::outlineViewController() const {
    return diffViewController_->visualViewController()->outlineViewController();
}

} // namespace quorvel
