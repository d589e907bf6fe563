#pragma once

// The IPTV engine's own database, "iptv.db": playlists, their categories,
// channels and guide programmes written in generations, the programme title
// index, guide sources, favourites, recents and the engine's preferences.
//
// Channels, categories and programmes are written as a new generation beside
// the committed one and made visible in one committing transaction; every
// read keeps only a playlist's committed generations. Secrets never reach
// this file: stream addresses are stored sealed by a StreamAddressCipher.
//
// Not thread-safe: the engine worker owns it and runs every operation on its
// own thread, synchronously. Every operation raises the database's error
// (db::SqlError) unchanged.

#include "app/database/sqlite_connection.h"
#include "app/database/sqlite_file_upkeep.h"
#include "app/iptv/core/guide/epg_matcher.h"
#include "app/iptv/core/models/iptv_models.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorvan {

class StreamAddressCipher;

// A playlist as stored. Only `toPlaylist` leaves the engine.
struct PlaylistRow
{
    QString id;
    QString name;
    PlaylistKind kind = PlaylistKind::m3u;
    QString displayHost;
    std::optional<QString> xtreamBase; // none for M3U playlists
    std::optional<QString> xtreamUser; // none for M3U playlists
    AutoRefresh autoRefresh = AutoRefresh::h6;
    qint64 epgOffsetMinutes = 0;
    qint64 channelGeneration = 0;
    qint64 epgGeneration = 0;
    std::optional<qint64> lastRefreshedAt;
    std::optional<qint64> lastEpgRefreshedAt;
    std::optional<QString> lastError; // a guide failure begins with "Guide: "
    qint64 channelCount = 0;
    qint64 categoryCount = 0;
    qint64 sortOrder = 0;
    qint64 createdAt = 0;

    bool operator==(const PlaylistRow &) const = default;
    Playlist toPlaylist() const;
    // "PlaylistRow(id=<id>, kind=<stored kind>, host=<display host>)".
    QString toString() const;
};

// A channel as stored, with its stream address.
struct ChannelRow
{
    QString playlistId;
    QString id;
    QString name;
    qint64 number = 0;
    std::optional<QString> logoUrl;
    QString categoryId;
    std::optional<QString> tvgId;
    std::optional<QString> streamUrl; // none for Xtream channels (made at play time)
    qint64 sortIndex = 0;
    StreamHeaders headers; // read only by `IptvDb::channel`, with the address

    bool operator==(const ChannelRow &) const = default;
    Channel toChannel() const;
    // "ChannelRow(<playlist id>/<id>, #<number> <name>)"; never the address.
    QString toString() const;
};

// The three inserts of a refresh, prepared once and run for every row. Each
// call runs inside the caller's batch transaction (IptvDb::transaction). It
// must not outlive the IptvDb that made it; the destructor closes it.
class BulkInserter
{
public:
    BulkInserter(BulkInserter &&) noexcept = default;
    BulkInserter &operator=(BulkInserter &&) = delete;
    ~BulkInserter();

    // Inserts or replaces the category in `generation`.
    void category(const ChannelCategory &category, qint64 sortIndex, qint64 generation);
    // Inserts or replaces the channel in `generation`; its stream address is
    // stored sealed.
    void channel(const ChannelRow &row, qint64 generation);
    // Inserts the programme into `generation` under a new key.
    void programme(const Programme &programme, qint64 generation);
    // Keeps the programme aside for `generation` until
    // IptvDb::storeStagedProgrammes moves the build's rows in, in index order.
    void stagedProgramme(const Programme &programme, qint64 generation);
    // Gives the statements back; calls after it fail with StateError.
    void close();

private:
    friend class IptvDb;
    BulkInserter(db::Connection &connection, StreamAddressCipher &cipher);

    StreamAddressCipher *m_cipher;
    std::optional<db::Statement> m_category;
    std::optional<db::Statement> m_channel;
    std::optional<db::Statement> m_programme;
    std::optional<db::Statement> m_stagedProgramme;
};

// The status a guide build writes on one source: the time of the last
// successful fetch (pass the source's previous value to keep it), the
// programme rows it gave and its failure text, none after a success.
struct EpgSourceStatus
{
    std::optional<qint64> lastFetchedAt;
    qint64 programmeCount = 0;
    std::optional<QString> lastError;
};

// One step of the IPTV database's schema: what takes a file from
// `version - 1` to `version`, run in one transaction (db::SchemaStep).
using IptvSchemaStep = db::SchemaStep;

