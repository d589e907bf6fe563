/*
 * Sets up one complete application state for a benchmark and takes it down again, so that the
 * measured code starts from known rows. Constructing a DownloadsBenchContext opens the database,
 * loads the settings, connects the server and then calls seed(), which builds the rows and cached
 * responses in memory before writing them. The asynchronous steps go through runToEnd, so the
 * constructor returns only once they have ended. It neither starts the download engine nor selects
 * a profile on the provider; the benchmarks do both themselves. Callers derive global keys from
 * `downloads`, whose index also identifies a download in their progress events.
 */
#pragma once

// What the two downloads benchmarks share: an application context over a
// fresh data folder, one Plex server connected on a loopback address, and the
// 5,000 downloads of profile "p1" written into its database as downloads
// leave them: 2,000 movies, 2,000 episodes (20 shows of 4 seasons of 25) and
// 1,000 tracks (100 albums of 10 by 10 artists), each with its owner row and
// its metadata, and its show's, season's, album's and artist's, pinned in the
// response cache under the profile's scope of the server.

#include "app/composition/context/app_context.h"
#include "app/database/app_database.h"
#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/services/settings/preference_services.h"
#include "app/utils/app_paths.h"
#include "app/utils/http/active_client_scope.h"
#include "app/utils/json.h"
#include "bench/file_server.h"
#include "bench/loopback_plex.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace zorvan::bench {

inline constexpr int kDownloadMovies = 2000;
inline constexpr int kDownloadShows = 20;
inline constexpr int kSeasonsPerShow = 4;
inline constexpr int kEpisodesPerSeason = 25;
inline constexpr int kDownloadAlbums = 100;
inline constexpr int kTracksPerAlbum = 10;
inline constexpr int kAlbumsPerArtist = 10;
// Must agree with the loops in seed(), which write one download per movie, episode and track: 2000
// + 20 * 4 * 25 + 100 * 10 = 5000. Shows, seasons, albums and artists are cached but are not
// downloads, so they don't count here.
inline constexpr int kDownloadCount =
        kDownloadMovies + kDownloadShows * kSeasonsPerShow * kEpisodesPerSeason + kDownloadAlbums * kTracksPerAlbum;

template <typename T>
T runToEnd(QCoro::Task<T> task)
{
    // Spins a nested event loop until the task has finished, so a Qt application object must exist
    // and other events may be handled meanwhile.
    return QCoro::waitFor(std::move(task));
}

// One download as seeded: its rating key, kind and parents.
struct SeededDownload
{
    std::string ratingKey;
    std::string type;
    // The season or album, and below it the show or artist; both stay empty for a movie and are
    // then stored as NULL.
    std::string parent;
    std::string grandparent;
};

class DownloadsBenchContext
{
public:
    static inline const QString machine = QStringLiteral("bench-plex");
    static inline const QString profile = QStringLiteral("p1");

    // The downloads are written with `status` (a DownloadStatus index) and `percent`.
    DownloadsBenchContext(int status, int percent)
    {
        // The order matters: seed() needs the open database, and the connection needs the running
        // server's address.
        context = std::make_unique<AppContext>(AppPaths(dir.path()));
        runToEnd(context->openDatabase(false));
        runToEnd(context->preferences().settings());
        runToEnd(connectLoopbackPlex(*context, server.url(), machine, profile));
        seed(status, percent);
    }
    ~DownloadsBenchContext()
    {
        // No engine exists unless the benchmark started one. What uses the context is stopped
        // here, while the context, its folder and the server are still alive.
        if (DownloadManagerService *engine = context->downloadEngine())
            engine->dispose();
        context->downloadProvider().dispose();
        runToEnd(context->serverManager().shutdown());
    }

    QString scope() const { return PlexProfileScopeId(machine, profile).value(); }
    QString globalKey(const std::string &ratingKey) const
    {
        // Has to give the same text as the key built in seed(), for example "bench-plex:100000"
        // for the first movie; otherwise events would name downloads that aren't in the database.
        return machine + QLatin1Char(':') + QString::fromStdString(ratingKey);
    }

    // The downloads in the order they were written.
    std::vector<SeededDownload> downloads;

    // Members are destroyed in reverse order, so the context goes before the folder holding its
    // database and before the server it talks to. Keep `context` last.
    FileServer server;
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;

private:
    static Json container(Json metadata)
    {
        return Json{{"MediaContainer", Json{{"size", 1}, {"Metadata", Json::array({std::move(metadata)})}}}};
    }
    static std::string padded(int n)
    {
        std::string text = std::to_string(n);
        // Pads to four digits: 7 becomes "0007", while 12345 stays as it is. The size test keeps
        // the unsigned subtraction from wrapping around on longer numbers.
        return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
    }

