#pragma once

// A program run under Xvfb on a screen of a given size, for tests that look at windows as a person sees them.
//
//     QUORVEL_REQUIRE_XVFB();
//     const auto run = testing::runUnderXvfb(program, {"--flag"}, QSize(1280, 800));
//     ASSERT_TRUE(run.finished) << run.output;

#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include "testing/Fixtures.hpp"

namespace quorvel::testing {

struct XvfbRun {
    bool finished = false;
    int exitCode = -1;
    std::string output;
};

/// Runs `program` with `arguments` on the X platform of a new Xvfb server whose one screen is `screen` large, with
/// `environment` added to this process's; waits for it to end, however slow the machine.
inline XvfbRun runUnderXvfb(const QString& program, const QStringList& arguments, QSize screen,
                            const std::vector<std::pair<QString, QString>>& environment = {}) {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    QProcess process;
    auto variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")); // the real X platform
    // The X platform's D-Bus connection keeps buffers past exit; leaks are checked by the offscreen tests.
    variables.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    for (const auto& [name, value] : environment) {
        variables.insert(name, value);
    }
    process.setProcessEnvironment(variables);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // xvfb-run -a looks for a free display from one number on; two tests starting at once from the same number both
    // take it, and one server fails. Each test process starts its search elsewhere.
    const auto firstDisplay = QString::number(100 + QCoreApplication::applicationPid() % 800);
    // The cookie goes to a folder of ours: xvfb-run's own temporary folder sometimes cannot be removed on a loaded
    // machine, and it then ends with 5 whatever the program answered.
    const QTemporaryDir authority;
    const QString authorityFile = authority.filePath(QStringLiteral("Xauthority"));
    const QString screenSpec = QStringLiteral("-screen 0 %1x%2x24").arg(screen.width()).arg(screen.height());
    process.start(xvfbRun, QStringList{QStringLiteral("-a"), QStringLiteral("-f"), authorityFile, QStringLiteral("-n"),
                                       firstDisplay, QStringLiteral("-s"), screenSpec, program} +
                               arguments);
    XvfbRun run;
    if (!process.waitForStarted(10000)) {
        return run;
    }
    run.finished = process.waitForFinished(-1);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.output = process.readAll().toStdString();
    return run;
}

} // namespace quorvel::testing

/// Skips the test without xvfb-run (fails it under CI).
#define QUORVEL_REQUIRE_XVFB()                                                                                         \
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {                                        \
        if (::quorvel::testing::runningUnderCI()) {                                                                    \
            FAIL() << "xvfb-run is missing (Debian package xvfb) and CI=true";                                         \
        }                                                                                                              \
        GTEST_SKIP() << "xvfb-run not found (install the Debian package xvfb); skipping";                              \
    }