// Brings a file of schema version `stored` up to the last step's version
// (db::upgradeSchema): a column a step adds that the file has already is kept.
void upgradeIptvSchema(db::Connection &connection, int stored, const QList<IptvSchemaStep> &steps);

class IptvDb
{
public:
    // Rows per batch transaction of a refresh, and channel ids per programme
    // lookup.
    static constexpr int kBatchSize = 500;
    static constexpr int kMaxRecents = 30;

    // Opens or creates the database at `path`, upgrading a file of an older
    // schema version step by step (upgradeIptvSchema). Every page is read
    // once at open (db::checkIntegrity). A file that is no database (an empty
    // leftover among them), fails that check, or holds a newer schema version
    // (or none that can be), is kept aside as "<path>.bad-<ms since epoch>"
    // with its "-wal", "-shm" and "-journal" files, and a fresh database made
    // in its place; when that fails too, the error is raised (another
    // version: StateError "iptv.db schema <n>"). Of a damaged file the fresh
    // one keeps what still reads of the playlists, their categories and
    // channels, guide sources, favourites, recents and preferences; the guide
    // itself comes again with the next refresh.
    // A file kept aside is named in the fresh database's preference
    // `keptAsidePreference()` as "newer:<file name>", "damaged:<file name>"
    // or, when playlists were kept, "salvaged:<file name>", for the screens
    // to say once.
    // `cipher` seals and opens stream addresses and must outlive the database.
    static std::unique_ptr<IptvDb> open(const QString &path, StreamAddressCipher &cipher);
    static QString keptAsidePreference() { return QStringLiteral("kept_aside"); }
    ~IptvDb();
    IptvDb(const IptvDb &) = delete;
    IptvDb &operator=(const IptvDb &) = delete;

    // Closes the connection; no operation may follow.
    void close();

    // Runs `action` in one write transaction (BEGIN IMMEDIATE), rolled back
    // when it throws. Inside an open transaction `action` simply joins it, and
    // its failure reaches the outer one.
    template <typename F>
    auto transaction(F &&action) -> decltype(action())
    {
        if (insideTransaction())
            return action();
        return connection().transaction(std::forward<F>(action));
    }

    // --- playlists
    // Ordered by sort order, then creation time.
    QList<PlaylistRow> playlists();
    std::optional<PlaylistRow> playlist(const QString &id);
    qint64 nextSortOrder();
    // Stores id, name, kind, host, Xtream base and user, auto refresh, guide
    // offset, sort order and creation time; generations and counts start at 0.
    void insertPlaylist(const PlaylistRow &row);
    void updatePlaylistDetails(const QString &id, const QString &displayHost, PlaylistKind kind, const QString &name,
                               const std::optional<QString> &xtreamBase, const std::optional<QString> &xtreamUser);
    void setAutoRefresh(const QString &id, AutoRefresh autoRefresh);
    void setEpgOffset(const QString &id, qint64 minutes);
    void setLastError(const QString &id, const std::optional<QString> &text);
    // Clears the last error only when it is a guide error ("Guide:...").
    void clearGuideError(const QString &id);
    // The playlist and everything of it: programmes and their titles,
    // channels, categories, guide sources, favourites, recents and its two
    // preferences, in one transaction.
    void deletePlaylist(const QString &id);

    // --- categories and channels of the committed generation
    QList<ChannelCategory> categories(const QString &playlistId);
    // The lists of channels do not open stream addresses: their `streamUrl`
    // is none. `channel` alone opens it (none when it no longer opens).
    QList<ChannelRow> channels(const QString &playlistId, const QString &categoryId);
    std::optional<ChannelRow> channel(const QString &playlistId, const QString &channelId);
    // What guide matching reads of every committed channel: its id, name and
    // guide id, nothing else of the row.
    QList<ChannelMatchRow> matchRows(const QString &playlistId);

    // --- programmes of the committed guide generation
    // The programmes of `channelIds` (no duplicates) that end after `fromMs`
    // and start before `toMs`, by channel id, then start.
    QList<Programme> programmes(const QString &playlistId, const QStringList &channelIds, qint64 fromMs, qint64 toMs);

    // --- favourites and recents
    // Favourites whose channel is in its playlist's committed generation,
    // newest first.
    QList<ChannelRow> favorites();
    // Every favourite, whether or not its channel exists now.
    QSet<ChannelKey> favoriteKeys();
    // On keeps the first time a favourite was added.
    void setFavorite(const ChannelKey &key, bool on, qint64 nowMs);
    // Recently watched channels that exist now, most recent first, at most 30.
    QList<ChannelRow> recents();
    // Moves the channel to the top; keeps the 30 latest rows of all playlists.
    void recordRecent(const ChannelKey &key, qint64 nowMs);

