#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <QCoro/QCoroTask>

#include "DigestTestSupport.hpp"
#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/core/ScriptingInterface.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "foundation/BackgroundWork.hpp"
#include "foundation/HashedLogValue.hpp"
#include "host/GSGlyphsInfo.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/GSDocument.hpp"
#include "testing/EventLoop.hpp"
#include "testing/EventsSettled.hpp"
#include "testing/SmallFont.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::core {
namespace {

using git::testing::TemporaryRepository;
using Kind = Session::DocumentState::Kind;
using Difference = WorkingDiff::HeadDifference;

using testing::ScopedHostBuild;

using quorvel::testing::waitForEventsSettled;
using quorvel::testing::waitUntil;

bool snapshotIsAvailable(const Session& session) {
    return std::holds_alternative<FontSnapshotState::Available>(session.workingDiff()->headSnapshotState().value);
}

std::optional<git::OID> snapshotEntry(const Session& session) {
    const auto state = session.workingDiff()->headSnapshotState();
    if (const auto* available = std::get_if<FontSnapshotState::Available>(&state.value)) {
        return available->snapshot->digest.fileOID;
    }
    return std::nullopt;
}

/// Records the session's events with the document state current when each was sent.
struct EventLog {
    std::vector<std::pair<Session::Event, Kind>> events;
    explicit EventLog(Session& session) {
        QObject::connect(&session, &Session::eventDidOccur, &session, [this, &session](const Session::Event& event) {
            events.emplace_back(event, session.documentState().kind);
        });
    }
    std::vector<std::uint8_t> scopes() const {
        std::vector<std::uint8_t> result;
        for (const auto& [event, state] : events) {
            if (event.kind == Session::Event::Kind::repositoryStateDidChange) {
                result.push_back(event.scope.rawValue);
            }
        }
        return result;
    }
};

class SessionTest : public ::testing::Test {
protected:
    ScopedHostBuild build{3400};
    std::unique_ptr<TemporaryRepository> repository = std::make_unique<TemporaryRepository>();

    std::shared_ptr<host::GSDocument> committedDocument() {
        repository->write("Small.glyphs", host::fixtures::smallFontText);
        repository->commitAll("first");
        return host::GSDocument::open(repository->root() / "Small.glyphs");
    }
    static bool operational(const Session& session) {
        return session.documentState().kind == Kind::operational && snapshotIsAvailable(session) &&
               !session.isReevaluatingHeadState();
    }
};

TEST_F(SessionTest, IdsFollowCreationOrder) {
    auto a = Session::make();
    auto b = Session::make();
    auto c = Session::make();
    EXPECT_EQ(b->id(), a->id() + 1);
    EXPECT_EQ(c->id(), b->id() + 1);
}

TEST_F(SessionTest, AnUntitledDocumentHasNoFileAndItsFontFindsTheSession) {
    auto session = Session::make();
    auto document = host::GSDocument::untitled(host::GSFont::fromFileText(host::fixtures::smallFontText));
    session->link(document);
    EXPECT_EQ(session->documentState().kind, Kind::unknown); // applied on a later turn
    ASSERT_TRUE(waitUntil([&] { return session->documentState().kind == Kind::noFile; }));
    EXPECT_EQ(session->coordinator(), nullptr);
    EXPECT_EQ(sessionOfFont(*document->font()), session);
    // The slot does not keep the session alive.
    const auto font = document->font();
    session.reset();
    EXPECT_EQ(sessionOfFont(*font), nullptr);
}

TEST_F(SessionTest, AFolderWithoutRepositoryBecomesOperationalOnceOneIsMadeAndReconfigured) {
    TemporaryRepository folder(false);
    folder.write("Small.glyphs", host::fixtures::smallFontText);
    auto document = host::GSDocument::open(folder.root() / "Small.glyphs");
    auto session = Session::make();
    EventLog log(*session);
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return session->documentState().kind == Kind::noRepository; }));
    EXPECT_TRUE(log.events.empty());

    folder.git("init -q");
    QCoro::waitFor(session->reconfigure());
    EXPECT_EQ(session->documentState().kind, Kind::operational);
    ASSERT_NE(session->coordinator(), nullptr);
    ASSERT_EQ(log.events.size(), 1u);
    // didOpenRepository is sent before the state changes.
    EXPECT_EQ(log.events[0].first.kind, Session::Event::Kind::didOpenRepository);
    EXPECT_EQ(log.events[0].second, Kind::noRepository);

    // A repository without commits: zero, every glyph unknown.
    ASSERT_TRUE(waitUntil([&] {
        return std::holds_alternative<FontSnapshotState::Zero>(session->workingDiff()->headSnapshotState().value);
    }));
    EXPECT_EQ(session->workingDiff()->headDifference(*document->font()->glyphForName("A")), Difference::unknown);

    // While the repository stays valid, reconfiguring changes nothing and sends nothing.
    const auto coordinator = session->coordinator();
    QCoro::waitFor(session->reconfigure());
    EXPECT_EQ(session->coordinator(), coordinator);
    EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(SessionTest, ARepositoryThatWentAwayIsDroppedAtTheNextReconfiguration) {
    auto session = Session::make();
    int changes = 0;
    QObject::connect(session.get(), &Session::coordinatorDidChange, [&] { ++changes; });
    const auto document = committedDocument();
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return operational(*session); }));
    EXPECT_EQ(changes, 1);

    // Whether a reading handle is still open (and finds no HEAD) or a new one fails to open, the answer is the same.
    std::filesystem::remove_all(repository->root() / ".git");
    QCoro::waitFor(session->reconfigure());
    EXPECT_EQ(session->documentState().kind, Kind::noRepository);
    EXPECT_EQ(session->coordinator(), nullptr);
    EXPECT_EQ(changes, 2);
    QCoro::waitFor(session->reconfigure());
    EXPECT_EQ(changes, 2);
}

