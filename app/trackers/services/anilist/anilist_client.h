#pragma once

#include "app/trackers/core/anilist/anilist_media.h"
#include "app/trackers/core/anime_list_snapshot.h"
#include "app/trackers/services/oauth_proxy/oauth_proxy_auth.h"
#include "app/trackers/services/tracker.h"
#include "app/trackers/services/tracker_http_client.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

struct AnilistConstants
{
    static QMap<QString, QString> headers(const QString &accessToken);
};

// The GraphQL documents the client sends.
struct AnilistDocuments
{
    static QString viewerName();
    static QString viewerId();
    static QString animePage(bool withCharacters);
    static QString planningCollection(bool idsOnly);
    static QString detail(bool withCast);
    static QString listSnapshot();
    static QString listScore();
    static QString entryIdLookup();
    static QString deleteEntry();
    static QString saveStatus();
    static QString saveProgress(bool withRepeat);
    static QString saveScore();
};

struct AnilistAnimePage
{
    bool hasMore = false;
    QList<AnilistMedia> items;
};

struct AnilistRelation
{
    AnilistMedia item;
    std::optional<QString> relationType;
};

struct AnilistAnimeDetail
{
    QList<AnilistCharacter> characters;
    std::optional<AnilistMedia> item;
    QList<AnilistMedia> recommendations;
    QList<AnilistRelation> relations;
};

// The client of one AniList account. Every operation is one POST of a GraphQL
// document to AniList's endpoint with the account's bearer token:
// 429 gives TrackerRateLimitException, 401 calls `onInvalidated` and gives the
// permanent TrackerAuthException "Session invalidated (401)", a 200 carrying
// errors gives TrackerApiException(anilist, 200, graphqlErrors), any other
// status TrackerApiException(anilist, status). Tokens are never refreshed.
// No cache, no retries. Made by std::make_shared: a call keeps the client alive
// until it ends. UI thread only.
class AnilistClient final : public TrackerClient, public std::enable_shared_from_this<AnilistClient>
{
public:
    static constexpr int kSearchPerPage = 30;
    static constexpr int kMaxPerPage = 50;
    static constexpr int kMaxPerChunk = 500;

    AnilistClient(TrackerSession session, QUrl endpoint, const TrackerHttpClientMaker &makeClient,
                  std::function<void()> onInvalidated);
    ~AnilistClient() override;

    // The "data" object of the answer (an empty object when there is none).
    QCoro::Task<JsonValue> query(QString document, std::optional<Json> variables = std::nullopt);

    QCoro::Task<std::optional<QString>> getViewerName();
    // StateError "AniList: Viewer response did not include an id" without one.
    QCoro::Task<qint64> getViewerId();
    QCoro::Task<AnilistAnimePage> searchAnime(QString search);
    QCoro::Task<AnilistAnimePage> getTrendingAnime(int perPage, int page);
    QCoro::Task<AnilistAnimePage> getPopularAnime(int perPage, int page);
    QCoro::Task<AnilistAnimePage> getSeasonalAnime(QString season, int year, int perPage, int page);
    // The account's planning list, one chunk, each anime once.
    QCoro::Task<AnilistAnimePage> getPlanningPage(qint64 userId, int chunk, int chunkSize);
    QCoro::Task<AnilistAnimePage> getPlanningIdsPage(qint64 userId, int chunk, int chunkSize);
    QCoro::Task<AnilistAnimeDetail> getAnimeDetail(qint64 anilistId, bool withCast);
    QCoro::Task<std::optional<AnimeListSnapshot>> getAnimeListSnapshot(qint64 anilistId);
    QCoro::Task<void> saveMediaListEntry(qint64 anilistId, int progress, std::optional<int> repeat, QString status);
    // 1..10 from the raw 100-point score, none without one.
    QCoro::Task<std::optional<int>> getMediaListScore(qint64 anilistId);
    // `score` 0..10 (0 clears the score), written as raw points.
    QCoro::Task<void> setMediaListScore(qint64 anilistId, int score);
    QCoro::Task<void> setMediaListStatus(qint64 anilistId, QString status);
    // Looks the list entry up and deletes it; an anime not on the list is done.
    QCoro::Task<void> deleteMediaListEntry(qint64 anilistId);

    void dispose() override;

    // The media of a planning collection (the "MediaListCollection" value):
    // the regular lists in order, each anime once at its first place.
    static AnilistAnimePage planningFromCollection(const JsonValue &collection);
    // The media of a "Page" value.
    static AnilistAnimePage animePageFromPage(const JsonValue &page);

private:
    QCoro::Task<AnilistAnimePage> animePage(QString sort, int perPage, int page, bool withCharacters,
                                            std::optional<QString> search, std::optional<QString> season,
                                            std::optional<int> seasonYear);
    QCoro::Task<AnilistAnimePage> planning(qint64 userId, int chunk, int chunkSize, bool idsOnly);

    TrackerSession m_session;
    QUrl m_endpoint;
    TrackerHttpClient m_http;
    std::function<void()> m_onInvalidated;
    bool m_disposed = false;
};

} // namespace zorvan
