#include "Quorvel/working-copy/OpenWith.hpp"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace quorvel::OpenWith {

namespace {

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using DesktopAppInfo = std::unique_ptr<GDesktopAppInfo, GObjectRelease>;

struct AppInfoListRelease {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using AppInfoList = std::unique_ptr<GList, AppInfoListRelease>;

QString fromGLib(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

/// The string of a key of the entry's "Desktop Entry" group; empty when absent.
QString entryString(GDesktopAppInfo* info, const char* key) {
    std::unique_ptr<char, decltype(&g_free)> value(g_desktop_app_info_get_string(info, key), &g_free);
    return fromGLib(value.get());
}

std::optional<Application> applicationOf(GAppInfo* info) {
    auto* entry = G_IS_DESKTOP_APP_INFO(info) ? G_DESKTOP_APP_INFO(info) : nullptr;
    const char* file = entry ? g_desktop_app_info_get_filename(entry) : nullptr;
    if (!file) {
        return std::nullopt;
    }
    Application application{fromGLib(g_app_info_get_id(info)), QString::fromLocal8Bit(file),
                            fromGLib(g_app_info_get_name(info)), std::nullopt};
    for (const char* key : {"X-AppVersion", "X-Version"}) {
        if (const auto version = entryString(entry, key); !version.isEmpty()) {
            application.version = version;
            break;
        }
    }
    return application;
}

} // namespace

QString mimeType(const QString& file) {
    return QMimeDatabase().mimeTypeForFile(file).name();
}

std::vector<Application> applications(const QString& mimeType) {
    const AppInfoList all(g_app_info_get_all_for_type(mimeType.toUtf8().constData()));
    std::vector<Application> found;
    for (GList* item = all.get(); item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (!g_app_info_should_show(info)) {
            continue;
        }
        if (auto application = applicationOf(info);
            application && std::find(found.begin(), found.end(), *application) == found.end()) {
            found.push_back(std::move(*application));
        }
    }
    return found;
}

std::optional<Application> defaultApplication(const QString& mimeType) {
    std::unique_ptr<GAppInfo, GObjectRelease> info(
        g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE));
    return info ? applicationOf(info.get()) : std::nullopt;
}

std::optional<Application> applicationForDesktopFile(const QString& path) {
    const DesktopAppInfo info(g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData()));
    // A hidden entry stands for a deleted one.
    return info && !g_desktop_app_info_get_is_hidden(info.get()) ? applicationOf(G_APP_INFO(info.get())) : std::nullopt;
}

bool launch(const Application& application, const QStringList& files) {
    const DesktopAppInfo info(
        g_desktop_app_info_new_from_filename(QFile::encodeName(application.desktopFile).constData()));
    if (!info) {
        return false;
    }
    std::vector<QByteArray> uris;
    GList* list = nullptr;
    for (const auto& file : files) {
        uris.push_back(QUrl::fromLocalFile(file).toEncoded());
    }
    for (auto it = uris.rbegin(); it != uris.rend(); ++it) {
        list = g_list_prepend(list, it->data());
    }
    GError* error = nullptr;
    const bool started = g_app_info_launch_uris(G_APP_INFO(info.get()), list, nullptr, &error);
    g_list_free(list);
    if (error) {
        g_error_free(error);
    }
    return started;
}

bool isRunnable(const QString& file) {
    const QFileInfo info(file);
    if (info.isDir()) {
        return false;
    }
    // By name as well: the content-type database may be missing or stale.
    const QString suffix = info.suffix().toLower();
    if (info.isExecutable() || suffix == QStringLiteral("desktop") || suffix == QStringLiteral("appimage")) {
        return true;
    }
    const auto type = QMimeDatabase().mimeTypeForFile(file);
    for (const char* runnable : {"application/x-desktop", "application/x-executable", "application/x-sharedlib",
                                 "application/x-shellscript", "application/vnd.appimage"}) {
        if (type.inherits(QString::fromLatin1(runnable))) {
            return true;
        }
    }
    return false;
}

} // namespace quorvel::OpenWith
