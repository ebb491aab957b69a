// The pictures of commit authors: the digests, initials and colours, the order of the sources under the
// settings (with an injected fetcher: no test touches the network), the store on disk and the shared cache.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include <QBuffer>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/palette/ProfilePicture.hpp"
#include "host/NotificationCenter.hpp"
#include "testing/PipeInPlace.hpp"

namespace quorvel::palette {
namespace {

// Encodes a solid red image as PNG in memory, the form in which a fetcher delivers it. The single
// colour matters to the drawing test: whatever scaling a photo goes through, its centre stays red
// and can be compared with a fixed value.
QByteArray pngOfSize(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

/// Answers by URL prefix and records every request.
struct FakeNetwork {
    std::vector<HttpRequest> requests;
    std::vector<std::pair<QString, std::optional<HttpResponse>>> answers;
    // The fetcher captures this object by pointer, so a FakeNetwork must stay in place and outlive
    // the fetcher's last call. Answers are looked up at call time, which lets a test fill them in
    // after taking the fetcher.
    HttpFetcher fetcher() {
        return [this](const HttpRequest& request) -> std::optional<HttpResponse> {
            requests.push_back(request);
            // The first matching prefix wins, whatever follows it in the URL. An avatar address
            // given without a query thus also answers the request ending in ?s=64&d=404. No match
            // gives nullopt, which stands for a transfer that failed, as opposed to a response
            // with an error status.
            for (const auto& [prefix, answer] : answers) {
                if (request.url.toString().startsWith(prefix)) {
                    return answer;
                }
            }
            return std::nullopt;
        };
    }
};

TEST(ProfilePicture, DigestsLoginsInitialsCostsAndColours) {
    EXPECT_EQ(gravatarHash("ada@example.org"), "5bfcf2d8e394674550332640d72db509");
    EXPECT_EQ(gravatarHash(" Ada@Example.ORG\n"), gravatarHash("ada@example.org")) << "trimmed and lower-cased";
    EXPECT_NE(gravatarHash("ada @example.org"), gravatarHash("ada@example.org")) << "inner spaces stay";

    // The login is what stands before the no-reply host, less a numeric part up to the plus sign:
    // 12345+octo_cat gives octo_cat. The match covers the whole address and its letter case, so a
    // host that goes on after github.com, capitals, or a hyphen in the name give no login.
    for (const auto& [address, login] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"12345+octo_cat@users.noreply.github.com", "octo_cat"},
             {"octo@users.noreply.github.com", "octo"},
             {"octo-cat@users.noreply.github.com", std::nullopt},
             {"octo@users.noreply.github.com.evil", std::nullopt},
             {"OCTO@USERS.NOREPLY.GITHUB.COM", std::nullopt},
             {"ada@example.org", std::nullopt},
         }) {
        EXPECT_EQ(gitHubNoReplyLogin(address), login) << address;
    }

    // Initials come from at most three words. Short names are put in capitals, kalapi gajjar as
    // KG, while names of five words keep the case they have: x Y z w v gives xYz. An empty name
    // gives an empty text; with no address either, such a profile ends as a blank picture, as the
    // next test shows.
    for (const auto& [name, initials] : std::vector<std::pair<const char*, const char*>>{
             {"Marc Foley", "MF"},
             {"kalapi gajjar", "KG"},
             {"Ada", "A"},
             {"Ana Mar\u00eda de la Cruz", "AMd"}, // five words: the parser refuses, the rule takes three
             {"", ""},
             {"   ", ""},
             {"x Y z w v", "xYz"},
             {"1st 2nd", "12"},
             {"\u00e9mile Z\u00f6e", "\u00c9Z"},
             {"Ada\u00a0Lovelace", "AL"}, // a no-break space separates words too
             {"x\u2028Y\u2029z\tw\u00a0v", "xYz"},
         }) {
        EXPECT_EQ(nameAbbreviation(QString::fromUtf8(name)), QString::fromUtf8(initials)) << name;
    }