TEST_F(SessionTest, TheWorkingDiffFollowsEditsAndACommit) {
    auto document = committedDocument();
    auto session = Session::make();
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return operational(*session); }));
    const auto& font = *document->font();
    auto& diff = *session->workingDiff();
    const auto glyph = [&](const char* name) { return diff.headDifference(*font.glyphForName(name)); };
    const auto layer = [&](const char* name, const char* id) {
        return diff.headDifference(*font.glyphForName(name)->layerForId(id));
    };
    EXPECT_EQ(glyph("A"), Difference::unmodified);
    EXPECT_EQ(layer("A", "m01"), Difference::unmodified);

    font.glyphForName("A")->layerForId("m01")->setWidth(777);
    auto added = font.glyphForName("acute")->copy();
    added->setName("acute.alt");
    document->font()->addGlyph(added);
    const struct {
        const char* glyph;
        const char* layer;
        Difference expected;
    } edited[] = {
        {"A", nullptr, Difference::modified},      {"A", "m01", Difference::modified},
        {"A", "m02", Difference::unmodified},      {"acute", nullptr, Difference::unmodified},
        {"acute.alt", nullptr, Difference::added}, {"acute.alt", "m01", Difference::added},
    };
    for (const auto& row : edited) {
        EXPECT_EQ(row.layer ? layer(row.glyph, row.layer) : glyph(row.glyph), row.expected)
            << row.glyph << " " << (row.layer ? row.layer : "");
    }

    // Committed and announced: the snapshot moves to the new entry and the edits are unmodified.
    const auto before = snapshotEntry(*session);
    document->save();
    repository->commitAll("edits");
    session->coordinator()->signalStateChange(UpdateScope::commit());
    ASSERT_TRUE(waitUntil([&] { return operational(*session) && snapshotEntry(*session) != before; }));
    for (const auto& row : edited) {
        EXPECT_EQ(row.layer ? layer(row.glyph, row.layer) : glyph(row.glyph), Difference::unmodified)
            << row.glyph << " " << (row.layer ? row.layer : "");
    }
}

