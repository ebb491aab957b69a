/*
 * Turns GIO's desktop entries into Application values and starts an application from its entry
 * file. The lookups by type, id and path end in applicationOfInfo(), which accepts only an entry
 * with a file behind it; find() and atFile() go through startableApplication() first, which turns
 * away missing and hidden entries. launch() uses only the desktopFile of the Application it is
 * given and loads the entry afresh.
 */
#include "Quorvel/ui-kit/DesktopApplications.hpp"

#include <QFile>
#include <QUrl>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace quorvel::DesktopApplications {

namespace {

struct GioObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using GioDesktopAppInfo = std::unique_ptr<GDesktopAppInfo, GioObjectRelease>;

// GIO hands over the list's nodes together with a reference to each item, so both are released
// here.
struct GioAppInfoListRelease {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GioAppInfoList = std::unique_ptr<GList, GioAppInfoListRelease>;

QString fromGioText(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

/// The string of a key of the entry's "Desktop Entry" group; empty when absent.
QString desktopEntryString(GDesktopAppInfo* info, const char* key) {
    // GIO returns a newly allocated string, which g_free must release once its text is copied.
    std::unique_ptr<char, decltype(&g_free)> value(g_desktop_app_info_get_string(info, key), &g_free);
    return fromGioText(value.get());
}

std::optional<Application> applicationOfInfo(GAppInfo* info) {
    auto* entry = G_IS_DESKTOP_APP_INFO(info) ? G_DESKTOP_APP_INFO(info) : nullptr;
    const char* file = entry ? g_desktop_app_info_get_filename(entry) : nullptr;
    // Without a path there is nothing for launch() to reopen or for operator== to compare.
    if (!file) {
        return std::nullopt;
    }
    Application application{fromGioText(g_app_info_get_id(info)), QString::fromLocal8Bit(file),
                            fromGioText(g_app_info_get_name(info)), std::nullopt};
    // The first key with a text wins, so X-Version counts only when X-AppVersion is absent or
    // empty.
    for (const char* key : {"X-AppVersion", "X-Version"}) {
        if (const auto version = desktopEntryString(entry, key); !version.isEmpty()) {
            application.version = version;
            break;
        }
    }
    return application;
}

/// GIO answers no entry when its TryExec or Exec program is missing; a hidden one stands for a deleted one.
std::optional<Application> startableApplication(const GioDesktopAppInfo& info) {
    return info && !g_desktop_app_info_get_is_hidden(info.get()) ? applicationOfInfo(G_APP_INFO(info.get()))
                                                                 : std::nullopt;
}

} // namespace

std::vector<Application> forType(const QString& mimeType) {
    const GioAppInfoList all(g_app_info_get_all_for_type(mimeType.toUtf8().constData()));
    std::vector<Application> found;
    for (GList* item = all.get(); item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (!g_app_info_should_show(info)) {
            continue;
        }
        // Equality looks at desktopFile alone; a repeated entry is dropped and the first keeps its
        // place in GIO's order.
        if (auto application = applicationOfInfo(info);
            application && std::find(found.begin(), found.end(), *application) == found.end()) {
            found.push_back(std::move(*application));
        }
    }
    return found;
}

std::optional<Application> defaultForType(const QString& mimeType) {
    // FALSE also admits an application that takes file paths but no URIs.
    std::unique_ptr<GAppInfo, GioObjectRelease> info(
        g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE));
    return info ? applicationOfInfo(info.get()) : std::nullopt;
}

std::optional<Application> find(const QString& desktopId) {
    return startableApplication(GioDesktopAppInfo(g_desktop_app_info_new(desktopId.toUtf8().constData())));
}

std::optional<Application> atFile(const QString& path) {
    return startableApplication(
        GioDesktopAppInfo(g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData())));
}

bool launch(const Application& application, const QStringList& files) {
    const GioDesktopAppInfo info(
        g_desktop_app_info_new_from_filename(QFile::encodeName(application.desktopFile).constData()));
    if (!info) {
        return false;
    }
    std::vector<QByteArray> uris;
    GList* list = nullptr;
    // The list below only borrows these bytes, so uris must stay alive and unchanged until the
    // launch call has returned.
    for (const auto& file : files) {
        uris.push_back(QUrl::fromLocalFile(file).toEncoded());
    }
    // Prepending avoids a walk to the list's end for each file; going backwards keeps the order,
    // as b then a prepended gives a, b.
    for (auto it = uris.rbegin(); it != uris.rend(); ++it) {
        list = g_list_prepend(list, it->data());
    }
    GError* error = nullptr;
    const bool started = g_app_info_launch_uris(G_APP_INFO(info.get()), list, nullptr, &error);
    // Frees the nodes only, since the texts belong to uris.
    g_list_free(list);
    // GIO's reason is dropped; the caller learns only that the start failed.
    if (error) {
        g_error_free(error);
    }
    return started;
}

} // namespace quorvel::DesktopApplications
