#pragma once

// The pictures of commit authors: made once per author from GitHub, from Gravatar or from the author's initials,
// kept in a process-wide memory cache and, for images, in a store on disk, and drawn as small circles.
//
//     auto& pictures = ProfilePictures::shared();
//     pictures.draw(painter, rect, profile, style);    // the cached picture, or a placeholder while it is made
//     connect(&pictures, &ProfilePictures::representationDidChange, view, [&] { view->update(); });
//
// Safety: the network is asked only while the settings allow it (both switches are off by default), only over
// HTTPS, with answers capped in size, and images are decoded as plain image data. E-mail addresses never reach a
// log in the clear. The user's contacts do not exist on this platform: no source stands in for them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>

#include "Quorvel/model/PaletteSettings.hpp"
#include "Quorvel/model/Record.hpp"
#include "foundation/AsyncCache.hpp"
#include "foundation/BackgroundWork.hpp"
#include "foundation/CachePort.hpp"
#include "foundation/Hook.hpp"

class QPainter;

namespace quorvel::palette {

/// What an author's picture shows.
struct Representation {
    enum class Kind { image, nameAbbreviation, blank };
    Kind kind = Kind::blank;
    QImage image;
    QString text;

    static Representation blank() { return {}; }
    static Representation abbreviation(QString text) { return {Kind::nameAbbreviation, {}, std::move(text)}; }
    static Representation picture(QImage image) { return {Kind::image, std::move(image), {}}; }
    /// Width × height of an image, the UTF-8 length of initials, 1 for blank.
    std::int64_t cost() const;
    friend bool operator==(const Representation& a, const Representation& b) {
        return a.kind == b.kind && a.image == b.image && a.text == b.text;
    }
};

/// One HTTPS exchange as the lookups need it.
struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};
struct HttpResponse {
    int status = 0;
    QByteArray body;
};
/// Performs a request on the calling (worker) thread; none when the transfer failed. Tests inject their own.
using HttpFetcher = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
/// The largest answer taken from the network, in bytes.
inline constexpr qint64 maximumResponseSize = 2 * 1024 * 1024;
/// The network fetcher: HTTPS only (any other scheme fails without a request), no redirect to a less safe
/// scheme, answers larger than maximumResponseSize fail, 60 seconds at most; a request under way fails as soon as
/// `stop` is requested (the application quits).
HttpFetcher networkFetcher(std::stop_token stop = {});

/// The Gravatar digest: MD5 of the address trimmed of white space at both ends and lower-cased, 32 hex digits.
std::string gravatarHash(std::string_view emailAddress);
/// The login of a GitHub no-reply address ("123+octo@users.noreply.github.com" gives "octo"); none otherwise.
std::optional<std::string> gitHubNoReplyLogin(std::string_view emailAddress);
/// Initials: the first letters of the first and the last of up to four words that begin with a letter; else the
/// first characters of the first three words; empty for a name without words.
QString nameAbbreviation(const QString& name);
/// The colour of an author: gray without a name, for a blank picture or in monochrome; else one of twelve by the
/// sum of the bytes of the address (or, without one, the name).
QColor profileColor(const Profile& profile, const Representation& representation, ProfilePicture::ImageStyle style);
/// The image with the hue and saturation of `color` over its own luminosity (the "color" blend mode), mixed in at
/// `opacity`: a photo takes the author's hue and keeps its light and shade.
QImage colorBlended(const QImage& image, const QColor& color, double opacity);
/// Initials centred in a picture's square: letters set at 0.8 of its side, as tall as the square allows and made
/// smaller alike in both directions where they are too wide for it.
void drawInitials(QPainter& painter, const QRectF& square, const QString& initials, const QColor& color);
/// The image fitted to 32 × 32 (smaller images stay as they are); none for data that is no image.
std::optional<QImage> fittedImage(const QByteArray& data);

/// Where pictures may come from, read on the main thread when a picture is asked for.
struct PictureSources {
    bool allowGitHub = false;
    bool allowGravatar = false;
    /// The Authorization header value; none disables GitHub.
    std::optional<std::string> gitHubAuthorization;
};

/// The picture of an author from the allowed sources, in order GitHub, Gravatar, initials; never fails.
Representation makeFittingRepresentation(const Profile& profile, const PictureSources& sources,
                                         const HttpFetcher& fetch);
std::optional<Representation> fetchGitHubAvatar(std::string_view emailAddress, const std::string& authorization,
                                                const HttpFetcher& fetch);
std::optional<Representation> fetchGravatar(std::string_view emailAddress, const HttpFetcher& fetch);

/// The store on disk: PNG files of images, one per e-mail address, named by a salted SHA-1 of the address in
/// <root>/32x32/<2 digits>/<38 digits>. Profiles without an address, initials and blank pictures stay in memory.
class PictureStore final : public CachePort<Profile, Representation> {
public:
    explicit PictureStore(std::filesystem::path root);
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path filePath(std::string_view emailAddress) const;

    std::optional<std::pair<Representation, std::int64_t>> storedValue(const Profile& key) override;
    void store(const Profile& key, const Representation& value, std::int64_t cost) override;
    void removeStoredValue(const Profile& key) override;
    void removeAllStoredValues() override;

private:
    std::filesystem::path root_;
};

class ProfilePictures final : public QObject {
    Q_OBJECT

public:
    /// The cost limit of the memory cache: a hundred pictures of 32 × 32.
    static constexpr std::int64_t costLimit = 102400;
    static constexpr std::string_view invalidationNotification = "QuorvelProfilePictureRepresentationsDidInvalidate";

    /// Over the store in the caches folder and the installed fetcher, made on first use (main thread).
    static ProfilePictures& shared();
    /// Pictures that ask `fetch`; without it, the fetcher installed when a picture is made, else the network.
    explicit ProfilePictures(std::shared_ptr<PictureStore> store, HttpFetcher fetch = {});
    ~ProfilePictures() override;

    /// Pictures made without a fetcher of their own (the shared ones) ask `fetch` instead of the network while the
    /// installation lasts (tests).
    [[nodiscard]] static HookInstallation installFetcher(HttpFetcher fetch);
    /// The picture in memory now; none while it is not made.
    std::optional<Representation> currentValue(const Profile& profile) const;
    /// The picture in memory, or blank while it is made; representationDidChange follows once it is.
    Representation request(const Profile& profile);
    /// Draws the author's picture as a circle in the square of the rectangle.
    void draw(QPainter& painter, const QRectF& rect, const Profile& profile, ProfilePicture::ImageStyle style);
    /// Empties memory and disk, then posts the invalidation notification and asks every view to load again.
    void invalidateRepresentations();
    /// Empties the shared pictures whenever the user allows or forbids GitHub or Gravatar, or the contacts access
    /// is said to have changed; the settings held now trigger nothing. Called once, at start.
    static void watchPictureSources();

Q_SIGNALS:
    /// A picture was made (main thread).
    void representationDidChange(const quorvel::Profile& profile);

private:
    std::shared_ptr<PictureStore> store_;
    std::shared_ptr<const HttpFetcher> fetch_; // null: the installed one, else the network
    AsyncCache<Profile, Representation> cache_;
    std::vector<Profile> pending_;
    // Pictures are made on a pool of their own, so that a slow answer holds up no other work; ended at quit with
    // the rest.
    BackgroundGroup makers_{BackgroundPool::pictures};
};

} // namespace quorvel::palette
