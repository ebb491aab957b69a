// quorvel-host: opens the fonts given on the command line (or asks for one) and loads the plug-ins.
//
//     quorvel-host [--plugins <folder>]… [--build-number <n>]
//                  [--screenshot <prefix> [--glyph <name>] [--sidebar-row <n>] [--tool <key>]] [font…]
//
// Plug-ins come from the --plugins folders, else from $QUORVEL_PLUGINS_PATH (folders separated by ':'), else from
// the build's plug-ins folder and the user's data folder. --screenshot writes <prefix>-font-view.png and
// <prefix>-edit-view.png of the first font's window and quits; before the edit view is taken, --sidebar-row <n>
// chooses the n-th entry (from 1, headings not counted) of the sidebar's first list (a palette's versions) and --tool
// selects the tool with that activation key. The exit code is 1 when a picture or the entry asked for failed.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include "foundation/ProcessMemory.hpp"
#include "host/FileSaving.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSOpenPanel.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/LoggingRules.hpp"
#include "host/shell/PluginLoader.hpp"
#include "host/shell/ShellStyle.hpp"
#include "host/shell/WidgetsSettled.hpp"

using namespace quorvel::host;

namespace {

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (const char* value = std::getenv(name); value && *value) {
            return true;
        }
    }
    return false;
}

std::vector<std::filesystem::path> pluginFolders(const QStringList& given) {
    std::vector<std::filesystem::path> folders;
    for (const auto& folder : given) {
        folders.emplace_back(folder.toStdString());
    }
    if (!folders.empty()) {
        return folders;
    }
    if (const char* path = std::getenv("QUORVEL_PLUGINS_PATH"); path && *path) {
        for (const auto& folder : QString::fromUtf8(path).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            folders.emplace_back(folder.toStdString());
        }
        return folders;
    }
    folders.emplace_back(QUORVEL_BUILD_PLUGINS_DIR);
    folders.emplace_back(
        (QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Plugins")).toStdString());
    return folders;
}

// The window as the display shows it; the widget's own rendering when the platform cannot grab the screen.
QPixmap capture(QWidget& window) {
    if (QScreen* screen = window.screen()) {
        QPixmap shot = screen->grabWindow(window.winId());
        if (!shot.isNull()) {
            return shot;
        }
    }
    return window.grab();
}

// The row of the `entry`-th entry (counted from 1) of a list: headings and spacers, which cannot be chosen, are not
// counted, so that an entry's number does not depend on how the list groups its entries. -1 when there is none.
int rowOfEntry(const QAbstractItemModel& model, int entry) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if ((model.flags(model.index(row, 0)) & Qt::ItemIsSelectable) && --entry == 0) {
            return row;
        }
    }
    return -1;
}

// Clicks the `entry`-th entry of the first list in the window's sidebar; false until that entry is there and chosen.
bool selectSidebarEntry(GSWindowController& window, int entry) {
    const auto items = window.contentViewController()->splitViewItems();
    QWidget* sidebar = items.size() > 1 ? items[1] : nullptr;
    auto* list = sidebar ? sidebar->findChild<QAbstractItemView*>() : nullptr;
    const int row = list && list->model() && entry > 0 ? rowOfEntry(*list->model(), entry) : -1;
    if (row < 0) {
        return false;
    }
    // Clicked as a person would, so the list's owner hears of it as it does of a click.
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    const QPointF point = list->visualRect(index).center();
    const QPointF global = list->viewport()->mapToGlobal(point);
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, point, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &click);
    }
    // A click that missed (the list still laying out) is tried again.
    return list->selectionModel() && list->selectionModel()->isSelected(index);
}

void takeScreenshots(const QString& prefix, const QString& glyphName, int sidebarEntry, const QString& tool) {
    auto& app = GSApplication::shared();
    if (app.fontDocuments().empty()) {
        std::fprintf(stderr, "quorvel-host: no font is open, no screenshot taken\n");
        QCoreApplication::exit(1);
        return;
    }
    auto document = app.fontDocuments().front();
    auto* window = document->windowController();
    window->showWindow();
    const bool fontView = capture(*window).save(prefix + QStringLiteral("-font-view.png"));
    auto font = document->font();
    auto glyph = glyphName.isEmpty() ? nullptr : font->glyphForName(glyphName.toStdString());
    if (!glyph && font->countOfGlyphs() > 0) {
        glyph = font->glyphAtIndex(0);
    }
    window->addTabWithGlyphs(glyph ? std::vector{glyph} : std::vector<std::shared_ptr<GSGlyph>>{});
    const auto finish = [window, prefix, fontView, tool, sidebarEntry](bool rowChosen) {
        if (!tool.isEmpty() && !window->selectToolWithTrigger(tool.toStdString())) {
            std::fprintf(stderr, "quorvel-host: no tool has the key %s\n", qPrintable(tool));
        }
        // A chosen row may load something first; the glyph's tab lays itself out.
        whenSettled(*window, [window, prefix, fontView, sidebarEntry, rowChosen] {
            const bool editView = capture(*window).save(prefix + QStringLiteral("-edit-view.png"));
            // An entry asked for and not chosen makes the pictures other than asked: a failure.
            QCoreApplication::exit(fontView && editView && (sidebarEntry < 0 || rowChosen) ? 0 : 1);
        });
    };
    if (sidebarEntry < 0) {
        return finish(false);
    }
    // The sidebar's list fills in the background (a repository's versions): wait up to 15 s for the entry. No list
    // has an entry 0, however long it fills: one look reports it.
    const int lookLimit = sidebarEntry == 0 ? 1 : 150;
    auto* poll = new QTimer(window);
    poll->setInterval(100);
    QObject::connect(
        poll, &QTimer::timeout, window, [poll, window, sidebarEntry, finish, lookLimit, tries = 0]() mutable {
            const bool chosen = selectSidebarEntry(*window, sidebarEntry);
            if (!chosen && ++tries < lookLimit) {
                return;
            }
            if (!chosen) {
                std::fprintf(stderr, "quorvel-host: the sidebar's list has no entry %d to choose\n", sidebarEntry);
            }
            poll->deleteLater();
            poll->stop();
            finish(chosen);
        });
    poll->start();
}

} // namespace

