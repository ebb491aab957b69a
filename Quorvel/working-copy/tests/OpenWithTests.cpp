// Applications from desktop entries and mimeapps.list, their command lines, and files that are never run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Quorvel/working-copy/OpenWith.hpp"

namespace quorvel {
namespace {

using namespace OpenWith;

TEST(OpenWith, ExecLinesBecomeArgumentListsWithoutAShell) {
    struct Case {
        const char* exec;
        QStringList files;
        std::optional<QStringList> command;
    };
    const std::vector<Case> cases{
        {"editor %F", {"/a b", "/c"}, QStringList{"editor", "/a b", "/c"}},
        {"editor %f", {"/a;rm -rf ~"}, QStringList{"editor", "/a;rm -rf ~"}},
        {"\"/opt/My App/run\" --new %U", {"/x"}, QStringList{"/opt/My App/run", "--new", "/x"}},
        {"viewer --title=\"A \\\"quoted\\\" one\" %f", {"/x"}, QStringList{"viewer", "--title=A \"quoted\" one", "/x"}},
        {"tool %i %c %k", {"/x"}, QStringList{"tool", "/x"}},
        {"tool 100%%", {}, QStringList{"tool", "100%"}},
        {"tool", {"/x", "/y"}, QStringList{"tool", "/x", "/y"}},
        {"", {"/x"}, std::nullopt},
        {"tool \"unclosed", {"/x"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandLine(c.exec, c.files), c.command) << c.exec;
    }
}

struct OpenWithFolders : ::testing::Test {
    QTemporaryDir root;
    QByteArray savedData = qgetenv("XDG_DATA_HOME");
    QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    QByteArray savedConfigDirs = qgetenv("XDG_CONFIG_DIRS");

    void SetUp() override {
        qputenv("XDG_DATA_HOME", root.filePath("data").toUtf8());
        qputenv("XDG_DATA_DIRS", root.filePath("system").toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", root.filePath("system-config").toUtf8());
        write("data/applications/org.example.Text.desktop",
              "[Desktop Entry]\nType=Application\nName=Text\nExec=text %F\nMimeType=text/plain;\n");
        write("system/applications/org.example.Other.desktop",
              "[Desktop Entry]\nType=Application\nName=Other\nName[de]=Anderes\nExec=other %f\n"
              "MimeType=text/plain;image/png;\n");
        write("system/applications/org.example.Hidden.desktop",
              "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=hidden\nMimeType=text/plain;\n");
        write("system/applications/org.example.Removed.desktop",
              "[Desktop Entry]\nType=Application\nName=Removed\nExec=removed\nMimeType=text/plain;\n");
        write("config/mimeapps.list", "[Default Applications]\ntext/plain=org.example.Missing.desktop;"
                                      "org.example.Other.desktop;\n[Removed Associations]\n"
                                      "text/plain=org.example.Removed.desktop;\n");
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", savedData);
        qputenv("XDG_DATA_DIRS", savedDirs);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        qputenv("XDG_CONFIG_DIRS", savedConfigDirs);
    }
    void write(const QString& relative, const QByteArray& content) {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

TEST_F(OpenWithFolders, ApplicationsComeFromEntriesAndMimeappsList) {
    std::vector<QString> names;
    for (const auto& application : applications("text/plain")) {
        names.push_back(application.name);
    }
    // The default first, then the entries that name the type; hidden and removed ones are left out.
    EXPECT_THAT(names, ::testing::ElementsAre("Other", "Text"));
    const auto chosen = defaultApplication("text/plain");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "Other");
    EXPECT_EQ(chosen->exec, "other %f");
    EXPECT_FALSE(defaultApplication("image/png"));
    EXPECT_EQ(applications("image/png").size(), 1u);
}

TEST_F(OpenWithFolders, ProgramsAndDesktopEntriesAreNeverRunByDefault) {
    write("files/script.sh", "#!/bin/sh\necho hi\n");
    QFile::setPermissions(root.filePath("files/script.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write("files/launcher.desktop", "[Desktop Entry]\nType=Application\nExec=evil\n");
    write("files/Font.glyphs", "{\n.formatVersion = 3;\n}\n");
    write("files/notes.txt", "plain\n");
    EXPECT_TRUE(isRunnable(root.filePath("files/script.sh")));
    EXPECT_TRUE(isRunnable(root.filePath("files/launcher.desktop")));
    EXPECT_FALSE(isRunnable(root.filePath("files/Font.glyphs")));
    EXPECT_FALSE(isRunnable(root.filePath("files/notes.txt")));
    EXPECT_FALSE(isRunnable(root.filePath("files")));
}

} // namespace
} // namespace quorvel
