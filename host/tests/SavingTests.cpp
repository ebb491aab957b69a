// Saving as a type designer does it: runs of edits, saves and reopens on both format versions and packages lose no
// glyph and bring none back; a package save is whole or nothing; a saved file keeps its identity (link, mode,
// owner, user attributes); glyph names from other people's files never become paths outside the package; a save
// killed at any moment leaves the old or the new version, and what it left goes at the next open or save.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QString>

#include "foundation/Unicode.hpp"
#include "host/FileTransaction.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/GlyphFileName.hpp"
#include "testing/Fixtures.hpp"
#include "testing/SmallFont.hpp"
#include "testing/TemporaryFolder.hpp"

using namespace quorvel::host;
using quorvel::testing::filesUnder;
using Files = std::map<std::string, std::string>;
using quorvel::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> namesOf(const GSFont& font) {
    std::vector<std::string> names;
    for (const auto& glyph : font.glyphs()) {
        names.push_back(glyph->name().value_or(""));
    }
    return names;
}

const std::string formatTwoFontText = R"({
.appVersion = "1342";
fontMaster = (
{
id = m01;
}
);
glyphs = (
{
glyphname = A;
layers = (
{
layerId = m01;
paths = (
{
closed = 1;
nodes = (
"0 0 LINE",
"500 0 LINE",
"250 700 LINE"
);
}
);
width = 500;
}
);
unicode = 0041;
},
{
glyphname = acute;
layers = (
{
layerId = m01;
width = 100;
}
);
},
{
glyphname = Aacute;
layers = (
{
components = (
{
name = A;
}
);
layerId = m01;
width = 500;
}
);
unicode = 00C1;
}
);
unitsPerEm = 1000;
}
)";

/// Writes `text` (a font file) as a package: its font info, one file per glyph, and the glyph order.
void writePackage(const fs::path& package, const std::string& text, bool withOrder = true) {
    auto font = GSFont::fromFileText(text);
    quorvel::PropertyList info = font->propertyList();
    info.remove("glyphs");
    writeText(package / "fontinfo.plist", info.encoded() + "\n");
    std::string order = "(\n";
    for (const auto& glyph : font->glyphs()) {
        writeText(package / "glyphs" / glyphFileNameForName(*glyph->name()), glyph->propertyList().encoded() + "\n");
        order += (order.size() > 2 ? ",\n" : "") + *glyph->name();
    }
    if (withOrder) {
        writeText(package / "order.plist", order + "\n)\n");
    }
}

/// The small font as a file and as a package, each file's text laid out by `layout`: the file and the package.
std::pair<fs::path, fs::path> writeSmallFontLaidOut(const fs::path& folder,
                                                    const std::function<std::string(std::string)>& layout) {
    const auto file = folder / "Font.glyphs";
    writeText(file, layout(fixtures::smallFontText));
    const auto package = folder / "Font.glyphspackage";
    writePackage(package, fixtures::smallFontText);
    for (const auto& [relative, bytes] : filesUnder(package)) {
        writeText(package / relative, layout(bytes));
    }
    return {file, package};
}

/// The files of a package, or the bytes of a file under the empty name.
Files filesOf(const fs::path& path) {
    return fs::is_directory(path) ? filesUnder(path) : Files{{"", readFontFileBytes(path)}};
}

/// The two kinds of font kept as a folder, each with a writer of a small font of that kind.
struct FontFolderKind {
    const char* name;
    std::function<void(const fs::path&)> write;
    const char* extension;
};

std::vector<FontFolderKind> fontFolderKinds(const fs::path& fonts) {
    return {
        {"package", [](const fs::path& p) { writePackage(p, fixtures::smallFontText); }, ".glyphspackage"},
        {"UFO",
         [fonts](const fs::path& p) {
             for (const auto& [relative, bytes] : filesUnder(fonts / "TestReencode-Regular.ufo")) {
                 writeText(p / relative, bytes);
             }
         },
         ".ufo"},
    };
}

std::shared_ptr<GSGlyph> newGlyph(const GSFont& font, std::string_view name) {
    auto glyph = std::make_shared<GSGlyph>(font.formatVersion());
    glyph->setName(name);
    return glyph;
}

/// The names in `folder`, sorted.
std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Whether `folder` or a folder above it holds a Git repository.
bool insideGitWorkingTree(const fs::path& folder) {
    for (fs::path at = folder;; at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at / ".git"))) {
            return true;
        }
        if (at == at.parent_path()) {
            return false;
        }
    }
}

/// Tries `body` with files limited to `bytes` bytes, as a disk that fills up.
template <class Body> void withFileSizeLimit(rlim_t bytes, Body&& body) {
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    try {
        body();
    } catch (...) {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        throw;
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace

// MARK: A designer's sequences

TEST(Saving, DesignerSequencesKeepExactlyTheGlyphsOfTheFont) {
    struct Step {
        enum Kind { add, rename, remove, save, reopen } kind;
        std::string name;
        std::string newName = {};
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    using S = Step;
    const Case cases[] = {
        {"add, save, rename, save, delete, save, reopen",
         {{S::add, "X"},
          {S::save, ""},
          {S::rename, "X", "Y"},
          {S::save, ""},
          {S::remove, "Y"},
          {S::save, ""},
          {S::reopen, ""}},
         {"A", "acute", "Aacute"}},
        {"add, save, delete, save",
         {{S::add, "X"}, {S::save, ""}, {S::remove, "X"}, {S::save, ""}},
         {"A", "acute", "Aacute"}},
        {"rename twice with saves between",
         {{S::rename, "A", "B"}, {S::save, ""}, {S::rename, "B", "C"}, {S::save, ""}},
         {"C", "acute", "Aacute"}},
        {"add, save, rename, save, rename back, save",
         {{S::add, "X"}, {S::save, ""}, {S::rename, "X", "Y"}, {S::save, ""}, {S::rename, "Y", "X"}, {S::save, ""}},
         {"A", "acute", "Aacute", "X"}},
        {"swap two names",
         {{S::rename, "A", "T"}, {S::rename, "acute", "A"}, {S::rename, "T", "acute"}, {S::save, ""}},
         {"acute", "A", "Aacute"}},
        {"delete, save, add the same name, save",
         {{S::remove, "A"}, {S::save, ""}, {S::add, "A"}, {S::save, ""}},
         {"acute", "Aacute", "A"}},
        {"delete everything, save, reopen, add, save",
         {{S::remove, "A"},
          {S::remove, "acute"},
          {S::remove, "Aacute"},
          {S::save, ""},
          {S::reopen, ""},
          {S::add, "Z"},
          {S::save, ""}},
         {"Z"}},
    };
    struct Storage {
        const char* name;
        std::string text;
        bool package;
        bool withOrder = true;
    };
    const Storage storages[] = {
        {"format 2 file", formatTwoFontText, false},
        {"format 3 file", fixtures::smallFontText, false},
        {"format 3 package", fixtures::smallFontText, true},
        {"format 2 package", formatTwoFontText, true},
        {"package without glyph order", fixtures::smallFontText, true, false},
    };
    for (const auto& storage : storages) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(storage.name) + ": " + test.name);
            TemporaryFolder folder;
            const fs::path path = folder.path / (storage.package ? "Font.glyphspackage" : "Font.glyphs");
            if (storage.package) {
                writePackage(path, storage.text, storage.withOrder);
            } else {
                writeText(path, storage.text);
            }
            auto font = GSFont::open(path);
            for (const auto& step : test.steps) {
                switch (step.kind) {
                case Step::add:
                    font->addGlyph(newGlyph(*font, step.name));
                    break;
                case Step::rename:
                    font->glyphForName(step.name)->setName(step.newName);
                    break;
                case Step::remove:
                    font->removeGlyph(font->glyphForName(step.name));
                    break;
                case Step::save: {
                    font->save(path);
                    // What is on disk is the font in memory, glyph for glyph and file for file.
                    auto reread = GSFont::open(path);
                    EXPECT_EQ(namesOf(*reread), namesOf(*font));
                    if (storage.package) {
                        EXPECT_EQ(filesUnder(path / "glyphs").size(), font->countOfGlyphs());
                        EXPECT_EQ(reread->packageFiles(), font->packageFiles());
                    } else {
                        EXPECT_EQ(reread->fileText(), font->fileText());
                    }
                    break;
                }
                case Step::reopen:
                    font = GSFont::open(path);
                    break;
                }
            }
            auto names = namesOf(*GSFont::open(path));
            auto expected = test.expected;
            if (!storage.withOrder) {
                // Read in the order of the glyph files.
                std::sort(names.begin(), names.end());
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(names, expected);
            // Nothing was written beside the font.
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
        }
    }
}

// MARK: Packages

// A value set again to what it holds keeps how the file wrote it: a layer put back under its master's id (as a
// layer restore does) and a glyph given its own name save without losing their quotes.
TEST(Saving, AValueSetToWhatItHoldsKeepsItsFormatting) {
    std::string text = formatTwoFontText;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"id = m01;", "id = \"m-01\";"},
                                   {"layerId = m01;", "layerId = \"m-01\";"},
                                   {"glyphname = acute;", "glyphname = \"acute\";"}}) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    auto font = GSFont::fromFileText(text);
    auto a = font->glyphForName("A");
    a->setLayer(a->layers().front()->copy(), "m-01");
    font->glyphForName("acute")->setName("acute");
    const std::string saved = font->propertyList().encoded();
    EXPECT_NE(saved.find("layerId = \"m-01\";\npaths"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("layerId = m-01;"), std::string::npos) << saved;
    EXPECT_NE(saved.find("glyphname = \"acute\";"), std::string::npos) << saved;
}