// A collaborator's commit brought in while the font is open (as a pull does): the document reads the file again,
// the session compares the new font with the new HEAD, and no glyph shows as modified; a save keeps the change.
TEST_F(SessionTest, APullWhileTheFontIsOpenShowsNoModifiedGlyphAndASaveKeepsIt) {
    auto document = committedDocument();
    auto session = Session::make();
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return operational(*session); }));
    const auto opened = document->font();
    const auto before = snapshotEntry(*session);

    auto moved = host::fixtures::smallFontText;
    moved.replace(moved.find("(500,0,l)"), 9, "(430,0,l)");
    repository->git("checkout -q -b collaborator");
    repository->write("Small.glyphs", moved);
    repository->commitAll("collaborator moves a node of A");
    repository->git("checkout -q main");
    repository->git("merge -q --ff-only collaborator");
    // The application stays active: the font read again brings the new HEAD with it.
    ASSERT_TRUE(waitUntil([&] {
        return document->font() != opened && !document->isCheckingFilesOnDisk() && operational(*session) &&
               snapshotEntry(*session) != before && sessionOfFont(*document->font()) == session;
    }));
    const auto& font = *document->font();
    for (const auto& glyph : font.glyphs()) {
        EXPECT_EQ(session->workingDiff()->headDifference(*glyph), Difference::unmodified) << *glyph->name();
        for (const auto& layer : glyph->layers()) {
            EXPECT_EQ(session->workingDiff()->headDifference(*layer), Difference::unmodified) << *glyph->name();
        }
    }
    EXPECT_FALSE(document->isDocumentEdited());

    document->save();
    EXPECT_EQ(repository->git("status --porcelain"), "");
    // An edit of another glyph saves that edit alone.
    font.glyphForName("acute")->layerForId("m01")->setWidth(321);
    document->save();
    const auto diff = repository->git("diff -U0");
    EXPECT_NE(diff.find("+width = 321;"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("0,0,l)"), std::string::npos) << diff;
}

/// Collects the session's log lines while it lives.
class SessionLogLines {
public:
    SessionLogLines() {
        QLoggingCategory::setFilterRules("org.quorvel.Quorvel.Session.info=true");
        lines_ = &lines;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (context.category && std::string_view(context.category) == "org.quorvel.Quorvel.Session") {
                lines_->push_back(text.toStdString());
            }
        });
    }
    ~SessionLogLines() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        lines_ = nullptr;
    }
    std::size_t count(std::string_view part) const {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    std::vector<std::string> lines;

private:
    static inline std::vector<std::string>* lines_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

/// Holds every open of a folder below `held` back until release() (a slow or network file system), then opens as
/// usual; other folders open at once. A watchdog lets the opens go on after half a minute, so an open on the main
/// thread fails the test instead of hanging it.
class HeldRepositoryOpens : public Session::RepositoryOpener {
public:
    explicit HeldRepositoryOpens(std::filesystem::path held) : held_(std::move(held)) {}
    std::shared_ptr<git::Repository> open(const AbsoluteFilePath& folder) const override {
        const auto below = std::filesystem::path(folder.string()).lexically_relative(held_);
        if (!below.empty() && *below.begin() != "..") {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(30), [this] { return isReleased_; });
        }
        return git::Repository::open(folder);
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            isReleased_ = true;
        }
        released_.notify_all();
    }

private:
    std::filesystem::path held_;
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    bool isReleased_ = false;
};

// Opening a repository can block for long (a slow or network file system): the window keeps answering meanwhile,
// and an apply that came later wins over the slow open's answer.
TEST_F(SessionTest, ASlowRepositoryOpenLeavesTheEventLoopAnsweringAndALaterApplyWins) {
    struct Case {
        const char* name;
        bool savedElsewhereMeanwhile;
        Kind settled;
    };
    for (const auto& c :
         {Case{"left alone", false, Kind::operational}, Case{"saved elsewhere meanwhile", true, Kind::noRepository}}) {
        SCOPED_TRACE(c.name);
        repository = std::make_unique<TemporaryRepository>();
        const auto document = committedDocument();
        SessionLogLines log;
        const auto held = std::make_shared<HeldRepositoryOpens>(repository->root());
        const auto installation = Session::installRepositoryOpener(held);
        auto session = Session::make();
        session->link(document);
        ASSERT_TRUE(waitUntil([&] { return session->documentFileURL().has_value(); })); // the apply has begun
        bool answered = false;
        QTimer::singleShot(0, session.get(), [&] { answered = true; });
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        EXPECT_EQ(session->documentState().kind, Kind::unknown) << "the open is still held";

        QTemporaryDir outside;
        if (c.savedElsewhereMeanwhile) {
            document->saveToURL(std::filesystem::path(outside.path().toStdString()) / "Small.glyphs", false);
            ASSERT_TRUE(waitUntil([&] { return session->documentState().kind == Kind::noRepository; }));
        }
        held->release();
        ASSERT_TRUE(waitUntil([&] {
            return c.savedElsewhereMeanwhile ? log.count("overtaken") == 1 : operational(*session);
        })) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(session->documentState().kind, c.settled);
        EXPECT_EQ(session->coordinator() != nullptr, c.settled == Kind::operational);
        EXPECT_EQ(log.count("did open Git repository"), c.savedElsewhereMeanwhile ? 0u : 1u);
    }
}

