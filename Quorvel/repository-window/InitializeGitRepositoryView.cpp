/*
 * Offers the folders above a document as places for a new Git repository and hands the confirmed
 * one to a callback. segments() walks up from the document and marks which entries can be chosen,
 * and initialSelection() picks one of them to start with. The view adds one list row per segment
 * in the same order, so a row number is also an index into segments_. Clicks in the list and calls
 * of select() both end in selectionDidChange(), which keeps selection_ and the submit button in
 * step.
 */
#include "Quorvel/repository-window/InitializeGitRepositoryView.hpp"

#include <algorithm>

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

#include "Quorvel/repository-window/RepositoryWindowStrings.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The length is passed along because a string_view need not end in a null byte.
QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

using strings::gitText;

// Lets names be compared however their words are joined: "Sans-Pro_2.0" and "Sans Pro 20" both
// become "SansPro20".
QString withoutSeparators(QString text) {
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('-'));
    text.remove(QLatin1Char('_'));
    text.remove(QLatin1Char('.'));
    return text;
}

/// "**bold** rest" as rich text: the Markdown's strong runs in bold, the rest escaped.
QString markdownStrongToHtml(const QString& markdown) {
    QString html;
    // Splitting at "**" yields pieces that are plain and strong in turn, starting with a plain
    // one. "**Pick** a folder" gives "", "Pick" and " a folder", so a text that opens in bold
    // still starts from false.
    bool strong = false;
    for (const auto& piece : markdown.split(QStringLiteral("**"))) {
        html += strong ? QStringLiteral("<b>%1</b>").arg(piece.toHtmlEscaped()) : piece.toHtmlEscaped();
        strong = !strong;
    }
    return html;
}

/// A small drawn mark for a logo in the title, coloured as the chooser's accent (the Quorvel mark) or in Git's
/// own colour.
QString logoHtml(TitleLogo logo, const QPalette& palette) {
    const QColor color = logo == TitleLogo::quorvel ? Assets::color(Assets::ColorName::displayAreaAccent, palette)
                                                    : QColor(0xF0, 0x50, 0x33);
    // U+25C6 is in the common fonts; a rarer diamond shows as an empty box where no font has it.
    const QString glyph = QStringLiteral("◆");
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(), glyph);
}

/// The path without "." and ".." steps and without a trailing slash.
fs::path normalFolder(const fs::path& path) {
    // lexically_normal() keeps a trailing slash, which leaves the file name empty; parent_path()
    // then drops the slash. The root has no file name either and must stay as it is. The work is
    // on the text alone, so symbolic links are not resolved.
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

} // namespace

bool FilePathSegment::isFileSystemRoot(const fs::path& path) {
    // Settles "/" without asking the system about its volumes.
    if (path == path.root_path()) {
        return true;
    }
    // QStorageInfo describes the volume that holds the path, so the path is a mount point only if
    // it equals that volume's root. With a volume mounted at "/media/usb", "/media/usb/fonts"
    // gives false.
    const QStorageInfo storage(QString::fromStdString(path.string()));
    return storage.isValid() && fs::path(storage.rootPath().toStdString()) == path;
}

// For "/home/alice/Fonts/Sans/Sans.glyphs" and the home "/home/alice" the result is Sans.glyphs,
// Sans, Fonts, alice. Only Sans and Fonts can be chosen, provided isRoot denies both.
std::vector<FilePathSegment> FilePathSegment::segments(const fs::path& document, const fs::path& home,
                                                       const RootTest& isRoot) {
    std::vector<FilePathSegment> result;
    if (!document.is_absolute()) {
        return result;
    }
    // "/home/alice/" would never equal a folder on the walk.
    const fs::path normalHome = normalFolder(home);
    fs::path current = normalFolder(document);
    while (true) {
        const bool isHome = current == normalHome;
        // Only the first entry is the document, so this has to be read before the push below.
        const bool isDocument = result.empty();
        // This is the end of the path itself, not the isRoot test: a mount point further down
        // cannot be chosen, but the walk goes on above it. The root has no file name, so its whole
        // path serves as the name.
        const bool atRoot = current == current.root_path();
        const std::string name = atRoot ? current.string() : current.filename().string();
        result.push_back({current, name, !isHome && !isDocument && !isRoot(current)});
        // A document outside the home folder never meets it, and the walk then ends at the root.
        if (isHome || atRoot) {
            break;
        }
        current = current.parent_path();
    }
    return result;
}

