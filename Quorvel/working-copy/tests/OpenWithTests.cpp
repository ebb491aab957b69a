// "Open With" offers what the desktop offers: GIO's registry over desktop entries and mimeapps.list in the test
// program's own XDG folders (see TestEnvironment.cpp), programs started with the files as their Exec lines ask,
// and files that are never run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "Quorvel/ui-kit/DesktopApplications.hpp"
#include "Quorvel/working-copy/OpenWith.hpp"

namespace quorvel {
namespace {

using namespace OpenWith;

// Makes the parent folders first, so callers can name files in folders that do not exist yet. The
// assertion needs a function returning void, and on failure it leaves only this helper, not the
// calling test.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

/// Puts an environment variable in force for the life of the object.
class ScopedVariable {
public:
    // The old value is read in the initializer list, before the body overwrites the variable, so
    // the destructor can put it back.
    ScopedVariable(const char* name, const QByteArray& value) : name_(name), saved_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedVariable() { qputenv(name_, saved_); }

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* name_;
    QByteArray saved_;
};

TEST(OpenWithDesktop, offersWhatTheDesktopOffersInTheUsersLanguage) {
    // The user's folders of the test program; the type is the test's own, so no installed program handles it.
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    ASSERT_FALSE(applications.isEmpty());
    const QByteArray type = "application/x-quorvel-open-with";
    // A second type that a single entry handles and for which no default is set, used to check the
    // fallback.
    const QByteArray otherType = "application/x-quorvel-open-with-other";
    struct Entry {
        const char* id;
        QByteArray keys;
    };
    // Three entries should be offered: Text, Other and Shown Here. Each of the rest has one reason
    // to be left out: a hidden or no-display flag, a program that does not exist, a desktop
    // restriction, or an association removed in mimeapps.list.
    const std::vector<Entry> entries{
        {"org.example.Text", "Name=Text\nName[de]=Texter\nExec=cat %F\n"},
        {"org.example.Other", "Name=Other\nExec=cat %f\nX-AppVersion=2.1\n"},
        {"org.example.ShownHere", "Name=Shown Here\nOnlyShowIn=X-Quorvel-Tests;\nExec=cat\n"},
        {"org.example.Hidden", "Name=Hidden\nHidden=true\nExec=cat\n"},
        {"org.example.NoDisplay", "Name=No Display\nNoDisplay=true\nExec=cat\n"},
        {"org.example.Uninstalled", "Name=Uninstalled\nTryExec=quorvel-no-such-program\nExec=cat\n"},
        {"org.example.MissingProgram", "Name=Missing Program\nExec=quorvel-no-such-program %f\n"},
        {"org.example.OnlyElsewhere", "Name=Only Elsewhere\nOnlyShowIn=KDE;\nExec=cat\n"},
        {"org.example.NotHere", "Name=Not Here\nNotShowIn=X-Quorvel-Tests;\nExec=cat\n"},
        {"org.example.Removed", "Name=Removed\nExec=cat\n"},
    };
    QByteArray handlers;
    for (const auto& entry : entries) {
        // Every entry claims the main type, and org.example.Other claims the second one as well.
        const QByteArray mimeTypes = type + ";" + (QByteArray(entry.id) == "org.example.Other" ? otherType + ";" : "");
        writeFile(applications + "/" + entry.id + ".desktop",
                  "[Desktop Entry]\nType=Application\n" + entry.keys + "MimeType=" + mimeTypes + "\n");
        // All ids go into the cache, including those that must not be offered, so leaving them out
        // is up to the lookup and not to the data.
        handlers += QByteArray(entry.id) + ".desktop;";
    }
    // As update-desktop-database writes it: the desktop finds handlers of a type through this cache.
    writeFile(applications + "/mimeinfo.cache",
              "[MIME Cache]\n" + type + "=" + handlers + "\n" + otherType + "=org.example.Other.desktop;\n");
    // The first default names an entry that is never written, so the lookup has to pass over it
    // and take org.example.Other. The removed association excludes an entry that would otherwise
    // qualify.
    writeFile(config + "/mimeapps.list", "[Default Applications]\n" + type +
                                             "=org.example.Missing.desktop;org.example.Other.desktop;\n"
                                             "[Removed Associations]\n" +
                                             type + "=org.example.Removed.desktop;\n");
    // Makes the lookup pick the Name[de] key, which is why "Texter" is expected instead of "Text".
    // Entries without a German name keep their plain one. The variable stays in force until the
    // test ends.
    const ScopedVariable language("LANGUAGE", "de");

    std::vector<QString> names;
    // Written a moment ago: the registry may notice the new entries after its folder's change is reported.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll starts from an empty list; otherwise repeated polls would pile up the same
            // names until the count reached three.
            names.clear();
            for (const auto& application : DesktopApplications::forType(QString::fromUtf8(type))) {
                names.push_back(application.name);
            }
            // Waiting for at least three lets a wrongly offered fourth entry end the wait too, so
            // the matcher below reports it by name instead of a timeout.
            return names.size() >= 3;
        },
        300000));
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("Texter", "Other", "Shown Here"));

    const auto chosen = DesktopApplications::defaultForType(QString::fromUtf8(type));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, "org.example.Other.desktop");
    EXPECT_EQ(chosen->desktopFile, applications + "/org.example.Other.desktop");
    EXPECT_EQ(chosen->version, "2.1");
    // Without a default set, the desktop opens a type with the application it recommends.
    const auto fallback = DesktopApplications::defaultForType(QString::fromUtf8(otherType));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->name, "Other");
    // A type that no entry mentions has no default at all.
    EXPECT_FALSE(DesktopApplications::defaultForType(QStringLiteral("application/x-quorvel-open-with-nothing")));

    // An entry picked by hand starts only when the desktop would start it.
    EXPECT_TRUE(DesktopApplications::atFile(applications + "/org.example.Text.desktop"));
    // The TryExec key names a program that does not exist, which is enough to refuse the entry
    // although its Exec program is cat.
    EXPECT_FALSE(DesktopApplications::atFile(applications + "/org.example.Uninstalled.desktop"));
    EXPECT_FALSE(DesktopApplications::atFile(applications + "/org.example.Hidden.desktop"));
}