// The application becoming active as the window opens asks for a reconfiguration before the link's own apply has
// run: the file is configured once, and no line names the file, its folder or the document in the clear.
TEST_F(SessionTest, ADocumentIsConfiguredOnceAndItsPathsAreLoggedHashed) {
    const auto document = committedDocument();
    SessionLogLines log;
    auto session = Session::make();
    session->link(document);
    QCoro::waitFor(session->reconfigure());
    ASSERT_TRUE(waitUntil([&] { return operational(*session); }));
    QCoro::waitFor(session->reconfigure()); // valid: nothing is configured again
    EXPECT_EQ(log.count("configuring for document"), 1u) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(log.count("did open Git repository"), 1u);
    const auto folder = repository->root().filename().string();
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.find("Small"), std::string::npos) << line;
        EXPECT_EQ(line.find(folder), std::string::npos) << line;
        if (line.find("document") != std::string::npos || line.find(" at ") != std::string::npos) {
            EXPECT_NE(line.find("<hash:"), std::string::npos) << line;
        }
    }
    session->link(nullptr);
    EXPECT_EQ(log.count("configuring for document"), 2u); // unlinked: once more, without file
}

// Two files of one name in different folders are two documents in the log: each is named by its path's hash.
TEST_F(SessionTest, DocumentsAreLoggedByTheHashOfTheirFilePath) {
    TemporaryRepository otherFolder(false);
    otherFolder.write("Small.glyphs", host::fixtures::smallFontText);
    const auto documents = {committedDocument(), host::GSDocument::open(otherFolder.root() / "Small.glyphs")};
    SessionLogLines log;
    for (const auto& document : documents) {
        auto session = Session::make();
        session->link(document);
        const auto hash = log::hashed(document->fileURL()->string());
        EXPECT_EQ(log.count("linking to document " + hash), 1u) << ::testing::PrintToString(log.lines);
        session->link(nullptr);
    }
}

// A glyph deleted from the open font keeps its committed look; one in neither font shows its character.
TEST_F(SessionTest, AGlyphIconFallsBackToTheHeadSnapshot) {
    const auto document = committedDocument();
    auto session = Session::make();
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return operational(*session); }));
    const auto font = document->font();
    const auto before = glyphIcon("A", *font, {});
    font->removeGlyph(font->glyphForName("A"));
    ASSERT_FALSE(font->glyphForName("A"));
    const auto after = glyphIcon("A", *font, {});
    ASSERT_TRUE(before && after);
    EXPECT_FALSE(after->isCharacterIcon);
    EXPECT_EQ(after->image.pixmap(32).toImage(), before->image.pixmap(32).toImage());
    session.reset(); // no session, no snapshot: the character
    const auto character = glyphIcon("A", *font, {});
    ASSERT_TRUE(character);
    EXPECT_TRUE(character->isCharacterIcon);
}

TEST_F(SessionTest, SignalsOfOneIntervalFormOneEventAndOnlyACommitRereadsHead) {
    auto document = committedDocument();
    auto session = Session::make();
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return operational(*session); }));
    EventLog log(*session);
    std::vector<bool> rereading;
    QObject::connect(session.get(), &Session::eventDidOccur, session.get(),
                     [&](const Session::Event&) { rereading.push_back(session->isReevaluatingHeadState()); });

    // A write holds the coordinator's queue, so the re-read a commit starts is still running when its event is
    // delivered (a re-read that ends first is rightly reported as over).
    std::promise<void> started;
    std::promise<void> release;
    auto hold = session->coordinator()->queue().write([&, go = release.get_future().share()](git::Repository&) {
        started.set_value();
        go.wait();
    });
    started.get_future().wait();
    session->coordinator()->signalStateChange(UpdateScope::commit());
    session->coordinator()->signalStateChange(UpdateScope::index());
    const bool delivered = waitUntil([&] { return log.events.size() == 1; });
    release.set_value();
    hold.waitForFinished();
    ASSERT_TRUE(delivered);
    ASSERT_TRUE(waitUntil([&] { return operational(*session); }));
    session->coordinator()->signalStateChange(UpdateScope::index());
    session->coordinator()->signalStateChange(UpdateScope::index());
    ASSERT_TRUE(waitUntil([&] { return log.events.size() == 2; }));
    EXPECT_EQ(log.scopes(), (std::vector<std::uint8_t>{3, 2}));
    EXPECT_EQ(rereading, (std::vector<bool>{true, false}));
}

