/*
 * Checks what writeProofDocument puts on disk and passes to the launcher, when it refuses to
 * write, and when isFontProoferAvailable offers a comparison. The fixture installs a launcher made
 * of lambdas over its own fields, so a test decides whether the application is found by resetting
 * a path, and in which build by rewriting a desktop entry. Tests stage short text files as fonts,
 * write a proof from them and read its JSON back through Python. One test forks a child whose
 * write is cut short. Two plain tests call FontProofer's path shortening and encoding directly.
 */
#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Quorvel/proofer/ExportProfile.hpp"
#include "Quorvel/proofer/ProofDocument.hpp"
#include "Quorvel/proofer/ProofWriter.hpp"
#include "Quorvel/proofer/tests/ProoferTestSupport.hpp"
#include "Quorvel/ui-kit/FileSystem.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSInstance.hpp"
#include "host/shell/GSApplication.hpp"
#include "testing/TemporaryFolder.hpp"
#include "testing/Values.hpp"

namespace quorvel::proofer {
namespace {

namespace fs = std::filesystem;
using proofer::testing::makeSans;
using proofer::testing::pythonJSON;

using quorvel::testing::pathOf;

class ProofWriterTest : public ::testing::Test {
protected:
    // Leaves the application findable with build 104, the lowest build the tests below accept. The
    // fonts folder is not made here, so tests can tell whether the writer created it.
    void SetUp() override {
        // The lambdas read the fields at the time of the call: after application.reset() the next
        // lookup reports nothing installed, with no new launcher needed.
        launcher = installFontProoferLauncher(FontProoferLauncher{
            [this]() -> std::optional<fs::path> { return application; },
            [this](const fs::path& app, const fs::path& document) { opened.emplace_back(app, document); }});
        fs::create_directories(folder.path / "Proofs");
        fs::create_directories(folder.path / "staging");
        writeEntry("104");
    }
    /// The application's desktop entry, giving `build` as its build number (none: no such key).
    void writeEntry(std::optional<std::string> build) {
        // Truncating replaces the whole entry, so a call without a build also drops the key an
        // earlier call wrote. `application` must still be set, since its path is dereferenced.
        std::ofstream entry(*application, std::ios::trunc);
        entry << "[Desktop Entry]\nType=Application\nName=Font Proofer\nExec=fontproofer %f\n";
        if (build) {
            // The text goes in as given, so malformed values such as "1 04" reach the code that
            // reads the entry.
            entry << fontProoferBuildKey << "=" << *build << "\n";
        }
    }

    /// An item for the definition, its staged font written with `bytes`.
    ExportItem stagedItem(ExportDefinition definition, std::int64_t index, const std::string& name) {
        const auto staged = folder.path / "staging" / name;
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the item is used. The index in the text lets a test recognise the font after the
        // move.
        std::ofstream(staged) << "font " << index;
        // The last path is just the planned destination; no file is there until writeProofDocument
        // moves the staged one.
        return {std::move(definition), index, pathOf(staged), pathOf(fontsFolder() / name)};
    }
    fs::path fontsFolder() const { return folder.path / "Proofs" / "Proofs Proof Fonts"; }
    fs::path proofFile() const { return folder.path / "Proofs" / "Sans-1a2b3c4.proof"; }

    // The text holds a line break and a slash so that the written JSON shows how each is escaped.
    // `open` is wrapped in a function because the request takes a question to ask, not a value.
    ProofDocumentRequest request(std::vector<ExportItem> items, long long tag = 0, bool open = false) {
        return {std::move(items),
                *font,
                folder.path / "Sans.glyphs",
                pathOf(proofFile()),
                pathOf(fontsFolder()),
                "Hamburgefonstiv\nline two/",
                tag,
                [open] { return open; }};
    }

