// UFO sources: read into the font model, saved back byte for byte when unchanged, and rewritten only where a
// glyph was edited.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/XMLPropertyList.hpp"
#include "host/BasicUndoManager.hpp"
#include "host/GSAnchor.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSGuide.hpp"
#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"
#include "host/ufo/UFOSource.hpp"
#include "host/ufo/UFOWriting.hpp"
#include "testing/Fixtures.hpp"
#include "testing/ReferencePython.hpp"
#include "testing/TemporaryFolder.hpp"

#include <nlohmann/json.hpp>

using namespace quorvel::host;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;
using Folder = quorvel::testing::TemporaryFolder;
using quorvel::testing::filesUnder;

void writeFiles(const fs::path& root, const Files& files) {
    for (const auto& [relative, bytes] : files) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << bytes;
    }
}

/// The files that differ between two trees, added and removed ones included.
std::vector<std::string> differences(const Files& a, const Files& b) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a) {
        auto other = b.find(name);
        if (other == b.end() || other->second != bytes) {
            names.push_back(name);
        }
    }
    for (const auto& [name, bytes] : b) {
        if (!a.count(name)) {
            names.push_back(name);
        }
    }
    return names;
}

const char* const plistHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\">\n";

std::string plistDocument(const std::string& body) {
    return plistHead + body + "</plist>\n";
}

/// A small UFO 3 with what the fixture lacks: a second layer, components, anchors, guidelines, an open contour,
/// point names, a note, a lib and kerning.
Files smallUFO3() {
    return {
        {"metainfo.plist", plistDocument("<dict>\n\t<key>creator</key>\n\t<string>org.example</string>\n"
                                         "\t<key>formatVersion</key>\n\t<integer>3</integer>\n</dict>\n")},
        {"fontinfo.plist", plistDocument("<dict>\n\t<key>familyName</key>\n\t<string>Small</string>\n"
                                         "\t<key>ascender</key>\n\t<integer>750</integer>\n"
                                         "\t<key>unitsPerEm</key>\n\t<integer>2048</integer>\n</dict>\n")},
        {"groups.plist", plistDocument("<dict>\n\t<key>public.kern1.O</key>\n\t<array>\n\t\t<string>o</string>\n"
                                       "\t</array>\n</dict>\n")},
        {"kerning.plist", plistDocument("<dict>\n\t<key>public.kern1.O</key>\n\t<dict>\n\t\t<key>o</key>\n"
                                        "\t\t<integer>-20</integer>\n\t</dict>\n</dict>\n")},
        {"lib.plist", plistDocument("<dict>\n\t<key>public.glyphOrder</key>\n\t<array>\n\t\t<string>o</string>\n"
                                    "\t\t<string>acute</string>\n\t</array>\n</dict>\n")},
        {"features.fea", "languagesystem DFLT dflt;\n"},
        {"layercontents.plist",
         plistDocument("<array>\n\t<array>\n\t\t<string>public.default</string>\n\t\t<string>glyphs</string>\n"
                       "\t</array>\n\t<array>\n\t\t<string>Sketch</string>\n\t\t<string>glyphs.S_ketch</string>\n"
                       "\t</array>\n</array>\n")},
        {"glyphs/contents.plist", plistDocument("<dict>\n\t<key>acute</key>\n\t<string>acute.glif</string>\n"
                                                "\t<key>o</key>\n\t<string>o.glif</string>\n</dict>\n")},
        {"glyphs/o.glif", R"(<?xml version="1.0" encoding="UTF-8"?>
<glyph name="o" format="2">
  <advance width="500"/>
  <unicode hex="006F"/>
  <note>
    round
  </note>
  <guideline y="250" name="middle"/>
  <anchor x="250" y="500" name="top"/>
  <outline>
    <contour identifier="c1">
      <point x="250" y="0" type="curve" smooth="yes" name="bottom"/>
      <point x="400" y="0"/>
      <point x="500" y="100"/>
      <point x="500" y="250" type="curve"/>
      <point x="250" y="500" type="line"/>
    </contour>
    <contour>
      <point x="0" y="0" type="move"/>
      <point x="50" y="50" type="line"/>
    </contour>
    <component base="acute" xOffset="100" yOffset="20"/>
  </outline>
  <lib>
    <dict>
      <key>com.example.mark</key>
      <string>é &amp; more</string>
    </dict>
  </lib>
</glyph>
)"},
        {"glyphs/acute.glif", R"(<?xml version="1.0" encoding="UTF-8"?>
<glyph name="acute" format="2">
  <advance width="200"/>
  <outline>
    <contour>
      <point x="0" y="0" type="line"/>
      <point x="100" y="100" type="line"/>
      <point x="50" y="120" type="line"/>
    </contour>
  </outline>
</glyph>
)"},
        {"glyphs.S_ketch/contents.plist",
         plistDocument("<dict>\n\t<key>o</key>\n\t<string>o.glif</string>\n</dict>\n")},
        {"glyphs.S_ketch/o.glif", R"(<?xml version="1.0" encoding="UTF-8"?>
<glyph name="o" format="2">
  <advance width="510"/>
</glyph>
)"},
    };
}

/// The font of a UFO written with `files`.
std::shared_ptr<GSFont> openWritten(const fs::path& ufo, const Files& files) {
    writeFiles(ufo, files);
    return GSFont::open(ufo);
}

/// An undo manager for `font`, for tests that undo what they did to it.
std::shared_ptr<BasicUndoManager> installUndoManager(GSFont& font) {
    auto undo = std::make_shared<BasicUndoManager>();
    font.setUndoManager(undo);
    return undo;
}

/// `name` renamed to `renamed` and a copy of `copied` put in its place under its name, as a glyph restore does.
void replaceGlyph(GSFont& font, const std::string& name, const std::string& renamed, const std::string& copied) {
    font.glyphForName(name)->setName(renamed);
    auto replacement = font.glyphForName(copied)->copy();
    replacement->setNameFast(name);
    font.addGlyph(replacement);
}

std::shared_ptr<GSPath> firstPath(const GSFont& font, std::string_view glyph) {
    return font.glyphForName(glyph)->layers().front()->paths().front();
}

} // namespace

