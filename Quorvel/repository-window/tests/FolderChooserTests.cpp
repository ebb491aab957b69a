// The folder chooser: which folders are listed, which can be chosen, which is chosen first.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocumentFragment>

#include "Quorvel/repository-window/InitializeGitRepositoryView.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Stands in for the mount point check, so that the expected lists don't depend on what the machine
// running the test has mounted. "/" equals its own root path and counts as a mount point; "/home"
// has the root path "/" and doesn't.
bool noMountPoints(const fs::path& path) {
    return path == path.root_path();
}

// The two parts of a segment that the tables compare; its path is left out. The defaulted equality
// is what lets EXPECT_EQ compare whole vectors of these.
struct Listed {
    std::string name;
    bool selectable;
    friend bool operator==(const Listed&, const Listed&) = default;
};

std::vector<Listed> listed(const std::vector<FilePathSegment>& segments) {
    std::vector<Listed> result;
    for (const auto& segment : segments) {
        result.push_back({segment.displayName, segment.isSelectable});
    }
    return result;
}

TEST(FolderChooser, SegmentsRunFromTheDocumentToTheHomeOrTheRootWhichCannotBeChosen) {
    struct Case {
        const char* name;
        fs::path document, home;
        std::vector<Listed> expected;
        // An index into `expected`, where 0 is the document itself, so the folder holding the
        // document is 1. It is empty when no row can be chosen.
        std::optional<std::size_t> selection;
    };
    const std::vector<Case> cases{
        {"a document below the home folder stops at the home folder",
         "/home/alice/Fonts/Sans/Sans.glyphs",
         "/home/alice",
         {{"Sans.glyphs", false}, {"Sans", true}, {"Fonts", true}, {"alice", false}},
         1},
        {"a document outside the home folder runs up to the root, never selectable",
         "/srv/type/Serif.glyphspackage",
         "/home/alice",
         {{"Serif.glyphspackage", false}, {"type", true}, {"srv", true}, {"/", false}},
         1},
        {"separators and case do not matter in the name rule",
         "/home/alice/work/display font v2/Display-Font_v2.glyphs",
         "/home/alice",
         {{"Display-Font_v2.glyphs", false}, {"display font v2", true}, {"work", true}, {"alice", false}},
         1},
        {"a source folder gives way to the folder above it",
         "/home/alice/Project/source/Sans.glyphs",
         "/home/alice",
         {{"Sans.glyphs", false}, {"source", true}, {"Project", true}, {"alice", false}},
         2},
        {"Sources is not skipped",
         "/home/alice/Project/Sources/Sans.glyphs",
         "/home/alice",
         {{"Sans.glyphs", false}, {"Sources", true}, {"Project", true}, {"alice", false}},
         1},
        {"src alone is chosen when nothing is above it",
         "/home/alice/src/Sans.glyphs",
         "/home/alice",
         {{"Sans.glyphs", false}, {"src", true}, {"alice", false}},
         1},
        {"a document directly in the home folder has nothing to choose",
         "/home/alice/Sans.glyphs",
         "/home/alice",
         {{"Sans.glyphs", false}, {"alice", false}},
         std::nullopt},
        {"a home folder written with a trailing slash is still the home folder",
         "/home/alice/Fonts/Sans.glyphs",
         "/home/alice/",
         {{"Sans.glyphs", false}, {"Fonts", true}, {"alice", false}},
         1},
        {"a document directly in the root has nothing to choose",
         "/Sans.glyphs",
         "/home/alice",
         {{"Sans.glyphs", false}, {"/", false}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = FilePathSegment::segments(c.document, c.home, noMountPoints);
        EXPECT_EQ(listed(segments), c.expected);
        EXPECT_EQ(initialSelection(segments), c.selection);
    }
    // A relative document path yields no segments at all, and the next line shows that an empty
    // list is accepted and gives no selection.
    EXPECT_TRUE(FilePathSegment::segments("relative/Sans.glyphs", "/home/alice").empty());
    EXPECT_EQ(initialSelection({}), std::nullopt);
}

// A mount point loses its own selectability but doesn't end the walk: "media", above the mounted
// "disk", is listed and can be chosen again. The document lies outside the home folder, so the
// list runs on to "/".
TEST(FolderChooser, MountPointsCannotBeChosen) {
    const auto segments = FilePathSegment::segments("/media/disk/Fonts/Sans.glyphs", "/home/alice",
                                                    [](const fs::path& p) { return p == "/" || p == "/media/disk"; });
    EXPECT_EQ(
        listed(segments),
        (std::vector<Listed>{{"Sans.glyphs", false}, {"Fonts", true}, {"disk", false}, {"media", true}, {"/", false}}));
    EXPECT_TRUE(FilePathSegment::isFileSystemRoot("/"));
    EXPECT_FALSE(FilePathSegment::isFileSystemRoot(fs::temp_directory_path() / "quorvel-surely-no-mount"));
}

TEST(FolderChooser, ListHeightTitlesAndLogos) {
    // Up to 16 rows the height is 32 per row plus 20: 3 rows give 3 * 32 + 20 = 116, and 16 give
    // 532. 17 rows would need 564 and are held at 550, as are 40.
    for (const auto& [count, height] :
         std::vector<std::pair<std::size_t, int>>{{0, 20}, {1, 52}, {3, 116}, {16, 532}, {17, 550}, {40, 550}}) {
        EXPECT_EQ(segmentListHeight(count), height) << count;
    }
    EXPECT_EQ(submitTitle(nullptr), QStringLiteral("Initialize Repository"));
    const FilePathSegment sans{"/home/alice/Sans", "Sans", true};
    EXPECT_EQ(submitTitle(&sans), QStringLiteral("Initialize Repository in “Sans”"));

    // Text and tags alternate, and the list starts and ends with text, so a tag at either end has
    // an empty string beside it. The empty tag "<>" comes out as an empty string and the unknown
    // "<OTHER>" as its bare name, which makes nine pieces here.
    const auto pieces = titlePieces(QStringLiteral("<QUORVEL_LOGO> Quorvel uses <GIT_LOGO> Git.<>x<OTHER>"));
    const std::vector<TitlePiece> expected{
        QString(), TitleLogo::quorvel,  QStringLiteral(" Quorvel uses "), TitleLogo::git, QStringLiteral(" Git."),
        QString(), QStringLiteral("x"), QStringLiteral("OTHER"),          QString()};
    EXPECT_EQ(pieces, expected);
}

// A logo drawn with a character that no installed font has shows as an empty box.
TEST(FolderChooser, TheTitlesLogosAreCharactersItsFontCanDraw) {
    InitializeGitRepositoryView view(
        {}, [](const fs::path&) {}, [] {});
    const QLabel* title = nullptr;
    for (const auto* label : view.findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("Quorvel uses"))) {
            title = label;
        }
    }
    ASSERT_NE(title, nullptr);
    // The label's text is read as HTML and reduced to what a reader sees, so markup isn't checked
    // against the font.
    const QString shown = QTextDocumentFragment::fromHtml(title->text()).toPlainText();
    const QFontMetrics metrics(title->font());
    // Whole code points are needed here: in UTF-16 a character beyond U+FFFF is two surrogates,
    // neither of which can be looked up in a font by itself.
    for (const char32_t c : shown.toUcs4()) {
        EXPECT_TRUE(metrics.inFontUcs4(c))
            << "U+" << std::hex << static_cast<unsigned>(c) << " in " << shown.toStdString();
    }
}