    quorvel::testing::TemporaryFolder folder;
    std::shared_ptr<host::GSFont> font = makeSans();
    // Both the path the launcher answers and the file writeEntry writes. Resetting it hides the
    // application but leaves the file on disk.
    std::optional<fs::path> application = folder.path / "FontProofer.desktop";
    std::vector<std::pair<fs::path, fs::path>> opened;
    // Declared last, so it is destroyed first, while the fields that its lambdas reach through
    // `this` still exist.
    HookInstallation launcher;
};

TEST_F(ProofWriterTest, MasterAndInstanceArePairedWithTheirExportedFontsInSortedKeyOrder) {
    const auto master = font->fontMasters()[1];
    const auto instance = font->instances()[0];
    writeProofDocument(request({stagedItem(ExportDefinition::of(master), 0, "Sans-Bold-1a2b3c4-M1.otf"),
                                stagedItem(ExportDefinition::of(instance), 1, "Sans-Light-1a2b3c4-I0.otf")}));

    const auto file = proofFile();
    // Python dictionaries keep the order in which keys were read, so the list shows the order of
    // the keys in the file itself.
    EXPECT_EQ(pythonJSON(file, "list(d.keys())"), R"(["fonts", "info", "sections"])");
    EXPECT_EQ(pythonJSON(file, "d['info']"), R"({"version": 3})");
    EXPECT_EQ(pythonJSON(file, "list(d['fonts'].keys())"), R"(["default", "fontProjects", "styles"])");
    EXPECT_EQ(pythonJSON(file, "d['fonts']['default']"), "0");
    const auto project = folder.path.string() + "/Sans.glyphs";
    // The id is left out because it has no fixed value to expect; it is checked on its own further
    // down.
    EXPECT_EQ(pythonJSON(file, "[[k, v] for k, v in d['fonts']['fontProjects'][0].items() if k != 'id']"),
              R"([["familyName", "Sans"], ["filePath", ")" + project + R"("], ["type", "GlyphsFormat3"]])");
    const auto fonts = fontsFolder().string();
    // Two items give four styles: the style in the project comes first, then the exported font
    // with the same style name. A master's project style has type "source" and a family name, an
    // instance's has type "staticInstance" and none. Paths are the final ones in the fonts folder,
    // not those in staging.
    EXPECT_EQ(
        pythonJSON(file, "d['fonts']['styles']"),
        R"([{"active": true, "familyName": "Sans", "fontProjectStyle": {"active": true, "id": "m02", "project": ")" +
            project +
            R"(", "styleName": "Bold", "type": "source"}}, )"
            R"({"active": true, "familyName": "Sans", "filePath": ")" +
            fonts +
            R"(/Sans-Bold-1a2b3c4-M1.otf", "styleName": "Bold"}, )"
            R"({"active": true, "fontProjectStyle": {"active": true, "id": "fp-light", "project": ")" +
            project +
            R"(", "styleName": "Light", "type": "staticInstance"}}, )"
            R"({"active": true, "familyName": "Sans", "filePath": ")" +
            fonts + R"(/Sans-Light-1a2b3c4-I0.otf", "styleName": "Light"}])");
    EXPECT_EQ(pythonJSON(file, "d['sections']"),
              R"([{"active": true, "content": "Hamburgefonstiv\nline two/", "design": {"fontSize": 48, )"
              R"("styleArrangement": "rows"}, "layout": "styleComparison", "name": "Quorvel Comparison"}])");
    // The project's id is a UUID that nothing else repeats.
    const auto id = pythonJSON(file, "d['fonts']['fontProjects'][0]['id']");
    // 38 characters are the 36 of a UUID and the two quotes around the JSON string, which
    // substr(1, 36) cuts off again.
    EXPECT_EQ(id.size(), 38u) << id;
    const auto text = quorvel::testing::readFile(file);
    // The first and the last place where the id occurs are the same, so it occurs once.
    EXPECT_EQ(text.find(id.substr(1, 36)), text.rfind(id.substr(1, 36)));
    // A field without a value is left out, not written as null.
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    // The fonts are in the fonts folder, the staging folder is empty.
    EXPECT_EQ(quorvel::testing::readFile(fontsFolder() / "Sans-Bold-1a2b3c4-M1.otf"), "font 0");
    EXPECT_EQ(quorvel::testing::readFile(fontsFolder() / "Sans-Light-1a2b3c4-I0.otf"), "font 1");
    EXPECT_TRUE(fs::is_empty(folder.path / "staging"));
    EXPECT_TRUE(opened.empty());
}

// A proof without items still carries its project and its section, and the fonts folder is made
// although nothing moves into it.
TEST_F(ProofWriterTest, NoItemsGiveAnEmptyStyleListAndAnEmptyFontsFolder) {
    writeProofDocument(request({}));
    EXPECT_EQ(pythonJSON(proofFile(), "d['fonts']['styles']"), "[]");
    EXPECT_EQ(pythonJSON(proofFile(), "[len(d['fonts']['fontProjects']), len(d['sections'])]"), "[1, 1]");
    EXPECT_TRUE(fs::is_directory(fontsFolder()));
    EXPECT_TRUE(fs::is_empty(fontsFolder()));
}