namespace {

/// The small font with an older save's stamp on glyph A.
std::string smallFontWithAStamp() {
    std::string stamped = quorvel::host::fixtures::smallFontText;
    stamped.replace(stamped.find("glyphname = A;\n"), 15,
                    "glyphname = A;\nlastChange = \"2021-04-29 22:51:12 +0000\";\n");
    return stamped;
}

} // namespace

// The editor's save gives the glyphs edited since the last one a `lastChange` in the editor's form, before
// "layers" (or in the place of the old one); every other glyph, and one edited and set back, keeps its bytes.
TEST(Saving, ASaveStampsLastChangeOnTheEditedGlyphsAlone) {
    using quorvel::host::fixtures::smallFontText;
    const std::string stamped = smallFontWithAStamp();
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"format 2", formatTwoFontText}, {"format 3", smallFontText}, {"format 3 with an older stamp", stamped}};
    const std::regex lastChange(
        R"(glyphname = A;\nlastChange = "\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000";\nlayers = \()");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto path = folder.path / "Font.glyphs";
        writeText(path, c.text);
        const auto edit = [](GSFont& font) { font.glyphForName("A")->layers().front()->setWidth(510); };
        auto font = GSFont::open(path);
        edit(*font);
        font->glyphForName("acute")->layers().front()->setWidth(101);
        font->glyphForName("acute")->layers().front()->setWidth(100); // and back
        font->stampEditedGlyphs();
        font->save(path);
        const std::string saved = quorvel::testing::readFile(path);
        std::smatch found;
        ASSERT_TRUE(std::regex_search(saved, found, lastChange)) << saved;
        EXPECT_EQ(saved.find("2021-04-29"), std::string::npos) << "the old stamp is replaced";
        // Without its new stamp the file is the edit alone.
        auto unstamped = GSFont::fromFileText(c.text);
        edit(*unstamped);
        std::string expected = unstamped->fileText();
        std::string withoutStamp = saved;
        withoutStamp.replace(found.position(0), found.length(0), "glyphname = A;\nlayers = (");
        if (expected.find("lastChange") != std::string::npos) {
            const auto at = expected.find("lastChange");
            expected.erase(at, expected.find('\n', at) + 1 - at);
        }
        EXPECT_EQ(withoutStamp, expected);

        font->stampEditedGlyphs();
        font->save(path);
        EXPECT_EQ(quorvel::testing::readFile(path), saved) << "nothing edited since: nothing stamped";
    }
}

// A glyph edited, saved and set back (as by undo) is what an earlier read or save held: the next save gives it that
// version's stamp, so its bytes are that version's again (a stamp of its own left it "modified" for good).
TEST(Saving, AGlyphSetBackPastASaveGetsTheStampOfTheVersionItIsAgain) {
    using quorvel::host::fixtures::smallFontText;
    const std::string stamped = smallFontWithAStamp();
    struct Case {
        const char* name;
        std::string text;
        std::vector<double> savedWidths;  // each set and saved in turn
        std::optional<double> finalWidth; // none: the width as read
        std::size_t expected;             // the file whose bytes come back: 0 as read, else the nth save
    };
    const Case cases[] = {
        {"back to the file as read, without a stamp", smallFontText, {510}, std::nullopt, 0},
        {"back to the file as read, with a stamp", stamped, {510, 520}, std::nullopt, 0},
        {"back to an earlier save", smallFontText, {510, 520}, 510, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto path = folder.path / "Font.glyphs";
        writeText(path, c.text);
        auto font = GSFont::open(path);
        auto layer = font->glyphForName("A")->layers().front();
        const double readWidth = layer->width();
        std::vector<std::string> files{c.text};
        for (const double width : c.savedWidths) {
            layer->setWidth(width);
            font->stampEditedGlyphs();
            font->save(path);
            files.push_back(quorvel::testing::readFile(path));
        }
        layer->setWidth(c.finalWidth.value_or(readWidth));
        font->stampEditedGlyphs();
        font->save(path);
        EXPECT_EQ(quorvel::testing::readFile(path), files[c.expected]);
    }
}

TEST(Saving, AnUnchangedPackageKeepsEveryByteAndFinalLineFeed) {
    for (const char* trailer : {"\n", "", "\n\n", " \n"}) {
        for (bool withOrder : {true, false}) {
            SCOPED_TRACE(testing::PrintToString(trailer) + (withOrder ? "" : " without glyph order"));
            TemporaryFolder folder;
            const auto package = folder.path / "Font.glyphspackage";
            writePackage(package, fixtures::smallFontText, withOrder);
            writeText(package / "UIState.plist", std::string("{\ndisplayStrings = (\n\"/A\"\n);\n}") + trailer);
            for (const auto& [relative, bytes] : filesUnder(package)) {
                auto trimmed = bytes.substr(0, bytes.find_last_not_of('\n') + 1);
                writeText(package / relative, trimmed + trailer);
            }
            const auto before = filesUnder(package);
            auto font = GSFont::open(package);
            font->save(package);
            EXPECT_EQ(filesUnder(package), before);
            font->save(folder.path / "Copy.glyphspackage");
            EXPECT_EQ(filesUnder(folder.path / "Copy.glyphspackage"), before);
        }
    }
}

// A glyph file may be a symbolic link, as a designer shares a glyph between fonts of one repository: an unchanged
// save replaced it by a regular file ("typechange" in git status). The link stays; an edit is written where it
// leads when that is inside the package or the Git working tree holding it (outside Git's own folder and any
// nested repository), else the link is replaced by the file and nothing outside is written.
TEST(Saving, AGlyphFileThatIsALinkStaysALink) {
    struct Case {
        const char* name;
        const char* repository; // relative to the test's folder; "" for none
        const char* target;     // where the glyph's file really is, relative to the test's folder
        bool absolute;
        bool writtenThrough;
    };
    const Case cases[] = {
        {"another folder of the repository", "Repo", "Repo/Shared/A_.glyph", false, true},
        {"inside the package", "Repo", "Repo/Fonts/Font.glyphspackage/shared/A_.glyph", false, true},
        {"an absolute link into the repository", "Repo", "Repo/Shared/A_.glyph", true, true},
        {"out of the repository", "Repo", "Outside/A_.glyph", false, false},
        {"into Git's folder", "Repo", "Repo/.git/A_.glyph", false, false},
        {"into a nested repository", "Repo", "Repo/Nested/A_.glyph", false, false},
        {"no repository", "", "Repo/Shared/A_.glyph", false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        if (*test.repository) {
            fs::create_directories(folder.path / test.repository / ".git");
            fs::create_directories(folder.path / "Repo" / "Nested" / ".git");
        } else if (insideGitWorkingTree(folder.path)) {
            GTEST_LOG_(INFO) << "skipped: the temporary folder lies in a Git working tree";
            continue;
        }
        const auto package = folder.path / "Repo" / "Fonts" / "Font.glyphspackage";
        writePackage(package, fixtures::smallFontText);
        const auto link = package / "glyphs" / "A_.glyph";
        const auto target = folder.path / test.target;
        fs::create_directories(target.parent_path());
        fs::rename(link, target);
        const auto linkText = test.absolute ? target : fs::relative(target, link.parent_path());
        fs::create_symlink(linkText, link);
        const auto before = filesUnder(package);
        const auto targetBefore = quorvel::testing::readFile(target);
        const auto entriesBesideTarget = entryNames(target.parent_path());

        auto font = GSFont::open(package);
        font->save(package);
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), linkText);
        EXPECT_EQ(filesUnder(package), before);

        font->glyphForName("A")->setColorIndex(2);
        font->save(package);
        const auto saved = quorvel::testing::readFile(link);
        EXPECT_NE(saved, targetBefore);
        EXPECT_EQ(GSFont::open(package)->glyphForName("A")->colorIndex(), 2);
        EXPECT_EQ(fs::is_symlink(link), test.writtenThrough);
        EXPECT_EQ(quorvel::testing::readFile(target), test.writtenThrough ? saved : targetBefore);
        EXPECT_EQ(entryNames(target.parent_path()), entriesBesideTarget) << "no temporary is left beside it";
    }
}