    // --- preferences
    std::optional<QString> preference(const QString &key);
    // None deletes the key.
    void setPreference(const QString &key, const std::optional<QString> &value);

    // --- guide sources
    // Provider sources first, then by sort index.
    QList<EpgSource> epgSources(const QString &playlistId);
    std::optional<EpgSource> epgSource(const QString &id);
    // Enabled, never fetched, no programmes.
    void insertEpgSource(const QString &id, bool isProvider, const QString &playlistId, qint64 sortIndex,
                         const QString &url);
    void deleteEpgSource(const QString &id);
    void deleteProviderEpgSources(const QString &playlistId);
    void setEpgSourceEnabled(const QString &id, bool enabled);
    // Its sort index, 0 for a missing source.
    qint64 epgSortIndex(const QString &id);
    // One past the playlist's largest sort index, 0 without sources.
    qint64 nextEpgSortIndex(const QString &playlistId);
    // One update of the source's status; joins the caller's transaction, if any.
    void setEpgSourceStatus(const QString &id, const EpgSourceStatus &status);

    // --- generations and bulk writing
    BulkInserter bulkInserter();
    // Makes `generation` the committed channel generation with its counts and
    // refresh time, clears the last error and deletes every other generation's
    // categories and channels, in one transaction.
    void commitChannels(const QString &id, qint64 categoryCount, qint64 channelCount, qint64 generation,
                        qint64 refreshedAt);
    // Makes `generation` the committed guide and deletes every other
    // generation's programmes, in one transaction; their titles stay in the
    // index until unindexDeletedTitles.
    void commitEpg(const QString &id, qint64 generation, qint64 refreshedAt);
    // Moves the programmes staged for the playlist's `generation` into it,
    // ordered as its index is: a guide lists its programmes hour by hour
    // across every channel, and written in that order each one lands on
    // another page of the index. One transaction.
    void storeStagedProgrammes(const QString &playlistId, qint64 generation);
    // Copies into `targetGeneration` the programmes of `sourceGeneration` that
    // end after `cutoffMs` on channels that have none in the target.
    void carryForwardProgrammes(const QString &playlistId, qint64 cutoffMs, qint64 targetGeneration,
                                qint64 sourceGeneration);
    // Indexes the titles of the playlist's programmes of `generation`.
    void indexTitles(const QString &playlistId, qint64 generation);
    // Removes the titles of the playlist's programmes of every other generation.
    void unindexTitlesExcept(const QString &playlistId, qint64 generation);
    // Removes every title whose programme no longer exists (scans the index).
    void unindexDeletedTitles();
    // Removes the playlist's rows outside its committed generations, their
    // titles and its staged programmes; nothing for a missing playlist.
    void deleteOrphans(const QString &playlistId);

    // --- title search (committed generations only, one hit per channel)
    // Programmes whose title matches `match` (a TitleMatch expression) on the
    // air at `nowMs`, the earliest start per channel; by channel number, name,
    // playlist order and channel id; at most 60.
    QList<SearchHit> searchAiring(const QString &match, qint64 nowMs);
    // Programmes matching `match` that start after `fromMs` and at or before
    // `untilMs`, the earliest per channel; by that start, then as above; at
    // most 60.
    QList<SearchHit> searchStarting(const QString &match, qint64 fromMs, qint64 untilMs);
    // Channels whose name contains `pattern` (escaped by
    // TitleMatch::escapeLike; ASCII letters without regard to case); at most 30.
    QList<Channel> searchChannels(const QString &pattern);

private:
    enum class GenerationTable { categories, channels, programmes };

    IptvDb(std::unique_ptr<db::Connection> connection, StreamAddressCipher &cipher);
    static std::unique_ptr<db::Connection> openConnection(const QString &path);
    static void create(db::Connection &connection);
    // Carries what still reads of the damaged file `aside` into this fresh
    // database; answers the playlists kept.
    int salvage(const QString &aside);

    db::Connection &connection();
    bool insideTransaction() const;
    void deleteExcept(GenerationTable table, const QString &playlistId, qint64 generation);
    QList<ChannelRow> channelRows(db::Statement &statement);
    QList<SearchHit> searchHits(db::Statement &statement);

    std::unique_ptr<db::Connection> m_connection;
    StreamAddressCipher *m_cipher;
};

} // namespace zorvan