TEST(FolderChooser, OnlySelectableFoldersStaySelectedAndSubmitHandsOverTheFolder) {
    auto segments = FilePathSegment::segments("/home/alice/Fonts/Sans/Sans.glyphs", "/home/alice", noMountPoints);
    std::optional<fs::path> submitted;
    int cancelled = 0;
    // Both callbacks write to locals by reference, so `submitted` and `cancelled` are declared
    // before the view and outlive it.
    InitializeGitRepositoryView view(
        segments, [&](const fs::path& folder) { submitted = folder; }, [&] { ++cancelled; });
    EXPECT_EQ(view.selection(), 1u);
    // Four segments: 4 * 32 + 20 = 148.
    EXPECT_EQ(view.list()->height(), 148);
    EXPECT_TRUE(view.submitButton()->isEnabled());
    EXPECT_EQ(view.submitButton()->text(), QStringLiteral("Initialize Repository in “Sans”"));

    // Rows 0 and 3 are the document and the home folder. Selecting one clears the selection
    // instead of keeping the earlier folder, so the button can't submit a folder that is no longer
    // highlighted.
    for (const std::size_t unselectable : {0u, 3u}) {
        view.select(unselectable);
        EXPECT_EQ(view.selection(), std::nullopt);
        EXPECT_FALSE(view.submitButton()->isEnabled());
        EXPECT_EQ(view.submitButton()->text(), QStringLiteral("Initialize Repository"));
        EXPECT_FALSE(view.list()->item(static_cast<int>(unselectable))->flags() & Qt::ItemIsSelectable);
    }
    // The last selection was refused, so the button is disabled, and click() on a disabled Qt
    // button emits nothing.
    view.submitButton()->click();
    EXPECT_EQ(submitted, std::nullopt) << "nothing to submit";

    view.select(2);
    view.submitButton()->click();
    // Row 2 is "Fonts". The callback receives the folder's full path, not the name shown in the
    // list.
    EXPECT_EQ(submitted, fs::path("/home/alice/Fonts"));
    view.cancelButton()->click();
    EXPECT_EQ(cancelled, 1);
}

} // namespace
} // namespace quorvel