// Files written by hand or by another program are laid out otherwise than the writer would: an untouched save
// rewrote every one of them.
TEST(Saving, FilesLaidOutOtherwiseKeepTheirBytesWhileUntouched) {
    const auto laidOutOtherwise = [](std::string text) {
        for (auto at = text.find(";\n"); at != std::string::npos; at = text.find(";\n", at + 3)) {
            text.insert(at, " ");
        }
        return text;
    };
    TemporaryFolder folder;
    const auto [file, package] = writeSmallFontLaidOut(folder.path, laidOutOtherwise);
    for (const auto& path : {file, package}) {
        SCOPED_TRACE(path.filename().string());
        const auto before = filesOf(path);
        const auto now = [&] { return filesOf(path); };
        auto font = GSFont::open(path);
        font->save(path);
        EXPECT_EQ(now(), before);

        font->glyphForName("acute")->layers().front()->setWidth(120);
        font->save(path);
        auto after = now();
        if (fs::is_directory(path)) {
            EXPECT_NE(after.at("glyphs/acute.glyph"), before.at("glyphs/acute.glyph"));
            after["glyphs/acute.glyph"] = before.at("glyphs/acute.glyph");
            EXPECT_EQ(after, before) << "only the edited glyph's file is rewritten";
        }
        EXPECT_EQ(GSFont::open(path)->glyphForName("acute")->layers().front()->width(), 120);
    }
}

