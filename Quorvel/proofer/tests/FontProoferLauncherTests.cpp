// Font Proofer is found and started as the desktop does: GIO's registry over the desktop entries of the test
// program's own XDG folders (see TestEnvironment.cpp), started with the proof through its Exec line.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "Quorvel/proofer/ProofWriter.hpp"

namespace quorvel::proofer {
namespace {

void writeLauncherFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

TEST(DesktopFontProoferLauncher, findsOnlyAnEntryTheDesktopWouldStartAndStartsItWithTheProof) {
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_FALSE(applications.isEmpty());
    const QString entry = applications + QStringLiteral("/com.fontproofer.FontProofer.desktop");
    QTemporaryDir root;
    // The stand-in program leaves its arguments, one a line, once it has them all.
    const QString recorder = root.filePath(QStringLiteral("fontproofer"));
    const QString arguments = root.filePath(QStringLiteral("arguments"));
    writeLauncherFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\"\nmv \"$0.part\" \"" +
                                    QFile::encodeName(arguments) + "\"\n");
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray installed =
        "[Desktop Entry]\nType=Application\nName=Font Proofer\nExec=\"" + QFile::encodeName(recorder) + "\" %f\n";
    writeLauncherFile(entry, installed);

    const auto launcher = desktopFontProoferLauncher();
    std::optional<std::filesystem::path> found;
    // Written a moment ago: the registry may notice the new entry after its folder's change is reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (found = launcher.locateApplication()).has_value(); }, 300000));
    EXPECT_EQ(QFile::decodeName(found->c_str()), entry);

    const QString document = root.filePath(QStringLiteral("Sans; Light.proof"));
    launcher.open(*found, QFile::encodeName(document).toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(arguments); }, 300000));
    QFile started(arguments);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll(), QFile::encodeName(document) + "\n");

    struct Case {
        const char* what;
        std::optional<QByteArray> keys; ///< none: no entry at all
    };
    const std::vector<Case> cases{
        {"a hidden entry stands for a deleted one", "Hidden=true\nExec=\"" + QFile::encodeName(recorder) + "\" %f\n"},
        {"its TryExec program is not installed",
         "TryExec=quorvel-no-such-program\nExec=\"" + QFile::encodeName(recorder) + "\" %f\n"},
        {"its Exec program is not installed", "Exec=quorvel-no-such-program %f\n"},
        {"no entry", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.keys) {
            writeLauncherFile(entry, "[Desktop Entry]\nType=Application\nName=Font Proofer\n" + *c.keys);
        } else {
            ASSERT_TRUE(QFile::remove(entry));
        }
        EXPECT_FALSE(launcher.locateApplication());
    }
    // The registry knows the entry again once it is installed again.
    writeLauncherFile(entry, installed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.locateApplication().has_value(); }, 300000));
}

} // namespace
} // namespace quorvel::proofer
