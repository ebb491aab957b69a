/*
 * Fills the About window with a single AboutView and shows it on request. The view is made in
 * windowDidLoad, where the build's versions are read once, and showing the window again afterwards
 * only restores its height and position.
 */
#include "Quorvel/about/AboutWindowController.hpp"

#include <QVBoxLayout>
#include <QWidget>

#include "Quorvel/about/AboutView.hpp"
#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/palette/PaletteStrings.hpp"

namespace quorvel::about {

namespace {

constexpr int initialWidth = 640;

} // namespace

void AboutWindowController::showShared() {
    if (auto* controller = shared()) {
        controller->showWindow();
        auto* window = controller->window();
        // Only the height is reset: a window stretched to 900 by 700 comes back as 900 by 350.
        window->resize(window->width(), windowHeight);
        controller->center();
    }
}

AboutWindowController::AboutWindowController() : WindowController(Qt::Window) {}

AboutView* AboutWindowController::aboutView() {
    // Called for its effect, not its result: aboutView_ is null until windowDidLoad has run.
    window();
    return aboutView_;
}

void AboutWindowController::windowDidLoad(QWidget& window) {
    window.setObjectName(QStringLiteral("AboutWindow"));
    window.setWindowTitle(palette::strings::text(palette::strings::palette(), "about-quorvel.button"));
    const auto versions = core::BuildVersions::current();
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    aboutView_ = new AboutView(QString::fromStdString(versions.bundleVersionString), versions.bundleVersion,
                               AboutView::defaultWindowPadding, &window);
    layout->addWidget(aboutView_);
    window.resize(initialWidth, windowHeight);
}

} // namespace quorvel::about