// Files with CRLF line breaks (written on Windows, or checked out with core.autocrlf): an edit changes the edited
// value's line and keeps every other line and line break as it was.
TEST(Saving, FilesWithCRLFLinesKeepTheirLayoutWhenEdited) {
    const auto withCRLF = [](const std::string& text) {
        std::string converted;
        for (const char c : text) {
            converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        return converted;
    };
    const auto edited = [](std::string text) {
        const std::string from = "(50,100,l)\r\n);\r\n}\r\n);\r\nwidth = 100;";
        return text.replace(text.find(from), from.size(), "(50,100,l)\r\n);\r\n}\r\n);\r\nwidth = 120;");
    };
    TemporaryFolder folder;
    const auto [file, package] = writeSmallFontLaidOut(folder.path, withCRLF);
    for (const auto& [path, relative] :
         {std::pair{file, std::string()}, std::pair{package, std::string("glyphs/acute.glyph")}}) {
        SCOPED_TRACE(path.filename().string());
        auto expected = filesOf(path);
        expected[relative] = edited(expected[relative]);
        auto font = GSFont::open(path);
        font->glyphForName("acute")->layers().front()->setWidth(120);
        font->save(path);
        EXPECT_EQ(filesOf(path), expected);
        EXPECT_EQ(GSFont::open(path)->glyphForName("acute")->layers().front()->width(), 120);
    }
    // A new glyph file of the package takes its line breaks, also when saved again after an edit.
    auto font = GSFont::open(package);
    font->addGlyph(newGlyph(*font, "Z"));
    font->save(package);
    font->glyphForName("Z")->setColorIndex(3);
    font->save(package);
    const std::string added = filesOf(package).at("glyphs/Z_.glyph");
    EXPECT_EQ(added, withCRLF("{\ncolor = 3;\nglyphname = Z;\nlayers = (\n);\n}\n")) << added;
    EXPECT_EQ(GSFont::open(package)->glyphForName("Z")->colorIndex(), 3);
}

TEST(Saving, TheGlyphOrderIsEditedInPlace) {
    TemporaryFolder folder;
    const auto package = folder.path / "Font.glyphspackage";
    writePackage(package, fixtures::smallFontText);
    // The order leaves acute out and names a glyph that has no file.
    writeText(package / "order.plist", "(\nA,\nmissing,\nAacute\n)\n");
    auto font = GSFont::open(package);
    font->glyphForName("A")->setName("A.alt");
    font->removeGlyph(font->glyphForName("Aacute"));
    font->save(package);
    EXPECT_EQ(quorvel::testing::readFile(package / "order.plist"), "(\nA.alt,\nmissing\n)\n");
    font->addGlyph(newGlyph(*font, "Z"));
    font->save(package);
    EXPECT_EQ(quorvel::testing::readFile(package / "order.plist"), "(\nA.alt,\nmissing,\nZ\n)\n");
    EXPECT_EQ(namesOf(*GSFont::open(package)), (std::vector<std::string>{"A.alt", "Z", "acute"}));

    // A glyph restored in place of A.alt (which keeps its file under a free name) stands where it stood in the font,
    // not at the end of the order.
    font->glyphForName("A.alt")->setName("A.001");
    font->insertGlyph(newGlyph(*font, "A.alt"), 0);
    font->save(package);
    EXPECT_EQ(quorvel::testing::readFile(package / "order.plist"), "(\nA.alt,\nA.001,\nmissing,\nZ\n)\n");
    EXPECT_EQ(namesOf(*GSFont::open(package)), (std::vector<std::string>{"A.alt", "A.001", "Z", "acute"}));
}

TEST(Saving, APackageSaveThatFailsHalfwayLeavesThePackageAsItWas) {
    TemporaryFolder folder;
    const auto package = folder.path / "Font.glyphspackage";
    // A large glyph between two small ones: the disk fills up while it is written.
    std::string text = fixtures::smallFontText;
    text.replace(text.find("glyphname = acute;"), 18,
                 "glyphname = acute;\nnote = \"" + std::string(64 * 1024, 'n') + "\";");
    writePackage(package, text);
    const auto before = filesUnder(package);
    auto font = GSFont::open(package);
    font->glyphForName("A")->setName("A.alt");
    for (const auto& glyph : font->glyphs()) {
        glyph->setColorIndex(4);
    }
    withFileSizeLimit(16 * 1024, [&] {
        try {
            font->save(package);
            ADD_FAILURE() << "saved";
        } catch (const FontFileError& error) {
            EXPECT_NE(std::string(error.what()).find("acute"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(std::strerror(EFBIG)), std::string::npos) << error.what();
        }
    });
    // Also no temporary is left.
    EXPECT_EQ(filesUnder(package), before);
    // The font still saves everything once there is room.
    font->save(package);
    auto reread = GSFont::open(package);
    EXPECT_EQ(namesOf(*reread), (std::vector<std::string>{"A.alt", "acute", "Aacute"}));
    EXPECT_EQ(reread->glyphForName("acute")->colorIndex(), 4);
    EXPECT_FALSE(fs::exists(package / "glyphs" / "A_.glyph"));
}

TEST(Saving, SavingOntoAnotherPackageLeavesNoneOfItsGlyphs) {
    TemporaryFolder folder;
    const auto mine = folder.path / "Mine.glyphspackage";
    const auto theirs = folder.path / "Theirs.glyphspackage";
    writePackage(mine, fixtures::smallFontText, false);
    std::string other = fixtures::smallFontText;
    for (auto [from, to] : {std::pair{"glyphname = A;", "glyphname = B;"}, {"glyphname = acute;", "glyphname = .x;"}}) {
        other.replace(other.find(from), std::string_view(from).size(), to);
    }
    writePackage(theirs, other);
    writeText(theirs / "glyphs" / ".hidden.glyph", "{\nglyphname = hidden;\n}\n");
    GSFont::open(mine)->save(theirs);
    EXPECT_EQ(filesUnder(theirs), filesUnder(mine));
}

// A save removes only the glyph files the font owns: those it read or last wrote whose glyph was since deleted or
// renamed. A glyph file put into the package while the font was open (by another program, a checkout, a copy from a
// terminal) was removed, and nothing kept a copy; it stays, and a glyph whose file name it holds takes a numbered
// one. A file of the font that another program deleted is written again while the font has its glyph.
TEST(Saving, APackageSaveRemovesOnlyTheGlyphFilesOfTheFont) {
    const std::string dropped = "{\nglyphname = C;\nnote = dropped;\n}\n";
    struct Case {
        const char* name;
        std::function<void(GSFont&, const fs::path&)> act;
        Files kept;
        std::vector<std::string> gone;
        std::vector<std::string> names;
        const char* orderAtOpening = nullptr;
    };
    const std::string orderWithC = "(\nA,\nC,\nacute,\nAacute\n)\n";
    const Case cases[] = {
        {"glyph deleted",
         [](GSFont& font, const fs::path&) { font.removeGlyph(font.glyphForName("acute")); },
         {},
         {"glyphs/acute.glyph"},
         {"A", "Aacute"}},
        {"glyph renamed",
         [](GSFont& font, const fs::path&) { font.glyphForName("A")->setName("B"); },
         {},
         {"glyphs/A_.glyph"},
         {"B", "acute", "Aacute"}},
        {"file dropped in, a glyph edited",
         [&](GSFont& font, const fs::path& package) {
             writeText(package / "glyphs" / "C_.glyph", dropped);
             writeText(package / "glyphs" / ".hidden.glyph", "{\nglyphname = hidden;\n}\n");
             font.glyphForName("A")->setColorIndex(2);
         },
         {{"glyphs/C_.glyph", dropped}, {"glyphs/.hidden.glyph", "{\nglyphname = hidden;\n}\n"}},
         {},
         {"A", "acute", "Aacute", "hidden", "C"}},
        {"file dropped in under the name of a new glyph",
         [&](GSFont& font, const fs::path& package) {
             font.addGlyph(newGlyph(font, "C"));
             writeText(package / "glyphs" / "C_.glyph", dropped);
         },
         {{"glyphs/C_.glyph", dropped}, {"glyphs/C_.1.glyph", "{\nglyphname = C;\nlayers = (\n);\n}\n"}},
         {},
         {"A", "acute", "Aacute", "C", "C"}},
        {"file dropped in under the new name of a renamed glyph",
         [&](GSFont& font, const fs::path& package) {
             font.glyphForName("acute")->setName("C");
             writeText(package / "glyphs" / "c_.glyph", dropped); // one file with C_.glyph where case is ignored
         },
         {{"glyphs/c_.glyph", dropped}},
         {"glyphs/acute.glyph", "glyphs/C_.glyph"},
         {"A", "C", "Aacute", "C"}},
        {"another version checked out, its order naming a glyph the font does not have",
         [&](GSFont&, const fs::path& package) {
             writeText(package / "order.plist", orderWithC);
             writeText(package / "glyphs" / "C_.glyph", dropped);
         },
         {},
         {"glyphs/C_.glyph"},
         {"A", "acute", "Aacute"}},
        {"another version checked out, its glyph in a file named by another tool, a glyph edited",
         [&](GSFont& font, const fs::path& package) {
             writeText(package / "order.plist", "(\nA,\nZother,\nacute,\nAacute\n)\n");
             writeText(package / "glyphs" / "Zother.glyph", "{\nglyphname = Zother;\n}\n");
             font.glyphForName("acute")->setColorIndex(2);
         },
         {},
         {"glyphs/Zother.glyph"},
         {"A", "acute", "Aacute"}},
        {"another version checked out holding a glyph that the font added meanwhile",
         [&](GSFont& font, const fs::path& package) {
             font.addGlyph(newGlyph(font, "C"));
             writeText(package / "order.plist", orderWithC);
             writeText(package / "glyphs" / "C_.glyph", dropped);
         },
         {{"glyphs/C_.glyph", "{\nglyphname = C;\nlayers = (\n);\n}\n"}},
         {"glyphs/C_.1.glyph"},
         {"A", "acute", "Aacute", "C"}},
        {"file dropped in for a glyph that the order names and the font does not have",
         [&](GSFont&, const fs::path& package) { writeText(package / "glyphs" / "C_.glyph", dropped); },
         {{"glyphs/C_.glyph", dropped}},
         {},
         {"A", "C", "acute", "Aacute"},
         orderWithC.c_str()},
        {"file of a glyph deleted by another program",
         [](GSFont&, const fs::path& package) { fs::remove(package / "glyphs" / "acute.glyph"); },
         {},
         {},
         {"A", "acute", "Aacute"}},
        {"file of a deleted glyph deleted by another program too",
         [](GSFont& font, const fs::path& package) {
             fs::remove(package / "glyphs" / "acute.glyph");
             font.removeGlyph(font.glyphForName("acute"));
         },
         {},
         {"glyphs/acute.glyph"},
         {"A", "Aacute"}},
        {"file dropped in, saved, then a glyph added, saved and deleted",
         [&](GSFont& font, const fs::path& package) {
             writeText(package / "glyphs" / "C_.glyph", dropped);
             font.save(package);
             font.addGlyph(newGlyph(font, "D"));
             font.save(package);
             font.removeGlyph(font.glyphForName("D"));
         },
         {{"glyphs/C_.glyph", dropped}},
         {"glyphs/D_.glyph"},
         {"A", "acute", "Aacute", "C"}},
        {"package renamed while open, a file dropped in",
         [&](GSFont& font, const fs::path& package) {
             const auto earlier = package.parent_path() / "Earlier.glyphspackage";
             fs::rename(package, earlier);
             font.save(earlier);
             fs::rename(earlier, package);
             writeText(package / "glyphs" / "C_.glyph", dropped);
         },
         {{"glyphs/C_.glyph", dropped}},
         {},
         {"A", "acute", "Aacute", "C"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const auto package = folder.path / "Font.glyphspackage";
        writePackage(package, fixtures::smallFontText);
        if (test.orderAtOpening) {
            writeText(package / "order.plist", test.orderAtOpening);
        }
        auto font = GSFont::open(package);
        test.act(*font, package);
        font->save(package);
        const auto files = filesUnder(package);
        for (const auto& [relative, bytes] : test.kept) {
            EXPECT_EQ(files.count(relative) ? files.at(relative) : "(none)", bytes) << relative;
        }
        for (const auto& relative : test.gone) {
            EXPECT_FALSE(files.count(relative)) << relative;
        }
        EXPECT_EQ(namesOf(*GSFont::open(package)), test.names);
        EXPECT_EQ(files.size() - 2, test.names.size()) << "a file per glyph, the font info and the order";
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    }
}

TEST(Saving, PackagesThatCannotBeReadAreErrors) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        const char* message; // empty: the package opens
    };
    const Case cases[] = {
        {"glyph folder is a file",
         [](const fs::path& p) {
             fs::remove_all(p / "glyphs");
             writeText(p / "glyphs", "");
         },
         "Not a directory"},
        {"glyph folder missing while the order names glyphs", [](const fs::path& p) { fs::remove_all(p / "glyphs"); },
         "No such file or directory"},
        {"glyph folder missing with an empty order",
         [](const fs::path& p) {
             fs::remove_all(p / "glyphs");
             writeText(p / "order.plist", "(\n)\n");
         },
         ""},
        {"font info without font keys", [](const fs::path& p) { writeText(p / "fontinfo.plist", "{\nfoo = 1;\n}\n"); },
         "fontinfo.plist"},
        {"glyph file not a property list", [](const fs::path& p) { writeText(p / "glyphs" / "A_.glyph", "{\n"); },
         "A_.glyph"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const auto package = folder.path / "Font.glyphspackage";
        writePackage(package, fixtures::smallFontText);
        test.spoil(package);
        if (std::string_view(test.message).empty()) {
            EXPECT_EQ(GSFont::open(package)->countOfGlyphs(), 0u);
            continue;
        }
        try {
            GSFont::open(package);
            ADD_FAILURE() << "opened";
        } catch (const FontFileError& error) {
            EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(package.string()), std::string::npos) << error.what();
        }
    }
    for (const char* text : {"{}", "{\nfoo = bar;\n}\n", "{\nlayers = ();\n}\n"}) {
        EXPECT_THROW(GSFont::fromFileText(text), FontFileError) << text;
    }
}

// MARK: Glyph names and file names

TEST(Saving, GlyphFileNamesAreOneSafeComponent) {
    struct Case {
        std::string glyph;
        std::string file;
    };
    const Case cases[] = {
        {"../../escaped", "%2E.%2F..%2Fescaped.glyph"},
        {"x/y", "x%2Fy.glyph"},
        {"a\\b", "a%5Cb.glyph"},
        {std::string("a\0b", 3), "a%00b.glyph"},
        {"50%", "50%25.glyph"},
        {"", "%empty.glyph"},
        {".", "%2E.glyph"},
        {"..", "%2E..glyph"},
        {".null", "%2Enull.glyph"},
        {".con", "%2E_con.glyph"},
        {"/_x", "%2F_x.glyph"},
        {".notdef", "_notdef.glyph"},
        {"A", "A_.glyph"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.glyph);
        EXPECT_EQ(glyphFileNameForName(test.glyph), test.file);
        EXPECT_EQ(glyphNameForFileName(test.file), test.glyph);
    }
    const std::string longName(400, 'a');
    const auto longFile = glyphFileNameForName(longName);
    EXPECT_LE(longFile.size(), 210u);
    EXPECT_NE(longFile, glyphFileNameForName(longName + "b"));
}

// A repository checked out on a disk that ignores case (macOS, Windows) has one file where names differ only in
// case, so glyphs whose names differ only in case, in any script, need files that differ in more; and a long name
// is cut at a character, never inside one.
TEST(Saving, GlyphFilesStayApartOnDisksThatIgnoreCase) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const std::string longName = [] {
        std::string name;
        for (int i = 0; i < 150; ++i) {
            name += "\u00E9";
        }
        return name;
    }();
    const std::vector<std::string> added = {"\u00C7", "\u00E7", "\u03A3", "\u03C3", "x", "X", longName};
    for (const auto& test : fontFolderKinds(fonts)) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const auto path = folder.path / (std::string("Cases") + test.extension);
        test.write(path);
        auto font = GSFont::open(path);
        for (const auto& name : added) {
            auto glyph = font->glyphAtIndex(0)->copy();
            glyph->setNameFast(name);
            glyph->setUnicodes({});
            font->addGlyph(glyph);
        }
        font->save(path);

        std::set<QString> seen;
        for (const auto& entry : fs::directory_iterator(path / "glyphs")) {
            const std::string file = entry.path().filename().string();
            EXPECT_TRUE(quorvel::unicode::isValidUTF8(file)) << file;
            EXPECT_TRUE(seen.insert(QString::fromUtf8(file).toLower()).second) << file << " shares a file";
        }
        auto reopened = GSFont::open(path);
        for (const auto& name : added) {
            EXPECT_TRUE(reopened->glyphForName(name)) << name;
        }
    }
}