std::optional<std::size_t> initialSelection(const std::vector<FilePathSegment>& segments) {
    if (segments.empty()) {
        return std::nullopt;
    }
    std::vector<std::size_t> selectable;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].isSelectable) {
            selectable.push_back(i);
        }
    }
    // Only the last extension goes: "Sans.v2.glyphs" becomes "Sans.v2" and then "Sansv2".
    const QString documentName =
        withoutSeparators(QString::fromStdString(segments.front().url.filename().replace_extension().string()));
    // The indices run from the document upwards, so the nearest of several matching folders wins.
    for (const auto index : selectable) {
        if (withoutSeparators(QString::fromStdString(segments[index].displayName))
                .contains(documentName, Qt::CaseInsensitive)) {
            return index;
        }
    }
    // Stepping past "src" needs a second selectable folder; when "src" is the only one, it is
    // returned at the end after all.
    if (selectable.size() > 1) {
        const QString first = QString::fromStdString(segments[selectable.front()].displayName);
        if (first.compare(QStringLiteral("src"), Qt::CaseInsensitive) == 0 ||
            first.compare(QStringLiteral("source"), Qt::CaseInsensitive) == 0) {
            return selectable[1];
        }
    }
    if (selectable.empty()) {
        return std::nullopt;
    }
    return selectable.front();
}

int segmentListHeight(std::size_t count) {
    // The minimum is taken before the cast, so a huge count cannot overflow the int. 3 rows give
    // 116, 16 give 532, and from 17 on (564) the limit of 550 holds.
    return static_cast<int>(std::min<std::size_t>(count * 32 + 20, 550));
}

QString submitTitle(const FilePathSegment* selection) {
    if (!selection) {
        return gitText("initialize-repository.action.submit");
    }
    return qText(strings::formatted(
        strings::git().text("initialize-repository.action.submit-with-folder", "Initialize Repository in “%@”"),
        selection->displayName));
}

// "<QUORVEL_LOGO> uses <GIT_LOGO>" becomes "", the Quorvel logo, " uses ", the Git logo and "".
// Either bracket simply ends a piece; pairs are not matched.
std::vector<TitlePiece> titlePieces(const QString& title) {
    std::vector<TitlePiece> pieces;
    QString piece;
    const auto flush = [&] {
        if (piece == QLatin1String("QUORVEL_LOGO")) {
            pieces.emplace_back(TitleLogo::quorvel);
        } else if (piece == QLatin1String("GIT_LOGO")) {
            pieces.emplace_back(TitleLogo::git);
        } else {
            pieces.emplace_back(piece);
        }
        piece.clear();
    };
    for (const QChar c : title) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            flush();
        } else {
            piece += c;
        }
    }
    // Emits the text after the last bracket. There is thus one piece more than there are brackets,
    // and an empty title gives a single empty piece.
    flush();
    return pieces;
}

