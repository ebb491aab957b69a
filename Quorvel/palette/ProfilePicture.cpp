/*
 * Finds, draws and keeps the round pictures shown for version authors. A draw asks for a
 * representation and gets a blank at first, while a background job tries GitHub, then Gravatar,
 * then falls back to initials. The result goes through a cache backed by PNG files on disk, and a
 * signal on the main thread tells views to draw again. The list of pending profiles belongs to the
 * main thread, while fetching blocks and therefore runs on the makers' threads. When a setting
 * that governs the sources changes, the representations are invalidated and observers are
 * notified.
 */
#include "Quorvel/palette/ProfilePicture.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <mutex>

#include <QBuffer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "Quorvel/model/GraphQL.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/FileSystem.hpp"
#include "Quorvel/ui-kit/ImageResizing.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/ReversedComplement.hpp"
#include "foundation/Digest.hpp"
#include "foundation/HashedLogValue.hpp"
#include "foundation/Precondition.hpp"
#include "foundation/RegularFile.hpp"
#include "host/NotificationCenter.hpp"

namespace quorvel::palette {

namespace {

Q_LOGGING_CATEGORY(pictureLog, "org.quorvel.Quorvel.ProfilePicture")

/// An address as a log line may show it: hashed, never in the clear.
QString loggable(std::string_view emailAddress) {
    return QString::fromStdString(log::hashed(emailAddress));
}

const char* const gitHubEndpoint = "https://api.github.com/graphql";
const char* const gravatarHost = "https://www.gravatar.com";

// The login and the search text travel as GraphQL variables, so they need no escaping for the
// query language itself.
const QString loginQuery = QStringLiteral("query ($login: String!) {\n"
                                          "  user(login: $login) {\n"
                                          "    avatarUrl\n"
                                          "  }\n"
                                          "}");
const QString searchQuery = QStringLiteral("query ($query: String!) {\n"
                                           "  search(type: USER, query: $query, first: 1) {\n"
                                           "    userCount\n"
                                           "    edges {\n"
                                           "      node {\n"
                                           "        ... on User {\n"
                                           "          avatarUrl\n"
                                           "        }\n"
                                           "      }\n"
                                           "    }\n"
                                           "  }\n"
                                           "}");

/// The address in double quotes with backslashes, quotes and control characters escaped.
std::string debugForm(std::string_view text) {
    // Without the escapes, a quote inside the address would end the quoted search term early.
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\':
            quoted += "\\\\";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\0':
            quoted += "\\0";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char digits[] = "0123456789abcdef";
                quoted += "\\u{";
                quoted += digits[(c >> 4) & 0xF];
                quoted += digits[c & 0xF];
                quoted += "}";
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

/// The salt of the store's file names, derived at run time (it is no secret; it keeps names from being plain
/// address digests).
const std::vector<std::uint8_t>& fileNameSalt() {
    // Computed on the first call and shared afterwards. Changing the result would change every
    // path that filePath gives, so pictures already stored would no longer be found.
    static const std::vector<std::uint8_t> salt = [] {
        static constexpr std::array<std::uint8_t, 12> stored{0x8c, 0x9a, 0x8b, 0x8a, 0x8d, 0x96,
                                                             0x9c, 0x96, 0x8f, 0xd2, 0x89, 0x8e};
        return reversedComplement(stored);
    }();
    return salt;
}

std::optional<QImage> decodeImage(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    // A picture is small: a header that claims more than this is refused before anything is allocated.
    reader.setAllocationLimit(64);
    if (!reader.canRead()) {
        return std::nullopt;
    }
    const QSize size = reader.size();
    // The size comes from the header, before the pixels are decoded. A format that cannot tell its
    // size in advance gives an invalid one and is held by the allocation limit alone. At four
    // bytes a pixel, 4096 by 4096 is exactly 64 MiB.
    if (size.isValid() && (size.width() > 4096 || size.height() > 4096)) {
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace

// The weight of a value in the cache, counted in pixels for an image and in UTF-8 bytes for
// initials: a 32 by 32 picture costs 1024, the initials JD cost 2. A blank costs 1. The width is
// widened first so that the product cannot overflow an int.
std::int64_t Representation::cost() const {
    switch (kind) {
    case Kind::image:
        return std::int64_t(image.width()) * image.height();
    case Kind::nameAbbreviation:
        return text.toUtf8().size();
    case Kind::blank:
        return 1;
    }
    return 1;
}

// Returns a fetcher that blocks its caller until the answer is complete, by running a local event
// loop around Qt's asynchronous request. It answers none when there is no usable HTTP response,
// and otherwise passes on the status, including 404, for the caller to judge.
HttpFetcher networkFetcher(std::stop_token stop) {
    return [stop](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (request.url.scheme() != QStringLiteral("https") || stop.stop_requested()) {
            return std::nullopt;
        }
        // A network manager belongs to the thread that creates it, and the fetcher may be called
        // from different threads, so each request makes its own.
        QNetworkAccessManager manager;
        QNetworkRequest networkRequest(request.url);
        // Redirects are followed, but not from HTTPS down to HTTP.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::NoLessSafeRedirectPolicy);
        networkRequest.setTransferTimeout(60000);
        for (const auto& [name, value] : request.headers) {
            networkRequest.setRawHeader(name, value);
        }
        QNetworkReply* reply =
            request.method == "POST" ? manager.post(networkRequest, request.body) : manager.get(networkRequest);
        QEventLoop loop;
        bool tooLarge = false;
        QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
            // Stops an oversized download while it is running. The abort makes the reply emit
            // finished, which ends the loop below.
            if (received > maximumResponseSize) {
                tooLarge = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The stop may be requested from another thread, so quit is queued to the loop's own
        // thread. If the request came just before this line, the callback runs at once and the
        // queued quit takes effect when exec starts. Being declared after the loop, the callback
        // is removed before the loop is destroyed.
        const std::stop_callback quitting(
            stop, [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        loop.exec();
        if (stop.stop_requested()) {
            // Deleting the reply also closes a connection that is still open.
            delete reply;
            return std::nullopt;
        }
        std::optional<HttpResponse> response;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt reports an HTTP status such as 404 as an error too, so an error counts as a failure
        // only when no status arrived.
        const bool failed = reply->error() != QNetworkReply::NoError && status == 0;
        if (!tooLarge && !failed) {
            response = HttpResponse{status, reply->readAll()};
            // Progress signals are only reports made along the way, so the body itself is measured
            // as well.
            if (response->body.size() > maximumResponseSize) {
                response.reset();
            }
        }
        delete reply;
        return response;
    };
}

std::string gravatarHash(std::string_view emailAddress) {
    // Gravatar hashes the trimmed, lower-case address, so spellings that differ only in letter
    // case or surrounding spaces lead to the same picture.
    const QString trimmed = QString::fromUtf8(emailAddress.data(), qsizetype(emailAddress.size())).trimmed();
    const QByteArray lowered = trimmed.toLower().toUtf8();
    return Digest::md5Hex(std::string_view(lowered.constData(), std::size_t(lowered.size())));
}

std::optional<std::string> gitHubNoReplyLogin(std::string_view emailAddress) {
    // An optional prefix ending in a plus sign is dropped: the local parts 123+octo and octo both
    // give octo. An address at any other domain gives none, and fetchGitHubAvatar then searches by
    // address instead.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:\\w+\\+)?(?<username>\\w+)@users\\.noreply\\.github\\.com$"));
    const auto match = pattern.match(QString::fromUtf8(emailAddress.data(), qsizetype(emailAddress.size())));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(QStringLiteral("username")).toStdString();
}

// Gives two capitals for an ordinary name and up to three unchanged first characters for anything
// else. "jane q. doe" becomes JD, from the first and last words; "2nd build bot" starts with a
// digit and becomes 2bb; a single word gives one letter. An empty name gives an empty text.
QString nameAbbreviation(const QString& name) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const auto words = name.split(whiteSpace, Qt::SkipEmptyParts);
    const auto firstCharacter = [](const QString& word) {
        // Cuts at a grapheme boundary, so that a letter keeps its combining marks and a surrogate
        // pair is not split.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const auto end = finder.toNextBoundary();
        return word.left(end > 0 ? end : word.size());
    };
    // Names the simple parser accepts: up to four words, each starting with a letter.
    const bool parsed = !words.isEmpty() && words.size() <= 4 &&
                        std::all_of(words.begin(), words.end(), [](const QString& word) { return word[0].isLetter(); });
    if (parsed) {
        QString initials = firstCharacter(words.front()).toUpper();
        if (words.size() > 1) {
            initials += firstCharacter(words.back()).toUpper();
        }
        return initials;
    }
    QString initials;
    for (qsizetype index = 0; index < std::min<qsizetype>(3, words.size()); ++index) {
        initials += firstCharacter(words[index]);
    }
    return initials;
}

QColor profileColor(const Profile& profile, const Representation& representation, ProfilePicture::ImageStyle style) {
    // Grey stands for a profile without a name, for the blank placeholder in every style, and for
    // the whole monochrome style.
    if (profile.name.empty() || representation.kind == Representation::Kind::blank ||
        style == ProfilePicture::ImageStyle::monochrome) {
        return QColor(142, 142, 147);
    }
    // The order of this table decides who gets which colour, so moving, adding or removing an
    // entry recolours existing profiles.
    static const std::array<QColor, 12> palette{
        QColor(255, 59, 48), QColor(162, 132, 94), QColor(255, 149, 0),  QColor(255, 204, 0),
        QColor(40, 205, 65), QColor(0, 199, 190),  QColor(89, 173, 196), QColor(85, 190, 240),
        QColor(0, 122, 255), QColor(88, 86, 214),  QColor(175, 82, 222), QColor(255, 45, 85),
    };
    // The address is preferred, so a person keeps one colour under different spellings of the
    // name.
    const std::string& text = profile.emailAddress ? *profile.emailAddress : profile.name;
    std::uint64_t sum = 0;
    for (const char c : text) {
        // Adding bytes as unsigned gives the same sum whether or not char is signed. The text "ab"
        // sums to 97 + 98 = 195, and 195 % 12 picks entry 3.
        sum += static_cast<unsigned char>(c);
    }
    return palette[sum % palette.size()];
}

std::optional<QImage> fittedImage(const QByteArray& data) {
    // Bytes from the store pass the same size limits as bytes from the network.
    const auto image = decodeImage(data);
    if (!image) {
        return std::nullopt;
    }
    return resized(*image, QSizeF(32, 32), false);
}

// Works in two requests: a GraphQL query that yields the address of the avatar, then a plain GET
// for the image. Every way to fail returns none, so that the caller can try the next source; an
// empty search result is logged only for debugging, the others as errors.
std::optional<Representation> fetchGitHubAvatar(std::string_view emailAddress, const std::string& authorization,
                                                const HttpFetcher& fetch) {
    GraphQL::Request body;
    // A no-reply address already contains the login, so the user is asked for directly. Any other
    // address has to be searched for.
    const bool byLogin = gitHubNoReplyLogin(emailAddress).has_value();
    if (const auto login = gitHubNoReplyLogin(emailAddress)) {
        body = {loginQuery.toStdString(), {{"login", *login}}};
    } else {
        body = {searchQuery.toStdString(), {{"query", "in:email " + debugForm(emailAddress)}}};
    }
    HttpRequest request;
    request.url = QUrl(QString::fromLatin1(gitHubEndpoint));
    request.method = "POST";
    request.body = QByteArray::fromStdString(GraphQL::encode(body).dump());
    request.headers = {{"Content-Type", "application/vnd.github.v4+json"},
                       {"Authorization", QByteArray::fromStdString(authorization)}};
    // Gives std::nullopt itself, so each failing branch can log and return in one statement.
    const auto failed = [&](const char* message) {
        qCCritical(pictureLog).noquote() << message << loggable(emailAddress);
        return std::nullopt;
    };
    const auto response = fetch(request);
    if (!response) {
        return failed("failed to get response from GitHub for email address");
    }
    if (response->status != 200) {
        return failed("failed to get successful HTTP response from GitHub for email address");
    }
    std::optional<std::string> avatarURL;
    try {
        // Every member the answer must carry is read, so a null or missing one fails the decoding.
        const auto json = nlohmann::json::parse(response->body.toStdString());
        // at() throws when a member is missing or its parent is null, for instance when "user" is
        // null because no such login exists. The handler below turns that into a failure.
        const auto& data = json.at("data");
        if (byLogin) {
            avatarURL = data.at("user").at("avatarUrl").get<std::string>();
        } else {
            const auto& search = data.at("search");
            (void)search.at("userCount").get<std::int64_t>();
            std::vector<std::string> urls;
            for (const auto& edge : search.at("edges")) {
                urls.push_back(edge.at("node").at("avatarUrl").get<std::string>());
            }
            // An empty list of edges is a valid answer meaning that nobody was found, so avatarURL
            // stays unset without an error.
            if (!urls.empty()) {
                avatarURL = urls.front();
            }
        }
    } catch (const std::exception&) {
        return failed("failed to decode response from GitHub for email address");
    }
    if (!avatarURL) {
        qCDebug(pictureLog).noquote() << "no search edge from GitHub for email address" << loggable(emailAddress);
        return std::nullopt;
    }
    // Outside data names the image: only an HTTPS address is followed.
    const QUrl avatar(QString::fromStdString(*avatarURL));
    if (!avatar.isValid() || avatar.scheme() != QStringLiteral("https") || avatar.host().isEmpty()) {
        return failed("failed to decode response from GitHub for email address");
    }
    // Sent without headers, so the authorization value is not handed to the host that serves the
    // image.
    const auto image = fetch(HttpRequest{avatar, "GET", {}, {}});
    if (!image) {
        return failed("failed to get avatar image from GitHub for email address");
    }
    if (image->status != 200) {
        return failed("failed to get successful HTTP response for avatar image from GitHub for email address");
    }
    const auto decoded = decodeImage(image->body);
    if (!decoded) {
        return failed("failed to decode avatar image from GitHub for email address");
    }
    // The stored and cached picture is the fitted one, so the full-size image is not kept.
    const auto fitted = resized(*decoded, QSizeF(32, 32), false);
    if (!fitted) {
        return failed("failed to resize avatar image from GitHub for email address");
    }
    qCDebug(pictureLog).noquote() << "found GitHub profile picture for email address" << loggable(emailAddress);
    return Representation::picture(*fitted);
}

std::optional<Representation> fetchGravatar(std::string_view emailAddress, const HttpFetcher& fetch) {
    const QUrl url(QString::fromLatin1(gravatarHost) + "/avatar/" + QString::fromStdString(gravatarHash(emailAddress)) +
                   "?s=64&d=404");
    const auto response = fetch(HttpRequest{url, "GET", {}, {}});
    if (!response) {
        qCCritical(pictureLog).noquote() << "failed to get response from Gravatar for email address"
                                         << loggable(emailAddress);
        return std::nullopt;
    }
    // A status other than 200 is the usual answer for an address without a picture, hence the
    // debug level.
    if (response->status != 200) {
        qCDebug(pictureLog).noquote() << "no avatar URL from Gravatar for email address" << loggable(emailAddress);
        return std::nullopt;
    }
    const auto decoded = decodeImage(response->body);
    if (!decoded) {
        qCCritical(pictureLog).noquote() << "failed to decode image from Gravatar for email address"
                                         << loggable(emailAddress);
        return std::nullopt;
    }
    const auto fitted = resized(*decoded, QSizeF(32, 32), false);
    if (!fitted) {
        qCCritical(pictureLog).noquote() << "failed to resize image from Gravatar for email address"
                                         << loggable(emailAddress);
        return std::nullopt;
    }
    qCDebug(pictureLog).noquote() << "found Gravatar profile picture for email address" << loggable(emailAddress);
    return Representation::picture(*fitted);
}

// Tries the sources in a fixed order and takes the first picture found; a source that fails simply
// hands over to the next. Without an address no request is made, and the name alone decides
// between initials and a blank. It blocks for as long as the fetcher does, so it is not for the
// main thread.
Representation makeFittingRepresentation(const Profile& profile, const PictureSources& sources,
                                         const HttpFetcher& fetch) {
    if (profile.emailAddress) {
        const auto& address = *profile.emailAddress;
        // The user's contacts would come first; they do not exist on this platform.
        if (sources.allowGitHub && sources.gitHubAuthorization) {
            if (auto picture = fetchGitHubAvatar(address, *sources.gitHubAuthorization, fetch)) {
                return *picture;
            }
        }
        if (sources.allowGravatar) {
            if (auto picture = fetchGravatar(address, fetch)) {
                return *picture;
            }
        }
    }
    if (profile.name.empty()) {
        return Representation::blank();
    }
    return Representation::abbreviation(nameAbbreviation(QString::fromStdString(profile.name)));
}

// MARK: The store on disk

PictureStore::PictureStore(std::filesystem::path root) : root_(std::move(root)) {}

// Hashes the salt, the address and the salt again, and splits the 40 hex digits into a folder of 2
// and a file name of 38, which spreads the files over at most 256 folders. The address is taken
// exactly as spelled, so another letter case leads to another file.
std::filesystem::path PictureStore::filePath(std::string_view emailAddress) const {
    const auto& salt = fileNameSalt();
    std::string bytes(salt.begin(), salt.end());
    bytes += emailAddress;
    bytes.append(salt.begin(), salt.end());
    const auto digest = Digest::sha1Hex(bytes);
    return root_ / "32x32" / digest.substr(0, 2) / digest.substr(2);
}

// A missing, unreadable or undecodable file counts as not stored, so the picture can be created
// again. The cost is worked out from the decoded image, since the file holds nothing but the PNG.
std::optional<std::pair<Representation, std::int64_t>> PictureStore::storedValue(const Profile& key) {
    if (!key.emailAddress) {
        return std::nullopt;
    }
    // Not waiting on a pipe put in the file's place: the pool's thread would be held for good.
    const auto bytes =
        RegularFile::read(filePath(*key.emailAddress), nullptr, {static_cast<std::size_t>(maximumResponseSize), {}});
    if (!bytes) {
        return std::nullopt;
    }
    const auto image = fittedImage(QByteArray::fromStdString(*bytes));
    if (!image) {
        return std::nullopt;
    }
    qCDebug(pictureLog).noquote() << "loaded profile picture from store";
    auto picture = Representation::picture(*image);
    const auto cost = picture.cost();
    return std::pair{std::move(picture), cost};
}

void PictureStore::store(const Profile& key, const Representation& value, std::int64_t) {
    // Initials and blanks are not written, so a profile that had no picture is not fixed to that
    // answer on disk.
    if (value.kind != Representation::Kind::image || !key.emailAddress) {
        return;
    }
    const auto path = filePath(*key.emailAddress);
    std::error_code ec;
    // An error here is kept in ec and reported together with the result of the write.
    std::filesystem::create_directories(path.parent_path(), ec);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Encoded in memory first: if that fails, a file already in place has not been truncated.
    if (!value.image.save(&buffer, "PNG")) {
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.constData(), data.size());
    if (ec || !out) {
        qCCritical(pictureLog).noquote() << "cannot write profile picture to store";
    }
}

void PictureStore::removeStoredValue(const Profile& key) {
    // Files are named by address, so a profile without one has nothing on disk.
    if (!key.emailAddress) {
        return;
    }
    std::error_code ec;
    if (!std::filesystem::remove(filePath(*key.emailAddress), ec)) {
        qCCritical(pictureLog).noquote() << "cannot remove profile picture:" << QString::fromStdString(ec.message());
    }
}

void PictureStore::removeAllStoredValues() {
    std::error_code ec;
    // Removes the root folder as well; store creates the folders again when the next picture is
    // written. A root that does not exist is not an error.
    std::filesystem::remove_all(root_, ec);
    if (ec) {
        qCCritical(pictureLog).noquote() << "cannot remove profile picture cache directory:"
                                         << QString::fromStdString(ec.message());
    }
}

// MARK: The shared pictures

namespace {

Hook<const HttpFetcher>& installedFetcher() {
    static Hook<const HttpFetcher> hook;
    return hook;
}

} // namespace

ProfilePictures& ProfilePictures::shared() {
    // Held by a pointer that nothing here deletes, so leaving the program does not run the
    // destructor, which would wait for running jobs.
    static ProfilePictures* pictures = new ProfilePictures(std::make_shared<PictureStore>(
        std::filesystem::path(std::string(FileSystem::cachesDirectoryPath().bytes())) / "Profile Pictures"));
    return *pictures;
}

// The cache and store_ share one store. An empty function leaves fetch_ null, which makes request
// choose a fetcher at the time of each new job.
ProfilePictures::ProfilePictures(std::shared_ptr<PictureStore> store, HttpFetcher fetch)
    : store_(store), fetch_(fetch ? std::make_shared<const HttpFetcher>(std::move(fetch)) : nullptr),
      cache_(costLimit, store) {}

ProfilePictures::~ProfilePictures() {
    // Running creations still reach the cache: they end before it does.
    makers_.cancel();
    makers_.waitForDone();
}

HookInstallation ProfilePictures::installFetcher(HttpFetcher fetch) {
    // Reaches only objects built without a fetcher of their own, because request looks at fetch_
    // first. Jobs already started keep the fetcher they were given.
    return installedFetcher().install(std::make_shared<const HttpFetcher>(std::move(fetch)));
}

std::optional<Representation> ProfilePictures::currentValue(const Profile& profile) const {
    return cache_.currentValue(profile);
}

// Answers at once and does not wait for the network: a cached value if there is one, otherwise a
// blank. In the second case a job is started unless one is pending, and representationDidChange
// tells the caller when to ask again. Main thread only, since pending_ has no lock.
Representation ProfilePictures::request(const Profile& profile) {
    QUORVEL_ASSERT_MAIN_THREAD();
    if (auto known = cache_.currentValue(profile)) {
        return *known;
    }
    // A view may draw the same profile many times before its job ends; only the first draw starts
    // one.
    if (std::find(pending_.begin(), pending_.end(), profile) != pending_.end()) {
        return Representation::blank();
    }
    pending_.push_back(profile);
    const auto& preferences = Preferences::shared();
    // The settings are read here and copied into the job, so the maker's thread does not touch the
    // preferences.
    PictureSources sources;
    sources.allowGitHub = preferences.allowAccessingGitHub();
    sources.allowGravatar = preferences.allowAccessingGravatar();
    if (const auto token = preferences.gitHubAccessToken()) {
        sources.gitHubAuthorization = token->authorizationHeaderValue();
    }
    // The object's own fetcher wins, then an installed one, then the network.
    auto fetch = fetch_ ? fetch_ : installedFetcher().get();
    if (!fetch) {
        // Built on first need and then reused, so the shutdown step is registered once.
        static const auto network = [] {
            // A request under way ends when the application quits, so that the pool's threads end at once.
            static std::stop_source quitting;
            BackgroundWork::shared().addShutdownStep([] { quitting.request_stop(); });
            return std::make_shared<const HttpFetcher>(networkFetcher(quitting.get_token()));
        }();
        fetch = network;
    }
    // Guards the final step, which may run after the object is gone. The job itself can use this
    // directly because the destructor waits for the makers.
    QPointer<ProfilePictures> self(this);
    // The blocking request runs the creation on the maker's thread; it shares it with any concurrent request.
    makers_.start([this, self, profile, sources, fetch = std::move(fetch)] {
        // Cancellation is caught ahead of the general handler, so it is not logged as a failure.
        try {
            (void)cache_.value(profile, [&](const Profile& key) {
                auto picture = makeFittingRepresentation(key, sources, *fetch);
                const auto cost = picture.cost();
                return std::pair{std::move(picture), cost};
            });
        } catch (const CancellationError&) {
        } catch (const std::exception& error) {
            qCCritical(pictureLog) << "failed to create representation:" << error.what();
        }
        // Runs after a failure or cancellation too; otherwise the profile would stay in pending_
        // and could not be requested again. It moves to the main thread because pending_ is used
        // there.
        runOnMainActor([self, profile] {
            if (!self) {
                return;
            }
            std::erase(self->pending_, profile);
            Q_EMIT self->representationDidChange(profile);
        });
    });
    return Representation::blank();
}

// Draws whatever is known now, centred in the largest square that fits the rectangle and clipped
// to a circle. The first call for a profile usually shows the placeholder, so the caller has to
// repaint on representationDidChange.
void ProfilePictures::draw(QPainter& painter, const QRectF& rect, const Profile& profile,
                           ProfilePicture::ImageStyle style) {
    const auto representation = request(profile);
    const double side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // Clip and render hints are undone by the restore at the end, so the caller's painter comes
    // back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.setClipPath(circle);
    const QColor color = profileColor(profile, representation, style);
    switch (representation.kind) {
    case Representation::Kind::image: {
        QImage image = representation.image;
        if (style == ProfilePicture::ImageStyle::monochrome) {
            image = image.convertToFormat(QImage::Format_Grayscale8);
        }
        if (style == ProfilePicture::ImageStyle::colorCoded) {
            image = colorBlended(image, color, 0.4);
        }
        painter.drawImage(square, image);
        break;
    }
    case Representation::Kind::nameAbbreviation: {
        QColor disc = color;
        // The disc is a pale tint of the profile's colour, so the initials on top can use the
        // ordinary text colour.
        disc.setAlphaF(0.3f);
        painter.fillRect(square, disc);
        drawInitials(painter, square, representation.text, QGuiApplication::palette().color(QPalette::WindowText));
        break;
    }
    case Representation::Kind::blank: {
        painter.fillRect(square, QGuiApplication::palette().color(QPalette::Window));
        // Requested at the device's pixel ratio, so that the placeholder is sharp on dense
        // screens; a painter without a device counts as 1.
        QImage placeholder = Assets::image(Assets::ImageName::defaultProfilePicture, int(std::ceil(side)),
                                           painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        QPainter tint(&placeholder);
        // SourceIn keeps the placeholder's transparency and replaces its colours, so the image
        // acts as a stencil for the grey.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(placeholder.rect(), color);
        // The inner painter has to finish before the image it paints on is drawn.
        tint.end();
        painter.drawImage(square, placeholder);
        break;
    }
    }
    painter.restore();
}

QImage colorBlended(const QImage& image, const QColor& color, double opacity) {
    // The W3C compositing formulas: the colour's hue and saturation at the image's luminosity.
    const auto luminosity = [](double r, double g, double b) { return 0.3 * r + 0.59 * g + 0.11 * b; };
    const double cr = color.redF(), cg = color.greenF(), cb = color.blueF();
    const double colorLum = luminosity(cr, cg, cb);
    // This format is not premultiplied and has four bytes a pixel, so a scan line can be read as
    // QRgb with the channels at full value. The result is a separate image; the argument stays as
    // it was.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            const double r = qRed(pixel) / 255.0, g = qGreen(pixel) / 255.0, b = qBlue(pixel) / 255.0;
            // Adding one shift to all three channels gives the colour the pixel's luminosity. With
            // pure red, whose luminosity is 0.3, a white pixel shifts by 0.7 to (1.7, 0.7, 0.7),
            // and the clipping below brings it back to white.
            const double shift = luminosity(r, g, b) - colorLum;
            double nr = cr + shift, ng = cg + shift, nb = cb + shift;
            // Clip into the gamut keeping the luminosity.
            const double l = luminosity(nr, ng, nb);
            const double low = std::min({nr, ng, nb});
            const double high = std::max({nr, ng, nb});
            // The divisor is not zero: l is the pixel's own luminosity, between 0 and 1, while low
            // is below 0 here and high above 1 in the next case.
            if (low < 0) {
                nr = l + (nr - l) * l / (l - low);
                ng = l + (ng - l) * l / (l - low);
                nb = l + (nb - l) * l / (l - low);
            }
            if (high > 1) {
                nr = l + (nr - l) * (1 - l) / (high - l);
                ng = l + (ng - l) * (1 - l) / (high - l);
                nb = l + (nb - l) * (1 - l) / (high - l);
            }
            const auto mix = [&](double own, double blended) {
                // At an opacity of 0.4 a channel is 60 % its own value and 40 % the blended one.
                // Rounding may step just outside the byte range, hence the clamp.
                return std::clamp(int(std::lround((own * (1 - opacity) + blended * opacity) * 255)), 0, 255);
            };
            // Alpha is carried over, so transparent edges stay transparent.
            line[x] = qRgba(mix(r, nr), mix(g, ng), mix(b, nb), qAlpha(pixel));
        }
    }
    return result;
}

void drawInitials(QPainter& painter, const QRectF& square, const QString& initials, const QColor& color) {
    const double side = std::min(square.width(), square.height());
    QFont font = painter.font();
    font.setWeight(QFont::DemiBold);
    // Qt needs a pixel size above 0, so a tiny square still gets 1.
    font.setPixelSize(std::max(1, int(std::lround(0.8 * side))));
    QPainterPath letters;
    // Drawn as outlines rather than text, so that the visible shape can be measured and centred
    // instead of the font's line box.
    letters.addText(0, 0, font, initials);
    const QRectF bounds = letters.boundingRect();
    // An empty or blank text has no outline, and its zero size would be a divisor below.
    if (bounds.isEmpty()) {
        return;
    }
    // Letters fill 0.6 of the side in height and at most 0.82 in width (about the circle's width there), scaled
    // alike in both directions, never below 1 % of their size: squeezed letters read as another typeface.
    const double frameWidth = 0.82 * side;
    const double frameHeight = 0.6 * side;
    // The 1.0 means that letters are shrunk but not enlarged. For a side of 40 the frame is 32.8
    // by 24, so letters measuring 50 by 23 are scaled by 32.8 / 50 = 0.656.
    const double scale = std::max(0.01, std::min({1.0, frameHeight / bounds.height(), frameWidth / bounds.width()}));
    QTransform place;
    // QTransform applies the last call first: the outline's centre moves to the origin, is scaled
    // there, and then moves to the centre of the square. In another order the scaling would shift
    // the letters off centre.
    place.translate(square.center().x(), square.center().y());
    place.scale(scale, scale);
    place.translate(-bounds.center().x(), -bounds.center().y());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(place.map(letters), color);
    painter.restore();
}

void ProfilePictures::invalidateRepresentations() {
    QUORVEL_ASSERT_MAIN_THREAD();
    cache_.empty();
    // Cleared so that a profile whose job is still running can be requested again under the new
    // settings. The notification comes last, so an observer that asks again finds the list already
    // empty.
    pending_.clear();
    host::NotificationCenter::defaultCenter().post(invalidationNotification);
}

void ProfilePictures::watchPictureSources() {
    QUORVEL_ASSERT_MAIN_THREAD();
    static bool watching = false;
    // The exchange returns the old value, so the first call connects and later calls do nothing; a
    // second set of connections would invalidate twice for each change. A plain flag is enough on
    // the main thread.
    if (std::exchange(watching, true)) {
        return;
    }
    auto& preferences = Preferences::shared();
    // One handler serves both preferences and the contacts notification. It acts on the shared
    // object, so other instances have to be invalidated by their owners.
    const auto invalidate = [] { shared().invalidateRepresentations(); };
    QObject::connect(&preferences, &Preferences::allowAccessingGitHubDidChange, &shared(), invalidate);
    QObject::connect(&preferences, &Preferences::allowAccessingGravatarDidChange, &shared(), invalidate);
    host::NotificationCenter::defaultCenter().addObserver("QuorvelContactsAccessDidInvalidate", &shared(),
                                                          [invalidate](const auto&) { invalidate(); });
}

} // namespace quorvel::palette