    // Costs follow what is kept: a character counts 1 and a pixel counts 1, so AB costs 2 and a 32
    // by 32 picture 32 * 32 = 1024. A blank still costs 1, not 0. The store test expects the same
    // 1024 to come back from disk.
    EXPECT_EQ(Representation::abbreviation("AB").cost(), 2);
    EXPECT_EQ(Representation::blank().cost(), 1);
    EXPECT_EQ(Representation::picture(QImage(32, 32, QImage::Format_ARGB32)).cost(), 1024);

    using Style = ProfilePicture::ImageStyle;
    const Profile ada{"Ada", "ada@example.org"};
    const Profile other{"Ada Lovelace", "ada@example.org"};
    const auto initials = Representation::abbreviation("A");
    // With neither name nor address there is nothing to derive a colour from, so this value serves
    // as the neutral gray. The checks below compare with it: an address gives another colour, the
    // monochrome style falls back to it, and a blank representation gets it even with colour
    // coding.
    const QColor gray = profileColor({"", std::nullopt}, initials, Style::normal);
    EXPECT_EQ(profileColor(ada, initials, Style::normal), profileColor(other, initials, Style::normal))
        << "the address decides";
    EXPECT_NE(profileColor(ada, initials, Style::normal), gray);
    EXPECT_EQ(profileColor(ada, initials, Style::monochrome), gray);
    EXPECT_EQ(profileColor(ada, Representation::blank(), Style::colorCoded), gray);
    EXPECT_NE(profileColor({"Ada", std::nullopt}, initials, Style::normal),
              profileColor({"Grace", std::nullopt}, initials, Style::normal))
        << "without an address the name decides";