TEST(UFO, TheFixtureOpensAndSavesBackByteForByte) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto original = filesUnder(fonts / "TestReencode-Regular.ufo");
    Folder folder;
    const auto ufo = folder.path / "TestReencode-Regular.ufo";
    writeFiles(ufo, original);

    auto font = GSFont::open(ufo);
    EXPECT_EQ(font->storageKind(), GSFont::StorageKind::ufo);
    EXPECT_EQ(font->familyName(), "Test Reencode");
    EXPECT_EQ(font->unitsPerEm(), 1000u);
    ASSERT_EQ(font->fontMasters().size(), 1u);
    EXPECT_EQ(font->fontMasters()[0]->ascenderForLayer(), 800);
    EXPECT_EQ(font->fontMasters()[0]->descenderForLayer(), -200);
    EXPECT_EQ(font->countOfGlyphs(), 6u);
    auto a = font->glyphForName("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->unicode(), "0041");
    EXPECT_EQ(font->glyphForUnicode("0043"), font->glyphForName("C"));
    auto layer = a->layers().front();
    EXPECT_TRUE(layer->isMasterLayer());
    EXPECT_EQ(layer->width(), 600);
    ASSERT_EQ(layer->paths().size(), 2u);
    EXPECT_EQ(layer->paths()[0]->countOfNodes(), 8u);
    // A closed path starts at its last node: the contour's first point.
    EXPECT_EQ(layer->paths()[0]->nodes().back()->position(), QPointF(250, 704));
    EXPECT_FALSE(layer->bezierPath().isEmpty());
    auto c = font->glyphForName("C")->layers().front()->paths().front();
    EXPECT_EQ(c->nodes().back()->position(), QPointF(583, 127));
    EXPECT_EQ(c->nodes()[2]->type(), GSNode::curve);
    EXPECT_EQ(c->nodes()[2]->connection(), GSNode::smooth);

    font->save(ufo);
    EXPECT_EQ(differences(filesUnder(ufo), original), std::vector<std::string>{});
    const auto copy = folder.path / "Copy.ufo";
    font->save(copy);
    EXPECT_EQ(differences(filesUnder(copy), original), std::vector<std::string>{});
}

