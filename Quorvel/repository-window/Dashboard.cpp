/*
 * Keeps one main window per working-tree path in a process-wide registry and ties each window to
 * the Git coordinator it currently follows. A request for a window goes through the registry
 * first, so a second session of the same tree gets the existing window and its coordinator waits
 * in a queue. Setting a coordinator rebuilds the details page, which later scope requests are
 * resolved against and passed to. Window activation, and saves inside the tree while the window is
 * visible, end in a state-change signal to the coordinator, sent on a later turn of the event
 * loop. The registry is unguarded shared state, so calls belong on the main thread.
 */
#include "Quorvel/repository-window/Dashboard.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileIconProvider>
#include <QListWidget>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/repository-window/GitUserConfigurationWindowController.hpp"
#include "Quorvel/repository-window/RepositoryWindowStrings.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/PlaceholderView.hpp"
#include "Quorvel/ui-kit/ProductWindowTitle.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"
#include "Quorvel/ui-kit/WindowPlacement.hpp"
#include "Quorvel/working-copy/WorkingCopyEditor.hpp"
#include "Quorvel/working-copy/WorkingCopyViewController.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"

namespace quorvel {
namespace {

// Keyed by the working tree's path as text. The QPointer turns null when its window is destroyed,
// so a leftover entry reads as "no window" and its slot is reused by the next request.
std::map<std::string, QPointer<Dashboard>>& registry() {
    static std::map<std::string, QPointer<Dashboard>> windows;
    return windows;
}

Hook<const Dashboard::WorkingCopyPages>& workingCopyPages() {
    static Hook<const Dashboard::WorkingCopyPages> hook;
    return hook;
}

} // namespace

// A null coordinator gives a null window. Otherwise the lookup creates an empty entry on the first
// request, which is filled once the new window has its coordinator.
Dashboard* Dashboard::dashboard(const std::shared_ptr<GitCoordinator>& coordinator) {
    Q_ASSERT(isMainThread());
    if (!coordinator) {
        return nullptr;
    }
    const std::string key = coordinator->workingTree().string();
    auto& entry = registry()[key];
    if (entry) {
        // An open window whose last session ended has no coordinator and adopts this one at once.
        // If it still follows another, the newcomer is only queued as a weak pointer, so waiting
        // does not keep a coordinator alive.
        if (!entry->coordinator_) {
            entry->setCoordinator(coordinator);
        } else if (entry->coordinator_ != coordinator) {
            entry->candidates_.push_back(coordinator);
        }
        return entry;
    }
    auto* window = new Dashboard();
    window->setCoordinator(coordinator);
    entry = window;
    return window;
}

Dashboard* Dashboard::present(const std::shared_ptr<GitCoordinator>& coordinator) {
    auto* window = dashboard(coordinator);
    if (window) {
        // Placed once before showing, without the window manager's frame, and again from the timer
        // when the frame counts. The window is the timer's context object, so the second call is
        // dropped if the window is destroyed first.
        keepOnScreen(*window);
        window->show();
        // The window manager's frame is known once shown.
        QTimer::singleShot(0, window, [window] { keepOnScreen(*window); });
        window->raise();
        window->activateWindow();
    }
    return window;
}

// Returns a copy in path order, so a caller can loop over it while the registry changes. Entries
// whose window is gone are skipped.
std::vector<Dashboard*> Dashboard::openDashboards() {
    std::vector<Dashboard*> windows;
    for (const auto& [path, window] : registry()) {
        if (window) {
            windows.push_back(window);
        }
    }
    return windows;
}

void Dashboard::coordinatorDidClose(const GitCoordinator& coordinator) {
    for (auto* window : openDashboards()) {
        auto& candidates = window->candidates_;
        // Pruning comes before a successor is chosen, so the closing coordinator cannot succeed
        // itself. It removes every copy, since a coordinator that asked twice is queued twice.
        std::erase_if(candidates, [&](const auto& weak) {
            const auto live = weak.lock();
            return !live || live.get() == &coordinator;
        });
        if (window->coordinator_.get() != &coordinator) {
            continue;
        }
        // The earliest live candidate wins. With B and C queued when A closes, B is taken out and
        // followed while C stays queued; with none left, the null pointer makes the window let go.
        std::shared_ptr<GitCoordinator> next;
        while (!candidates.empty() && !next) {
            next = candidates.front().lock();
            candidates.erase(candidates.begin());
        }
        window->setCoordinator(std::move(next));
    }
}

namespace {

/// A sidebar row whose text has a second line: the title, and under it a short description in smaller secondary
/// text.
class DashboardSidebarRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows without a line break are left to the base class. For the others, the style draws the
    // item with its text emptied, giving background, selection and icon, and the two lines are
    // then painted on top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QStringList lines = index.data().toString().split(QLatin1Char('\n'));
        if (lines.size() < 2) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        item.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QFontMetrics titleMetrics(item.font);
        const QFont small = Dashboard::subtitleFont(item.font);
        const QFontMetrics smallMetrics(small);
        // Centres both lines as one block. With a text centre at y 20 and line heights 16 and 14,
        // the top is 20 - 30 / 2 = 5 and the description starts at 5 + 16 = 21.
        const int top = text.center().y() - (titleMetrics.height() + smallMetrics.height()) / 2;
        painter->save();
        painter->setFont(item.font);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRect(text.left(), top, text.width(), titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(lines[0], Qt::ElideRight, text.width()));
        // The placeholder colour is meant for the normal background, so a selected row uses the
        // highlight's text colour at three quarters opacity, which still sets the description
        // apart from the title.
        QColor secondary = option.palette.color(QPalette::PlaceholderText);
        if (selected) {
            secondary = option.palette.color(QPalette::HighlightedText);
            secondary.setAlphaF(0.75f);
        }
        painter->setFont(small);
        painter->setPen(secondary);
        // Further line breaks in the description become spaces, so it stays on one line and is
        // elided as a whole.
        painter->drawText(QRect(text.left(), top + titleMetrics.height(), text.width(), smallMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(lines.mid(1).join(QLatin1Char(' ')), Qt::ElideRight, text.width()));
        painter->restore();
    }