    const auto large = fittedImage(pngOfSize(64, 64));
    ASSERT_TRUE(large);
    // 64 by 64 is brought down to 32 by 32. The 20 by 40 image below stays as it is although it is
    // taller than 32, so a height above 32 does not by itself cause scaling.
    EXPECT_EQ(large->size(), QSize(32, 32));
    EXPECT_EQ(fittedImage(pngOfSize(20, 40))->size(), QSize(20, 40)) << "smaller images keep their size";
    EXPECT_FALSE(fittedImage("not an image"));
    EXPECT_FALSE(fittedImage(pngOfSize(20000, 2))) << "a huge image is refused";
}

TEST(ProfilePicture, SourcesAreAskedInOrderOnlyWhenAllowedAndNeverWithoutAnAddress) {
    const Profile ada{"Ada Lovelace", "ada@example.org"};
    // The digest is the one checked for this address above. The text serves twice: as prefix for
    // the prepared answers and, with ?s=64&d=404 added, as the expected request. The d=404 makes
    // Gravatar answer 404 where it has no avatar instead of sending a default picture, which would
    // pass for the author's own.
    const auto gravatar = QStringLiteral("https://www.gravatar.com/avatar/5bfcf2d8e394674550332640d72db509");
    const auto github = QStringLiteral("https://api.github.com/graphql");
    const auto avatar = QStringLiteral("https://avatars.example.com/u/1");
    const auto searchAnswer = HttpResponse{
        200,
        R"({"data":{"search":{"userCount":1,"edges":[{"node":{"avatarUrl":"https://avatars.example.com/u/1"}}]}}})"};

    struct Case {
        const char* name;
        Profile profile;
        PictureSources sources;
        std::vector<std::pair<QString, std::optional<HttpResponse>>> answers;
        Representation::Kind kind;
        std::vector<QString> asked;
    };
    // The first switch allows GitHub, the second Gravatar, and the text is the authorization for
    // GitHub. With both allowed GitHub goes first, and Gravatar is asked when it yields nothing.
    // Without the text GitHub is passed over even where its switch is on.
    const PictureSources both{true, true, "Bearer secret"};
    for (
        const auto& c : std::vector<Case>{
            {"nothing allowed", ada, {}, {}, Representation::Kind::nameAbbreviation, {}},
            {"no address", {"Ada", std::nullopt}, both, {}, Representation::Kind::nameAbbreviation, {}},
            {"no address, no name", {"", std::nullopt}, both, {}, Representation::Kind::blank, {}},
            {"gravatar only",
             ada,
             {false, true, "Bearer secret"},
             {{gravatar, HttpResponse{200, pngOfSize(64, 64)}}},
             Representation::Kind::image,
             {gravatar + "?s=64&d=404"}},
            {"gravatar without avatar",
             ada,
             {false, true, {}},
             {{gravatar, HttpResponse{404, {}}}},
             Representation::Kind::nameAbbreviation,
             {gravatar + "?s=64&d=404"}},
            {"gravatar answers no image",
             ada,
             {false, true, {}},
             {{gravatar, HttpResponse{200, "<html>"}}},
             Representation::Kind::nameAbbreviation,
             {gravatar + "?s=64&d=404"}},
            {"github wins",
             ada,
             both,
             {{github, searchAnswer}, {avatar, HttpResponse{200, pngOfSize(40, 40)}}},
             Representation::Kind::image,
             {github, avatar}},
            {"github finds nobody, gravatar asked",
             ada,
             both,
             {{github, HttpResponse{200, R"({"data":{"search":{"userCount":0,"edges":[]}}})"}},
              {gravatar, HttpResponse{404, {}}}},
             Representation::Kind::nameAbbreviation,
             {github, gravatar + "?s=64&d=404"}},
            {"github allowed without token",
             ada,
             {true, false, std::nullopt},
             {},
             Representation::Kind::nameAbbreviation,
             {}},
            {"github names a plain-text address",
             ada,
             {true, false, "Bearer secret"},
             {{github,
               HttpResponse{
                   200,
                   R"({"data":{"search":{"userCount":1,"edges":[{"node":{"avatarUrl":"http://avatars.example.com/u/1"}}]}}})"}}},
             Representation::Kind::nameAbbreviation,
             {github}},
        }) {
        FakeNetwork network;
        network.answers = c.answers;
        const auto picture = makeFittingRepresentation(c.profile, c.sources, network.fetcher());
        EXPECT_EQ(picture.kind, c.kind) << c.name;
        std::vector<QString> asked;
        for (const auto& request : network.requests) {
            asked.push_back(request.url.toString());
            // Guards the case in which GitHub names an http address: the avatar must not be
            // fetched from there, and the outcome is the initials, as if nobody had been found.
            EXPECT_EQ(request.url.scheme(), QStringLiteral("https")) << c.name;
        }
        EXPECT_EQ(asked, c.asked) << c.name;
        if (c.kind == Representation::Kind::image) {
            EXPECT_LE(picture.image.width(), 32) << c.name;
        }
    }
}

TEST(ProfilePicture, TheGitHubRequestNamesTheAccountOrSearchesTheAddress) {
    FakeNetwork network;
    (void)fetchGitHubAvatar("12+octo@users.noreply.github.com", "Bearer token-1", network.fetcher());
    (void)fetchGitHubAvatar("a\"b\\c\td@example.org", "Bearer token-1", network.fetcher());
    ASSERT_EQ(network.requests.size(), 2u);
    for (const auto& request : network.requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url.path(), QStringLiteral("/graphql"));
        const auto headers = request.headers;
        EXPECT_NE(std::find(headers.begin(), headers.end(),
                            std::pair<QByteArray, QByteArray>{"Authorization", "Bearer token-1"}),
                  headers.end());
    }
    const auto login = nlohmann::json::parse(network.requests[0].body.toStdString());
    // The whole object is compared, so the address itself must not travel along when a login could
    // be read from it: 12+octo becomes octo, and no other variable is sent.
    EXPECT_EQ(login["variables"], (nlohmann::json{{"login", "octo"}}));
    // The length pins the query text without repeating it here, 69 characters for a login and 184
    // for a search. An edit of a query that changes its length, if just by white space, has to
    // change the number too.
    EXPECT_EQ(login["query"].get<std::string>().size(), 69u);
    const auto search = nlohmann::json::parse(network.requests[1].body.toStdString());
    // Parsing has already removed the JSON escapes, so the backslashes seen here belong to the
    // search phrase. The quote, the backslash and the tab of the address each arrive as a
    // backslash followed by a character. Unescaped, the quote would end the phrase early and leave
    // the rest outside it.
    EXPECT_EQ(search["variables"]["query"], "in:email \"a\\\"b\\\\c\\td@example.org\"");
    EXPECT_EQ(search["query"].get<std::string>().size(), 184u);
    // The real fetcher refuses anything but HTTPS before any transfer.
    EXPECT_FALSE(networkFetcher()(HttpRequest{QUrl("http://www.gravatar.com/avatar/x"), "GET", {}, {}}));
    EXPECT_FALSE(networkFetcher()(HttpRequest{QUrl("file:///etc/passwd"), "GET", {}, {}}));
}

/// The lines of the pictures' log written while `body` runs, debug lines included.
template <class Body> std::vector<std::string> pictureLogLines(Body body) {
    // Static because a message handler is a plain function pointer: the lambda below cannot
    // capture, but it can reach a static variable. It points at a local list of the running call,
    // so it is valid just while that call runs.
    static std::vector<std::string>* lines = nullptr;
    std::vector<std::string> captured;
    lines = &captured;
    QLoggingCategory::setFilterRules(QStringLiteral("org.quorvel.Quorvel.ProfilePicture.debug=true"));
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (context.category && std::string_view(context.category) == "org.quorvel.Quorvel.ProfilePicture") {
            lines->push_back(text.toStdString());
        }
    });
    body();
    // The handler goes first and the pointer last. Were the pointer cleared earlier, a message
    // still reaching the handler would be written through null. The empty rules then undo the
    // debug setting made above.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules({});
    lines = nullptr;
    return captured;
}

TEST(ProfilePicture, EveryGitHubFailureIsOneLogLineWithoutTheAddressOrTheToken) {
    const std::string address = "ada@example.org";
    const auto github = QStringLiteral("https://api.github.com/graphql");
    const auto avatar = QStringLiteral("https://avatars.example.com/u/1");
    const QByteArray found =
        R"({"data":{"search":{"userCount":1,"edges":[{"node":{"avatarUrl":"https://avatars.example.com/u/1"}}]}}})";
    struct Case {
        const char* name;
        std::vector<std::pair<QString, std::optional<HttpResponse>>> answers;
        const char* line;
        std::size_t requests;
    };
    for (const auto& c : std::vector<Case>{
             {"no transfer", {}, "failed to get response from GitHub", 1},
             {"refused token",
              {{github, HttpResponse{401, "{}"}}},
              "failed to get successful HTTP response from GitHub",
              1},
             {"errors only",
              {{github, HttpResponse{200, R"({"errors":[{"message":"x"}]})"}}},
              "failed to decode response from GitHub",
              1},
             {"no user count",
              {{github, HttpResponse{200, R"({"data":{"search":{"edges":[]}}})"}}},
              "failed to decode response from GitHub",
              1},
             {"nobody found",
              {{github, HttpResponse{200, R"({"data":{"search":{"userCount":0,"edges":[]}}})"}}},
              "no search edge from GitHub",
              1},
             {"image transfer fails",
              {{github, HttpResponse{200, found}}},
              "failed to get avatar image from GitHub",
              2},
             {"image missing",
              {{github, HttpResponse{200, found}}, {avatar, HttpResponse{404, {}}}},
              "failed to get successful HTTP response for avatar image from GitHub",
              2},
             {"image undecodable",
              {{github, HttpResponse{200, found}}, {avatar, HttpResponse{200, "<html>"}}},
              "failed to decode avatar image from GitHub",
              2},
             {"found",
              {{github, HttpResponse{200, found}}, {avatar, HttpResponse{200, pngOfSize(64, 64)}}},
              "found GitHub profile picture",
              2},
         }) {
        FakeNetwork network;
        network.answers = c.answers;
        std::optional<Representation> picture;
        const auto lines =
            pictureLogLines([&] { picture = fetchGitHubAvatar(address, "Bearer token-secret", network.fetcher()); });
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_EQ(lines[0].find(address), std::string::npos) << c.name << ": the address is hashed";
        EXPECT_EQ(lines[0].find("token-secret"), std::string::npos) << c.name;
        EXPECT_EQ(network.requests.size(), c.requests) << c.name;
        // The name is compared by content through string_view; == on two char pointers would
        // compare addresses. The failing cases must give no picture at all, which lets the caller
        // go on to the next source.
        EXPECT_EQ(picture.has_value(), std::string_view(c.name) == "found") << c.name;
    }
}

TEST(ProfilePicture, TheStoreKeepsImagesOfAddressesOnly) {
    QTemporaryDir folder;
    PictureStore store(std::filesystem::path(folder.path().toStdString()) / "Profile Pictures");
    const Profile ada{"Ada", "ada@example.org"};
    const Profile lovelace{"Ada Lovelace", "ada@example.org"};
    const auto image = Representation::picture(*fittedImage(pngOfSize(32, 32)));

    EXPECT_FALSE(store.storedValue(ada));
    store.store(ada, image, image.cost());
    const auto path = store.filePath("ada@example.org");
    EXPECT_TRUE(std::filesystem::exists(path));
    // The path ends in 32x32, then a folder of two characters, then a file name of 38. Splitting
    // off the first part spreads the pictures over subfolders instead of piling them up in one.
    EXPECT_EQ(path.parent_path().parent_path().filename(), "32x32");
    EXPECT_EQ(path.parent_path().filename().string().size(), 2u);
    EXPECT_EQ(path.filename().string().size(), 38u);
    const auto stored = store.storedValue(lovelace);
    ASSERT_TRUE(stored) << "one file per address, whatever the name";
    EXPECT_EQ(stored->first.kind, Representation::Kind::image);
    EXPECT_EQ(stored->second, 1024);
    // Unlike the Gravatar digest, the file name is made from the address exactly as written, with
    // no trimming or lower-casing. Two spellings of one address therefore have two files.
    EXPECT_NE(store.filePath("Ada@example.org"), path) << "letter case names another file";
    EXPECT_NE(store.filePath(" ada@example.org"), path);

    store.store({"Ada", std::nullopt}, image, image.cost());
    store.store({"Bea", "bea@example.org"}, Representation::abbreviation("B"), 1);
    EXPECT_FALSE(std::filesystem::exists(store.filePath("bea@example.org"))) << "initials stay in memory";

    std::ofstream(store.filePath("ada@example.org"), std::ios::trunc) << "not an image";
    EXPECT_FALSE(store.storedValue(ada)) << "an unreadable file counts as none";
    // Opening a pipe for reading normally waits until someone writes to it. A store that read
    // whatever lies at the path could hang here, so the entry has to be recognised as something
    // other than a regular file.
    const testing::PipeInPlace pipe(store.filePath("ada@example.org"));
    EXPECT_FALSE(testing::PipeInPlace::callReleasing(pipe.path(), [&] { return store.storedValue(ada); }))
        << "a pipe counts as none, unread";
    // Removes the root folder with its contents, not just the files. The store must therefore be
    // able to create the folders when it writes, instead of once at construction.
    store.removeAllStoredValues();
    EXPECT_FALSE(std::filesystem::exists(store.root()));
    store.store(ada, image, image.cost());
    EXPECT_TRUE(std::filesystem::exists(path)) << "the folders come back with the next picture";
}

// A photo as each style draws it: as it is, in gray, or in the author's colour by the colour blend.
TEST(ProfilePicture, APhotoIsDrawnAsItIsInGrayOrInTheAuthorsColour) {
    QTemporaryDir folder;
    auto store = std::make_shared<PictureStore>(std::filesystem::path(folder.path().toStdString()));
    const Profile bea{"Bea Blue", "bea@example.org"};
    const auto photo = Representation::picture(*fittedImage(pngOfSize(32, 32)));
    // Put on disk beforehand, the photo is found there by the request. The fake network has no
    // answers, so the image cannot come from it.
    store->store(bea, photo, photo.cost());
    FakeNetwork network;
    ProfilePictures pictures(store, network.fetcher());
    (void)pictures.request(bea);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = pictures.currentValue(bea);
            return shown && shown->kind == Representation::Kind::image;
        },
        300000));
    const auto centre = [&](ProfilePicture::ImageStyle style) {
        QImage canvas(40, 40, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        pictures.draw(painter, QRectF(0, 0, 40, 40), bea, style);
        // Ended before the pixel is read, so that the drawing on the canvas is finished. The point
        // (20, 20) is the middle of the 40 by 40 area, away from the picture's edge, where
        // transparency could mix in.
        painter.end();
        return canvas.pixelColor(20, 20);
    };
    const QColor plain = centre(ProfilePicture::ImageStyle::normal);
    EXPECT_EQ(plain.rgb(), QColor(Qt::red).rgb());
    const QColor gray = centre(ProfilePicture::ImageStyle::monochrome);
    EXPECT_EQ(gray.red(), gray.green());
    EXPECT_EQ(gray.green(), gray.blue());
    const QColor colour = profileColor(bea, photo, ProfilePicture::ImageStyle::colorCoded);
    // Worked out from the 32 by 32 photo at its middle (16, 16), which corresponds to the canvas
    // point (20, 20). Since the photo is one colour, scaling to 40 by 40 does not shift the value,
    // and the tolerance of 2 leaves room for rounding.
    const QColor expected = colorBlended(photo.image, colour, 0.4).pixelColor(16, 16);
    const QColor coded = centre(ProfilePicture::ImageStyle::colorCoded);
    EXPECT_NEAR(coded.red(), expected.red(), 2);
    EXPECT_NEAR(coded.green(), expected.green(), 2);
    EXPECT_NEAR(coded.blue(), expected.blue(), 2);
    // Without this check, a blend hardly different from the photo's own red would let a style that
    // changes nothing pass the comparisons above. The three channel differences must add up to
    // more than 30.
    EXPECT_GT(std::abs(coded.red() - plain.red()) + std::abs(coded.green() - plain.green()) +
                  std::abs(coded.blue() - plain.blue()),
              30)
        << "the author's colour (" << colour.name().toStdString() << ") shows";
}