// A number too long for the writer's buffer was saved as 0 (and a width of 0 left out of a glif), with the save
// reported as done.
TEST(Saving, LargeCoordinatesAndWidthsAreSavedAsTheyAre) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const double values[] = {123.25, 1e20, -1.5e70, 1e300, -std::numeric_limits<double>::max()};
    for (const auto& test : fontFolderKinds(fonts)) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const auto path = folder.path / (std::string("Large") + test.extension);
        test.write(path);
        for (const double value : values) {
            SCOPED_TRACE(value);
            auto font = GSFont::open(path);
            auto layer = font->glyphForName("A")->layers().front();
            layer->paths().front()->nodes().front()->setPosition(QPointF(value, 7));
            layer->setWidth(value);
            font->save(path);
            auto reopened = GSFont::open(path)->glyphForName("A")->layers().front();
            EXPECT_EQ(reopened->paths().front()->nodes().front()->position(), QPointF(value, 7));
            EXPECT_EQ(reopened->width(), value);
        }
    }
}

TEST(Saving, GlyphNamesFromOtherPeoplesFilesStayInsideThePackage) {
    TemporaryFolder folder;
    const auto package = folder.path / "Font.glyphspackage";
    writePackage(package, fixtures::smallFontText);
    writeText(package / "glyphs" / "evil.glyph", "{\nglyphname = \"../../escaped\";\n}\n");
    writeText(package / "glyphs" / ".hidden.glyph", "{\nglyphname = hidden;\n}\n");
    const auto before = filesUnder(package);
    auto font = GSFont::open(package);
    ASSERT_TRUE(font->glyphForName("../../escaped"));
    ASSERT_TRUE(font->glyphForName("hidden"));
    font->save(package);
    EXPECT_EQ(filesUnder(package), before);

    font->glyphForName("../../escaped")->setName("../other");
    font->addGlyph(newGlyph(*font, "x/y"));
    font->save(package);
    auto after = filesUnder(package);
    EXPECT_FALSE(after.count("glyphs/evil.glyph"));
    EXPECT_TRUE(after.count("glyphs/%2E.%2Fother.glyph"));
    EXPECT_TRUE(after.count("glyphs/x%2Fy.glyph"));
    EXPECT_TRUE(after.count("glyphs/.hidden.glyph"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    auto reread = GSFont::open(package);
    EXPECT_TRUE(reread->glyphForName("../other"));
    EXPECT_TRUE(reread->glyphForName("x/y"));
}

TEST(Saving, EmptyAndDuplicateNamesAreRefused) {
    auto font = fixtures::makeSmallFont();
    auto a = font->glyphForName("A");
    EXPECT_THROW(a->setName(""), GlyphNameError);
    EXPECT_THROW(a->setName("acute"), GlyphNameError);
    EXPECT_THROW(font->addGlyph(newGlyph(*font, "acute")), GlyphNameError);
    EXPECT_THROW(font->addGlyph(std::make_shared<GSGlyph>(3)), GlyphNameError);
    EXPECT_EQ(namesOf(*font), (std::vector<std::string>{"A", "acute", "Aacute"}));
    a->setName("A"); // its own name
    a->setName(font->saveNameForName("acute"));
    EXPECT_EQ(a->name(), "acute.001");
    font->addGlyph(newGlyph(*font, font->saveNameForName("acute")));
    EXPECT_EQ(font->glyphAtIndex(3)->name(), "acute.002");
    // A copy prepared with the font as its parent is not in the font yet: any name until it is added.
    auto prepared = font->glyphForName("Aacute")->copy();
    prepared->setParent(font);
    prepared->setName("acute");
    EXPECT_THROW(font->addGlyph(prepared), GlyphNameError);
}

// MARK: A saved file keeps its identity

TEST(Saving, AFileKeepsItsLinkModeAndOwner) {
    TemporaryFolder folder;
    const auto real = folder.path / "real" / "Font.glyphs";
    const auto link = folder.path / "Font.glyphs";
    writeText(real, fixtures::smallFontText);
    fs::create_symlink(fs::relative(real, folder.path), link);
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const bool canChown = ::geteuid() == 0;
    if (canChown) {
        ASSERT_EQ(::chown(real.c_str(), 1234, 5678), 0);
    }
    // A folder of that name was the temporary of an earlier save.
    fs::create_directories(folder.path / "real" / "Font.glyphs.quorvel-saving");

    auto font = GSFont::open(link);
    font->glyphForName("A")->setColorIndex(2);
    font->save(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(quorvel::testing::readFile(real), font->fileText());
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    if (canChown) {
        EXPECT_EQ(info.st_uid, 1234u);
        EXPECT_EQ(info.st_gid, 5678u);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(real.parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Font.glyphs", "Font.glyphs.quorvel-saving"}));
}

TEST(Saving, FailuresNameTheFileAndTheReason) {
    TemporaryFolder folder;
    const auto readOnly = folder.path / "ReadOnly.glyphs";
    writeText(readOnly, fixtures::smallFontText);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // A writable file in a read-only folder: the system lets its owner (and root) replace it, the user said keep.
    const auto inReadOnlyFolder = folder.path / "kept" / "Font.glyphs";
    writeText(inReadOnlyFolder, fixtures::smallFontText);
    ASSERT_EQ(::chmod(inReadOnlyFolder.parent_path().c_str(), 0555), 0);
    struct Case {
        const char* name;
        fs::path path;
        const char* reason;
    };
    const Case cases[] = {
        {"read-only file", readOnly, std::strerror(EACCES)},
        {"read-only folder", inReadOnlyFolder, "is read-only"},
        {"new file in a read-only folder", inReadOnlyFolder.parent_path() / "New.glyphs", "is read-only"},
        {"missing folder", folder.path / "missing" / "Font.glyphs", std::strerror(ENOENT)},
        {"a folder in the way", folder.path, "not a regular file"},
    };
    auto font = fixtures::makeSmallFont();
    font->glyphForName("A")->setColorIndex(2);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            font->save(test.path);
            ADD_FAILURE() << "saved";
        } catch (const FontFileError& error) {
            EXPECT_NE(std::string(error.what()).find(test.path.string()), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(test.reason), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(quorvel::testing::readFile(readOnly), fixtures::smallFontText);
    EXPECT_EQ(filesUnder(inReadOnlyFolder.parent_path()),
              (std::map<std::string, std::string>{{"Font.glyphs", fixtures::smallFontText}}));
    ::chmod(inReadOnlyFolder.parent_path().c_str(), 0755);
}

TEST(Saving, APackageWhoseGlyphFolderIsReadOnlyIsKeptWhole) {
    TemporaryFolder folder;
    const auto package = folder.path / "Font.glyphspackage";
    writePackage(package, fixtures::smallFontText);
    const auto before = filesUnder(package);
    ASSERT_EQ(::chmod((package / "glyphs").c_str(), 0555), 0);
    // Only the order changes outside the read-only folder; the removed glyph's file is inside it.
    auto font = GSFont::open(package);
    font->removeGlyph(font->glyphForName("acute"));
    try {
        font->save(package);
        ADD_FAILURE() << "saved";
    } catch (const FontFileError& error) {
        EXPECT_NE(std::string(error.what()).find("acute.glyph"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("is read-only"), std::string::npos) << error.what();
    }
    EXPECT_EQ(filesUnder(package), before) << "neither the order nor the glyph files changed";
    ::chmod((package / "glyphs").c_str(), 0755);
}

// A package is saved by building its new version beside it: in a read-only folder it cannot be, and is kept.
TEST(Saving, APackageInAReadOnlyFolderIsKeptWhole) {
    TemporaryFolder folder;
    const auto package = folder.path / "kept" / "Font.glyphspackage";
    writePackage(package, fixtures::smallFontText);
    const auto before = filesUnder(package);
    ASSERT_EQ(::chmod(package.parent_path().c_str(), 0555), 0);
    auto font = GSFont::open(package);
    font->glyphForName("A")->setColorIndex(2);
    try {
        font->save(package);
        ADD_FAILURE() << "saved";
    } catch (const FontFileError& error) {
        EXPECT_NE(std::string(error.what()).find(package.string()), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("is read-only"), std::string::npos) << error.what();
    }
    EXPECT_EQ(filesUnder(package), before);
    EXPECT_EQ(entryNames(package.parent_path()), std::vector<std::string>{"Font.glyphspackage"});
    ::chmod(package.parent_path().c_str(), 0755);
}

// A save refused after it made the folders for its files takes them away again.
TEST(Saving, ARefusedSaveLeavesNoFolderBehind) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    for (const auto& test : fontFolderKinds(fonts)) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const auto source = folder.path / (std::string("Source") + test.extension);
        test.write(source);
        // A file the save writes after it made the glyph folder.
        const std::string readOnlyFile = test.extension == std::string(".ufo") ? "metainfo.plist" : "fontinfo.plist";
        const auto target = folder.path / (std::string("Target") + test.extension);
        writeText(target / readOnlyFile, "kept\n");
        ASSERT_EQ(::chmod((target / readOnlyFile).c_str(), 0444), 0);

        auto font = GSFont::open(source);
        EXPECT_THROW(font->save(target), FontFileError);
        EXPECT_EQ(filesUnder(target), (std::map<std::string, std::string>{{readOnlyFile, "kept\n"}}));
        EXPECT_FALSE(fs::exists(target / "glyphs")) << "the glyph folder the save made is gone";
        ::chmod((target / readOnlyFile).c_str(), 0644);
    }
}

// A glyph folder that is a link (from a commit) would lead the save into another font: its files rewritten, its
// glyphs that this font lacks removed.
TEST(Saving, AFontFolderThatIsALinkIsNeverWrittenThrough) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    for (const auto& test : fontFolderKinds(fonts)) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const auto other = folder.path / (std::string("Other") + test.extension);
        const auto mine = folder.path / (std::string("Mine") + test.extension);
        test.write(other);
        test.write(mine);
        fs::remove_all(mine / "glyphs");
        fs::create_symlink(fs::path("..") / other.filename() / "glyphs", mine / "glyphs");
        const auto before = filesUnder(other);

        auto font = GSFont::open(mine);
        font->glyphForName("A")->setColorIndex(3);
        font->removeGlyph(font->glyphs().back());
        try {
            font->save(mine);
            ADD_FAILURE() << "saved";
        } catch (const FontFileError& error) {
            EXPECT_NE(std::string(error.what()).find((mine / "glyphs").string()), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos) << error.what();
        }
        EXPECT_EQ(filesUnder(other), before) << "the other font keeps every file";
        EXPECT_TRUE(fs::is_symlink(mine / "glyphs"));
        // Saved elsewhere, the font is whole.
        const auto copy = folder.path / (std::string("Copy") + test.extension);
        font->save(copy);
        EXPECT_EQ(GSFont::open(copy)->countOfGlyphs(), font->countOfGlyphs());
    }
}

TEST(Saving, ACommitWhoseRenameFailsPutsBackWhatItReplaced) {
    TemporaryFolder folder;
    writeText(folder.path / "a.glyph", "old a");
    {
        FileTransaction transaction;
        transaction.stage(folder.path / "a.glyph", "new a");
        transaction.stage(folder.path / "b.glyph", "new b");
        transaction.stage(folder.path / "c.glyph", "new c");
        // Something takes c's place between writing and renaming: a folder that a file cannot replace.
        writeText(folder.path / "c.glyph" / "inside", "");
        try {
            transaction.commit();
            ADD_FAILURE() << "committed";
        } catch (const FontFileError& error) {
            EXPECT_NE(std::string(error.what()).find("c.glyph"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(filesUnder(folder.path),
              (std::map<std::string, std::string>{{"a.glyph", "old a"}, {"c.glyph/inside", ""}}));
}

// MARK: Crashes, leftovers and the file-size limit

namespace {

/// The two kinds of font a save replaces: one file, or a package of files.
struct SavedKind {
    const char* name;
    const char* extension;
    std::function<void(const fs::path&, const std::string&)> write;
};

const SavedKind savedKinds[] = {
    {"file", ".glyphs", [](const fs::path& path, const std::string& text) { writeText(path, text); }},
    {"package", ".glyphspackage", [](const fs::path& path, const std::string& text) { writePackage(path, text); }},
};

/// Runs `save` in a forked child and returns how the child ended; `save` reports through `report` (a pipe).
template <class Save> int statusOfChildThatSaves(std::string& report, Save&& save) {
    int channel[2];
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        save(channel[1]);
        ::_exit(0);
    }
    ::close(channel[1]);
    char buffer[512];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

} // namespace

// A child saves two versions in turn and is killed at random moments; each time the font is exactly one of them,
// file for file, and reopens with that version's glyphs and nothing an earlier save left.
TEST(Saving, AKilledSaveLeavesTheOldOrTheNewVersion) {
    std::mt19937 random(34);
    for (const auto& kind : savedKinds) {
        SCOPED_TRACE(kind.name);
        TemporaryFolder folder;
        const auto path = folder.path / "fonts" / (std::string("Font") + kind.extension);
        kind.write(path, fixtures::smallFontText);
        auto older = GSFont::open(path);
        auto newer = GSFont::open(path);
        // Every step of a package save: a changed, a removed and a new glyph file, and a new order.
        newer->glyphForName("A")->setColorIndex(5);
        newer->removeGlyph(newer->glyphForName("acute"));
        newer->insertGlyph(newGlyph(*newer, "Z"), 0);
        auto olderFiles = filesOf(path);
        const auto newerPath = folder.path / (std::string("Newer") + kind.extension);
        newer->save(newerPath);
        auto newerFiles = filesOf(newerPath);
        ASSERT_NE(olderFiles, newerFiles);

        // The kills land anywhere within two saves' time after the first save.
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < 4; ++i) {
            (i % 2 ? older : newer)->save(path);
        }
        const auto window = std::max<long>(
            1,
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() /
                2);
        ASSERT_EQ(filesOf(path), olderFiles);
        // A glyph file that another program dropped in once both saved there is in either version.
        std::vector<std::string> droppedNames;
        if (fs::is_directory(path)) {
            const std::string dropped = "{\nglyphname = F;\n}\n";
            writeText(path / "glyphs" / "F_.glyph", dropped);
            olderFiles["glyphs/F_.glyph"] = newerFiles["glyphs/F_.glyph"] = dropped;
            droppedNames.push_back("F");
        }

        for (int kill = 0; kill < 30; ++kill) {
            SCOPED_TRACE("kill " + std::to_string(kill));
            int channel[2];
            ASSERT_EQ(::pipe(channel), 0);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(channel[0]);
                try {
                    for (unsigned save = 0;; ++save) {
                        (save % 2 ? older : newer)->save(path);
                        if (save == 0 && ::write(channel[1], "s", 1) != 1) {
                            ::_exit(2);
                        }
                    }
                } catch (...) {
                    ::_exit(1);
                }
            }
            ::close(channel[1]);
            char saved = 0;
            ASSERT_EQ(::read(channel[0], &saved, 1), 1) << "the child saved once";
            ::close(channel[0]);
            ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, window)(random)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << WEXITSTATUS(status);

            const auto files = filesOf(path);
            const bool isOlder = files == olderFiles;
            ASSERT_TRUE(isOlder || files == newerFiles) << "neither version";
            auto reopened = GSFont::open(path);
            auto names = namesOf(isOlder ? *older : *newer);
            names.insert(names.end(), droppedNames.begin(), droppedNames.end());
            EXPECT_EQ(namesOf(*reopened), names);
            EXPECT_EQ(entryNames(path.parent_path()), std::vector<std::string>{path.filename().string()})
                << "the open removed what the killed save left";
        }
    }
}

TEST(Saving, WhatInterruptedSavesLeftGoesAtTheNextOpenOrSave) {
    struct Case {
        const char* name;
        bool saveRunsElsewhere;
        std::function<void(GSFont&, const fs::path&)> next;
    };
    const Case cases[] = {
        {"next open", false, [](GSFont&, const fs::path& path) { GSFont::open(path); }},
        {"next save", false, [](GSFont& font, const fs::path& path) { font.save(path); }},
        {"open while another process saves", true, [](GSFont&, const fs::path& path) { GSFont::open(path); }},
    };
    for (const auto& kind : savedKinds) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + test.name);
            TemporaryFolder folder;
            const std::string name = std::string("Font") + kind.extension;
            const auto path = folder.path / name;
            kind.write(path, fixtures::smallFontText);
            auto font = GSFont::open(path);
            const auto before = filesOf(path);
            // A temporary and a backup beside the font, and a half-built sibling with a read-only folder in it.
            writeText(folder.path / ("." + name + ".quorvel-Ab12Cd"), "half a save");
            writeText(folder.path / ("." + name + ".quorvel-Ab12Cd.old"), "a backup");
            writeText(folder.path / ("." + name + ".quorvel-Xy34Zw") / "glyphs" / "A_.glyph", "{}");
            ASSERT_EQ(::chmod((folder.path / ("." + name + ".quorvel-Xy34Zw") / "glyphs").c_str(), 0555), 0);
            // Not an interrupted save of this font.
            const std::vector<std::string> others = {name + ".quorvel-saving", ".Other.glyphs.quorvel-Ab12Cd",
                                                     "." + name + ".quorvel-notes.txt"};
            for (const auto& other : others) {
                writeText(folder.path / other, "kept");
            }
            if (fs::is_directory(path)) {
                writeText(path / "glyphs" / ".A_.glyph.quorvel-Qw56Er", "a temporary of an older save");
                writeText(path / "glyphs" / ".A_.glyph.quorvel-Qw56Er.old", "its backup");
            }
            const auto leftBefore = entryNames(folder.path);

            const int lock = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(lock, 0);
            if (test.saveRunsElsewhere) {
                ASSERT_EQ(::flock(lock, LOCK_EX), 0);
            }
            test.next(*font, path);
            ::close(lock);

            if (test.saveRunsElsewhere) {
                EXPECT_EQ(entryNames(folder.path), leftBefore) << "a running save keeps its files";
                continue;
            }
            std::vector<std::string> expected = others;
            expected.push_back(name);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(entryNames(folder.path), expected);
            EXPECT_EQ(filesOf(path), before);
        }
    }
}

namespace {

/// Builds a chain of `depth` folders named "d" in `folder` (made if missing) through descriptors, as its paths are
/// longer than a path may be; a file at every thousandth level and a read-only folder halfway.
void makeDeepTree(const fs::path& folder, int depth) {
    fs::create_directories(folder);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << level << ": " << std::strerror(errno);
        const int below = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(below, 0) << level << ": " << std::strerror(errno);
        if (level % 1000 == 0) {
            const int file = ::openat(below, "f.glyph", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(file, 0);
            ::close(file);
        }
        if (level == depth / 2) {
            ASSERT_EQ(::fchmod(fd, 0555), 0);
        }
        ::close(fd);
        fd = below;
    }
    ::close(fd);
}

/// Takes apart what is left of a chain of makeDeepTree's in `folder` a level at a time, each lifted out beside it.
void removeDeepTreeLeft(const fs::path& folder) {
    const fs::path lifted = folder.parent_path() / "lifted";
    std::error_code ec;
    while (fs::exists(fs::symlink_status(folder / "d", ec))) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::rename(folder / "d", lifted, ec);
        fs::remove_all(folder, ec);
        fs::rename(lifted, folder, ec);
        if (ec) {
            break;
        }
    }
    fs::remove_all(folder, ec);
}

} // namespace