    // Uses the same two-line test and fonts as the painting, so that the reserved height fits what
    // is drawn. Line heights of 16 and 14 need at least 16 + 14 + 6 = 36 pixels; a taller base
    // height is kept.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        const QStringList lines = index.data().toString().split(QLatin1Char('\n'));
        if (lines.size() < 2) {
            return base;
        }
        const QFontMetrics titleMetrics(option.font);
        const QFontMetrics smallMetrics(Dashboard::subtitleFont(option.font));
        return QSize(base.width(), std::max(base.height(), titleMetrics.height() + smallMetrics.height() + 6));
    }
};

} // namespace

QFont Dashboard::subtitleFont(const QFont& base) {
    // 11 points beside the system's 13.
    QFont small = base;
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead. 13
    // points become 11; 16 pixels become 13.54, rounded to 14. The lower bound of 1 is there
    // because Qt rejects a pixel size of zero.
    if (base.pointSizeF() > 0) {
        small.setPointSizeF(base.pointSizeF() * 11.0 / 13.0);
    } else {
        small.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * 11.0 / 13.0))));
    }
    small.setWeight(QFont::Normal);
    return small;
}

// The hook is read when a window receives a coordinator, so an installation affects pages made
// from then on and leaves existing ones in place.
HookInstallation Dashboard::installWorkingCopyPages(std::shared_ptr<const WorkingCopyPages> pages) {
    return workingCopyPages().install(std::move(pages));
}

Dashboard::Dashboard(QWidget* parent)
    : QMainWindow(parent), sidebar_(new QListWidget()), details_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("Dashboard"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 700);

    auto* dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("DashboardSidebar"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget takes the place of the dock's own title bar.
    dock->setTitleBarWidget(new QWidget(dock));
    auto* heading = new QListWidgetItem(strings::text(strings::dashboard(), "section.repository.title"), sidebar_);
    // Without flags the heading can be neither selected nor clicked as an entry.
    heading->setFlags(Qt::NoItemFlags);
    QFont headingFont = sidebar_->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* row = new QListWidgetItem(QFileIconProvider().icon(QFileIconProvider::Folder),
                                    strings::text(strings::dashboard(), "view.working-copy.title") + QLatin1Char('\n') +
                                        strings::text(strings::dashboard(), "view.working-copy.subtitle"),
                                    sidebar_);
    row->setData(Qt::UserRole, QStringLiteral("workingCopy"));
    sidebar_->setItemDelegate(new DashboardSidebarRowDelegate(sidebar_));
    sidebar_->setCurrentItem(row);
    dock->setWidget(sidebar_);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    // Has to follow the steps above: the width is measured through the delegate, and the dock is
    // found as the sidebar's parent and resized within the main window.
    fitSidebarWidth();

    // The selection only highlights: the details always show the working copy.
    details_->tabBar()->hide();
    setCentralWidget(details_);
}