// The data and images folders are the UFO's own files that the model does not hold: a save under another name
// takes them along (an image a glyph names stays there), and a save in place leaves them to whoever wrote them.
TEST(UFO, SavedUnderAnotherNameItTakesItsDataAndImages) {
    Files original = smallUFO3();
    original["data/com.example/notes.txt"] = "kept\n";
    original["images/sketch.png"] = std::string("\x89PNG\0\x01", 7);
    Folder folder;
    const auto ufo = folder.path / "Small.ufo";
    writeFiles(ufo, original);
    auto font = GSFont::open(ufo);

    const auto copy = folder.path / "Copy.ufo";
    font->save(copy);
    EXPECT_EQ(differences(filesUnder(copy), original), std::vector<std::string>{});
    EXPECT_EQ(differences(filesUnder(ufo), original), std::vector<std::string>{});

    // Now the copy's own: what changes there is not written back over.
    writeFiles(copy, {{"images/sketch.png", "redrawn"}});
    font->glyphForName("o")->layers().front()->setWidth(520);
    font->save(copy);
    EXPECT_EQ(filesUnder(copy).at("images/sketch.png"), "redrawn");

    // A link there is refused with its name, and the target gets nothing.
    fs::create_symlink("/etc/hostname", ufo / "images" / "linked.png");
    auto linked = GSFont::open(ufo);
    const auto refused = folder.path / "Refused.ufo";
    try {
        linked->save(refused);
        ADD_FAILURE() << "a link was copied";
    } catch (const FontFileError& error) {
        EXPECT_NE(std::string(error.what()).find("linked.png"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(refused));
}

// A UFO saved over another one replaces it: the other font's kerning, layers, glyphs and images stayed beside
// this font's files (and its kerning and lib were then read as this font's). Files a UFO does not hold stay, and
// so does a glyph file that no list of the other font names.
TEST(UFO, SavedOverAnotherUFOItReplacesIt) {
    Files mine = smallUFO3();
    for (const char* file : {"groups.plist", "kerning.plist", "lib.plist", "features.fea", "glyphs.S_ketch/o.glif",
                             "glyphs.S_ketch/contents.plist"}) {
        mine.erase(file);
    }
    mine["layercontents.plist"] = plistDocument(
        "<array>\n\t<array>\n\t\t<string>public.default</string>\n\t\t<string>glyphs</string>\n\t</array>\n"
        "</array>\n");
    Files theirs = smallUFO3();
    theirs["glyphs/extra.glif"] = "<glyph name=\"extra\" format=\"2\"/>\n";
    theirs["images/theirs.png"] = "png";
    theirs["README.txt"] = "kept\n";
    Folder folder;
    writeFiles(folder.path / "Mine.ufo", mine);
    writeFiles(folder.path / "Theirs.ufo", theirs);

    GSFont::open(folder.path / "Mine.ufo")->save(folder.path / "Theirs.ufo");
    Files expected = mine;
    expected["README.txt"] = "kept\n";
    expected["glyphs/extra.glif"] = theirs.at("glyphs/extra.glif");
    EXPECT_EQ(differences(filesUnder(folder.path / "Theirs.ufo"), expected), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder.path / "Theirs.ufo" / "glyphs.S_ketch")) << "the emptied layer folder is gone";
}

// A save removes only the glyph files that the lists it replaces name and the font no longer has: another version's
// glyphs, checked out while the font was open, go with its lists. A glyph file that no list names (one the designer
// put there and never committed) is not the font's: a save removed it, and nothing kept a copy. It stays, as do
// the data and images folders, other files of a glyph folder and folders no layer list names.
TEST(UFO, ASaveInPlaceRemovesOnlyTheGlyphFilesAReplacedListNames) {
    const Files original = smallUFO3();
    const Files others = {
        {"data/com.example/kept.glif", "data\n"},
        {"images/kept.png", "png"},
        {"glyphs/notes.txt", "notes\n"},
        {"glyphs.unlisted/kept.glif", "<glyph name=\"kept\" format=\"2\"/>\n"},
        {"README.txt", "readme\n"},
    };
    const Files unlisted = {
        {"glyphs/N_ew.glif", "<glyph name=\"New\" format=\"2\"/>\n"},
        {"glyphs/acute.copy.glif", original.at("glyphs/acute.glif")},
        {"glyphs/.hidden.glif", "<glyph name=\"hidden\" format=\"2\"/>\n"},
        {"glyphs.S_ketch/N_ew.glif", "<glyph name=\"New\" format=\"2\"/>\n"},
    };
    // Another version: its lists name a glyph the font does not have, and a path out of the folder.
    const Files checkedOut = {
        {"glyphs/contents.plist",
         plistDocument("<dict>\n\t<key>B</key>\n\t<string>B_.glif</string>\n\t<key>acute</key>\n\t<string>acute.glif"
                       "</string>\n\t<key>escape</key>\n\t<string>../README.txt</string>\n\t<key>o</key>\n"
                       "\t<string>o.glif</string>\n</dict>\n")},
        {"glyphs/B_.glif", "<glyph name=\"B\" format=\"2\"/>\n"},
        {"glyphs.S_ketch/contents.plist",
         plistDocument("<dict>\n\t<key>B</key>\n\t<string>B_.glif</string>\n</dict>\n")},
        {"glyphs.S_ketch/B_.glif", "<glyph name=\"B\" format=\"2\"/>\n"},
    };
    struct Case {
        const char* name;
        bool addedAfterOpening;
        bool edited;
        bool checkedOutWhileOpen;
    };
    for (const auto& test : {Case{"unchanged", false, false, false}, Case{"edited", false, true, false},
                             Case{"added while open", true, false, false},
                             Case{"another version checked out while open", true, true, true}}) {
        SCOPED_TRACE(test.name);
        Folder folder;
        const auto ufo = folder.path / "Small.ufo";
        writeFiles(ufo, original);
        writeFiles(ufo, others);
        if (!test.addedAfterOpening) {
            writeFiles(ufo, unlisted);
        }
        auto font = GSFont::open(ufo);
        if (test.addedAfterOpening) {
            writeFiles(ufo, unlisted);
        }
        if (test.checkedOutWhileOpen) {
            writeFiles(ufo, checkedOut);
        }
        if (test.edited) {
            font->glyphForName("acute")->layers().front()->setWidth(210);
        }
        font->save(ufo);

        Files expected = original;
        expected.insert(others.begin(), others.end());
        expected.insert(unlisted.begin(), unlisted.end());
        std::vector<std::string> changed;
        if (test.edited) {
            changed.push_back("glyphs/acute.glif");
        }
        EXPECT_EQ(differences(filesUnder(ufo), expected), changed);
        EXPECT_EQ(GSFont::open(ufo)->countOfGlyphs(), 2u);
    }
}

// A glyph list is another version's or anyone's text: an entry that is no file name of its folder ("../README.txt",
// "notes/kept.txt") names no glyph file, so neither a save in place nor one over that UFO removes what it points at.
TEST(UFO, AListEntryThatIsNoFileNameOfItsFolderNamesNothingASaveRemoves) {
    const Files others = {
        {"README.txt", "readme\n"},
        {"glyphs/notes/kept.txt", "notes\n"},
        {"images/kept.png", "png"},
    };
    const Files lists = {
        {"glyphs/contents.plist",
         plistDocument("<dict>\n\t<key>B</key>\n\t<string>B_.glif</string>\n\t<key>acute</key>\n\t<string>acute.glif"
                       "</string>\n\t<key>escape</key>\n\t<string>../README.txt</string>\n\t<key>image</key>\n"
                       "\t<string>../images/kept.png</string>\n\t<key>inner</key>\n\t<string>notes/kept.txt"
                       "</string>\n\t<key>o</key>\n\t<string>o.glif</string>\n\t<key>self</key>\n\t<string>."
                       "</string>\n</dict>\n")},
        {"glyphs/B_.glif", "<glyph name=\"B\" format=\"2\"/>\n"},
    };
    Folder folder;
    const auto listed = folder.path / "Listed.ufo";
    writeFiles(listed, smallUFO3());
    writeFiles(listed, others);
    writeFiles(listed, lists);
    EXPECT_EQ(ufo::UFOSource::listedGlyphFiles(listed, "glyphs"),
              (std::vector<std::string>{"glyphs/B_.glif", "glyphs/acute.glif", "glyphs/o.glif"}));

    struct Case {
        const char* name;
        bool inPlace;
    };
    for (const auto& test :
         {Case{"saved in place after the lists changed", true}, Case{"saved over a UFO with those lists", false}}) {
        SCOPED_TRACE(test.name);
        const auto ufo = folder.path / (std::string(test.name) + ".ufo");
        const auto mine = folder.path / (std::string(test.name) + " mine.ufo");
        writeFiles(test.inPlace ? ufo : mine, smallUFO3());
        auto font = GSFont::open(test.inPlace ? ufo : mine);
        writeFiles(ufo, others);
        writeFiles(ufo, lists);
        font->save(ufo);
        const auto after = filesUnder(ufo);
        for (const auto& [relative, bytes] : others) {
            EXPECT_EQ(after.count(relative) ? after.at(relative) : "(removed)", bytes) << relative;
        }
        EXPECT_FALSE(after.count("glyphs/B_.glif")) << "the listed glyph the font has not goes";
    }
}

// A glyph file that is a symbolic link (a glyph shared between fonts of one repository) stays a link: an unchanged
// save replaced it by a regular file, and an edit is written where it leads.
TEST(UFO, AGlyphFileThatIsALinkStaysALink) {
    Folder folder;
    fs::create_directories(folder.path / ".git");
    const auto ufo = folder.path / "Small.ufo";
    const Files original = smallUFO3();
    writeFiles(ufo, original);
    const auto shared = folder.path / "Shared" / "acute.glif";
    fs::create_directories(shared.parent_path());
    fs::rename(ufo / "glyphs" / "acute.glif", shared);
    fs::create_symlink("../../Shared/acute.glif", ufo / "glyphs" / "acute.glif");
    const auto before = filesUnder(ufo);

    auto font = GSFont::open(ufo);
    font->save(ufo);
    EXPECT_TRUE(fs::is_symlink(ufo / "glyphs" / "acute.glif"));
    EXPECT_EQ(differences(filesUnder(ufo), before), std::vector<std::string>{});

    font->glyphForName("acute")->layers().front()->setWidth(210);
    font->save(ufo);
    EXPECT_TRUE(fs::is_symlink(ufo / "glyphs" / "acute.glif"));
    EXPECT_EQ(GSFont::open(ufo)->glyphForName("acute")->layers().front()->width(), 210);
    EXPECT_NE(quorvel::testing::readFile(shared), original.at("glyphs/acute.glif"));

    // A link to another glyph's file is not written through: that glyph's file stays its own.
    fs::remove(ufo / "glyphs" / "acute.glif");
    fs::create_symlink("o.glif", ufo / "glyphs" / "acute.glif");
    auto sharing = GSFont::open(ufo);
    sharing->glyphForName("acute")->layers().front()->setWidth(220);
    sharing->save(ufo);
    EXPECT_FALSE(fs::is_symlink(ufo / "glyphs" / "acute.glif"));
    EXPECT_EQ(quorvel::testing::readFile(ufo / "glyphs" / "o.glif"), original.at("glyphs/o.glif"));
    auto reopened = GSFont::open(ufo);
    EXPECT_EQ(reopened->glyphForName("acute")->layers().front()->width(), 220);
    EXPECT_EQ(reopened->glyphForName("o")->layers().front()->width(), 500);
}

// contents.plist may list one file for two glyphs; each write of it went over the other's, so an edit of one
// was lost while the save reported success.
TEST(UFO, AFileListedForTwoGlyphsLosesNeitherOnSave) {
    Files shared = smallUFO3();
    shared.erase("glyphs/acute.glif");
    shared["glyphs/contents.plist"] = plistDocument("<dict>\n\t<key>acute</key>\n\t<string>o.glif</string>\n"
                                                    "\t<key>o</key>\n\t<string>o.glif</string>\n</dict>\n");
    for (const char* edited : {"o", "acute", ""}) {
        SCOPED_TRACE(edited);
        Folder folder;
        const auto ufo = folder.path / "Shared.ufo";
        writeFiles(ufo, shared);
        auto font = GSFont::open(ufo);
        if (*edited) {
            font->glyphForName(edited)->layers().front()->setWidth(999);
        }
        font->save(ufo);

        auto reopened = GSFont::open(ufo);
        for (const char* name : {"o", "acute"}) {
            ASSERT_TRUE(reopened->glyphForName(name)) << name;
            EXPECT_EQ(reopened->glyphForName(name)->layers().front()->width(), name == std::string(edited) ? 999 : 500)
                << name;
        }
        std::size_t glyphFiles = 0;
        for (const auto& [file, bytes] : filesUnder(ufo)) {
            glyphFiles += file.starts_with("glyphs/") && file.ends_with(".glif");
        }
        EXPECT_EQ(glyphFiles, 2u);
    }
}

TEST(UFO, AnEditRewritesOnlyTheGlyphFilesItTouched) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto original = filesUnder(fonts / "TestReencode-Regular.ufo");
    Folder folder;
    const auto ufo = folder.path / "Edited.ufo";
    writeFiles(ufo, original);

    auto font = GSFont::open(ufo);
    firstPath(*font, "A")->nodes()[0]->setPosition(QPointF(-7, 3.5));
    font->save(ufo);
    const auto edited = filesUnder(ufo);
    EXPECT_EQ(differences(edited, original), std::vector<std::string>{"glyphs/A_.glif"});
    // The rewritten file keeps the file's way of writing numbers, and only the moved point's line changes.
    const std::string& text = edited.at("glyphs/A_.glif");
    EXPECT_NE(text.find(R"(<point x="-7.0" y="3.5" type="line"/>)"), std::string::npos) << text;
    EXPECT_EQ(text.find(R"(x="-6.0")"), std::string::npos) << text;
    std::string expected = original.at("glyphs/A_.glif");
    expected.replace(expected.find(R"(x="-6.0" y="3.0")"), 16, R"(x="-7.0" y="3.5")");
    EXPECT_EQ(text, expected);

    auto reopened = GSFont::open(ufo);
    EXPECT_EQ(firstPath(*reopened, "A")->nodes()[0]->position(), QPointF(-7, 3.5));

    // Adding, renaming and removing glyphs: new files, the list rewritten, the old files gone.
    auto added = reopened->glyphForName("A.alt")->copy();
    added->setNameFast("Eng");
    reopened->addGlyph(added);
    reopened->glyphForName("B")->setName("B.ss01");
    reopened->removeGlyph(reopened->glyphForName("D"));
    reopened->save(ufo);
    auto files = filesUnder(ufo);
    EXPECT_TRUE(files.count("glyphs/E_ng.glif"));
    EXPECT_TRUE(files.count("glyphs/B_.ss01.glif"));
    EXPECT_FALSE(files.count("glyphs/B_.glif"));
    EXPECT_FALSE(files.count("glyphs/D_.glif"));
    EXPECT_EQ(files.at("glyphs/C_.glif"), original.at("glyphs/C_.glif"));
    auto again = GSFont::open(ufo);
    EXPECT_EQ(again->countOfGlyphs(), 6u);
    ASSERT_TRUE(again->glyphForName("Eng"));
    EXPECT_EQ(again->glyphForName("Eng")->layers().front()->paths().size(), 2u);
    EXPECT_TRUE(again->glyphForName("B.ss01"));
    EXPECT_FALSE(again->glyphForName("D"));

    // The save became the baseline: deleting the new glyph and saving again removes its file.
    again->removeGlyph(again->glyphForName("Eng"));
    again->save(ufo);
    EXPECT_FALSE(filesUnder(ufo).count("glyphs/E_ng.glif"));
    EXPECT_FALSE(GSFont::open(ufo)->glyphForName("Eng"));
}