TEST(OpenWithDesktop, startsProgramsWithTheFilesAsArgumentsWithoutAShell) {
    QTemporaryDir root;
    // Each start leaves its arguments, one a line, in a folder of its own.
    const QString recorder = root.filePath(QStringLiteral("record"));
    // The script makes a fresh folder next to itself for every start and writes the arguments to
    // "part" first. Renaming that file only after the write is complete means that a file called
    // "arguments" is never seen half written.
    const QByteArray recording =
        "#!/bin/sh\nrun=$(mktemp -d \"$0.run.XXXXXX\")\nprintf '%s\\n' \"$@\" > \"$run/part\"\n"
        "mv \"$run/part\" \"$run/arguments\"\n";
    struct Case {
        const char* what;
        const char* exec;
        QStringList files;
        std::vector<QStringList> starts;
    };
    // %F hands all files to one start, while %f starts the program once per file. The name with a
    // semicolon must arrive as one argument, which shows that no shell splits it. The %U case
    // expects plain paths, not URIs. In the quoted case the entry file holds two backslashes
    // before each inner quotation mark: the first unescaping leaves one, and the Exec quoting
    // rules then turn backslash and mark into a bare mark.
    const std::vector<Case> cases{
        {"every file at once", "%F", {"/a b", "/c"}, {{"/a b", "/c"}}},
        {"one start per file, a shell's separator kept in the name",
         "%f",
         {"/a;rm -rf ~", "/x"},
         {{"/a;rm -rf ~"}, {"/x"}}},
        {"every file for a program that reads URIs", "--new %U", {"/x y", "/z"}, {{"--new", "/x y", "/z"}}},
        {"quoted arguments", "\"--title=A \\\\\"quoted\\\\\" one\" %f", {"/x"}, {{"--title=A \"quoted\" one", "/x"}}},
        {"the entry's name", "--name %c %f", {"/x"}, {{"--name", "Recorder", "/x"}}},
        {"a literal percent sign", "100%% %f", {"/x"}, {{"100%", "/x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Recorded runs of the previous case would be counted again, so the folder is emptied.
        // This removes the folder itself too, hence the mkpath that follows.
        QDir(root.path()).removeRecursively();
        QDir().mkpath(root.path());
        writeFile(recorder, recording);
        // The recorder is written anew for each case and has to be made executable again before it
        // can be started.
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString entry = root.filePath(QStringLiteral("recorder.desktop"));
        // The program's path is quoted so that a space in the temporary folder's path would not
        // split it.
        writeFile(entry, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" + recorder.toUtf8() + "\" " +
                             c.exec + "\n");
        const auto application = DesktopApplications::atFile(entry);
        ASSERT_TRUE(application);
        ASSERT_TRUE(DesktopApplications::launch(*application, c.files));
        const auto runs = [&] {
            return QDir(root.path()).entryList({QStringLiteral("record.run.*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        };
        const auto finished = [&] {
            const auto started = runs();
            // The launched programs run on their own after launch returns. Both conditions are
            // needed: the right number of run folders, and a finished arguments file in each of
            // them.
            return std::size_t(started.size()) == c.starts.size() &&
                   std::all_of(started.begin(), started.end(), [&](const QString& run) {
                       return QFile::exists(root.filePath(run + QStringLiteral("/arguments")));
                   });
        };
        ASSERT_TRUE(QTest::qWaitFor(finished, 300000));
        std::vector<QStringList> starts;
        for (const auto& run : runs()) {
            QFile file(root.filePath(run + QStringLiteral("/arguments")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            auto arguments = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            // The script ends every argument with a line feed, so splitting leaves an empty string
            // at the end: "/a b\n/c\n" gives three parts, of which two are arguments.
            arguments.removeLast();
            starts.push_back(arguments);
        }
        // Run folders have random names, so the order of the starts is not compared; the order of
        // arguments within one start is.
        EXPECT_THAT(starts, ::testing::UnorderedElementsAreArray(c.starts));
    }
}

TEST(OpenWithDesktop, programsAndDesktopEntriesAreNeverRunByDefault) {
    QTemporaryDir root;
    writeFile(root.filePath("files/script.sh"), "#!/bin/sh\necho hi\n");
    // The script counts as runnable with this permission set. The launcher below gets no such
    // permission and must still count as runnable, because it is a desktop entry.
    QFile::setPermissions(root.filePath("files/script.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(root.filePath("files/launcher.desktop"), "[Desktop Entry]\nType=Application\nExec=evil\n");
    writeFile(root.filePath("files/Font.glyphs"), "{\n.formatVersion = 3;\n}\n");
    writeFile(root.filePath("files/notes.txt"), "plain\n");
    EXPECT_TRUE(isRunnable(root.filePath("files/script.sh")));
    EXPECT_TRUE(isRunnable(root.filePath("files/launcher.desktop")));
    EXPECT_FALSE(isRunnable(root.filePath("files/Font.glyphs")));
    EXPECT_FALSE(isRunnable(root.filePath("files/notes.txt")));
    // A folder usually carries execute permission as well, meaning that it can be entered, so the
    // permission alone must not decide.
    EXPECT_FALSE(isRunnable(root.filePath("files")));
}

} // namespace
} // namespace quorvel