void Dashboard::fitSidebarWidth() {
    // At first as wide as its widest entry, so that none is cut and the details get the rest, within sensible
    // bounds; never narrower than that, and the designer may widen it by its edge.
    constexpr int narrowest = 120;
    constexpr int widest = 280;
    const int content = sidebar_->sizeHintForColumn(0);
    const int frame = 2 * sidebar_->frameWidth();
    constexpr int air = 8;
    // Content of 150 with a 1-pixel frame gives 150 + 2 + 8 = 160. Content of 50 is raised to 120
    // and content of 400 is cut to 280.
    const int fitted = std::clamp(content + frame + air, narrowest, widest);
    sidebar_->setMinimumWidth(fitted);
    sidebar_->setMaximumWidth(QWIDGETSIZE_MAX);
    if (auto* dock = qobject_cast<QDockWidget*>(sidebar_->parentWidget())) {
        resizeDocks({dock}, {fitted}, Qt::Horizontal);
    }
}

// The observer's callback captures this window, so it must be removed here if the window is
// destroyed before a queued update could do so.
Dashboard::~Dashboard() {
    if (savedObserver_) {
        host::NotificationCenter::defaultCenter().removeObserver(*savedObserver_);
    }
}

// Reads the current coordinator, so that must be set beforehand. The page has no parent until the
// tab widget takes it in.
QWidget* Dashboard::makeWorkingCopyPage() {
    auto* page = new WorkingCopyViewController(coordinator_);
    page->editor()->setIdentityPrompt(std::make_shared<SheetIdentityPrompt>(this));
    return page;
}

void Dashboard::setCoordinator(std::shared_ptr<GitCoordinator> coordinator) {
    Q_ASSERT(isMainThread());
    // Setting the same coordinator again keeps the page, and with it whatever state the page
    // holds.
    if (coordinator == coordinator_) {
        return;
    }
    const bool hadOne = coordinator_ != nullptr;
    coordinator_ = std::move(coordinator);
    if (coordinator_) {
        const auto& tree = coordinator_->workingTree();
        setWindowFilePath(QString::fromStdString(tree.string()));
        const auto name = tree.lastComponent();
        // The title is the tree's folder name, or the full path when there is no last component.
        setWindowTitle(QString::fromStdString(name ? std::string(*name) : tree.string()));
        // The page works on one coordinator: a new coordinator gets a new page.
        const auto pages = workingCopyPages().get();
        QWidget* page = pages ? pages->makePage(*this) : makeWorkingCopyPage();
        // A page maker may answer null; the placeholder keeps tab 0 filled, which the lookups by
        // index rely on.
        if (!page) {
            page = new PlaceholderView(strings::text(strings::dashboard(), "view.working-copy.title"));
        }
        // Removing a tab does not delete its widget. Deletion is deferred so that a page whose own
        // code led here is not destroyed while still running.
        if (auto* old = details_->widget(0)) {
            details_->removeTab(0);
            old->deleteLater();
        }
        details_->insertTab(0, page, strings::text(strings::dashboard(), "view.working-copy.title"));
    } else if (hadOne) {
        // Only the title and folder are reset; the previous page stays in the details until
        // another coordinator replaces it.
        setWindowFilePath(QString());
        setWindowTitle(productName());
    }
}

QWidget* Dashboard::showWorkingCopy() {
    details_->setCurrentIndex(0);
    return details_->widget(0);
}

// With no path, or a page of another type such as the placeholder, the callback runs with false
// before this returns. Otherwise it is handed on to the page.
void Dashboard::showWorkingCopy(const WorkingCopyScope& scope, std::function<void(bool)> done) {
    Q_ASSERT(isMainThread());
    auto* page = qobject_cast<WorkingCopyViewController*>(showWorkingCopy());
    const auto path = pathOf(scope);
    if (!page || !path) {
        done(false);
        return;
    }
    page->reveal(WorkingCopyViewController::Scope::filePath(*path), std::move(done));
}