// A renamed glyph moves to a file of its new name and takes along what the model does not hold (its note, its
// lib) and the file's way of writing numbers; a new glyph under the old name starts without its note and lib.
TEST(UFO, ARenamedGlyphKeepsItsNoteLibAndNumbers) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    auto original = filesUnder(fonts / "TestReencode-Regular.ufo");
    std::string& glif = original.at("glyphs/A_.glif");
    glif.insert(glif.find("  <outline>"), "  <note>keep me</note>\n");
    glif.insert(glif.find("</glyph>"),
                "  <lib>\n    <dict>\n      <key>com.example.kept</key>\n      <string>yes</string>\n"
                "    </dict>\n  </lib>\n");
    Folder folder;
    const auto ufo = folder.path / "Renamed.ufo";
    writeFiles(ufo, original);

    auto font = GSFont::open(ufo);
    replaceGlyph(*font, "A", "A.ss01", "D");
    font->save(ufo);
    const auto saved = filesUnder(ufo);
    ASSERT_TRUE(saved.count("glyphs/A_.ss01.glif"));
    EXPECT_TRUE(saved.count("glyphs/A_.glif")) << "the new A takes the file A gave up";
    std::string expected = original.at("glyphs/A_.glif");
    expected.replace(expected.find(R"(name="A")"), 8, R"(name="A.ss01")");
    EXPECT_EQ(saved.at("glyphs/A_.ss01.glif"), expected) << "only the name changes";
    for (const auto& [file, bytes] : saved) {
        if (file != "glyphs/A_.ss01.glif") {
            EXPECT_EQ(bytes.find("keep me"), std::string::npos) << file;
            EXPECT_EQ(bytes.find("com.example.kept"), std::string::npos) << file;
        }
    }
    auto reopened = GSFont::open(ufo);
    ASSERT_TRUE(reopened->glyphForName("A"));
    EXPECT_EQ(reopened->glyphForName("A")->layers().front()->representation(),
              reopened->glyphForName("D")->layers().front()->representation());
    EXPECT_TRUE(reopened->glyphForName("A.ss01"));
}

