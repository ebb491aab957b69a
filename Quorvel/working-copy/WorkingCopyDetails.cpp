#include "Quorvel/working-copy/WorkingCopyDetails.hpp"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "Quorvel/model/OutlineDiff.hpp"
#include "Quorvel/working-copy/WorkingCopyStrings.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "ui-kit/Beep.hpp"
#include "ui-kit/FileIcon.hpp"
#include "ui-kit/PlaceholderView.hpp"

namespace quorvel {

using git::StagingStatus;
using git::StatusArea;

namespace {

QString wc(std::string_view key) {
    return strings::text(strings::workingCopy(), key);
}

// The glyphs that changed in a font file's glyph list, one line each by glyph name, in the list's order; a glyph
// that moved is listed once.
QString describeGlyphs(const PropertyList::Diff& root) {
    const auto glyphs = root["glyphs"];
    const auto* update = glyphs ? glyphs->asUpdate() : nullptr;
    if (!update || update->kind() != PropertyList::Diff::UpdatedValue::Kind::array) {
        return {};
    }
    QString text;
    std::set<std::string> listed;
    for (const auto& element : update->elements()) {
        const auto& diff = element.diff;
        if (!diff.isChange()) {
            continue;
        }
        const auto side = diff.kind() == PropertyList::Diff::Kind::deleted ? DeltaSide::source : DeltaSide::target;
        const auto glyph = diff.dictionaryValue(side);
        const auto nameDiff = glyph ? (*glyph)["glyphname"] : std::nullopt;
        const auto name = nameDiff ? nameDiff->stringValue(side) : std::nullopt;
        const std::string shown = name ? name->str() : "?";
        if (!listed.insert(shown).second) {
            continue;
        }
        const char* change = element.move                                       ? "moved"
                             : diff.kind() == PropertyList::Diff::Kind::added   ? "added"
                             : diff.kind() == PropertyList::Diff::Kind::deleted ? "deleted"
                                                                                : "changed";
        text += QStringLiteral("    ") + QString::fromStdString(shown) + QStringLiteral(": ") + QLatin1String(change) +
                QLatin1Char('\n');
    }
    return text;
}

// The text of a diff for the pane: the hunks of a text diff, the changed top-level keys of a structural one.
QString describe(const DisplayDiff& diff) {
    QString text;
    if (const auto* fileDiff = std::get_if<git::FileDiff>(&diff.content)) {
        if (fileDiff->file.isBinary) {
            return QStringLiteral("Binary file");
        }
        for (const auto& hunk : fileDiff->hunks) {
            text += QString::fromStdString(hunk.header) + QLatin1Char('\n');
            for (const auto& line : hunk.lines) {
                const auto* content = std::get_if<git::FileDiff::Line::Content>(&line.value);
                if (!content) {
                    continue;
                }
                const char mark = std::holds_alternative<git::FileDiff::Line::Added>(content->origin)     ? '+'
                                  : std::holds_alternative<git::FileDiff::Line::Deleted>(content->origin) ? '-'
                                                                                                          : ' ';
                text += QLatin1Char(mark) + QString::fromUtf8(content->data.data(), qsizetype(content->data.size()));
                if (!text.endsWith(QLatin1Char('\n'))) {
                    text += QLatin1Char('\n');
                }
            }
        }
        return text;
    }
    if (const auto* outline = std::get_if<OutlineDiff>(&diff.content)) {
        const auto keys = VirtualizationTemplate::topLevelKeys(outline->diff);
        if (!keys) {
            return outline->diff.isChange() ? QStringLiteral("Changed") : QString();
        }
        const auto* part = diff.info.statusEntry.view.asVirtual();
        std::set<std::string> changed;
        for (const auto& key : keys->changed) {
            if (!part || part->keySet.contains(key)) {
                changed.insert(key.str());
            }
        }
        for (const auto& key : changed) {
            text += QString::fromStdString(key) + QStringLiteral(": changed\n");
            if (key == "glyphs") {
                text += describeGlyphs(outline->diff);
            }
        }
    }
    return text;
}

} // namespace

WorkingCopyDetails::WorkingCopyDetails(QWidget* parent) : QStackedWidget(parent) {
    placeholderView_ = new PlaceholderView(QString());
    addWidget(placeholderView_);

    filePane_ = new QWidget;
    auto* layout = new QVBoxLayout(filePane_);
    auto* header = new QHBoxLayout;
    fileIcon_ = new QLabel;
    fileName_ = new QLabel;
    QFont semibold = fileName_->font();
    semibold.setWeight(QFont::DemiBold);
    fileName_->setFont(semibold);
    stagedSide_ = new QToolButton;
    stagedSide_->setText(wc("details.side.staged"));
    stagedSide_->setCheckable(true);
    unstagedSide_ = new QToolButton;
    unstagedSide_->setText(wc("details.side.unstaged"));
    unstagedSide_->setCheckable(true);
    sides_ = new QButtonGroup(this);
    sides_->setExclusive(true);
    sides_->addButton(stagedSide_, 0);
    sides_->addButton(unstagedSide_, 1);
    connect(sides_, &QButtonGroup::idClicked, this,
            [this](int id) { pickStagingSide(id == 0 ? StagingStatus::Side::x : StagingStatus::Side::y); });
    header->addWidget(fileIcon_);
    header->addWidget(fileName_, 1);
    header->addWidget(stagedSide_);
    header->addWidget(unstagedSide_);
    layout->addLayout(header);
    diffView_ = new QPlainTextEdit;
    diffView_->setReadOnly(true);
    diffView_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    diffView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(diffView_, 1);
    addWidget(filePane_);

    showPlaceholder(Placeholder::noFileSelected);
}

QString WorkingCopyDetails::placeholderText(Placeholder placeholder) {
    switch (placeholder) {
    case Placeholder::progress:
        return wc("details.placeholder.progress");
    case Placeholder::noFileSelected:
        return wc("details.placeholder.no-file-selected");
    case Placeholder::multipleFilesSelected:
        return wc("details.placeholder.multiple-files-selected");
    case Placeholder::fileContainsChanges:
        return wc("details.placeholder.file-contains-changes");
    case Placeholder::folderContainsChanges:
        return wc("details.placeholder.folder-contains-changes");
    case Placeholder::glyphspackageContainsChanges:
        break;
    }
    return wc("details.placeholder.glyphspackage-contains-changes");
}

void WorkingCopyDetails::showPlaceholder(Placeholder placeholder) {
    placeholder_ = placeholder;
    placeholderView_->setText(placeholderText(placeholder));
    if (placeholder == Placeholder::progress) {
        placeholderView_->setDecoration(PlaceholderView::Progress{});
    } else {
        const bool folder = placeholder == Placeholder::folderContainsChanges ||
                            placeholder == Placeholder::glyphspackageContainsChanges;
        placeholderView_->setDecoration(style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    }
    setCurrentWidget(placeholderView_);
}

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
    if (diff->info.id.kind == DisplayDiff::Info::ID::Kind::virtualFile) {
        return Placeholder::folderContainsChanges;
    }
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
    diffView_->setPlainText(describe(*diff));
    presentedDiffDigest_ = diff->info.digest;
    update(diff->info);
    setCurrentWidget(filePane_);
}

void WorkingCopyDetails::update(const DisplayDiff::Info& info) {
    const StatusEntry& entry = info.statusEntry;
    presentedStatusEntry_ = entry;
    presentedDiffDigest_ = info.digest;
    fileName_->setText(QString::fromStdString(entry.displayName));
    if (const auto* system = entry.view.asSystem(); system && workingCopy_) {
        const auto absolute =
            workingCopy_->coordinator().workingTree().appending(system->handle(StatusArea::workingTree));
        fileIcon_->setPixmap(fileIcon(absolute, entry.role != StatusEntry::Role::leaf).pixmap(24, 24));
    } else {
        fileIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    }
    const bool showsPicker = info.side.has_value();
    stagedSide_->setVisible(showsPicker);
    unstagedSide_->setVisible(showsPicker);
    if (showsPicker) {
        stagedSide_->setEnabled(entry.status.x().has_value());
        unstagedSide_->setEnabled(entry.status.y().has_value());
        (*info.side == StagingStatus::Side::x ? stagedSide_ : unstagedSide_)->setChecked(true);
    }
}

std::optional<WorkingCopyDetails::Picker> WorkingCopyDetails::picker() const {
    if (stagedSide_->isHidden()) {
        return std::nullopt;
    }
    return Picker{stagedSide_->isEnabled(), unstagedSide_->isEnabled(),
                  stagedSide_->isChecked() ? StagingStatus::Side::x : StagingStatus::Side::y};
}

void WorkingCopyDetails::pickStagingSide(StagingStatus::Side side) {
    if (!sidePicked_ || !presentedStatusEntry_) {
        systemBeep();
        return;
    }
    sidePicked_(*presentedStatusEntry_, side);
}

QString WorkingCopyDetails::fileName() const {
    return fileName_->text();
}

QString WorkingCopyDetails::diffText() const {
    return diffView_->toPlainText();
}

} // namespace quorvel