std::optional<RelativeFilePath> Dashboard::pathOf(const WorkingCopyScope& scope) const {
    if (!coordinator_) {
        return std::nullopt;
    }
    // A path scope is returned as given, without a check against the working tree.
    if (const auto* path = std::get_if<RelativeFilePath>(&scope.value)) {
        return *path;
    }
    std::shared_ptr<host::GSDocument> document;
    if (const auto* held = std::get_if<std::weak_ptr<host::GSDocument>>(&scope.value)) {
        document = held->lock();
    } else {
        std::shared_ptr<host::GSGlyph> glyph;
        if (const auto* layer = std::get_if<std::weak_ptr<host::GSLayer>>(&scope.value)) {
            const auto live = layer->lock();
            glyph = live ? live->glyph() : nullptr;
        } else {
            // Path, document and layer are ruled out by now, so the glyph is the one alternative
            // left and this access cannot throw.
            glyph = std::get<std::weak_ptr<host::GSGlyph>>(scope.value).lock();
        }
        // A glyph leads to its font, and the document is the open one holding that same font
        // object. A missing glyph or font leaves the loop nothing to search and ends in no path.
        const auto font = glyph ? glyph->font() : nullptr;
        for (const auto& open :
             font ? host::GSApplication::shared().fontDocuments() : std::vector<std::shared_ptr<host::GSDocument>>{}) {
            if (open->font() == font) {
                document = open;
                break;
            }
        }
    }
    const auto& url = document ? document->fileURL() : std::nullopt;
    const auto file = url ? AbsoluteFilePath::raw(url->string()) : std::nullopt;
    // For a tree at /w/fonts, the file /w/fonts/Sans.glyphs gives Sans.glyphs. The comparison
    // option is the one used for saved documents, so both judge paths alike.
    return file ? file->removingPrefix(coordinator_->workingTree(), FilePathCompareOptions::unicodeEquality)
                : std::nullopt;
}

bool Dashboard::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        signalWorkingCopyChange();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        // Queued so that visibility is read after the event has been handled; several events in a
        // row settle on the final state.
        QMetaObject::invokeMethod(
            this, [this] { updateSavedDocumentListening(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

// The entry goes at once although the window is deleted later, so a request in between makes a new
// window. It is searched by pointer because a window without a coordinator no longer knows its
// key.
void Dashboard::closeEvent(QCloseEvent* event) {
    for (auto it = registry().begin(); it != registry().end(); ++it) {
        if (it->second == this) {
            registry().erase(it);
            break;
        }
    }
    QMainWindow::closeEvent(event);
}

// Acts only on a change between visible and not visible, so repeated calls neither add a second
// observer nor remove one twice.
void Dashboard::updateSavedDocumentListening() {
    const bool visible = isVisible() && !isMinimized();
    auto& center = host::NotificationCenter::defaultCenter();
    if (visible && !savedObserver_) {
        savedObserver_ = center.addObserver(std::string(host::GSDocumentWasSavedSuccessfully), this,
                                            [this](const host::Notification& note) { documentWasSaved(note.object); });
    } else if (!visible && savedObserver_) {
        center.removeObserver(*savedObserver_);
        savedObserver_.reset();
    }
}

void Dashboard::documentWasSaved(const std::any& object) {
    // The pointer form of any_cast answers null for an object of another type instead of throwing.
    const auto* document = std::any_cast<std::shared_ptr<host::GSDocument>>(&object);
    if (!document || !*document || !coordinator_) {
        return;
    }
    const auto& url = (*document)->fileURL();
    if (!url) {
        return;
    }
    const auto path = AbsoluteFilePath::raw(url->string());
    if (path && path->startsWith(coordinator_->workingTree(), FilePathCompareOptions::unicodeEquality)) {
        signalWorkingCopyChange();
    }
}

// The coordinator is captured now, so the signal reaches the one followed at this moment even if
// the window switches before the queued call runs. The call is dropped if the window is destroyed
// first.
void Dashboard::signalWorkingCopyChange() {
    // A separate turn of the event loop: the notification handler returns before the signal is sent.
    QMetaObject::invokeMethod(
        this,
        [coordinator = coordinator_] {
            if (coordinator) {
                coordinator->signalStateChange(UpdateScope::index());
            }
        },
        Qt::QueuedConnection);
}

} // namespace quorvel