// An older re-read that ends after a newer one started leaves the newer one's handle alone: the session still
// knows the newer one runs (it waits here behind a write that holds the coordinator's queue).
TEST_F(SessionTest, AnOlderHeadRereadEndingLateKeepsTheNewerOnesHandle) {
    auto document = committedDocument();
    auto session = Session::make();
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return operational(*session); }));
    const auto coordinator = session->coordinator();

    session->reevaluateHeadState(); // the older one
    // It has ended; its ending is not yet delivered.
    BackgroundWork::shared().pool(BackgroundPool::git).waitForDone();
    std::promise<void> started;
    std::promise<void> release;
    auto hold = coordinator->queue().write([&, go = release.get_future().share()](git::Repository&) {
        started.set_value();
        go.wait();
    });
    started.get_future().wait();
    session->reevaluateHeadState(); // the newer one: its HEAD lookup waits behind the write
    // The older one's ending was posted before its work ended: deliver it now (the pools are not idle, the newer
    // one waits behind the write).
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(session->isReevaluatingHeadState());
    release.set_value();
    hold.waitForFinished();
    EXPECT_TRUE(waitUntil([&] { return !session->isReevaluatingHeadState(); }));
    EXPECT_TRUE(operational(*session));
}

// A HEAD re-read that fails logs the failure's own reason, not the name of the wrapper it crossed threads in.
TEST_F(SessionTest, AFailingHeadRereadLogsItsReason) {
    auto document = committedDocument();
    auto session = Session::make();
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return operational(*session); }));
    // HEAD names a branch whose file holds no commit id.
    const auto gitFolder = repository->root() / ".git";
    std::ofstream(gitFolder / "HEAD") << "ref: refs/heads/broken\n";
    std::ofstream(gitFolder / "refs" / "heads" / "broken") << "no commit id\n";
    SessionLogLines log;
    session->reevaluateHeadState();
    ASSERT_TRUE(waitUntil([&] { return !session->isReevaluatingHeadState(); }));
    const auto failure = std::find_if(log.lines.begin(), log.lines.end(), [](const std::string& line) {
        return line.find("reevaluating HEAD state failed:") != std::string::npos;
    });
    ASSERT_NE(failure, log.lines.end()) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(failure->find("std::exception"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("broken"), std::string::npos) << *failure;
}

TEST_F(SessionTest, EditedStateIsAnnouncedOncePerChangeUntilUnlinked) {
    auto document = committedDocument();
    int posts = 0;
    auto& center = host::NotificationCenter::defaultCenter();
    const auto observer = center.addObserver(std::string(Session::documentEditingStateDidChangeNotification), nullptr,
                                             [&](const host::Notification& notification) {
                                                 const auto* object =
                                                     std::any_cast<host::GSDocument*>(&notification.object);
                                                 EXPECT_TRUE(object && *object == document.get());
                                                 ++posts;
                                             });
    auto session = Session::make();
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return posts == 1; })); // the first evaluation always posts
    document->updateChangeCount();
    document->updateChangeCount();
    EXPECT_TRUE(waitUntil([&] { return posts >= 2; }));
    ASSERT_TRUE(waitForEventsSettled()); // a second post for the second change would have come by now
    EXPECT_EQ(posts, 2);
    document->save();
    EXPECT_TRUE(waitUntil([&] { return posts >= 3; }));
    ASSERT_TRUE(waitForEventsSettled());
    EXPECT_EQ(posts, 3);

    // Unlinked, and then gone: the document's changes reach the session no more.
    session->link(nullptr);
    document->updateChangeCount();
    ASSERT_TRUE(waitForEventsSettled());
    EXPECT_EQ(posts, 3);
    session->link(document);
    session.reset();
    document->save();
    ASSERT_TRUE(waitForEventsSettled());
    EXPECT_EQ(posts, 3);
    center.removeObserver(observer);
}