TEST_F(ProofWriterTest, ArrangementTagZeroIsRowsAndEveryOtherTagColumns) {
    // The -1 shows that the choice depends on being zero, not on the sign.
    for (const auto& [tag, expected] : {std::pair(0LL, "\"rows\""), std::pair(1LL, "\"columns\""),
                                        std::pair(2LL, "\"columns\""), std::pair(-1LL, "\"columns\"")}) {
        // Each turn writes to the same path, so the value read next also shows that the earlier
        // proof was replaced.
        writeProofDocument(request({}, tag));
        EXPECT_EQ(pythonJSON(proofFile(), "d['sections'][0]['design']['styleArrangement']"), expected) << tag;
    }
}

TEST_F(ProofWriterTest, TemporaryFontProoferIDsMoveIntoUserDataOnlyForExportedInstances) {
    const auto exported = font->instances()[0];
    const auto other = font->instances()[2];
    // Both instances are left with just the temporary ID, but only one goes into the request.
    // Copying must therefore follow the items, not the font's list of instances.
    for (const auto& instance : {exported, other}) {
        instance->removeUserDataForKey("fpID");
        instance->setTempData("fpID", std::any(std::string("temp-" + instance->name())));
    }
    writeProofDocument(request({stagedItem(ExportDefinition::of(exported), 0, "Light.otf")}));
    EXPECT_EQ(exported->userDataForKey<std::string>("fpID"), "temp-Light");
    EXPECT_FALSE(other->userDataForKey<std::string>("fpID"));
    EXPECT_EQ(pythonJSON(proofFile(), "d['fonts']['styles'][0]['fontProjectStyle']['id']"), "\"temp-Light\"");
}

TEST_F(ProofWriterTest, AnInstanceWithoutAnyIDFailsBeforeAnythingIsWritten) {
    const auto first = font->instances()[0];
    const auto missing = font->instances()[1];
    first->removeUserDataForKey("fpID");
    first->setTempData("fpID", std::any(std::string("copied")));
    missing->removeUserDataForKey("fpID");
    // The item that fails stands in the middle: the one before it has a temporary ID to copy, the
    // one after it still has its ID in the user data. The failure thus comes after some work was
    // done.
    const auto items = std::vector{stagedItem(ExportDefinition::of(first), 0, "Light.otf"),
                                   stagedItem(ExportDefinition::of(missing), 1, "Regular.otf"),
                                   stagedItem(ExportDefinition::of(font->instances()[2]), 2, "Bold.otf")};
    try {
        // Asks for the document to be opened, so that the empty `opened` below shows the failure
        // also stops the launch.
        writeProofDocument(request(items, 0, true));
        FAIL() << "the missing ID was not reported";
    } catch (const FontProoferExportError& error) {
        EXPECT_EQ(error.kind(), FontProoferExportError::Kind::missingInstanceId);
        EXPECT_EQ(error.errorDescription(), "The instance \u201cRegular\u201d is missing a Font Proofer ID.");
        EXPECT_EQ(error.recoverySuggestion(), "Verify that the Font Proofer companion plugin is installed.");
    }
    // IDs are looked up for the items before the first write, so neither the proof nor the fonts
    // folder exists after the failure.
    EXPECT_FALSE(fs::exists(proofFile()));
    EXPECT_FALSE(fs::exists(fontsFolder()));
    EXPECT_EQ(first->userDataForKey<std::string>("fpID"), "copied"); // earlier items keep what they copied
    EXPECT_TRUE(opened.empty());
}

TEST_F(ProofWriterTest, TheDocumentOpensInFontProoferOnlyWhenAskedAndInstalled) {
    writeProofDocument(request({}, 0, true));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, folder.path / "FontProofer.desktop");
    EXPECT_EQ(opened[0].second, proofFile());
    // From here the launcher finds nothing. The second write must neither throw nor call open, so
    // the count stays at 1.
    application.reset();
    writeProofDocument(request({}, 0, true)); // not installed: the export still ends normally
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ProofWriterTest, AFailedMoveKeepsTheWrittenDocumentAndTheFontsMovedBefore) {
    auto first = stagedItem(ExportDefinition::of(font->fontMasters()[0]), 0, "A.otf");
    auto second = stagedItem(ExportDefinition::of(font->fontMasters()[1]), 1, "B.otf");
    // The item still names its staged file, so the document can be written, and the failure comes
    // when that file is to be moved.
    fs::remove(std::string(second.stageFilePath.bytes()));
    EXPECT_THROW(writeProofDocument(request({first, second})), std::filesystem::filesystem_error);
    // The document is written first and the fonts follow in item order: A.otf has arrived by the
    // time B.otf fails, and neither step is undone.
    EXPECT_TRUE(fs::exists(proofFile()));
    EXPECT_TRUE(fs::exists(fontsFolder() / "A.otf"));
}