TEST(ProfilePicture, TheSharedPicturesAreMadeOnceAndEmptiedByAnInvalidation) {
    QTemporaryDir folder;
    FakeNetwork network;
    ProfilePictures pictures(std::make_shared<PictureStore>(std::filesystem::path(folder.path().toStdString())),
                             network.fetcher());
    const Profile ada{"Ada Lovelace", "ada@example.org"};
    int changes = 0;
    QObject::connect(&pictures, &ProfilePictures::representationDidChange, [&] { ++changes; });
    EXPECT_EQ(pictures.request(ada).kind, Representation::Kind::blank) << "blank while it is made";
    // The second request finds the creation running or, on a quick machine, already done.
    EXPECT_NE(pictures.request(ada).kind, Representation::Kind::image);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 300000));
    EXPECT_EQ(changes, 1) << "one creation for two requests";
    ASSERT_TRUE(pictures.currentValue(ada));
    EXPECT_EQ(*pictures.currentValue(ada), Representation::abbreviation("AL"));
    EXPECT_TRUE(network.requests.empty()) << "both switches are off by default";

    QImage canvas(40, 40, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    pictures.draw(painter, QRectF(0, 0, 40, 40), ada, ProfilePicture::ImageStyle::normal);
    pictures.draw(painter, QRectF(0, 0, 40, 40), {"", std::nullopt}, ProfilePicture::ImageStyle::monochrome);
    painter.end();

    int invalidations = 0;
    QObject context;
    host::NotificationCenter::defaultCenter().addObserver(std::string(ProfilePictures::invalidationNotification),
                                                          &context,
                                                          [&](const host::Notification&) { ++invalidations; });
    pictures.invalidateRepresentations();
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(pictures.currentValue(ada));

    // The shared pictures are emptied when a source is allowed or forbidden, not by the settings held at start.
    ProfilePictures::watchPictureSources();
    ProfilePictures::watchPictureSources();
    EXPECT_EQ(invalidations, 1);
    const auto key = [](std::string_view name) { return QString::fromUtf8(name.data(), qsizetype(name.size())); };
    UserDefaults::standard().setValue(key(keys::allowAccessingGravatar), true);
    EXPECT_EQ(invalidations, 2) << "once, however often the watch was asked for";
    // Withdrawing a permission empties the pictures just as granting it does. From 2 the count
    // goes to 3 with Gravatar off, 4 with GitHub on, 5 with GitHub off and 6 with the contacts
    // notification. Both switches end at false, the default that other tests start from.
    UserDefaults::standard().setValue(key(keys::allowAccessingGravatar), false);
    UserDefaults::standard().setValue(key(keys::allowAccessingGitHub), true);
    UserDefaults::standard().setValue(key(keys::allowAccessingGitHub), false);
    host::NotificationCenter::defaultCenter().post("QuorvelContactsAccessDidInvalidate");
    EXPECT_EQ(invalidations, 6);
}