TEST_F(SessionTest, LoadingARecordWithoutRepositoryFailsAndShowsProgressMeanwhile) {
    auto session = Session::make();
    auto document = host::GSDocument::untitled(host::GSFont::fromFileText(host::fixtures::smallFontText));
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return session->documentState().kind == Kind::noFile; }));
    std::vector<bool> idle;
    auto subscription =
        session->status()->subscribe([&](const Status::State& state) { idle.push_back(state.isIdle()); });
    // The alert has no window to sit on: it runs modal until dismissed.
    QTimer::singleShot(0, [] {
        if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            alert->done(QMessageBox::Ok);
        }
    });
    const bool loaded = QCoro::waitFor(session->loadAndRepresentRecord(Record{}));
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(session->activeVersion().value());
    EXPECT_EQ(idle, (std::vector<bool>{true, false, true}));
}

} // namespace
} // namespace quorvel::core

namespace quorvel::core {
namespace {

/// A write that holds the coordinator's queue from its construction until letGo(), at the latest until it ends
/// (an assertion that ends a test early would otherwise leave the queue waiting for ever).
class HeldWrite {
public:
    explicit HeldWrite(GitCoordinator& coordinator) {
        std::promise<void> entered;
        held_ = coordinator.queue().write([&entered, released = released_](git::Repository&) {
            entered.set_value();
            released.wait();
        });
        entered.get_future().wait();
    }
    ~HeldWrite() { letGo(); }
    void letGo() {
        if (!isReleased_) {
            isReleased_ = true;
            release_.set_value();
            held_.waitForFinished();
        }
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    bool isReleased_ = false;
    QFuture<void> held_;
};

// Two versions of Small.glyphs: the second widens A and gives acute the label colour 5; the open document adds
// the glyph "new".
class SessionVersionsTest : public SessionTest {
protected:
    std::shared_ptr<host::GSDocument> document;
    std::shared_ptr<Session> session = Session::make();
    std::vector<Record> records;