int main(int argc, char** argv) {
    // Here, before anything allocates, rather than in a library: the process's allocator is the application's
    // choice, and this process opens and diffs fonts of megabytes again and again.
    quorvel::keepFreedMemoryInProcess();
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "quorvel-host: no display found (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                     "Run it under a virtual X server instead:\n"
                     "    xvfb-run -a -s \"-screen 0 1280x800x24\" %s [font…]\n"
                     "(xvfb-run comes with the Debian package xvfb; scripts/install-deps installs it.)\n",
                     argc > 0 ? argv[0] : "quorvel-host");
        return 2;
    }
    // A save past the file-size limit is an alert about that file, not the end of the application.
    quorvel::host::saving::ignoreFileSizeSignal();
    installDefaultLoggingRules();
    QApplication application(argc, argv);
    installShellStyle();
    QCoreApplication::setOrganizationName(QStringLiteral("org.quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel Host"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.3"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The font editor stand-in that hosts the Quorvel plug-in."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("plugins"), QStringLiteral("A folder of plug-in bundles."), QStringLiteral("folder")});
    parser.addOption(
        {QStringLiteral("build-number"), QStringLiteral("The host build number to report."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("Write screenshots with this path prefix and quit."),
                      QStringLiteral("prefix")});
    parser.addOption(
        {QStringLiteral("glyph"), QStringLiteral("The glyph the edit-view screenshot shows."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("sidebar-row"),
                      QStringLiteral("The entry of the sidebar's first list to choose before the edit-view screenshot, "
                                     "counted from 1 without headings."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("tool"),
                      QStringLiteral("The activation key of the tool to select before the edit-view screenshot."),
                      QStringLiteral("key")});
    parser.addPositionalArgument(QStringLiteral("font"),
                                 QStringLiteral("A .glyphs file, a .glyphspackage folder or a .ufo folder."));
    parser.process(application);

    auto& host = GSApplication::shared();
    if (parser.isSet(QStringLiteral("build-number"))) {
        bool ok = false;
        const int number = parser.value(QStringLiteral("build-number")).toInt(&ok);
        if (ok) {
            host.setBuildNumber(number);
        }
    }

    auto& loader = host.pluginLoader();
    loader.loadPlugins(pluginFolders(parser.values(QStringLiteral("plugins"))));
    std::vector<GSErrorEntry> errors;
    for (const auto& failure : loader.failures()) {
        std::fprintf(stderr, "quorvel-host: plug-in %s not loaded: %s\n", failure.bundlePath.c_str(),
                     failure.reason.c_str());
        errors.push_back(
            {"The plug-in “" + failure.bundlePath.filename().string() + "” was not loaded", failure.reason});
    }

    const bool screenshot = parser.isSet(QStringLiteral("screenshot"));
    for (const auto& path : parser.positionalArguments()) {
        try {
            host.openDocument(path.toStdString());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "quorvel-host: %s\n", error.what());
            errors.push_back({"The font “" + path.toStdString() + "” could not be opened", error.what()});
        }
    }
    if (!errors.empty() && !screenshot) {
        host.presentErrors(errors);
    }

    if (screenshot) {
        const auto take = [&parser] {
            const bool entryAsked = parser.isSet(QStringLiteral("sidebar-row"));
            bool numeric = false;
            const int entry = parser.value(QStringLiteral("sidebar-row")).toInt(&numeric);
            // An entry that cannot exist (0, negative, not a number) is asked for all the same, and so reported.
            takeScreenshots(parser.value(QStringLiteral("screenshot")), parser.value(QStringLiteral("glyph")),
                            entryAsked ? (numeric && entry > 0 ? entry : 0) : -1, parser.value(QStringLiteral("tool")));
        };
        if (host.fontDocuments().empty()) {
            QTimer::singleShot(0, &host, take);
        } else {
            // The font's window is photographed once the plug-ins' first loads have shown in it.
            auto* window = host.fontDocuments().front()->windowController();
            window->showWindow();
            whenSettled(*window, take);
        }
    } else if (host.fontDocuments().empty()) {
        GSOpenPanel panel;
        if (panel.exec() != QDialog::Accepted) {
            host.willTerminate();
            return 0;
        }
        const auto paths = panel.chosenPaths();
        for (const auto& path : paths) {
            try {
                host.openDocument(path.toStdString());
            } catch (const std::exception& error) {
                QMessageBox::warning(nullptr, QObject::tr("The font could not be opened"), error.what());
            }
        }
        if (host.fontDocuments().empty()) {
            host.willTerminate();
            return 0;
        }
    }
    const int status = application.exec();
    // The plug-ins stop, and every pool is drained through the one registry, before anything is destroyed.
    host.willTerminate();
    QCoreApplication::sendPostedEvents();
    return status;
}
