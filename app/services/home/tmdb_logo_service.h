#pragma once

#include "app/media/items/media_item.h"
#include "app/services/home/tmdb_config.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class HttpStreamClient;
class JsonValue;
class MediaServerClient;

// Clear logos (an item's title as artwork) from TMDB, for items whose server
// has none and for Plex items, whose TMDB logo is preferred. Answers are kept
// in memory for the context's life: per TMDB title the logo or "none" (for a
// 200 or a 404; other statuses and failures are asked again), and per item
// the logos found. Without a TMDB key nothing is asked and every answer is
// none. One per context. UI thread only.
class TmdbLogoService
{
public:
    using ClientFactory = std::function<std::shared_ptr<HttpStreamClient>()>;

    // The HTTP client is made on the first request.
    TmdbLogoService(TmdbConfig config, ClientFactory makeClient);
    ~TmdbLogoService();
    TmdbLogoService(const TmdbLogoService &) = delete;
    TmdbLogoService &operator=(const TmdbLogoService &) = delete;

    bool isAvailable() const { return m_config.isAvailable(); }
    // Plex items look their logo up on TMDB even when the server has one.
    static bool preferTmdbOverServer(const MediaItem &item);
    // The logo found before for this item; no request.
    std::optional<QString> cachedLogoUrlForItem(const MediaItem &item) const;
    // The TMDB logo of an item (of its show for seasons and episodes),
    // through the TMDB id its server gives; none when it has a server logo
    // that is not to be replaced. Never fails.
    QCoro::Task<std::optional<QString>> resolveLogoUrlForItem(std::shared_ptr<MediaServerClient> client,
                                                              MediaItem item);
    // The logo of a TMDB title: a show (`show`) or a movie. Never fails.
    QCoro::Task<std::optional<QString>> logoUrlFor(bool show, int tmdbId);

    // The English logo of TMDB's list, else the first without a language;
    // none when the chosen entry has no file path.
    static std::optional<QString> pickLogoUrl(const JsonValue &logos, const QUrl &imageBase);

private:
    QCoro::Task<std::optional<QString>> lookUp(QString key, bool show, int tmdbId);

    TmdbConfig m_config;
    bool m_unavailableLogged = false;
    ClientFactory m_makeClient;
    std::shared_ptr<HttpStreamClient> m_client;
    // "tv-<id>" / "movie-<id>" -> the logo, or none as an answer.
    QHash<QString, std::optional<QString>> m_logoCache;
    // An item's global key -> the logo found for it.
    QHash<QString, QString> m_itemLogoCache;
    LifeGuard m_life;
};

} // namespace zorvan
