// The context menu's items for the rows a type designer picks, copied paths, default-application groups, dotted
// versions and rename labels.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Quorvel/working-copy/FileActions.hpp"
#include "Quorvel/working-copy/StatusTreeModel.hpp"

namespace quorvel {
namespace {

using namespace FileActions;
using git::StagingStatus;

const AbsoluteFilePath workingTree = *AbsoluteFilePath::raw("/work/fonts");

// The name is taken from the working-tree side of the path before the path is moved into the view;
// reading it afterwards would use a moved-from object. The status must be a valid two-character
// code, since the parsed result is dereferenced without a check.
StatusEntry entry(git::StatusPath path, std::string_view status, StatusEntry::Role role = StatusEntry::Role::leaf) {
    const std::string name(path.handle(git::StatusArea::workingTree).lastComponent().value_or(""));
    return {StatusEntry::View::system(std::move(path)), name, 0,
            *StagingStatus::fromRawValue(status),       role, std::nullopt};
}

// Shorthand for a path that was not renamed. The text must be an acceptable relative path, because
// the checked result is dereferenced at once.
StatusEntry entry(std::string_view path, std::string_view status, StatusEntry::Role role = StatusEntry::Role::leaf) {
    return entry(git::StatusPath::common(*RelativeFilePath::checked(path)), status, role);
}

// Each section as "title" or "title (off)".
std::vector<std::vector<std::string>> shown(const std::vector<ContextElement>& elements) {
    std::vector<std::vector<std::string>> sections;
    for (const auto& section : contextMenu(elements)) {
        std::vector<std::string> items;
        for (const auto& item : section) {
            // A disabled item keeps its place and gains a suffix, so one comparison covers the
            // titles, their order, the sections and the enabled state. "Open File" on a deleted
            // file thus reads "Open File (off)".
            items.push_back(item.title.toStdString() + (item.enabled ? "" : " (off)"));
        }
        sections.push_back(items);
    }
    return sections;
}

TEST(FileActions, TheContextMenuOffersWhatEveryElementAllows) {
    using Sections = std::vector<std::vector<std::string>>;
    // Elements that need extra facts stay non-const, because the test sets flags such as
    // resolvesToGlyph by hand after make. No font has to be open for the glyph and font info
    // sections to appear.
    auto plain = ContextElement::make(entry("Font.glyphs", " M"), workingTree);
    auto glyph = ContextElement::make(entry("Font.glyphspackage/glyphs/A_.glyph", " M"), workingTree);
    glyph.resolvesToGlyph = true;
    auto fontInfo = ContextElement::make(entry("Font.glyphspackage/fontinfo.plist", " M"), workingTree);
    fontInfo.isOpenFontInfo = true;
    auto package = ContextElement::make(entry("Font.glyphspackage", " M", StatusEntry::Role::directory), workingTree);
    package.isFilePackage = true;
    // Same role and status as the package above, but without the isFilePackage flag. That flag
    // alone makes the difference between the enabled and the disabled open items in the table.
    const auto folder = ContextElement::make(entry("sources", " M", StatusEntry::Role::directory), workingTree);
    const auto deleted = ContextElement::make(entry("Old.glyphs", " D"), workingTree);
    // The deletion stands on the index side here and on the working-tree side in the entry before
    // it. Both must lead to the same menu: opening and showing are off, copying the path remains.
    const auto stagedDeletion = ContextElement::make(entry("Gone.glyphs", "D "), workingTree);
    // One part of fontinfo.plist shown as a row of its own. It has no file to itself, so its menu
    // has the open and show items disabled and no copy item at all.
    VirtualFile part{git::StatusPath::common(*RelativeFilePath::checked("Font.glyphspackage/fontinfo.plist")),
                     *StagingStatus::fromRawValue(" M"),
                     VirtualFile::Tag{"masters"},
                     {"fontMaster"}};
    const auto virtualFile = ContextElement::make(StatusEntry{StatusEntry::View::virtualFile(part), "Masters", 0,
                                                              part.status, StatusEntry::Role::leaf, std::nullopt},
                                                  workingTree);
    struct Case {
        const char* name;
        std::vector<ContextElement> elements;
        Sections menu;
    };
    // The selections of several rows show how items combine. Two glyphs keep a glyph section with
    // a count, but a glyph beside a plain file loses it, because the plain file does not resolve
    // to a glyph. A virtual file among the rows turns opening and showing off for the whole
    // selection and removes the copy item.
    const std::vector<Case> cases{
        {"plain file",
         {plain},
         {{"Open File", "Open File With"}, {"Show in Finder", "Copy “Font.glyphs” as Pathname"}}},
        {"glyph of an open font",
         {glyph},
         {{"Open Glyph in New Tab", "Show Glyph in Font View"},
          {"Open File", "Open File With"},
          {"Show in Finder", "Copy “A_.glyph” as Pathname"}}},
        {"font info of an open package",
         {fontInfo},
         {{"Open Font Info Window"},
          {"Open File", "Open File With"},
          {"Show in Finder", "Copy “fontinfo.plist” as Pathname"}}},
        {"package",
         {package},
         {{"Open File", "Open File With"}, {"Show in Finder", "Copy “Font.glyphspackage” as Pathname"}}},
        {"plain folder",
         {folder},
         {{"Open File (off)", "Open File With (off)"}, {"Show in Finder", "Copy “sources” as Pathname"}}},
        {"deleted file",
         {deleted},
         {{"Open File (off)", "Open File With (off)"}, {"Show in Finder (off)", "Copy “Old.glyphs” as Pathname"}}},
        {"staged deletion",
         {stagedDeletion},
         {{"Open File (off)", "Open File With (off)"}, {"Show in Finder (off)", "Copy “Gone.glyphs” as Pathname"}}},
        {"virtual file", {virtualFile}, {{"Open File (off)", "Open File With (off)"}, {"Show in Finder (off)"}}},
        {"two glyphs",
         {glyph, glyph},
         {{"Open 2 Glyphs in New Tab"}, {"Open 2 Files", "Open 2 Files With"}, {"Show in Finder", "Copy Pathnames"}}},
        {"glyph and plain file",
         {glyph, plain},
         {{"Open 2 Files", "Open 2 Files With"}, {"Show in Finder", "Copy Pathnames"}}},
        {"file and virtual file",
         {plain, virtualFile},
         {{"Open 2 Files (off)", "Open 2 Files With (off)"}, {"Show in Finder (off)"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(c.elements), c.menu) << c.name;
    }
}

TEST(FileActions, CopiedPathsAreOnePerLineAndUnambiguous) {
    const auto path = [](const char* text) { return *AbsoluteFilePath::raw(text); };
    EXPECT_EQ(copiedPaths({path("/a/One Font.glyphs")}), "/a/One Font.glyphs");
    EXPECT_EQ(copiedPaths({path("/a/x"), path("/a/y"), path("/a/z")}), "/a/x\n/a/y\n/a/z");
    // A line feed inside a name would look like the separator between two paths, so such a path is
    // put in quotes with the line feed written as a backslash and an n. The second path, /a/b, has
    // none and stays bare. A space alone, as in the first check, needs no quoting.
    EXPECT_EQ(copiedPaths({path("/a/two\nlines"), path("/a/b")}), "\"/a/two\\nlines\"\n/a/b");
    // Inside a quoted path the quotation marks of the name are escaped too, so the closing mark
    // stays recognisable.
    EXPECT_EQ(copiedPaths({path("/a/\"q\"\nx")}), "\"/a/\\\"q\\\"\\nx\"");
}

TEST(FileActions, FilesGoToTheirDefaultApplicationOneRequestEach) {
    const std::map<QString, QString> defaults{{"/1.txt", "A"}, {"/2.png", "B"}, {"/3.txt", "A"}};
    // Stands in for the desktop's lookup and answers with nothing for a file missing from the map.
    const auto app = [&](const QString& file) -> std::optional<QString> {
        const auto found = defaults.find(file);
        return found == defaults.end() ? std::nullopt : std::optional(found->second);
    };
    const auto groups = groupByDefaultApplication({"/1.txt", "/2.png", "/3.txt"}, app);
    ASSERT_TRUE(groups);
    // Files 1 and 3 share application A, so they form one request in the order given, and file 2
    // forms a request for B.
    EXPECT_EQ(*groups, (std::map<QString, QStringList>{{"A", {"/1.txt", "/3.txt"}}, {"B", {"/2.png"}}}));
    // One file without a default application makes the whole grouping fail, even though /1.txt has
    // one; no partial result comes back.
    EXPECT_FALSE(groupByDefaultApplication({"/1.txt", "/unknown"}, app));
}

TEST(FileActions, DottedVersionsCompareByNumbersThenText) {
    struct Case {
        const char* a;
        const char* b;
        bool before;
    };
    // Number parts compare by value, so 1.2 comes before 1.10 although the text "10" sorts before
    // "2". A version that is a prefix of another comes first, as 1.2 before 1.2.0. Pairs listed in
    // both directions with false, such as "+1" and "1" or "01.5" and "1.5", count as equal for
    // this order.
    const std::vector<Case> cases{
        {"1.2", "1.10", true},           {"1.10", "1.2", false}, {"1.2", "1.2.0", true},
        {"1.2.0", "1.2", false},         {"1.2", "1.2", false},  {"", "1", true},
        {"1.2a", "1.10", false},         {"+1", "1", false},     {"1", "+1", false},
        {"01.5", "1.5", false},          {"1.5", "01.5", false}, {"1.beta.2", "1.beta.3", false},
        {"1.beta.3", "1.beta.2", false}, {"2.1", "2.10", true},  {"-1", "0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isVersionString(c.a, c.b), c.before) << "“" << c.a << "” before “" << c.b << "”";
    }
}

TEST(FileActions, RenamedRowsShowTheirNewAndOldNames) {
    const auto rel = [](const char* text) { return *RelativeFilePath::checked(text); };
    struct Case {
        git::StatusPath path;
        std::optional<QString> label;
    };
    // Two names are enough when they differ, and glyph files lose their extension, giving "B ← A".
    // When both names are the same, as for the glyph "a" moved between two packages, the label
    // falls back to the longer paths. The middle path of a double rename does not appear. A rename
    // onto the same path and a path without a rename give no label.
    const std::vector<Case> cases{
        {git::StatusPath::renamedX(rel("fonts/Old.glyphs"), rel("fonts/New.glyphs")), "New.glyphs ← Old.glyphs"},
        {git::StatusPath::renamedY(rel("F.glyphspackage/glyphs/A_.glyph"), rel("F.glyphspackage/glyphs/B_.glyph")),
         "B ← A"},
        {git::StatusPath::renamedXY(rel("One.glyphspackage/glyphs/a.glyph"), rel("x/a.glyph"),
                                    rel("Two.glyphspackage/glyphs/a.glyph")),
         "Two.glyphspackage/glyphs/a ← One.glyphspackage/glyphs/a"},
        {git::StatusPath::renamedX(rel("same.txt"), rel("same.txt")), std::nullopt},
        {git::StatusPath::common(rel("plain.txt")), std::nullopt},
    };
    WorkingCopy::Items rows;
    for (const auto& c : cases) {
        EXPECT_EQ(renameLabel(entry(c.path, "R ")), c.label) << debugDescription(c.path);
        // These items are built from the same entries as the direct check, so the model below is
        // tested against identical input.
        rows.push_back(std::make_shared<StatusItem>(entry(c.path, "R "), StatusItem::Content::listing({})));
    }
    // The list shows the label in place of the display name.
    StatusTreeModel model([&](const StatusItem* parent) { return parent ? WorkingCopy::Items{} : rows; });
    model.reload();
    ASSERT_EQ(model.rowCount(), int(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString shown = model.index(int(i), StatusTreeModel::fileColumn).data().toString();
        // For the two cases without a label the cell must show the plain display name, for example
        // "same.txt".
        EXPECT_EQ(shown, cases[i].label.value_or(QString::fromStdString(rows[i]->entry().displayName)));
    }
}

} // namespace
} // namespace quorvel