TEST(UFO, LayersComponentsAnchorsAndKeptElements) {
    Folder folder;
    const auto ufo = folder.path / "Small.ufo";
    const auto original = smallUFO3();
    writeFiles(ufo, original);

    auto font = GSFont::open(ufo);
    EXPECT_EQ(font->unitsPerEm(), 2048u);
    ASSERT_EQ(font->countOfGlyphs(), 2u);
    EXPECT_EQ(font->glyphAtIndex(0)->name(), "o");
    auto o = font->glyphForName("o");
    EXPECT_EQ(o->propertyList().stringAt("kernRight"), "O");
    ASSERT_EQ(o->countOfLayers(), 2u);
    auto master = o->layers()[0];
    auto sketch = o->layers()[1];
    EXPECT_TRUE(master->isMasterLayer());
    EXPECT_EQ(sketch->layerId(), "Sketch");
    EXPECT_EQ(sketch->associatedMasterId(), "public.default");
    EXPECT_EQ(sketch->width(), 510);
    ASSERT_EQ(master->paths().size(), 2u);
    EXPECT_TRUE(master->paths()[0]->closed());
    EXPECT_FALSE(master->paths()[1]->closed());
    EXPECT_EQ(master->paths()[0]->nodes().back()->userData()->stringAt("name"), "bottom");
    ASSERT_EQ(master->components().size(), 1u);
    EXPECT_EQ(master->components()[0]->componentName(), "acute");
    EXPECT_EQ(master->components()[0]->position(), QPointF(100, 20));
    EXPECT_EQ(master->anchorForName("top")->position(), QPointF(250, 500));
    ASSERT_EQ(master->guides().size(), 1u);
    EXPECT_EQ(master->guides()[0]->position(), QPointF(0, 250));

    font->save(ufo);
    EXPECT_EQ(differences(filesUnder(ufo), original), std::vector<std::string>{});

    // Rewriting o from the model keeps what the model does not hold, and reads back the same.
    master->setWidth(520);
    sketch->addAnchor(std::make_shared<GSAnchor>("sketch", QPointF(1, 2)));
    font->save(ufo);
    const auto files = filesUnder(ufo);
    EXPECT_EQ(differences(files, original), (std::vector<std::string>{"glyphs.S_ketch/o.glif", "glyphs/o.glif"}));
    const std::string& text = files.at("glyphs/o.glif");
    for (const char* kept :
         {"<note>\n    round\n  </note>", "<string>é &amp; more</string>", "identifier=\"c1\"", "name=\"bottom\"",
          "<point x=\"0\" y=\"0\" type=\"move\"/>", "<component base=\"acute\" xOffset=\"100\" yOffset=\"20\"/>",
          "<anchor x=\"250\" y=\"500\" name=\"top\"/>", "<advance width=\"520\"/>"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
    }
    auto reopened = GSFont::open(ufo);
    auto layer = reopened->glyphForName("o")->layers()[0];
    EXPECT_EQ(layer->width(), 520);
    EXPECT_EQ(layer->paths().size(), 2u);
    EXPECT_EQ(layer->components()[0]->position(), QPointF(100, 20));
    EXPECT_EQ(reopened->glyphForName("o")->layers()[1]->anchorForName("sketch")->position(), QPointF(1, 2));
    reopened->save(ufo);
    EXPECT_EQ(filesUnder(ufo), files);
}

TEST(UFO, AFormat2UFOKeepsItsAnchorContours) {
    Folder folder;
    const auto ufo = folder.path / "Old.ufo";
    const Files original = {
        {"metainfo.plist", plistDocument("<dict>\n\t<key>formatVersion</key>\n\t<integer>2</integer>\n</dict>\n")},
        {"glyphs/contents.plist", plistDocument("<dict>\n\t<key>a</key>\n\t<string>a.glif</string>\n</dict>\n")},
        {"glyphs/a.glif", R"(<?xml version="1.0" encoding="UTF-8"?>
<glyph name="a" format="1">
  <advance width="400"/>
  <unicode hex="0061"/>
  <outline>
    <contour>
      <point x="200" y="0" type="move" name="bottom"/>
    </contour>
    <contour>
      <point x="0" y="0" type="line"/>
      <point x="400" y="0" type="line"/>
      <point x="200" y="400" type="line"/>
    </contour>
  </outline>
</glyph>
)"},
    };
    writeFiles(ufo, original);
    auto font = GSFont::open(ufo);
    auto layer = font->glyphForName("a")->layers().front();
    EXPECT_EQ(layer->paths().size(), 1u);
    EXPECT_EQ(layer->anchorForName("bottom")->position(), QPointF(200, 0));
    font->save(ufo);
    EXPECT_EQ(filesUnder(ufo), original);

    layer->setWidth(410);
    font->save(ufo);
    const auto text = filesUnder(ufo).at("glyphs/a.glif");
    EXPECT_NE(text.find("type=\"move\" name=\"bottom\""), std::string::npos) << text;
    EXPECT_EQ(text.find("<anchor"), std::string::npos) << text;
    auto reopened = GSFont::open(ufo);
    EXPECT_EQ(reopened->glyphForName("a")->layers().front()->anchorForName("bottom")->position(), QPointF(200, 0));
    EXPECT_EQ(reopened->glyphForName("a")->layers().front()->width(), 410);

    // One layer only: a background has nowhere to go, and the save says so instead of dropping it.
    const auto before = filesUnder(ufo);
    layer->setBackground(layer->copy());
    try {
        font->save(ufo);
        ADD_FAILURE() << "a background was saved into a format 2 UFO";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("public.background"), std::string::npos) << error.what();
    }
    EXPECT_EQ(filesUnder(ufo), before);
}