// What a child writing a proof past a file size limit ended with.
enum class ProofWriteEnd { wrote = 10, reportedTheProofAndTheReason, reportedOtherwise, failedOtherwise, diedWriting };
// _exit leaves without static destructors or flushing stream buffers copied from the parent, and
// may be called in a signal handler. The values start at 10 so that the common exit statuses 0 and
// 1 cannot be taken for one of them.
[[noreturn]] void endProofWrite(ProofWriteEnd end) {
    ::_exit(static_cast<int>(end));
}

// The previous proof is replaced whole or not at all: a write that fails part-way (past a file size limit, as on a
// full disk) or a process that dies in the middle of it leaves the previous proof byte for byte, with its
// permissions, and the next write replaces it.
TEST_F(ProofWriterTest, AWriteThatEndsPartWayLeavesThePreviousProofAsItWas) {
    struct Case {
        const char* what;
        bool dies; // the process ends at the first byte past the limit instead of seeing an error
        ProofWriteEnd end;
    };
    const Case cases[] = {
        {"the write fails", false, ProofWriteEnd::reportedTheProofAndTheReason},
        {"the process dies", true, ProofWriteEnd::diedWriting},
    };
    const std::string previous = "the previous proof, which outlives a failed write\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The round before ended with a successful write that filled this folder. It has to go, or
        // the check below that no fonts were moved would see the old ones.
        fs::remove_all(fontsFolder());
        std::ofstream(proofFile(), std::ios::binary | std::ios::trunc) << previous;
        // Mode 0640 differs from the 0644 a new file gets under the usual mask of 022, so
        // permissions that were not carried over would show.
        fs::permissions(proofFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const auto item = stagedItem(ExportDefinition::of(font->fontMasters()[0]), 0, "A.otf");
        // Built before the fork, while no limit applies yet. The parent uses the same request
        // again afterwards, which works because the staged font has not been moved.
        const auto proof = request({item});
        // In a child of its own: the limit and the way it ends are the whole process's.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            if (c.dies) {
                // Writing past the limit raises SIGXFSZ. Leaving from the handler ends the process
                // in the middle of the write, with no exception and no cleanup by the writer.
                std::signal(SIGXFSZ, [](int) { endProofWrite(ProofWriteEnd::diedWriting); });
            } else {
                // With the signal ignored, the write past the limit returns the error EFBIG
                // instead, which the writer can report.
                std::signal(SIGXFSZ, SIG_IGN);
            }
            // Files in the child may grow to 16 bytes. A proof is longer, so its write begins but
            // cannot be completed.
            const rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // Each way out of this block ends in _exit. A child that returned or let an exception
            // through would go on running the parent's tests in a second process.
            try {
                writeProofDocument(proof);
                endProofWrite(ProofWriteEnd::wrote);
            } catch (const host::FontFileError& error) {
                // The message has to name the proof the user asked for, not just some working
                // file, and give the system's reason.
                const std::string text = error.what();
                endProofWrite(text.find(proofFile().string()) != std::string::npos &&
                                      text.find(std::strerror(EFBIG)) != std::string::npos
                                  ? ProofWriteEnd::reportedTheProofAndTheReason
                                  : ProofWriteEnd::reportedOtherwise);
            } catch (...) {
                endProofWrite(ProofWriteEnd::failedOtherwise);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // False if a signal killed the child, for example SIGXFSZ with its default action; there
        // would be no exit status to compare then.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.end));
        EXPECT_EQ(quorvel::testing::readFile(proofFile()), previous);
        EXPECT_EQ(fs::status(proofFile()).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_FALSE(fs::exists(fontsFolder())) << "the fonts are moved only after the proof is written";

        // The same request in the parent, without the limit: the interrupted attempt must not get
        // in the way of the next one.
        writeProofDocument(proof);
        EXPECT_EQ(pythonJSON(proofFile(), "d['info']"), R"({"version": 3})");
        EXPECT_EQ(fs::status(proofFile()).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // The whole folder is listed, so a working file left by the child would appear as a third
        // name, whatever it is called.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(proofFile().parent_path())) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"Proofs Proof Fonts", "Sans-1a2b3c4.proof"}))
            << "nothing of the interrupted write is left beside the proof";
    }
}

TEST_F(ProofWriterTest, AComparisonIsOfferedOnlyWithTheCompanionPlugInAndTheApplication) {
    EXPECT_FALSE(isFontProoferAvailable()); // the host has no companion plug-in
    // The entry for build 104 from SetUp is in place, so the plug-in alone turns the answer from
    // false to true.
    host::GSApplication::shared().registerClass("FontProoferCompanionPlugin", std::any(1));
    EXPECT_TRUE(isFontProoferAvailable());
    // The plug-in stays registered; now the application alone is missing.
    application.reset();
    EXPECT_FALSE(isFontProoferAvailable());
}

// Only build 104 or later reads the proofs written here; the build is a whole decimal number in the entry.
TEST_F(ProofWriterTest, AComparisonIsOfferedOnlyForBuild104OrLater) {
    host::GSApplication::shared().registerClass("FontProoferCompanionPlugin", std::any(1));
    struct Case {
        // `build` is the text in the entry, `read` the number taken from it and `offered` whether
        // that number is high enough.
        std::optional<std::string> build;
        std::optional<long long> read;
        bool offered;
    };
    // -104 is a valid number but too low, while 104.1 and "1 04" are refused whole instead of
    // being read as 104 or 1. The last value exceeds 64 bits and gives no number, not the largest
    // one.
    const Case cases[] = {
        {"104", 104, true},
        {"+250", 250, true},
        {"103", 103, false},
        {"-104", -104, false},
        {std::nullopt, std::nullopt, false},
        {"", std::nullopt, false},
        {"104.1", std::nullopt, false},
        {"1 04", std::nullopt, false},
        {"+", std::nullopt, false},
        {"99999999999999999999", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.build.value_or("(no key)"));
        // The same file changes from case to case within one process, so an answer remembered from
        // an earlier build would fail here.
        writeEntry(c.build);
        EXPECT_EQ(fontProoferBuild(*application), c.read);
        EXPECT_EQ(isFontProoferAvailable(), c.offered);
    }
}

TEST(ProofDocument, PathsInTheHomeFolderAreAbbreviated) {
    // The home folder matches whole path components: /home/anna begins with the letters of
    // /home/ann but is another folder. A slash at the end of the home makes no difference, and a
    // home of "/" or "" shortens nothing.
    const struct {
        const char* path;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/home/ann/Fonts/Sans.glyphs", "/home/ann", "~/Fonts/Sans.glyphs"},
        {"/home/ann/Fonts/Sans.glyphs", "/home/ann/", "~/Fonts/Sans.glyphs"},
        {"/home/ann", "/home/ann", "~"},
        {"/home/anna/Sans.glyphs", "/home/ann", "/home/anna/Sans.glyphs"},
        {"/srv/Sans.glyphs", "/home/ann", "/srv/Sans.glyphs"},
        {"/srv/Sans.glyphs", "/", "/srv/Sans.glyphs"},
        {"/srv/Sans.glyphs", "", "/srv/Sans.glyphs"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FontProofer::abbreviatingWithTilde(c.path, c.home), c.expected) << c.path << " in " << c.home;
    }
}

TEST_F(ProofWriterTest, ADocumentInTheHomeFolderIsWrittenWithATilde) {
    const auto home = qgetenv("HOME");
    // The project and the fonts folder both lie in the temporary folder, so making it the home
    // gives each of their paths a part to shorten.
    qputenv("HOME", folder.path.string().c_str());
    writeProofDocument(request({stagedItem(ExportDefinition::of(font->fontMasters()[0]), 0, "A.otf")}));
    // The environment belongs to the whole process, so the old value returns before Python is
    // started and other tests run.
    qputenv("HOME", home);
    EXPECT_EQ(pythonJSON(proofFile(), "[d['fonts']['fontProjects'][0]['filePath'], "
                                      "d['fonts']['styles'][0]['fontProjectStyle']['project'], "
                                      "d['fonts']['styles'][1]['filePath']]"),
              R"(["~/Sans.glyphs", "~/Sans.glyphs", "~/Proofs/Proofs Proof Fonts/A.otf"])");
}

TEST(ProofDocument, TextThatIsNotUTF8IsRefusedInsteadOfWrittenBroken) {
    FontProofer::Proof proof;
    FontProofer::Section section;
    // The byte 0xff occurs in no valid UTF-8 text, and the space after it ends the hex escape.
    section.content = "bad \xff text";
    proof.sections.push_back(section);
    EXPECT_THROW((void)FontProofer::encode(proof), std::invalid_argument);
}

} // namespace
} // namespace quorvel::proofer
