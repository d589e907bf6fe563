#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/media/media_backend.h"

#include <QCoroTask>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <any>
#include <functional>
#include <optional>
#include <typeinfo>

class QQuickItem;

namespace zorvan {

class AppContext;
class CompanionRemoteProvider;
class MusicPlaybackService;

// The pages screens open one another by, by name. Each screens layer
// registers the pages it owns once, at start-up (app/main.cpp), so a page of
// one layer opens a page of another without including it. The root
// navigation owns the table; `openScreenRoute` finds it from the page that
// opens. UI thread only.
class ScreenRoutes
{
public:
    template <typename Argument>
    using Page = QCoro::Task<QVariant> (*)(AppContext &, QQuickItem *from, Argument);

    // Registers (or replaces) the page `name`, pushed over `from` with an
    // argument of type `Argument`; it completes with the page's result.
    template <typename Argument>
    void add(const QString &name, Page<Argument> page)
    {
        m_pages.insert(name,
                       Entry{.argument = &typeid(Argument),
                             .open = [page](AppContext &app, QQuickItem *from, std::any argument) {
                                 return page(app, from, std::any_cast<Argument>(std::move(argument)));
                             }});
    }
    bool contains(const QString &name) const { return m_pages.contains(name); }

    // Pushes the page `name` over `from` and completes with its result. A name
    // nobody registered, or an argument of another type than it was
    // registered with, fails with a StateError.
    template <typename Argument>
    QCoro::Task<QVariant> open(const QString &name, AppContext &app, QQuickItem *from, Argument argument) const
    {
        return openErased(name, app, from, std::any(std::move(argument)));
    }

private:
    struct Entry
    {
        const std::type_info *argument = nullptr;
        std::function<QCoro::Task<QVariant>(AppContext &, QQuickItem *, std::any)> open;
    };
    QCoro::Task<QVariant> openErased(const QString &name, AppContext &app, QQuickItem *from, std::any argument) const;

    QHash<QString, Entry> m_pages;
};

// The table of the application `from` belongs to (its QML engine's root
// navigation); null outside one.
ScreenRoutes *screenRoutesOf(QQuickItem *from);

QCoro::Task<QVariant> failedScreenRoute(QString name);

// Opens the page `name` over `from` through its application's table; fails
// with a StateError when `from` belongs to none.
template <typename Argument>
QCoro::Task<QVariant> openScreenRoute(const QString &name, AppContext &app, QQuickItem *from, Argument argument)
{
    ScreenRoutes *routes = screenRoutesOf(from);
    if (!routes)
        return failedScreenRoute(name);
    return routes->open(name, app, from, std::move(argument));
}

// The names of the pages, with the argument each takes.
namespace screen_route {
// Every title of one server crediting one person: an ActorMediaRequest.
inline const QString actorMedia = QStringLiteral("actorMedia");
// A catalogue entry's own page: its CatalogItem.
inline const QString catalogItemDetail = QStringLiteral("catalogItemDetail");
// The search page of one catalogue source: its CatalogSource (shared).
inline const QString catalogSearch = QStringLiteral("catalogSearch");
// A catalogue entry's menu over the element it was asked from: a
// CatalogItemMenuRequest.
inline const QString catalogItemMenu = QStringLiteral("catalogItemMenu");
// The companion remote's remote screen (steering another instance): a
// MobileRemoteScreenRequest.
inline const QString companionRemote = QStringLiteral("companionRemote");
// The companion remote's host dialog (the server, its pairing code and the
// connected device): a CompanionRemoteSessionRequest.
inline const QString companionRemoteSession = QStringLiteral("companionRemoteSession");
// A music album's page (its tracks by disc): its MediaItem.
inline const QString musicAlbum = QStringLiteral("musicAlbum");
// A music artist's page (its discography): its MediaItem.
inline const QString musicArtist = QStringLiteral("musicArtist");
// The now-playing screen of the session's music: a NowPlayingScreenRequest.
// The name is also the navigator route's name, so a screen on top is found
// by it.
inline const QString nowPlaying = QStringLiteral("/now_playing");
// A collection's own page: its MediaItem.
inline const QString collectionDetail = QStringLiteral("collectionDetail");
// A playlist's own page: its MediaPlaylist.
inline const QString playlistDetail = QStringLiteral("playlistDetail");
// A hub's full listing ("View All"): its HubDetailRequest.
inline const QString hubDetail = QStringLiteral("hubDetail");
// The watch-together page (lobby or room): a WatchTogetherScreenRequest.
inline const QString watchTogether = QStringLiteral("watchTogether");
} // namespace screen_route

// The entry a catalogue menu is for, and where a pointer asked for it
// (global coordinates); no position when a key or a long press did.
struct CatalogItemMenuRequest
{
    CatalogItem item;
    std::optional<QPointF> position;
};

// The host dialog of the session's companion-remote provider (none: the
// dialog does not open).
struct CompanionRemoteSessionRequest
{
    CompanionRemoteProvider *provider = nullptr;
};

// The remote screen over the session's companion-remote provider (none: the
// screen does not open).
struct MobileRemoteScreenRequest
{
    CompanionRemoteProvider *provider = nullptr;
};

// The now-playing screen over the session's music playback (none: the screen
// does not open).
struct NowPlayingScreenRequest
{
    MusicPlaybackService *service = nullptr;
};

// The watch-together page takes no arguments.
struct WatchTogetherScreenRequest
{};

// Who the person page is for, as its opener knows them.
struct ActorMediaRequest
{
    QString actorName;
    QString personId;
    std::optional<QString> thumbPath;
    std::optional<QString> role;
    QString serverId;
    QString serverName;
    MediaBackend backend = MediaBackend::plex;
};

} // namespace zorvan