InitializeGitRepositoryView::InitializeGitRepositoryView(std::vector<FilePathSegment> segments,
                                                         std::function<void(const fs::path&)> submit,
                                                         std::function<void()> cancel, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), submit_(std::move(submit)), cancel_(std::move(cancel)),
      list_(new QListWidget(this)), submitButton_(new QPushButton(this)), cancelButton_(new QPushButton(this)) {
    setObjectName(QStringLiteral("InitializeGitRepositoryView"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    auto* headerLayout = new QVBoxLayout(header);
    QString titleHtml;
    // Text pieces are escaped, but logos arrive as finished HTML and must not be, or their tags
    // would show as text.
    for (const auto& piece : titlePieces(gitText("initialize-repository.title.quorvel-uses-git"))) {
        titleHtml += std::holds_alternative<TitleLogo>(piece) ? logoHtml(std::get<TitleLogo>(piece), palette())
                                                              : std::get<QString>(piece).toHtmlEscaped();
    }
    auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(titleHtml), header);
    auto* subtitle = new QLabel(gitText("initialize-repository.title.git-is-industry-standard"), header);
    for (auto* label : {title, subtitle}) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 1.4);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        headerLayout->addWidget(label);
    }
    layout->addWidget(header);

    const auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        return line;
    };
    layout->addWidget(divider());

    auto* body = new QHBoxLayout();
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(20);
    QFileIconProvider icons;
    for (const auto& segment : segments_) {
        // Passing list_ as the parent appends the item, which keeps the rows in the order of
        // segments_.
        auto* item = new QListWidgetItem(icons.icon(QFileInfo(QString::fromStdString(segment.url.string()))),
                                         QString::fromStdString(segment.displayName), list_);
        if (!segment.isSelectable) {
            // Only the selectable flag is taken away and the item stays enabled, so the disabled
            // look has to be set by hand.
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        }
    }
    list_->setIconSize(QSize(24, 24));
    list_->setFixedWidth(300);
    list_->setFixedHeight(segmentListHeight(segments_.size()));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    body->addWidget(list_, 0, Qt::AlignTop);
    auto* description = new QVBoxLayout();
    description->setSpacing(14);
    auto* choose =
        new QLabel(markdownStrongToHtml(gitText("initialize-repository.description.choose-repository-folder")), this);
    auto* after = new QLabel(gitText("initialize-repository.description.post-initialization"), this);
    after->setForegroundRole(QPalette::PlaceholderText);
    for (auto* label : {choose, after}) {
        label->setWordWrap(true);
        description->addWidget(label);
    }
    description->addStretch(1);
    body->addLayout(description, 1);
    layout->addLayout(body, 1);
    layout->addWidget(divider());

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(12, 12, 12, 12);
    cancelButton_->setText(qText(strings::standard().text("button.cancel", "Cancel")));
    // Has to follow setText(), which replaces a button's shortcut with the one found in its text,
    // or with none.
    cancelButton_->setShortcut(QKeySequence(Qt::Key_Escape));
    submitButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(submitButton_);
    layout->addLayout(buttons);
    setFixedWidth(778);

    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        // Either callback may be empty, and calling an empty std::function would throw.
        if (cancel_) {
            cancel_();
        }
    });
    connect(submitButton_, &QPushButton::clicked, this, [this] {
        if (selection_ && submit_) {
            submit_(segments_[*selection_].url);
        }
    });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { selectionDidChange(); });
    // Needs the rows and the connection above to be in place; it also gives the submit button its
    // first title and state.
    select(initialSelection(segments_));
}

// An index out of range or of a segment that cannot be chosen is treated like none, so callers
// need not check first.
void InitializeGitRepositoryView::select(std::optional<std::size_t> index) {
    if (index && (*index >= segments_.size() || !segments_[*index].isSelectable)) {
        index.reset();
    }
    if (index) {
        list_->setCurrentRow(static_cast<int>(*index), QItemSelectionModel::ClearAndSelect);
    } else {
        list_->clearSelection();
    }
    // Called directly as well, because the list signals only real changes. With no folder to
    // choose at the start, clearing changes nothing, and the submit button would stay enabled and
    // without a title.
    selectionDidChange();
}

void InitializeGitRepositoryView::selectionDidChange() {
    const auto selected = list_->selectedItems();
    std::optional<std::size_t> index;
    if (!selected.isEmpty()) {
        index = static_cast<std::size_t>(list_->row(selected.front()));
        // Checked here too, since this also runs for selections that did not come through
        // select().
        if (!segments_[*index].isSelectable) {
            index.reset();
        }
    }
    selection_ = index;
    submitButton_->setEnabled(selection_.has_value());
    submitButton_->setText(submitTitle(selection_ ? &segments_[*selection_] : nullptr));
}

} // namespace quorvel