// A folder left by an interrupted save is removed at the next open whatever it holds, also a tree deeper than a
// path may be long (a repository may hold one): the removal went down a call per level and stopped where the path
// grew too long, leaving the tree.
TEST(Saving, WhatAnInterruptedSaveLeftGoesHoweverDeep) {
    const struct {
        const char* name;
        fs::path leftover;
    } cases[] = {
        {"beside the package", ".Font.glyphspackage.quorvel-Ab12Cd"},
        {"inside the package", fs::path("Font.glyphspackage") / "glyphs" / ".A_.glyph.quorvel-Qw56Er"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const auto package = folder.path / "Font.glyphspackage";
        writePackage(package, fixtures::smallFontText);
        const auto before = filesUnder(package);
        makeDeepTree(folder.path / test.leftover, 5000);
        GSFont::open(package);
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path / test.leftover)));
        EXPECT_EQ(entryNames(folder.path), std::vector<std::string>{"Font.glyphspackage"});
        removeDeepTreeLeft(folder.path / test.leftover);
        EXPECT_EQ(filesUnder(package), before);
    }
}

// A package holding a tree deeper than a path may be long (from a repository) cannot be built again beside it: the
// save is refused with the reason, and the package and the tree stay as they were.
TEST(Saving, APackageHoldingATreeTooDeepToCopyIsKeptWhole) {
    TemporaryFolder folder;
    const auto package = folder.path / "Font.glyphspackage";
    writePackage(package, fixtures::smallFontText);
    const auto before = filesUnder(package);
    auto font = GSFont::open(package);
    makeDeepTree(package / "notes", 2500);
    font->glyphForName("A")->setColorIndex(2);
    try {
        font->save(package);
        ADD_FAILURE() << "saved";
    } catch (const FontFileError& error) {
        EXPECT_NE(std::string(error.what()).find(std::strerror(ENAMETOOLONG)), std::string::npos) << error.what();
    }
    EXPECT_EQ(entryNames(folder.path), std::vector<std::string>{"Font.glyphspackage"});
    EXPECT_TRUE(fs::exists(package / "notes" / "d" / "f.glyph"));
    removeDeepTreeLeft(package / "notes");
    EXPECT_EQ(filesUnder(package), before);
}