TEST(UFO, BadSourcesAreRefusedWithTheFileAndReason) {
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"glyph file outside its folder", "glyphs/contents.plist",
         plistDocument("<dict>\n\t<key>o</key>\n\t<string>../../o.glif</string>\n</dict>\n"),
         "not a file name in the folder"},
        {"layer folder outside the UFO", "layercontents.plist",
         plistDocument("<array>\n\t<array>\n\t\t<string>public.default</string>\n\t\t<string>..</string>\n"
                       "\t</array>\n</array>\n"),
         "not a file name in the folder"},
        {"malformed glyph", "glyphs/o.glif", "<glyph name=\"o\" format=\"2\">\n<outline>\n</glyph>\n", "o.glif: line"},
        {"bad number", "glyphs/acute.glif", "<glyph name=\"acute\" format=\"2\"><advance width=\"wide\"/></glyph>",
         "is not a number"},
        {"unknown point type", "glyphs/acute.glif",
         "<glyph name=\"acute\" format=\"2\"><outline><contour><point x=\"1\" y=\"2\" type=\"spline\"/></contour>"
         "</outline></glyph>",
         "point type \"spline\""},
        {"malformed property list", "fontinfo.plist", plistDocument("<dict><key>a</key></dict>"),
         "fontinfo.plist is not a valid XML property list"},
        {"missing glyph file", "glyphs/contents.plist",
         plistDocument("<dict>\n\t<key>x</key>\n\t<string>x.glif</string>\n</dict>\n"), "x.glif is missing"},
        {"unknown format", "metainfo.plist",
         plistDocument("<dict>\n\t<key>formatVersion</key>\n\t<integer>4</integer>\n</dict>\n"), "format 4"},
        // Read as one layer, saved the one over the other.
        {"one folder for two layers", "layercontents.plist",
         plistDocument("<array>\n\t<array>\n\t\t<string>public.default</string>\n\t\t<string>glyphs</string>\n"
                       "\t</array>\n\t<array>\n\t\t<string>Sketch</string>\n\t\t<string>glyphs</string>\n"
                       "\t</array>\n</array>\n"),
         "the folder \"glyphs\" twice"},
        {"one layer name for two folders", "layercontents.plist",
         plistDocument("<array>\n\t<array>\n\t\t<string>public.default</string>\n\t\t<string>glyphs</string>\n"
                       "\t</array>\n\t<array>\n\t\t<string>public.default</string>\n\t\t<string>"
                       "glyphs.S_ketch</string>\n\t</array>\n</array>\n"),
         "the layer \"public.default\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const auto ufo = folder.path / "Bad.ufo";
        auto files = smallUFO3();
        files[c.file] = c.bytes;
        writeFiles(ufo, files);
        try {
            GSFont::open(ufo);
            ADD_FAILURE() << "opened";
        } catch (const FontFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(UFO, OnlyRegularFilesOfBoundedSizeAreRead) {
    // Each file of the UFO replaced by something that would be read for ever or fill the memory.
    enum class Kind { deviceLink, pipe, oversized };
    struct Case {
        const char* name;
        std::string file;
        Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {"glyph file linked to a device", "glyphs/o.glif", Kind::deviceLink, "not a regular file"},
        {"font info that is a pipe", "fontinfo.plist", Kind::pipe, "not a regular file"},
        {"oversized glyph list", "glyphs/contents.plist", Kind::oversized, "larger than"},
        {"oversized optional file", "features.fea", Kind::oversized, "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const auto ufo = folder.path / "Hostile.ufo";
        auto files = smallUFO3();
        files.erase(c.file);
        writeFiles(ufo, files);
        const auto target = ufo / c.file;
        switch (c.kind) {
        case Kind::deviceLink:
            fs::create_symlink("/dev/zero", target);
            break;
        case Kind::pipe:
            ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
            break;
        case Kind::oversized:
            // Sparse: no disk space is taken.
            std::ofstream(target, std::ios::binary).put(' ');
            fs::resize_file(target, GSFont::maximumFileSize + 1);
            break;
        }
        try {
            GSFont::open(ufo);
            ADD_FAILURE() << "opened";
        } catch (const FontFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
        }
    }
}

TEST(UFO, KerningGroupsFollowTheGlyphs) {
    Folder folder;
    const auto ufo = folder.path / "Groups.ufo";
    const auto original = smallUFO3();
    writeFiles(ufo, original);
    auto font = GSFont::open(ufo);
    auto alternate = font->glyphForName("o")->copy();
    alternate->setNameFast("o.alt");
    font->addGlyph(alternate);
    font->save(ufo);
    auto files = filesUnder(ufo);
    EXPECT_NE(files.at("groups.plist").find("<string>o</string>\n\t\t<string>o.alt</string>"), std::string::npos)
        << files.at("groups.plist");
    EXPECT_EQ(GSFont::open(ufo)->glyphForName("o.alt")->propertyList().stringAt("kernRight"), "O");

    font->removeGlyph(font->glyphForName("o"));
    font->removeGlyph(font->glyphForName("o.alt"));
    font->save(ufo);
    files = filesUnder(ufo);
    EXPECT_EQ(files.at("groups.plist"), plistDocument("<dict>\n\t<key>public.kern1.O</key>\n\t<array/>\n</dict>\n"));
    EXPECT_FALSE(files.count("glyphs/o.glif"));
    EXPECT_FALSE(files.count("glyphs.S_ketch/o.glif"));
    EXPECT_EQ(GSFont::open(ufo)->countOfGlyphs(), 1u);
}

// Members that are no glyphs of the font (a sparse master, a UFO thinned by another tool) stay in their groups:
// an unchanged save keeps groups.plist byte for byte, and a change of the font's glyphs keeps them too.
TEST(UFO, KerningGroupMembersThatAreNoGlyphsStay) {
    Folder folder;
    const auto ufo = folder.path / "Sparse.ufo";
    auto original = smallUFO3();
    original["groups.plist"] = plistDocument(
        "<dict>\n\t<key>public.kern1.O</key>\n\t<array>\n\t\t<string>o</string>\n\t\t<string>ograve</string>\n"
        "\t</array>\n\t<key>public.kern2.O</key>\n\t<array>\n\t\t<string>ograve</string>\n\t\t<string>o</string>\n"
        "\t</array>\n</dict>\n");
    auto font = openWritten(ufo, original);
    font->save(ufo);
    EXPECT_EQ(differences(filesUnder(ufo), original), std::vector<std::string>{});

    font->removeGlyph(font->glyphForName("o"));
    font->save(ufo);
    EXPECT_EQ(filesUnder(ufo).at("groups.plist"),
              plistDocument("<dict>\n\t<key>public.kern1.O</key>\n\t<array>\n\t\t<string>ograve</string>\n"
                            "\t</array>\n\t<key>public.kern2.O</key>\n\t<array>\n\t\t<string>ograve</string>\n"
                            "\t</array>\n</dict>\n"));
}

// A layer added and removed again (a restore and its undo) leaves the files as they were: the layer folder the
// first save made goes with its entry. A layer the UFO had when read stays even once no glyph has it.
TEST(UFO, ALayerAddedAndRemovedLeavesTheFilesAsTheyWere) {
    Folder folder;
    const auto ufo = folder.path / "Restored.ufo";
    const Files original = smallUFO3();
    auto font = openWritten(ufo, original);
    const auto undo = installUndoManager(*font);
    auto glyph = font->glyphForName("o");
    auto restored = glyph->layers().front()->copy();
    undo->beginUndoGrouping();
    glyph->setLayer(restored, "restored-layer");
    restored->setName("14 Dec 26 23:33");
    undo->endUndoGrouping();
    font->save(ufo);
    auto files = filesUnder(ufo);
    EXPECT_TRUE(files.count("glyphs.14 D_ec 26 23_33/o.glif"));
    EXPECT_NE(files.at("layercontents.plist").find("glyphs.14 D_ec 26 23_33"), std::string::npos);

    undo->undo();
    ASSERT_FALSE(glyph->layerForId("restored-layer"));
    font->save(ufo);
    EXPECT_EQ(differences(filesUnder(ufo), original), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(ufo / "glyphs.14 D_ec 26 23_33"));

    glyph->removeLayerForId("Sketch");
    font->save(ufo);
    files = filesUnder(ufo);
    EXPECT_EQ(differences(files, original),
              (std::vector<std::string>{"glyphs.S_ketch/contents.plist", "glyphs.S_ketch/o.glif"}));
    EXPECT_EQ(files.at("glyphs.S_ketch/contents.plist"), plistDocument("<dict/>\n"));
    EXPECT_EQ(files.at("layercontents.plist"), original.at("layercontents.plist"));
}

// Two backups of a glyph may share their name (a layer restored twice within a minute, or twice from the same
// version): the later one goes to a numbered UFO layer. The save failed instead, and the font could not be saved
// until the restores were undone.
TEST(UFO, BackupLayersSharingANameGoToLayersOfTheirOwn) {
    Folder folder;
    const auto ufo = folder.path / "Restored.ufo";
    auto font = openWritten(ufo, smallUFO3());
    auto o = font->glyphForName("o");
    for (const auto& [id, width] : {std::pair{"first-backup", 300}, std::pair{"second-backup", 400}}) {
        auto backup = o->layers().front()->copy();
        o->setLayer(backup, id);
        backup->setName("Sketch");
        backup->setWidth(width);
    }
    font->save(ufo);
    const auto files = filesUnder(ufo);
    EXPECT_TRUE(files.count("glyphs.S_ketch #1/o.glif"));
    EXPECT_TRUE(files.count("glyphs.S_ketch #2/o.glif"));

    auto reopened = GSFont::open(ufo);
    auto reread = reopened->glyphForName("o");
    std::map<std::string, double> widths;
    for (const auto& layer : reread->layers()) {
        widths[layer->name().value_or(layer->layerId())] = layer->width();
    }
    EXPECT_EQ(widths, (std::map<std::string, double>{
                          {"Regular", 500}, {"Sketch", 510}, {"Sketch #1", 300}, {"Sketch #2", 400}}));
    reopened->save(ufo);
    EXPECT_EQ(filesUnder(ufo), files) << "an unchanged font saves the same files";
}

// A layer's background has no room in its glif: it goes to a UFO layer of its own, the default layer's to
// "public.background" as Glyphs writes it, and reads back as the background of that layer, not as a layer. A
// background (a restored one) was dropped on save before, without a word.
TEST(UFO, ABackgroundIsSavedInABackgroundLayerAndReadBackAsTheBackground) {
    Folder folder;
    const auto ufo = folder.path / "Background.ufo";
    const Files original = smallUFO3();
    auto font = openWritten(ufo, original);
    const auto undo = installUndoManager(*font);
    auto master = font->glyphForName("o")->layers().front();
    master->setBackground(font->glyphForName("acute")->layers().front());
    font->save(ufo);
    const auto files = filesUnder(ufo);
    EXPECT_EQ(differences(files, original),
              (std::vector<std::string>{"glyphs.public.background/contents.plist", "glyphs.public.background/o.glif",
                                        "layercontents.plist"}));
    EXPECT_NE(files.at("layercontents.plist").find("<string>public.background</string>"), std::string::npos);
    EXPECT_NE(files.at("glyphs.public.background/o.glif").find("<point x=\"100\" y=\"100\" type=\"line\"/>"),
              std::string::npos);

    auto reopened = GSFont::open(ufo);
    auto o = reopened->glyphForName("o");
    ASSERT_EQ(o->countOfLayers(), 2u);
    ASSERT_TRUE(o->layers()[0]->background());
    EXPECT_EQ(o->layers()[0]->background()->paths().size(), 1u);
    EXPECT_EQ(reopened->glyphForName("acute")->countOfLayers(), 1u);
    reopened->save(ufo);
    EXPECT_EQ(filesUnder(ufo), files);

    undo->undo();
    ASSERT_FALSE(master->background());
    font->save(ufo);
    EXPECT_EQ(differences(filesUnder(ufo), original), std::vector<std::string>{});
}

// A glyph taking the name another glyph gave up in the same save (a restored glyph in its old place) takes that
// name's file, so the file changes instead of going and coming back under another name; a file name differing
// from the given-up one only in case stays refused, as a disk that ignores case sees the two as one.
TEST(UFO, AGlyphTakingAGivenUpNameTakesItsFile) {
    struct Case {
        const char* listedFile;
        const char* restoredFile;
    };
    const Case cases[] = {
        {"acute.glif", "acute.glif"},
        {"ACUTE.glif", "acute000000000000001.glif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listedFile);
        Folder folder;
        const auto ufo = folder.path / "Restored.ufo";
        Files original = smallUFO3();
        auto glif = original.extract("glyphs/acute.glif");
        glif.key() = std::string("glyphs/") + c.listedFile;
        original.insert(std::move(glif));
        original["glyphs/contents.plist"] =
            plistDocument(std::string("<dict>\n\t<key>acute</key>\n\t<string>") + c.listedFile +
                          "</string>\n\t<key>o</key>\n\t<string>o.glif</string>\n</dict>\n");
        auto font = openWritten(ufo, original);
        replaceGlyph(*font, "acute", "acute.001", "o");
        font->save(ufo);

        const auto files = filesUnder(ufo);
        EXPECT_TRUE(files.count("glyphs/acute.001.glif"));
        ASSERT_TRUE(files.count(std::string("glyphs/") + c.restoredFile));
        EXPECT_EQ(files.count(std::string("glyphs/") + c.listedFile), c.listedFile == std::string(c.restoredFile));
        EXPECT_NE(files.at("glyphs/contents.plist")
                      .find(std::string("<key>acute</key>\n\t<string>") + c.restoredFile + "</string>"),
                  std::string::npos)
            << files.at("glyphs/contents.plist");
        auto reopened = GSFont::open(ufo);
        ASSERT_TRUE(reopened->glyphForName("acute"));
        EXPECT_EQ(reopened->glyphForName("acute")->layers().front()->representation(),
                  reopened->glyphForName("o")->layers().front()->representation());
        EXPECT_EQ(reopened->glyphForName("acute.001")->layers().front()->width(), 200);
    }
}

namespace {

/// The whole numbers of a glif's coordinates and advance, each written "600.0" with `fraction` or else "600".
std::vector<std::string> wholeNumbers(std::string& glif, std::optional<bool> fraction = std::nullopt) {
    std::vector<std::string> numbers;
    for (const std::string name : {" x=\"", " y=\"", " width=\"", " xOffset=\"", " yOffset=\""}) {
        for (auto at = glif.find(name); at != std::string::npos; at = glif.find(name, at + 1)) {
            const auto start = at + name.size();
            auto end = glif.find('"', start);
            std::string number = glif.substr(start, end - start);
            if (fraction && number.find('.') == std::string::npos) {
                glif.insert(end, *fraction ? ".0" : "");
                number += *fraction ? ".0" : "";
            }
            if (number.find_first_not_of("-0123456789") == std::string::npos || number.ends_with(".0")) {
                numbers.push_back(number);
            }
        }
    }
    return numbers;
}

} // namespace

// The files a save makes (a restored glyph, a backup layer, a background) write whole numbers as the font's other
// glyph files do. They always wrote "600", so a glyph restored into a UFO that writes "600.0" differed from the
// version it came from in every number.
TEST(UFO, NewGlyphFilesWriteWholeNumbersAsTheFontsFilesDo) {
    for (const bool fraction : {true, false}) {
        SCOPED_TRACE(fraction ? "600.0" : "600");
        Files original = smallUFO3();
        for (auto& [file, bytes] : original) {
            if (file.ends_with(".glif")) {
                (void)wholeNumbers(bytes, fraction);
            }
        }
        Folder folder;
        const auto ufo = folder.path / "Restored.ufo";
        auto font = openWritten(ufo, original);
        replaceGlyph(*font, "acute", "acute.001", "o");
        auto o = font->glyphForName("o");
        auto backup = font->glyphForName("acute.001")->layers().front()->copy();
        o->setLayer(backup, "backup");
        backup->setName("Backup");
        o->layers().front()->setBackground(font->glyphForName("acute.001")->layers().front());
        font->save(ufo);

        auto files = filesUnder(ufo);
        for (const auto* made : {"glyphs/acute.glif", "glyphs.B_ackup/o.glif", "glyphs.public.background/o.glif"}) {
            SCOPED_TRACE(made);
            ASSERT_TRUE(files.count(made));
            const auto numbers = wholeNumbers(files.at(made));
            ASSERT_FALSE(numbers.empty());
            for (const auto& number : numbers) {
                EXPECT_EQ(number.ends_with(".0"), fraction) << number;
            }
        }
    }
}

// The glyph order lives in the lib beside data of other tools: a new glyph changes the order's list and no other
// byte, whatever type and layout the other values have.
TEST(UFO, AGlyphOrderChangeKeepsTheRestOfTheLibAsItWas) {
    const std::string otherValues = "  <key>com.example.date</key>\n  <date>2019-06-15T11:22:00Z</date>\n"
                                    "  <key>com.example.numbers</key>\n  <array>\n    <real>800</real>\n"
                                    "    <real>-200.5</real>\n    <real>1200000</real>\n  </array>\n"
                                    "  <key>com.example.data</key>\n  <data>\n  AAEC\n  </data>\n"
                                    "  <!-- kept by hand -->\n  <key>com.example.flag</key>\n  <true/>\n";
    struct Case {
        const char* name;
        std::string lib;
        std::string expected;
    };
    const Case cases[] = {
        {"order first",
         plistDocument("<dict>\n  <key>public.glyphOrder</key>\n  <array>\n    <string>o</string>\n"
                       "    <string>acute</string>\n  </array>\n" +
                       otherValues + "</dict>\n"),
         plistDocument("<dict>\n  <key>public.glyphOrder</key>\n  <array>\n    <string>o</string>\n"
                       "    <string>acute</string>\n    <string>grave</string>\n  </array>\n" +
                       otherValues + "</dict>\n")},
        {"order last, empty",
         plistDocument("<dict>\n" + otherValues + "  <key>public.glyphOrder</key>\n  <array/>\n</dict>\n"),
         plistDocument("<dict>\n" + otherValues +
                       "  <key>public.glyphOrder</key>\n  <array>\n    <string>acute</string>\n    <string>o</string>\n"
                       "    <string>grave</string>\n  </array>\n"
                       "</dict>\n")},
        // A key the text spells otherwise is found only by reading: the lib is written anew, its numbers as before.
        {"rewritten whole",
         plistDocument("<dict>\n\t<key>public.glyph&#79;rder</key>\n\t<array/>\n\t<key>com.example.numbers</key>\n"
                       "\t<array>\n\t\t<real>800</real>\n\t\t<real>0.25</real>\n\t</array>\n</dict>\n"),
         plistDocument("<dict>\n\t<key>public.glyphOrder</key>\n\t<array>\n\t\t<string>acute</string>\n"
                       "\t\t<string>o</string>\n\t\t<string>grave</string>\n\t</array>\n"
                       "\t<key>com.example.numbers</key>\n\t<array>\n\t\t<real>800</real>\n\t\t<real>0.25</real>\n"
                       "\t</array>\n</dict>\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const auto ufo = folder.path / "Lib.ufo";
        Files original = smallUFO3();
        original["lib.plist"] = c.lib;
        auto font = openWritten(ufo, original);
        auto grave = font->glyphForName("acute")->copy();
        grave->setNameFast("grave");
        font->addGlyph(grave);
        font->save(ufo);
        EXPECT_EQ(filesUnder(ufo).at("lib.plist"), c.expected);
        EXPECT_EQ(GSFont::open(ufo)->glyphs().back()->name(), "grave");
    }
}

// Tabs, line feeds and carriage returns in names and texts come back as they were, from our reader and from
// fontTools' and Python's: XML readers turn them into spaces in an attribute and a carriage return into a line feed
// in text, so the writers write them as character references.
TEST(UFO, TabsAndLineEndsInNamesAndTextsComeBack) {
    QUORVEL_REQUIRE_PYTHON_MODULE("fontTools.ufoLib");
    const std::string pointName = "a\tb";
    const std::string anchorName = "top\n2";
    const std::string guideName = "mid\rdle";
    const std::string glyphName = "acute\t\r\n2";
    const std::string note = "line one\r\nline two\r\n\tindented\r";
    Folder folder;
    const auto ufo = folder.path / "Escaped.ufo";
    auto original = smallUFO3();
    std::string& glif = original.at("glyphs/o.glif");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{R"(name="bottom")", R"(name="a&#9;b")"},
                                   {R"(name="top")", R"(name="top&#10;2")"},
                                   {R"(name="middle")", R"(name="mid&#13;dle")"}}) {
        glif.replace(glif.find(from), from.size(), to);
    }
    auto font = openWritten(ufo, original);
    firstPath(*font, "o")->nodes()[0]->setPosition(QPointF(401, 0));
    auto copy = font->glyphForName("acute")->copy();
    copy->setNameFast(glyphName);
    font->addGlyph(copy);
    font->save(ufo);
    const auto plist = folder.path / "note.plist";
    std::ofstream(plist, std::ios::binary) << ufo::xmlPropertyList({{"note" + note, note}});

    auto reopened = GSFont::open(ufo);
    EXPECT_TRUE(reopened->glyphForName(glyphName));
    const auto layer = reopened->glyphForName("o")->layers().front();
    EXPECT_EQ(layer->anchors().front()->name(), anchorName);
    EXPECT_EQ(plist::textForKey(layer->guides().front()->propertyList(), "name"), guideName);
    const auto point = firstPath(*reopened, "o")->nodes().back()->userData();
    ASSERT_TRUE(point);
    EXPECT_EQ(plist::textForKey(*point, "name"), pointName);
    const auto read = quorvel::XMLPropertyList::decode(quorvel::testing::readFile(plist));
    EXPECT_EQ(read, nlohmann::ordered_json({{"note" + note, note}}));

    const auto run = quorvel::testing::runReferencePython(
        fs::path(QUORVEL_SOURCE_DIR) / "host" / "tests" / "ufo_read_back.py", {ufo.string(), plist.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    auto python = nlohmann::json::parse(run.output); // not const: a missing glyph reads as null
    EXPECT_EQ(python["glyphs"][glyphName]["name"], glyphName);
    EXPECT_EQ(python["glyphs"]["o"]["points"], nlohmann::json({pointName}));
    EXPECT_EQ(python["glyphs"]["o"]["anchors"], nlohmann::json({anchorName}));
    EXPECT_EQ(python["glyphs"]["o"]["guidelines"], nlohmann::json({guideName}));
    EXPECT_EQ(python["plist"], nlohmann::json({{"note" + note, note}}));
}