    void seed(int status, int percent)
    {
        std::vector<std::pair<std::string, Json>> pinned; // rating key, cached response
        const auto item = [](const std::string &key, const std::string &type, const std::string &title) {
            return Json{{"ratingKey", key}, {"key", "/library/metadata/" + key}, {"type", type}, {"title", title}};
        };
        // Each kind has its own range of rating keys, since they share one key space: movies from
        // 100000, shows from 200000, artists from 400000 and so on.
        for (int m = 0; m < kDownloadMovies; ++m) {
            const std::string key = std::to_string(100000 + m);
            Json movie = item(key, "movie", "Movie " + padded(m));
            movie["year"] = 1980 + m % 40;
            movie["duration"] = 6000000;
            movie["thumb"] = "/library/metadata/" + key + "/thumb/1700000000";
            pinned.emplace_back(key, container(std::move(movie)));
            downloads.push_back({key, "movie", {}, {}});
        }
        for (int s = 0; s < kDownloadShows; ++s) {
            const std::string show = std::to_string(200000 + s);
            const std::string showTitle = "Show " + padded(s);
            pinned.emplace_back(show, container(item(show, "show", showTitle)));
            for (int n = 1; n <= kSeasonsPerShow; ++n) {
                // Unique only up to 10 seasons per show: an eleventh season of show 0 would get
                // 210011, the key of show 1's first.
                const std::string season = std::to_string(210000 + s * 10 + n);
                Json seasonItem = item(season, "season", "Season " + std::to_string(n));
                seasonItem["index"] = n;
                seasonItem["parentRatingKey"] = show;
                seasonItem["parentTitle"] = showTitle;
                pinned.emplace_back(season, container(std::move(seasonItem)));
                for (int e = 1; e <= kEpisodesPerSeason; ++e) {
                    // Show 3, season 2, episode 7 gives 300000 + 32 * 100 + 7 = 303207. More than
                    // 100 episodes per season would run into the next season's keys.
                    const std::string key = std::to_string(300000 + (s * 10 + n) * 100 + e);
                    Json episode = item(key, "episode", "Episode title " + std::to_string(e));
                    episode["index"] = e;
                    episode["parentIndex"] = n;
                    episode["parentRatingKey"] = season;
                    episode["grandparentRatingKey"] = show;
                    episode["parentTitle"] = "Season " + std::to_string(n);
                    episode["grandparentTitle"] = showTitle;
                    episode["duration"] = 2400000;
                    pinned.emplace_back(key, container(std::move(episode)));
                    downloads.push_back({key, "episode", season, show});
                }
            }
        }
        for (int a = 0; a < kDownloadAlbums; ++a) {
            const std::string artist = std::to_string(400000 + a / kAlbumsPerArtist);
            const std::string artistTitle = "Artist " + padded(a / kAlbumsPerArtist);
            // Ten consecutive albums share an artist, so it is cached with the first of them only:
            // album 57 belongs to artist 400005, cached at album 50.
            if (a % kAlbumsPerArtist == 0)
                pinned.emplace_back(artist, container(item(artist, "artist", artistTitle)));
            const std::string album = std::to_string(410000 + a);
            const std::string albumTitle = "Album " + padded(a);
            Json albumItem = item(album, "album", albumTitle);
            albumItem["parentRatingKey"] = artist;
            albumItem["parentTitle"] = artistTitle;
            pinned.emplace_back(album, container(std::move(albumItem)));
            for (int t = 1; t <= kTracksPerAlbum; ++t) {
                const std::string key = std::to_string(500000 + a * 100 + t);
                Json track = item(key, "track", "Track " + std::to_string(t));
                track["index"] = t;
                track["parentIndex"] = 1;
                track["parentRatingKey"] = album;
                track["grandparentRatingKey"] = artist;
                track["parentTitle"] = albumTitle;
                track["grandparentTitle"] = artistTitle;
                track["duration"] = 200000;
                pinned.emplace_back(key, container(std::move(track)));
                downloads.push_back({key, "track", album, artist});
            }
        }

        const std::string serverId = machine.toStdString();
        const std::string scopeId = scope().toStdString();
        const std::string profileId = profile.toStdString();
        const std::vector<SeededDownload> rows = downloads;
        // Captures locals by reference, which holds because runToEnd below doesn't return before
        // the transaction has ended.
        auto job = [&](db::Connection &c) {
            const auto textOrNull = [](const std::string &value) -> db::SqlValue {
                return value.empty() ? db::sqlNull() : db::SqlValue(value);
            };
            for (const SeededDownload &row : rows) {
                const std::string key = serverId + ":" + row.ratingKey;
                c.execute("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, "
                          "parent_rating_key, grandparent_rating_key, status, progress, total_bytes, "
                          "downloaded_bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          {serverId, scopeId, row.ratingKey, key, row.type, textOrNull(row.parent),
                           textOrNull(row.grandparent), qint64(status), qint64(percent), qint64(1'000'000'000),
                           qint64(10'000'000) * percent});
                c.execute("INSERT INTO download_owners (profile_id, global_key, backend, client_scope_id, "
                          "created_at) VALUES (?, ?, 'plex', ?, 0)",
                          {profileId, key, scopeId});
            }
            // The key is the scope, a colon and the metadata path. The load benchmark's yardstick
            // splits it at the first colon and takes the last path segment as the rating key.
            for (const auto &[ratingKey, response] : pinned)
                c.execute("INSERT INTO api_cache (cache_key, data, cached_at, pinned) VALUES (?, ?, 0, 1)",
                          {scopeId + ":/library/metadata/" + ratingKey, response.dump()});
        };
        // One transaction for all 15,210 inserts (5,000 downloads, 5,000 owners, 5,210 cached
        // responses) spares a commit per row.
        runToEnd(context->database().transaction(job));
    }
};

} // namespace zorvan::bench