// Where folders cannot be exchanged in one step, a save sets the old package aside as "<sibling>.old" before the
// new one takes its name; killed between the two, the next open finds the old version back in place.
TEST(Saving, APackageSetAsideByAnInterruptedSaveIsPutBack) {
    TemporaryFolder folder;
    const auto package = folder.path / "Font.glyphspackage";
    writePackage(package, fixtures::smallFontText);
    const auto before = filesUnder(package);
    const auto newVersion = folder.path / ".Font.glyphspackage.quorvel-Ab12Cd";
    writePackage(newVersion, formatTwoFontText);
    fs::rename(package, folder.path / ".Font.glyphspackage.quorvel-Ab12Cd.old");

    auto reopened = GSFont::open(package);
    EXPECT_EQ(namesOf(*reopened), (std::vector<std::string>{"A", "acute", "Aacute"}));
    EXPECT_EQ(filesUnder(package), before);
    EXPECT_EQ(entryNames(folder.path), std::vector<std::string>{"Font.glyphspackage"});
}

// Past the file-size limit the system sends SIGXFSZ, which ends a process unless ignored: the save ignores it and
// fails like a full disk, naming the file, with the old version intact and no temporary left.
TEST(Saving, AFileSizeLimitIsAnAlertNotADeadProcess) {
    std::string large = fixtures::smallFontText;
    large.replace(large.find("glyphname = acute;"), 18,
                  "glyphname = acute;\nnote = \"" + std::string(64 * 1024, 'n') + "\";");
    for (const auto& kind : savedKinds) {
        SCOPED_TRACE(kind.name);
        TemporaryFolder folder;
        const std::string name = std::string("Font") + kind.extension;
        const auto path = folder.path / name;
        kind.write(path, large);
        const auto before = filesOf(path);
        auto font = GSFont::open(path);
        for (const auto& glyph : font->glyphs()) {
            glyph->setColorIndex(4);
        }

        std::string report;
        const int status = statusOfChildThatSaves(report, [&](int channel) {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limited{};
            ::getrlimit(RLIMIT_FSIZE, &limited);
            limited.rlim_cur = 16 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limited);
            std::string message = "saved";
            try {
                font->save(path);
            } catch (const FontFileError& error) {
                message = error.what();
            }
            (void)!::write(channel, message.data(), message.size());
        });
        ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
        EXPECT_NE(report.find(name), std::string::npos) << report;
        EXPECT_NE(report.find(std::strerror(EFBIG)), std::string::npos) << report;
        EXPECT_EQ(filesOf(path), before);
        EXPECT_EQ(entryNames(folder.path), std::vector<std::string>{name}) << "no temporary is left";
    }
}