// Gravatar may be asked while it lives (the setting is off by default).
struct GravatarAllowed {
    GravatarAllowed() { UserDefaults::standard().setValue(key(), true); }
    // Switches the setting off rather than putting back an earlier value. Running from the
    // destructor, it also takes effect when a failed ASSERT leaves the test early.
    ~GravatarAllowed() { UserDefaults::standard().setValue(key(), false); }
    GravatarAllowed(const GravatarAllowed&) = delete;
    GravatarAllowed& operator=(const GravatarAllowed&) = delete;
    static QString key() {
        return QString::fromUtf8(keys::allowAccessingGravatar.data(), qsizetype(keys::allowAccessingGravatar.size()));
    }
};

// Pictures are made on the background registry's pool for them, which the application ends at quit with the rest
// of its work: a pool of their own kept its threads past the window's end.
TEST(ProfilePicture, PicturesAreMadeOnThePoolThatQuitEnds) {
    // Declared first and thus destroyed last, so the setting stays on for as long as the pictures
    // below exist. Without it no source would be asked, the fetcher would not run and the flag
    // would stay false.
    const GravatarAllowed allowed;
    QTemporaryDir folder;
    std::atomic<bool> onThePool = false;
    ProfilePictures pictures(std::make_shared<PictureStore>(std::filesystem::path(folder.path().toStdString())),
                             [&](const HttpRequest&) -> std::optional<HttpResponse> {
                                 // Asked from inside the fetcher, so it tells which pool runs the
                                 // creation at this moment. The fetcher then reports no transfer,
                                 // and the creation still has to end with a change signal.
                                 onThePool = BackgroundWork::shared().pool(BackgroundPool::pictures).isCurrent();
                                 return std::nullopt;
                             });
    int changes = 0;
    QObject::connect(&pictures, &ProfilePictures::representationDidChange, [&] { ++changes; });
    (void)pictures.request({"Ada Lovelace", "ada@example.org"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 300000));
    EXPECT_TRUE(onThePool);
}