    void SetUp() override {
        repository->write("Small.glyphs", host::fixtures::smallFontText);
        repository->commitAll("first");
        auto second = host::fixtures::smallFontText;
        second.replace(second.find("width = 500;"), 12, "width = 520;");
        second.insert(second.find("glyphname = acute;"), "color = 5;\n");
        repository->write("Small.glyphs", second);
        repository->commitAll("second");
        document = host::GSDocument::open(repository->root() / "Small.glyphs");
        auto added = document->font()->glyphForName("acute")->copy();
        added->setName("new");
        document->font()->addGlyph(added);
        session->link(document);
        ASSERT_TRUE(waitUntil([&] { return operational(*session); }));
        records =
            session->coordinator()->loadRecords(*RelativeFilePath::checked("Small.glyphs"), std::nullopt, 10).result();
        ASSERT_EQ(records.size(), 2u); // newest first
        session->setRecords(records);
    }
    bool activate(const Record& record) { return QCoro::waitFor(session->loadAndRepresentRecord(record)); }
    std::shared_ptr<host::GSLayer> layer(const char* glyph, const char* id = "m01") {
        return document->font()->glyphForName(glyph)->layerForId(id);
    }
};

TEST_F(SessionVersionsTest, ComparisonInformationIsCachedPerLayerUntilTheVersionChanges) {
    EXPECT_EQ(session->comparisonInfo(layer("A")).first, nullptr); // no active version yet
    ASSERT_TRUE(activate(records[1]));
    EXPECT_EQ(session->activeVersion().value()->record, records[1]);
    const auto [info, changed] = session->comparisonInfo(layer("A"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(changed);
    EXPECT_EQ(info->compGlyph->name(), "A");
    EXPECT_EQ(info->compLayer->layerId(), "m01");
    EXPECT_EQ(info->compLayer->width(), 500);
    EXPECT_EQ(session->comparisonInfo(layer("A")), std::pair(info, false));

    // A glyph the version lacks: information without glyph and layer, cached like any other.
    const auto [missing, _] = session->comparisonInfo(layer("new"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->compGlyph, nullptr);
    EXPECT_EQ(missing->compLayer, nullptr);
    EXPECT_EQ(session->comparisonInfo(layer("new")).first, missing);

    // A glyph renamed in the open font is found in the version by its code point.
    document->font()->glyphForName("Aacute")->setName("Aacute.ss01");
    const auto [renamed, unchanged] = session->comparisonInfo(layer("Aacute.ss01"));
    ASSERT_TRUE(renamed && renamed->compGlyph);
    EXPECT_EQ(renamed->compGlyph->name(), "Aacute");
    EXPECT_FALSE(unchanged);

    ASSERT_TRUE(activate(records[0]));
    const auto [next, changedAgain] = session->comparisonInfo(layer("A"));
    EXPECT_TRUE(changedAgain);
    EXPECT_NE(next, info);
    EXPECT_EQ(next->compLayer->width(), 520);
    EXPECT_FALSE(session->comparisonInfo(layer("A")).second);

    // The information does not keep the session alive.
    const std::weak_ptr<Session> weak = session;
    session.reset();
    EXPECT_TRUE(weak.expired());
}

// A version's font is released as soon as nothing holds it, without waiting for the event loop's deferred
// deletions (which no outer loop may ever run).
TEST_F(SessionVersionsTest, AVersionsFontIsReleasedOnceNothingHoldsIt) {
    ASSERT_TRUE(activate(records[1]));
    std::weak_ptr<host::GSFont> older;
    session->activeVersion().value()->font.withValue(
        [&](const host::GSFont& font) { older = font.glyphForName("A")->font(); });
    ASSERT_FALSE(older.expired());
    const auto coordinator = session->coordinator();
    session->link(nullptr); // no active version any more
    GitCoordinator::recordFontCache().empty();
    // The loading's promise, on the queue's thread, lets go of its copy of the result only when that thread has
    // finished with the operation, which may be after the awaiting code resumed.
    coordinator->queue().waitUntilIdle();
    BackgroundWork::shared().pool(BackgroundPool::git).waitForDone();
    EXPECT_TRUE(older.expired());
}

// The designer asks for one version and at once for another: the first load, held on the coordinator's queue by a
// write until the second has finished, ends last and must not take the place of the version asked for last.
TEST_F(SessionVersionsTest, TheLastRequestedVersionStaysActiveWhenAnEarlierLoadEndsLater) {
    GitCoordinator::recordFontCache().empty();
    const auto coordinator = session->coordinator();
    (void)coordinator->cachedFont(records[0].id()); // the second load is served from the cache, past the queue
    HeldWrite hold(*coordinator);

    auto first = session->loadAndRepresentRecord(records[1]);
    auto second = session->loadAndRepresentRecord(records[0]);
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    ASSERT_TRUE(session->activeVersion().value());
    EXPECT_EQ(session->activeVersion().value()->record.commit.summary, "second");
    std::vector<Record> seen;
    auto subscription = session->activeVersion().subscribe([&](const std::optional<Version>& version) {
        if (version) {
            seen.push_back(version->record);
        }
    });
    seen.clear(); // the value current at subscription
    hold.letGo();
    EXPECT_FALSE(QCoro::waitFor(std::move(first))) << "a superseded load reports that it changed nothing";
    ASSERT_TRUE(session->activeVersion().value());
    EXPECT_EQ(session->activeVersion().value()->record.commit.summary, "second");
    EXPECT_TRUE(seen.empty()) << "the list is not told of the older version";
    EXPECT_TRUE(session->status()->state().isIdle()) << "both progress entries ended";
}

// "Save As" into a folder outside the repository: the versions, the compared version and the HEAD snapshot of the
// repository left behind answer for the file no more, so badges, tabs of changed glyphs and scripts say nothing.
TEST_F(SessionVersionsTest, SavingOutsideTheRepositoryForgetsWhatCameFromIt) {
    ASSERT_TRUE(activate(records[1]));
    layer("A")->setWidth(777);
    auto& diff = *session->workingDiff();
    const auto& font = *document->font();
    ASSERT_EQ(diff.headDifference(*font.glyphForName("A")), Difference::modified);
    QTemporaryDir outside;
    document->saveToURL(std::filesystem::path(outside.path().toStdString()) / "Small.glyphs", false);
    ASSERT_TRUE(waitUntil([&] { return session->documentState().kind == Kind::noRepository; }));

    EXPECT_TRUE(session->records().empty());
    const auto scripted = QuorvelInterface::availableRecordsForFont(font);
    ASSERT_TRUE(scripted);
    EXPECT_TRUE(scripted->empty()) << "the scripts' version list";
    EXPECT_FALSE(session->activeVersion().value());
    EXPECT_TRUE(std::holds_alternative<FontSnapshotState::Unavailable>(diff.headSnapshotState().value));
    struct Case {
        const char* glyph;
        const char* layer;
    };
    for (const auto& c : {Case{"A", nullptr}, Case{"A", "m01"}, Case{"new", nullptr}, Case{"acute", nullptr}}) {
        SCOPED_TRACE(std::string(c.glyph) + " " + (c.layer ? c.layer : ""));
        const auto glyph = font.glyphForName(c.glyph);
        EXPECT_EQ(c.layer ? diff.headDifference(*glyph->layerForId(c.layer)) : diff.headDifference(*glyph),
                  Difference::unknown);
    }
}

// A HEAD re-read of the repository left behind, still waiting on its queue when the file is saved elsewhere, finds
// the HEAD entry after the move: it must not bring the old snapshot back.
TEST_F(SessionVersionsTest, AHeadRereadOfTheRepositoryLeftBehindSettlesNothingAfterTheMove) {
    const auto coordinator = session->coordinator();
    HeldWrite hold(*coordinator);
    session->reevaluateHeadState(); // its HEAD lookup waits behind the write
    ASSERT_TRUE(waitUntil([] { return BackgroundWork::shared().pool(BackgroundPool::git).activeCount() > 0; }));
    QTemporaryDir outside;
    document->saveToURL(std::filesystem::path(outside.path().toStdString()) / "Small.glyphs", false);
    ASSERT_TRUE(waitUntil([&] { return session->documentState().kind == Kind::noRepository; }));
    hold.letGo();
    BackgroundWork::shared().pool(BackgroundPool::git).waitForDone(); // the re-read has ended
    coordinator->queue().waitUntilIdle();
    EXPECT_TRUE(
        std::holds_alternative<FontSnapshotState::Unavailable>(session->workingDiff()->headSnapshotState().value))
        << session->workingDiff()->headSnapshotState().description();
}

TEST_F(SessionVersionsTest, AlignmentsAreKeptPerGlyphTemporaryOnesFirst) {
    const auto standard = LayerAlignment::layout(Preferences::shared().defaultLayoutAlignment());
    const auto stored = LayerAlignment::offset(12, LayoutAnchor::center);
    const auto temporary = LayerAlignment::offset(-3, LayoutAnchor::leading);
    EXPECT_EQ(session->layerAlignment(*layer("A")), standard);
    session->setLayerAlignment(stored, *layer("A"), false);
    EXPECT_EQ(session->layerAlignment(*layer("A", "m02")), stored); // every layer of the glyph
    session->setLayerAlignment(temporary, *layer("A"), true);
    EXPECT_EQ(session->layerAlignment(*layer("A")), temporary);
    EXPECT_EQ(session->layerAlignment(*layer("acute")), standard); // other glyphs keep the default
    session->setLayerAlignment(std::nullopt, *layer("A"), true);
    EXPECT_EQ(session->layerAlignment(*layer("A")), stored);
}

TEST_F(SessionVersionsTest, ColourLabelsComeFromLaterChangesElseFromHead) {
    const auto& labels = host::GSGlyphsInfo::labelColors();
    FontChangeset second;
    second.glyphs["A"] = {{FontChangeset::Status::modified, FontChangeset::Color(0)},
                          {{LayerID("m01"), {FontChangeset::Status::modified, FontChangeset::Color(2)}}}};
    second.glyphs["Aacute"] = {{FontChangeset::Status::modified, FontChangeset::Color(12)}, {}};
    ChangesetStore::insert(ChangesetStore::key(records[0]), second);

    const struct {
        const char* glyph;
        std::optional<std::string> layer;
        const Record* record;
        std::optional<QColor> glyphColour;
        std::optional<QColor> layerColour;
    } rows[] = {
        {"A", std::nullopt, &records[1], labels.at(0), std::nullopt}, // from the later change, not HEAD
        {"A", "m01", &records[1], labels.at(0), labels.at(2)},
        {"acute", std::nullopt, &records[1], labels.at(5), std::nullopt},  // unchanged since: HEAD's colour
        {"Aacute", std::nullopt, &records[1], std::nullopt, std::nullopt}, // index 12: no colour
        {"A", std::nullopt, &records[0], std::nullopt, std::nullopt},      // nothing later: HEAD has none
    };
    for (const auto& row : rows) {
        const auto [glyphColour, layerColour] = session->colorLabel(row.glyph, row.layer, *row.record);
        EXPECT_EQ(glyphColour, row.glyphColour) << row.glyph;
        EXPECT_EQ(layerColour, row.layerColour) << row.glyph;
    }
}

} // namespace
} // namespace quorvel::core