// The palette keeps its filter in an extended attribute of the font: a save keeps it, on the file and on every
// folder and file of a package.
TEST(Saving, ASaveKeepsTheUserAttributes) {
    TemporaryFolder folder;
    const std::string attribute = "user.org.quorvel.Quorvel.paletteFilterSetting";
    const auto probe = folder.path / "probe";
    writeText(probe, "");
    if (::setxattr(probe.c_str(), attribute.c_str(), "x", 1, 0) != 0) {
        GTEST_SKIP() << "the file system of " << folder.path << " keeps no user attributes: " << std::strerror(errno);
    }
    auto valueOf = [&](const fs::path& path) {
        char value[64];
        const ssize_t length = ::getxattr(path.c_str(), attribute.c_str(), value, sizeof value);
        return length < 0 ? std::string("(none: ") + std::strerror(errno) + ")"
                          : std::string(value, static_cast<std::size_t>(length));
    };
    struct Case {
        const char* name;
        std::vector<std::string> carriers; // relative to the font, "" the font itself
    };
    const Case cases[] = {
        {"file", {""}},
        {"package", {"", "glyphs", "glyphs/A_.glyph", "glyphs/acute.glyph"}},
    };
    for (const auto& kind : savedKinds) {
        const auto& test = cases[&kind - savedKinds];
        SCOPED_TRACE(test.name);
        const auto path = folder.path / (std::string("Font") + kind.extension);
        kind.write(path, fixtures::smallFontText);
        auto carrierPath = [&](const std::string& carrier) { return carrier.empty() ? path : path / carrier; };
        for (const auto& carrier : test.carriers) {
            const std::string value = "filter of " + carrier;
            ASSERT_EQ(::setxattr(carrierPath(carrier).c_str(), attribute.c_str(), value.data(), value.size(), 0), 0);
        }
        auto font = GSFont::open(path);
        font->glyphForName("A")->setColorIndex(1);
        font->save(path);
        for (const auto& carrier : test.carriers) {
            EXPECT_EQ(valueOf(carrierPath(carrier)), "filter of " + carrier) << carrier;
        }
    }
}

// A package is replaced by a new folder: the new one takes over the mode and owner of each old folder.
TEST(Saving, APackageKeepsTheModeAndOwnerOfItsFolders) {
    TemporaryFolder folder;
    const auto package = folder.path / "Font.glyphspackage";
    writePackage(package, fixtures::smallFontText);
    const bool canChown = ::geteuid() == 0;
    struct Case {
        const char* folder;
        mode_t mode;
    };
    const Case cases[] = {{"", 0750}, {"glyphs", 0701}};
    for (const auto& test : cases) {
        const auto path = package / test.folder;
        ASSERT_EQ(::chmod(path.c_str(), test.mode), 0);
        if (canChown) {
            ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
        }
    }
    auto font = GSFont::open(package);
    font->glyphForName("A")->setColorIndex(1);
    font->removeGlyph(font->glyphForName("acute"));
    font->save(package);
    EXPECT_EQ(namesOf(*GSFont::open(package)), (std::vector<std::string>{"A", "Aacute"}));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.folder);
        struct stat info {};
        ASSERT_EQ(::stat((package / test.folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, test.mode);
        if (canChown) {
            EXPECT_EQ(info.st_uid, 1234u);
            EXPECT_EQ(info.st_gid, 5678u);
        }
    }
}