// Pictures made without a fetcher of their own ask the one installed last, as the shared pictures do; once its
// installation ends, the one installed before answers again (here the test program's, which fails every request).
TEST(ProfilePicture, AnInstalledFetcherAnswersUntilItsInstallationEnds) {
    const GravatarAllowed allowed;
    QTemporaryDir folder;
    ProfilePictures pictures(std::make_shared<PictureStore>(std::filesystem::path(folder.path().toStdString())));
    int changes = 0;
    QObject::connect(&pictures, &ProfilePictures::representationDidChange, [&] { ++changes; });
    const Profile ada{"Ada Lovelace", "ada@example.org"};
    FakeNetwork network;
    network.answers = {{QStringLiteral("https://www.gravatar.com/"), HttpResponse{200, pngOfSize(32, 32)}}};
    {
        // The returned object holds the installation, and the end of the block ends it. The wait
        // has to be inside the block: the fetcher is called in the background, and leaving early
        // could hand the request to the earlier fetcher.
        const auto installed = ProfilePictures::installFetcher(network.fetcher());
        (void)pictures.request(ada);
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 300000));
    }
    ASSERT_EQ(network.requests.size(), 1u);
    EXPECT_EQ(pictures.currentValue(ada)->kind, Representation::Kind::image);

    // Empties what was made so far, so the next request has to ask a source again. A picture left
    // on disk would also do for an answer, as the photo test shows, and then initials could not be
    // the result.
    pictures.invalidateRepresentations();
    (void)pictures.request(ada);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 300000));
    EXPECT_EQ(network.requests.size(), 1u) << "the ended installation was asked";
    EXPECT_EQ(pictures.currentValue(ada)->kind, Representation::Kind::nameAbbreviation);
}

} // namespace
} // namespace quorvel::palette
