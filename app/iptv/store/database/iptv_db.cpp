/*
 * Keeps playlists, channels, guide programmes, favourites, recents and preferences in one SQLite
 * file. A refresh writes its rows under a new generation number beside the rows being shown; reads
 * join on the generation noted in the playlist's row, so the new set stays unseen until
 * commitChannels or commitEpg moves that number and deletes the other generations. Guide rows can
 * wait in a temp staging table first, and their titles go into a full-text index tied to them by
 * pk. Opening checks version and integrity, and a newer or damaged file is moved aside for a fresh
 * one.
 */
#include "app/iptv/store/database/iptv_db.h"

#include "app/database/database_log.h"
#include "app/iptv/store/database/stream_address_cipher.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace zorvan {

namespace {

using db::SqlValue;

constexpr int kSchemaVersion = 2;

// The steps above version 1, in order; the last one's version is
// kSchemaVersion. A step adds what a release needs to a file of the release
// before (ALTER TABLE ... ADD COLUMN, a new table), so no user's playlists,
// favourites or guide are lost on an upgrade; kIptvSchema makes a new file
// at kSchemaVersion directly.
const QList<IptvSchemaStep> &iptvSchemaSteps()
{
    // A column added by a step lands at the end of its table, so kIptvSchema lists it last as
    // well; old and new files then have the same column order.
    static const QList<IptvSchemaStep> steps{
            // The request headers a playlist gives a channel's stream.
            {2,
             nullptr,
             {{"channels", "userAgent", "TEXT"}, {"channels", "referrer", "TEXT"}, {"channels", "origin", "TEXT"}}},
    };
    return steps;
}
// Caps both title searches, airing and starting; since those give one programme per channel, it is
// also the largest number of channels they answer.
constexpr int kMaxAiringHits = 60;
constexpr int kMaxChannelHits = 30;

// Generation is part of the primary keys of categories and channels, so two generations of one
// channel id can stand side by side during a refresh. Favourites and recents carry no generation
// and outlive it. No foreign keys are declared, so deletePlaylist clears each table itself.
// AUTOINCREMENT keeps a deleted programme's pk from being given out again, so a title left in
// programme_titles cannot come to point at another programme. The version is set last: a script
// cut short leaves 0, and IF NOT EXISTS lets it run again.
const char *const kIptvSchema = R"sql(
CREATE TABLE IF NOT EXISTS playlists (
  id TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  displayHost TEXT NOT NULL,
  xtreamBase TEXT,
  xtreamUser TEXT,
  autoRefresh TEXT NOT NULL,
  epgOffsetMinutes INTEGER NOT NULL DEFAULT 0,
  channelGeneration INTEGER NOT NULL DEFAULT 0,
  epgGeneration INTEGER NOT NULL DEFAULT 0,
  lastRefreshedAt INTEGER,
  lastEpgRefreshedAt INTEGER,
  lastError TEXT,
  channelCount INTEGER NOT NULL DEFAULT 0,
  categoryCount INTEGER NOT NULL DEFAULT 0,
  sortOrder INTEGER NOT NULL,
  createdAt INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS categories (
  playlistId TEXT NOT NULL,
  generation INTEGER NOT NULL,
  id TEXT NOT NULL,
  name TEXT NOT NULL,
  sortIndex INTEGER NOT NULL,
  PRIMARY KEY (playlistId, generation, id)
);
CREATE TABLE IF NOT EXISTS channels (
  playlistId TEXT NOT NULL,
  generation INTEGER NOT NULL,
  id TEXT NOT NULL,
  name TEXT NOT NULL,
  number INTEGER NOT NULL,
  logoUrl TEXT,
  categoryId TEXT NOT NULL,
  tvgId TEXT,
  streamUrl TEXT,
  sortIndex INTEGER NOT NULL,
  userAgent TEXT,
  referrer TEXT,
  origin TEXT,
  PRIMARY KEY (playlistId, generation, id)
);
CREATE INDEX IF NOT EXISTS index_channels_category ON channels (playlistId, generation, categoryId, sortIndex);
CREATE INDEX IF NOT EXISTS index_channels_number ON channels (playlistId, generation, number);
CREATE TABLE IF NOT EXISTS programmes (
  pk INTEGER PRIMARY KEY AUTOINCREMENT,
  playlistId TEXT NOT NULL,
  generation INTEGER NOT NULL,
  channelId TEXT NOT NULL,
  startMs INTEGER NOT NULL,
  endMs INTEGER NOT NULL,
  title TEXT NOT NULL,
  subtitle TEXT,
  description TEXT,
  category TEXT
);
CREATE INDEX IF NOT EXISTS index_programmes ON programmes (playlistId, generation, channelId, startMs);
CREATE VIRTUAL TABLE IF NOT EXISTS programme_titles USING fts5(title, tokenize = 'unicode61');
CREATE TABLE IF NOT EXISTS epg_sources (
  id TEXT PRIMARY KEY NOT NULL,
  playlistId TEXT NOT NULL,
  url TEXT NOT NULL,
  isProvider INTEGER NOT NULL,
  enabled INTEGER NOT NULL,
  sortIndex INTEGER NOT NULL,
  lastFetchedAt INTEGER,
  programmeCount INTEGER NOT NULL DEFAULT 0,
  lastError TEXT
);
CREATE INDEX IF NOT EXISTS index_epg_sources_playlist ON epg_sources (playlistId);
CREATE TABLE IF NOT EXISTS favorites (
  playlistId TEXT NOT NULL,
  channelId TEXT NOT NULL,
  addedAt INTEGER NOT NULL,
  PRIMARY KEY (playlistId, channelId)
);
CREATE TABLE IF NOT EXISTS recents (
  playlistId TEXT NOT NULL,
  channelId TEXT NOT NULL,
  watchedAt INTEGER NOT NULL,
  PRIMARY KEY (playlistId, channelId)
);
CREATE TABLE IF NOT EXISTS prefs (
  key TEXT PRIMARY KEY NOT NULL,
  value TEXT NOT NULL
);
PRAGMA user_version = 2;
)sql";

// Column lists in table order (without `generation`), as the readers below
// take them by position.
#define IPTV_PLAYLIST_COLUMNS                                                                                          \
    "p.id, p.name, p.kind, p.displayHost, p.xtreamBase, p.xtreamUser, p.autoRefresh, p.epgOffsetMinutes, "             \
    "p.channelGeneration, p.epgGeneration, p.lastRefreshedAt, p.lastEpgRefreshedAt, p.lastError, p.channelCount, "     \
    "p.categoryCount, p.sortOrder, p.createdAt"
// The address column is read only where it is opened.
#define IPTV_CHANNEL_COLUMNS_BEFORE_ADDRESS "c.playlistId, c.id, c.name, c.number, c.logoUrl, c.categoryId, c.tvgId, "
// NULL stands in for the address at position 7, so the sort index is at position 8 in the lists
// and in the full read alike, and one reader serves both.
#define IPTV_CHANNEL_LIST_COLUMNS IPTV_CHANNEL_COLUMNS_BEFORE_ADDRESS "NULL, c.sortIndex"
#define IPTV_EPG_SOURCE_COLUMNS                                                                                        \
    "id, playlistId, url, isProvider, enabled, sortIndex, lastFetchedAt, programmeCount, lastError"
// Channels of their playlist's committed generation.
#define IPTV_COMMITTED_CHANNEL_JOIN "JOIN playlists pl ON pl.id = c.playlistId AND c.generation = pl.channelGeneration "

// Written as NULL when there is none, which textOrNone turns back into none on reading.
SqlValue optionalText(const std::optional<QString> &text)
{
    return text ? db::sqlText(*text) : db::sqlNull();
}

SqlValue optionalInt(const std::optional<qint64> &value)
{
    return value ? SqlValue(*value) : db::sqlNull();
}

std::optional<QString> textOrNone(const db::Statement &s, int column)
{
    return s.isNull(column) ? std::nullopt : std::optional<QString>(s.text(column));
}

// Keeps a NULL time apart from a stored 0, which a plain int64 read could not do.
std::optional<qint64> intOrNone(const db::Statement &s, int column)
{
    return s.isNull(column) ? std::nullopt : std::optional<qint64>(s.int64(column));
}

// Positions follow IPTV_PLAYLIST_COLUMNS. A column put in the middle of that list shifts all the
// later reads here, with no error from the compiler, so both must change together.
PlaylistRow readPlaylistRow(const db::Statement &s)
{
    PlaylistRow row;
    row.id = s.text(0);
    row.name = s.text(1);
    row.kind = playlistKindFromStored(textOrNone(s, 2));
    row.displayHost = s.text(3);
    row.xtreamBase = textOrNone(s, 4);
    row.xtreamUser = textOrNone(s, 5);
    row.autoRefresh = autoRefreshFromStored(textOrNone(s, 6));
    row.epgOffsetMinutes = s.int64(7);
    row.channelGeneration = s.int64(8);
    row.epgGeneration = s.int64(9);
    row.lastRefreshedAt = intOrNone(s, 10);
    row.lastEpgRefreshedAt = intOrNone(s, 11);
    row.lastError = textOrNone(s, 12);
    row.channelCount = s.int64(13);
    row.categoryCount = s.int64(14);
    row.sortOrder = s.int64(15);
    row.createdAt = s.int64(16);
    return row;
}

// The address column holds the sealed text; `cipher` opens it, or it reads
// as none when left unopened. A statement read with a cipher also holds the
// stream's headers after the sort index.
ChannelRow readChannelRow(const db::Statement &s, StreamAddressCipher *cipher)
{
    ChannelRow row;
    row.playlistId = s.text(0);
    row.id = s.text(1);
    row.name = s.text(2);
    row.number = s.int64(3);
    row.logoUrl = textOrNone(s, 4);
    row.categoryId = s.text(5);
    row.tvgId = textOrNone(s, 6);
    // Opening is done for a single channel only, in IptvDb::channel. The lists pass no cipher, and
    // their column 7 is NULL in any case.
    if (cipher && !s.isNull(7))
        row.streamUrl = cipher->open(s.text(7));
    row.sortIndex = s.int64(8);
    // The list statements end at column 8, so reading 9 to 11 from them would go past their last
    // column; the cipher doubles as the sign that these columns were selected.
    if (cipher)
        row.headers = StreamHeaders{
                .userAgent = textOrNone(s, 9), .referrer = textOrNone(s, 10), .origin = textOrNone(s, 11)};
    return row;
}

// Positions follow IPTV_EPG_SOURCE_COLUMNS. The two flags are stored as integers, and any value
// but 0 reads as true.
EpgSource readEpgSource(const db::Statement &s)
{
    EpgSource source;
    source.id = s.text(0);
    source.playlistId = s.text(1);
    source.url = s.text(2);
    source.isProvider = s.int64(3) != 0;
    source.enabled = s.int64(4) != 0;
    // column 5, the sort index, orders the list only
    source.lastFetchedAt = intOrNone(s, 6);
    source.programmeCount = int(s.int64(7));
    source.lastError = textOrNone(s, 8);
    return source;
}

// A file written by a newer build: left whole for that build, never upgraded.
class NewerSchemaError final : public StateError
{
public:
    using StateError::StateError;
};

// Decides what open does with a file it could not use: `none` leaves it in place and passes the
// error on, `newer` moves it aside untouched, `damaged` moves it aside and then salvages its rows.
enum class AsideReason { none, newer, damaged };

// Sorts a failure by rethrowing it and catching it by type. An SQL error that does not speak of
// the file's content, such as SQLITE_BUSY or SQLITE_FULL, gives `none`, so a passing trouble never
// costs the user the database in use.
AsideReason asideReason(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NewerSchemaError &) {
        // NewerSchemaError is itself a StateError, so this handler has to come before the next
        // one; the other way round a newer file would count as damaged and be salvaged.
        return AsideReason::newer;
    } catch (const StateError &) {
        return AsideReason::damaged; // a version no step leads from
    } catch (const db::SqlError &e) {
        return e.code() == SQLITE_NOTADB || e.code() == SQLITE_CORRUPT ? AsideReason::damaged : AsideReason::none;
    } catch (...) {
        return AsideReason::none;
    }
}

// Moves the database and its companions to "<path>.bad-<ms>" and answers the
// new name (db::moveDatabaseAside).
std::optional<QString> keepAside(const QString &path, const std::exception_ptr &failure)
{
    // Counts up from the present time until the name is free, so an earlier file kept aside is not
    // overwritten: if ".bad-1000" exists at time 1000, the name becomes ".bad-1001".
    qint64 stamp = appClock().nowMs();
    while (QFileInfo::exists(path + QStringLiteral(".bad-%1").arg(stamp)))
        ++stamp;
    const QString aside = path + QStringLiteral(".bad-%1").arg(stamp);
    // None tells open that the file is still in place; it then rethrows the first failure instead
    // of starting a new database over it.
    if (!db::moveDatabaseAside(path, aside))
        return std::nullopt;
    const QString name = QFileInfo(aside).fileName();
    appLogger(lcDatabase())
            .warning(QStringLiteral("IPTV database kept aside as %1, starting a new one").arg(name),
                     errorText(failure));
    return name;
}

} // namespace

// --- rows

Playlist PlaylistRow::toPlaylist() const
{
    // Leaves out the Xtream base and user, both generations, the sort order and the creation time.
    // Offset and counts are narrowed from 64 bits to int here.
    Playlist p;
    p.id = id;
    p.name = name;
    p.kind = kind;
    p.host = displayHost;
    p.autoRefresh = autoRefresh;
    p.epgOffsetMinutes = int(epgOffsetMinutes);
    p.lastRefreshedAt = lastRefreshedAt;
    p.lastEpgRefreshedAt = lastEpgRefreshedAt;
    p.lastError = lastError;
    p.channelCount = int(channelCount);
    p.categoryCount = int(categoryCount);
    return p;
}

QString PlaylistRow::toString() const
{
    // The text leaves out xtreamBase and xtreamUser. All values go into one arg call, which fills
    // the places in a single pass, so a "%2" inside an id is printed as it is and not replaced.
    return QStringLiteral("PlaylistRow(id=%1, kind=%2, host=%3)").arg(id, stored(kind), displayHost);
}

Channel ChannelRow::toChannel() const
{
    // The stream address, its headers and the tvgId are not passed on; whoever needs them has to
    // work with the ChannelRow.
    return Channel{playlistId, id, name, number, logoUrl, categoryId};
}

QString ChannelRow::toString() const
{
    // The number is turned into text first so that the same single-pass arg call can take it; a
    // channel name holding "%1" then stays as written.
    return QStringLiteral("ChannelRow(%1/%2, #%3 %4)").arg(playlistId, id, QString::number(number), name);
}

// --- BulkInserter

BulkInserter::BulkInserter(db::Connection &connection, StreamAddressCipher &cipher) : m_cipher(&cipher)
{
    // All four statements are prepared at once, so temp.programme_staging must already exist on
    // this connection; openConnection creates it. The cipher is held by pointer and must outlive
    // the inserter. For categories and channels REPLACE lets the last of two rows with the same id
    // in one generation win, while programmes have no such key and keep duplicates.
    m_category.emplace(connection.prepare(
            "INSERT OR REPLACE INTO categories (playlistId, generation, id, name, sortIndex) VALUES (?, ?, ?, ?, ?)"));
    m_channel.emplace(connection.prepare(
            "INSERT OR REPLACE INTO channels (playlistId, generation, id, name, number, logoUrl, categoryId, tvgId, "
            "streamUrl, sortIndex, userAgent, referrer, origin) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    m_programme.emplace(connection.prepare(
            "INSERT INTO programmes (playlistId, generation, channelId, startMs, endMs, title, subtitle, description, "
            "category) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    m_stagedProgramme.emplace(connection.prepare(
            "INSERT INTO temp.programme_staging (playlistId, generation, channelId, startMs, endMs, title, subtitle, "
            "description, category) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
}

BulkInserter::~BulkInserter()
{
    close();
}

// May be called more than once, and the destructor calls it again. Afterwards each insert throws
// StateError through openStatement.
void BulkInserter::close()
{
    m_category.reset();
    m_channel.reset();
    m_programme.reset();
    m_stagedProgramme.reset();
}

namespace {

// Turns the use of a closed inserter into a StateError, where reading the empty optional would be
// undefined behaviour.
db::Statement &openStatement(std::optional<db::Statement> &statement)
{
    if (!statement)
        throw StateError(QStringLiteral("The bulk inserter is closed"));
    return *statement;
}

void runOnce(db::Statement &statement, std::initializer_list<SqlValue> values)
{
    // The reset comes first because SQLite refuses new bindings on a statement that has been
    // stepped and not reset since. It also clears the way after a run that failed.
    statement.reset();
    statement.bindAll(values);
    statement.run();
}

} // namespace

void BulkInserter::category(const ChannelCategory &category, qint64 sortIndex, qint64 generation)
{
    runOnce(openStatement(m_category),
            {db::sqlText(category.playlistId), generation, db::sqlText(category.id), db::sqlText(category.name),
             sortIndex});
}

// Takes the address in the clear and stores it sealed; IptvDb::channel is the read that opens it
// again. The generation comes from the argument, as a ChannelRow has none. The values must stay in
// the order of the thirteen columns named in the constructor.
void BulkInserter::channel(const ChannelRow &row, qint64 generation)
{
    // Fetched before the address is sealed, so a closed inserter throws without any work done by
    // the cipher.
    db::Statement &statement = openStatement(m_channel);
    const SqlValue address = row.streamUrl ? db::sqlText(m_cipher->seal(*row.streamUrl)) : db::sqlNull();
    runOnce(statement,
            {db::sqlText(row.playlistId), generation, db::sqlText(row.id), db::sqlText(row.name), row.number,
             optionalText(row.logoUrl), db::sqlText(row.categoryId), optionalText(row.tvgId), address, row.sortIndex,
             optionalText(row.headers.userAgent), optionalText(row.headers.referrer),
             optionalText(row.headers.origin)});
}

namespace {

// Serves both the real table and the staging table, whose insert statements name the same nine
// columns in the same order. A column added to one must be added to the other and to this list.
void insertProgramme(db::Statement &statement, const Programme &programme, qint64 generation)
{
    runOnce(statement,
            {db::sqlText(programme.playlistId), generation, db::sqlText(programme.channelId), programme.startMs,
             programme.endMs, db::sqlText(programme.title), optionalText(programme.subtitle),
             optionalText(programme.description), optionalText(programme.category)});
}

} // namespace

void BulkInserter::programme(const Programme &programme, qint64 generation)
{
    insertProgramme(openStatement(m_programme), programme, generation);
}

// The row lands in the connection's temp table and is seen by no guide read until
// storeStagedProgrammes has copied it and commitEpg has made its generation the shown one.
void BulkInserter::stagedProgramme(const Programme &programme, qint64 generation)
{
    insertProgramme(openStatement(m_stagedProgramme), programme, generation);
}

// --- opening

void upgradeIptvSchema(db::Connection &connection, int stored, const QList<IptvSchemaStep> &steps)
{
    // The steps are a parameter, so the list need not be iptvSchemaSteps. openConnection passes
    // that one, and calls this only for a version above 0 and below kSchemaVersion.
    db::upgradeSchema(connection, stored, std::span<const IptvSchemaStep>(steps.constData(), steps.size()),
                      QStringLiteral("iptv.db"));
}

// Takes over the connection but only points at the cipher, which has to live as long as this
// object and the inserters made from it.
IptvDb::IptvDb(std::unique_ptr<db::Connection> connection, StreamAddressCipher &cipher)
    : m_connection(std::move(connection)), m_cipher(&cipher)
{}

IptvDb::~IptvDb() = default;

// Tries the file as it is; if it proves newer or damaged, moves it aside and opens a new one at
// the same path. What happened is left as a preference, "newer:", "salvaged:" or "damaged:"
// followed by the name of the kept file. Other failures, and a failed move, reach the caller with
// the file still in place.
std::unique_ptr<IptvDb> IptvDb::open(const QString &path, StreamAddressCipher &cipher)
{
    AsideReason reason = AsideReason::none;
    QString asideName;
    try {
        // Raised as SQLITE_NOTADB so that asideReason answers `damaged` and the leftover takes the
        // same way as a broken file.
        if (db::isEmptyLeftover(path))
            throw db::SqlError(SQLITE_NOTADB, SQLITE_NOTADB, "the file is empty");
        return std::unique_ptr<IptvDb>(new IptvDb(openConnection(path), cipher));
    } catch (...) {
        // By now unwinding has destroyed the connection made in openConnection, so the files are
        // no longer held open by it when keepAside moves them.
        const std::exception_ptr failure = std::current_exception();
        reason = asideReason(failure);
        const std::optional<QString> aside = reason == AsideReason::none ? std::nullopt : keepAside(path, failure);
        if (!aside)
            throw;
        asideName = *aside;
    }
    // Outside the try block on purpose of the flow: a failure here goes straight to the caller,
    // and no second file is moved aside.
    std::unique_ptr<IptvDb> fresh(new IptvDb(openConnection(path), cipher));
    QString notice = QStringLiteral("newer:") + asideName;
    // A newer file is not salvaged, since its tables may have a shape this build does not know.
    // For a damaged one the number of playlists kept decides the word: 2 gives "salvaged:", 0
    // gives "damaged:" even if other rows came through.
    if (reason == AsideReason::damaged) {
        const int kept = fresh->salvage(QFileInfo(path).dir().filePath(asideName));
        notice = (kept > 0 ? QStringLiteral("salvaged:") : QStringLiteral("damaged:")) + asideName;
    }
    // Written after the salvage, which deletes this key from the rows it brought over; in the
    // reverse order the new notice would be lost.
    fresh->setPreference(keptAsidePreference(), notice);
    return fresh;
}

int IptvDb::salvage(const QString &aside)
{
    // The small tables whole; the guide's programmes (and their title index)
    // come again with the next refresh.
    for (const char *table : {"playlists", "categories", "channels", "epg_sources", "favorites", "recents", "prefs"})
        db::salvageRows(connection(), aside, table);
    db::Connection &c = connection();
    // The old file may carry a notice about an earlier file kept aside; copied along, it would be
    // taken for news of this one.
    c.execute("DELETE FROM prefs WHERE key = ?", {db::sqlText(keptAsidePreference())});
    // Each playlist shows the channels that were kept, counted again, and is
    // due for a refresh: the next one brings what was lost and the guide.
    c.exec("UPDATE playlists SET epgGeneration = 0, lastEpgRefreshedAt = NULL, lastRefreshedAt = NULL, "
           "channelCount = (SELECT count(*) FROM channels c WHERE c.playlistId = playlists.id "
           "AND c.generation = playlists.channelGeneration), "
           "categoryCount = (SELECT count(*) FROM categories c WHERE c.playlistId = playlists.id "
           "AND c.generation = playlists.channelGeneration)");
    // Counted in the new database, so it tells what really arrived and not what the damaged file
    // claimed to hold.
    const int kept = int(c.scalarInt("SELECT count(*) FROM playlists"));
    appLogger(lcDatabase())
            .warning(QStringLiteral("IPTV database: %1 playlists kept from the damaged file, %2 channels")
                             .arg(kept)
                             .arg(c.scalarInt("SELECT count(*) FROM channels")));
    return kept;
}

std::unique_ptr<db::Connection> IptvDb::openConnection(const QString &path)
{
    // The order matters. The version is read before the journal mode is set, as switching to WAL
    // writes to the file and a newer one must stay as it is. The integrity check comes before
    // create or upgrade, so no schema step works on broken pages.
    auto connection = std::make_unique<db::Connection>(path);
    const qint64 version = connection->scalarInt("PRAGMA user_version");
    // A newer file is this build's to leave alone; a negative one is damaged.
    if (version > kSchemaVersion)
        throw NewerSchemaError(QStringLiteral("iptv.db schema %1").arg(version));
    // Being a plain StateError, it makes open treat the file as damaged, unlike the
    // NewerSchemaError above.
    if (version < 0)
        throw StateError(QStringLiteral("iptv.db schema %1").arg(version));
    db::checkIntegrity(*connection);
    connection->exec("PRAGMA journal_mode = WAL");
    connection->exec("PRAGMA synchronous = NORMAL");
    // A guide build's programmes wait here, unindexed, for its end; the
    // table goes with the connection.
    connection->exec("CREATE TEMP TABLE IF NOT EXISTS programme_staging (playlistId TEXT NOT NULL, "
                     "generation INTEGER NOT NULL, channelId TEXT NOT NULL, startMs INTEGER NOT NULL, "
                     "endMs INTEGER NOT NULL, title TEXT NOT NULL, subtitle TEXT, description TEXT, category TEXT)");
    // Version 0 is what SQLite reports for a file that has just been created; it also covers one
    // whose schema script did not reach its last line.
    if (version == 0)
        create(*connection);
    else if (version < kSchemaVersion)
        upgradeIptvSchema(*connection, int(version), iptvSchemaSteps());
    return connection; // a failure above closes the connection with it
}

void IptvDb::create(db::Connection &connection)
{
    connection.exec(kIptvSchema);
}

// Lets go of the connection while the object lives on; later calls that need it throw StateError
// from connection(). A second close does nothing.
void IptvDb::close()
{
    m_connection.reset();
}

db::Connection &IptvDb::connection()
{
    if (!m_connection)
        throw StateError(QStringLiteral("The IPTV database is closed"));
    return *m_connection;
}

// SQLite's autocommit flag is off between BEGIN and COMMIT, so its negation is the answer. A
// closed database gives false here and does not throw.
bool IptvDb::insideTransaction() const
{
    return m_connection && !sqlite3_get_autocommit(m_connection->handle());
}

// --- playlists

QList<PlaylistRow> IptvDb::playlists()
{
    // The creation time settles the order of playlists that share a sort order.
    db::Statement s =
            connection().prepare("SELECT " IPTV_PLAYLIST_COLUMNS " FROM playlists p ORDER BY p.sortOrder, p.createdAt");
    QList<PlaylistRow> rows;
    while (s.step())
        rows.append(readPlaylistRow(s));
    return rows;
}

std::optional<PlaylistRow> IptvDb::playlist(const QString &id)
{
    db::Statement s = connection().prepare("SELECT " IPTV_PLAYLIST_COLUMNS " FROM playlists p WHERE p.id = ?");
    s.bind(1, db::sqlText(id));
    if (!s.step())
        return std::nullopt;
    return readPlaylistRow(s);
}

qint64 IptvDb::nextSortOrder()
{
    // Over an empty table MAX is NULL, NULL + 1 stays NULL, and COALESCE makes it 0. With orders
    // 0, 1 and 4 the answer is 5: gaps left by deleted playlists are not filled.
    return connection().scalarInt("SELECT COALESCE(MAX(sortOrder) + 1, 0) FROM playlists");
}

void IptvDb::insertPlaylist(const PlaylistRow &row)
{
    // Only the ten columns named are taken from the row. Generations and counts start at their
    // default 0 and the refresh times and error at NULL, whatever the row holds for them.
    connection().execute("INSERT INTO playlists (id, name, kind, displayHost, xtreamBase, xtreamUser, autoRefresh, "
                         "epgOffsetMinutes, sortOrder, createdAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {db::sqlText(row.id), db::sqlText(row.name), db::sqlText(stored(row.kind)),
                          db::sqlText(row.displayHost), optionalText(row.xtreamBase), optionalText(row.xtreamUser),
                          db::sqlText(stored(row.autoRefresh)), row.epgOffsetMinutes, row.sortOrder, row.createdAt});
}

void IptvDb::updatePlaylistDetails(const QString &id, const QString &displayHost, PlaylistKind kind,
                                   const QString &name, const std::optional<QString> &xtreamBase,
                                   const std::optional<QString> &xtreamUser)
{
    // Generations, counts and refresh times are left alone, so the channels already committed stay
    // on show until the next refresh replaces them.
    connection().execute(
            "UPDATE playlists SET name = ?, kind = ?, displayHost = ?, xtreamBase = ?, xtreamUser = ? WHERE id = ?",
            {db::sqlText(name), db::sqlText(stored(kind)), db::sqlText(displayHost), optionalText(xtreamBase),
             optionalText(xtreamUser), db::sqlText(id)});
}

void IptvDb::setAutoRefresh(const QString &id, AutoRefresh autoRefresh)
{
    connection().execute("UPDATE playlists SET autoRefresh = ? WHERE id = ?",
                         {db::sqlText(stored(autoRefresh)), db::sqlText(id)});
}

void IptvDb::setEpgOffset(const QString &id, qint64 minutes)
{
    connection().execute("UPDATE playlists SET epgOffsetMinutes = ? WHERE id = ?", {minutes, db::sqlText(id)});
}

void IptvDb::setLastError(const QString &id, const std::optional<QString> &text)
{
    connection().execute("UPDATE playlists SET lastError = ? WHERE id = ?", {optionalText(text), db::sqlText(id)});
}

// Removes the error only if it came from the guide, told by its first six characters: "Guide:
// timeout" is cleared, "guide: timeout" and an error of the channel list stay. A NULL error
// matches nothing.
void IptvDb::clearGuideError(const QString &id)
{
    // substr, not LIKE: the comparison is exact and case-sensitive.
    connection().execute("UPDATE playlists SET lastError = NULL WHERE id = ? AND substr(lastError, 1, 6) = 'Guide:'",
                         {db::sqlText(id)});
}

void IptvDb::deletePlaylist(const QString &id)
{
    // One transaction, so a failure half way leaves the playlist whole and not stripped of some of
    // its rows.
    transaction([&] {
        db::Connection &c = connection();
        const SqlValue key = db::sqlText(id);
        c.execute("DELETE FROM programmes WHERE playlistId = ?", {key});
        c.execute("DELETE FROM temp.programme_staging WHERE playlistId = ?", {key});
        // Has to follow the deletion of the programmes, because it finds stale titles by their
        // programme being gone.
        unindexDeletedTitles();
        c.execute("DELETE FROM channels WHERE playlistId = ?", {key});
        c.execute("DELETE FROM categories WHERE playlistId = ?", {key});
        c.execute("DELETE FROM epg_sources WHERE playlistId = ?", {key});
        c.execute("DELETE FROM favorites WHERE playlistId = ?", {key});
        c.execute("DELETE FROM recents WHERE playlistId = ?", {key});
        c.execute("DELETE FROM playlists WHERE id = ?", {key});
        // These two preferences are kept per playlist under a key ending in its id, so no
        // playlistId column leads to them.
        c.execute("DELETE FROM prefs WHERE key IN (?, ?)",
                  {db::sqlText(QStringLiteral("last_category_") + id),
                   db::sqlText(QStringLiteral("dismissed_error_") + id)});
    });
}

// --- categories and channels

QList<ChannelCategory> IptvDb::categories(const QString &playlistId)
{
    // Categories go by the playlist's channelGeneration, as commitChannels commits both together.
    // The shared join expects the alias c, which is why the categories table bears it here.
    db::Statement s =
            connection().prepare("SELECT c.playlistId, c.id, c.name FROM categories c " IPTV_COMMITTED_CHANNEL_JOIN
                                 "WHERE c.playlistId = ? ORDER BY c.sortIndex");
    s.bind(1, db::sqlText(playlistId));
    QList<ChannelCategory> out;
    while (s.step())
        out.append(ChannelCategory{s.text(0), s.text(1), s.text(2)});
    return out;
}

// Shared by the list reads. It passes no cipher, so these rows come without stream address and
// headers; call channel for the one to be played.
QList<ChannelRow> IptvDb::channelRows(db::Statement &statement)
{
    QList<ChannelRow> rows;
    while (statement.step())
        rows.append(readChannelRow(statement, nullptr));
    return rows;
}

QList<ChannelRow> IptvDb::channels(const QString &playlistId, const QString &categoryId)
{
    db::Statement s =
            connection().prepare("SELECT " IPTV_CHANNEL_LIST_COLUMNS " FROM channels c " IPTV_COMMITTED_CHANNEL_JOIN
                                 "WHERE c.playlistId = ? AND c.categoryId = ? ORDER BY c.sortIndex");
    s.bindAll({db::sqlText(playlistId), db::sqlText(categoryId)});
    return channelRows(s);
}

// The one read here that opens the sealed address and fills in the headers. None means the channel
// is not in the committed generation, even if rows of an unfinished refresh already hold it.
std::optional<ChannelRow> IptvDb::channel(const QString &playlistId, const QString &channelId)
{
    db::Statement s = connection().prepare(
            "SELECT " IPTV_CHANNEL_COLUMNS_BEFORE_ADDRESS
            "c.streamUrl, c.sortIndex, c.userAgent, c.referrer, c.origin FROM channels c " IPTV_COMMITTED_CHANNEL_JOIN
            "WHERE c.playlistId = ? AND c.id = ?");
    s.bindAll({db::sqlText(playlistId), db::sqlText(channelId)});
    if (!s.step())
        return std::nullopt;
    return readChannelRow(s, m_cipher);
}

// Reads just the three columns used for matching, from the committed generation and in no set
// order.
QList<ChannelMatchRow> IptvDb::matchRows(const QString &playlistId)
{
    db::Statement s = connection().prepare("SELECT c.id, c.name, c.tvgId FROM channels c " IPTV_COMMITTED_CHANNEL_JOIN
                                           "WHERE c.playlistId = ?");
    s.bind(1, db::sqlText(playlistId));
    QList<ChannelMatchRow> rows;
    while (s.step())
        rows.append(ChannelMatchRow{s.text(0), s.text(1), textOrNone(s, 2)});
    return rows;
}

// --- programmes

QList<Programme> IptvDb::programmes(const QString &playlistId, const QStringList &channelIds, qint64 fromMs,
                                    qint64 toMs)
{
    // Asks in batches of kBatchSize ids, since SQLite limits the parameters of one statement:
    // kBatchSize + 3 ids make two queries, the second with "?, ?, ?". An empty id list gives an
    // empty result without touching the database. The playlist's EPG offset is not applied to the
    // times.
    QList<Programme> out;
    for (qsizetype first = 0; first < channelIds.size(); first += kBatchSize) {
        const qsizetype count = std::min<qsizetype>(kBatchSize, channelIds.size() - first);
        std::string placeholders;
        for (qsizetype i = 0; i < count; ++i)
            placeholders += i == 0 ? "?" : ", ?";
        // The SQL text changes with the number of ids, so it is not put through prepare like the
        // fixed statements. Both window bounds are exclusive: for 1000 to 2000, a programme ending
        // at 1000 or starting at 2000 is left out, one from 900 to 1001 is taken.
        db::Statement s = connection().prepareUncached(
                "SELECT p.channelId, p.startMs, p.endMs, p.title, p.subtitle, p.description, p.category "
                "FROM programmes p JOIN playlists pl ON pl.id = p.playlistId AND p.generation = pl.epgGeneration "
                "WHERE p.playlistId = ? AND p.channelId IN ("
                + placeholders + ") AND p.endMs > ? AND p.startMs < ? ORDER BY p.channelId, p.startMs");
        // Follows the order of the placeholders. With three ids the playlist is 1, the ids are 2
        // to 4, the window's start is 5 and its end 6.
        int index = 1;
        s.bind(index++, db::sqlText(playlistId));
        for (qsizetype i = 0; i < count; ++i)
            s.bind(index++, db::sqlText(channelIds[first + i]));
        s.bind(index++, fromMs);
        s.bind(index, toMs);
        while (s.step()) {
            out.append(Programme{playlistId, s.text(0), s.int64(1), s.int64(2), s.text(3), textOrNone(s, 4),
                                 textOrNone(s, 5), textOrNone(s, 6)});
        }
    }
    // Each query sorts only its own batch, so several batches need one more sort over the whole. A
    // single batch is already in order.
    if (channelIds.size() > kBatchSize) {
        std::stable_sort(out.begin(), out.end(), [](const Programme &a, const Programme &b) {
            if (a.channelId != b.channelId)
                return a.channelId < b.channelId;
            return a.startMs < b.startMs;
        });
    }
    return out;
}

// --- favourites and recents

QList<ChannelRow> IptvDb::favorites()
{
    // A favourite whose channel is absent from the committed generation is not listed, yet its row
    // stays, so it shows again once a refresh brings the channel back. Of those added at the same
    // time, the later row comes first.
    db::Statement s = connection().prepare(
            "SELECT " IPTV_CHANNEL_LIST_COLUMNS " FROM favorites f "
            "JOIN channels c ON c.playlistId = f.playlistId AND c.id = f.channelId " IPTV_COMMITTED_CHANNEL_JOIN
            "ORDER BY f.addedAt DESC, f.rowid DESC");
    return channelRows(s);
}

QSet<ChannelKey> IptvDb::favoriteKeys()
{
    // Reads the table without the join, so the set can hold keys of channels that favorites()
    // leaves out.
    db::Statement s = connection().prepare("SELECT playlistId, channelId FROM favorites");
    QSet<ChannelKey> keys;
    while (s.step())
        keys.insert(ChannelKey{s.text(0), s.text(1)});
    return keys;
}

// Adding a channel that is already a favourite is ignored and keeps its first addedAt, so it does
// not jump to the top of the list. Removing one that is not there does nothing.
void IptvDb::setFavorite(const ChannelKey &key, bool on, qint64 nowMs)
{
    if (on) {
        connection().execute("INSERT OR IGNORE INTO favorites (playlistId, channelId, addedAt) VALUES (?, ?, ?)",
                             {db::sqlText(key.playlistId), db::sqlText(key.channelId), nowMs});
    } else {
        connection().execute("DELETE FROM favorites WHERE playlistId = ? AND channelId = ?",
                             {db::sqlText(key.playlistId), db::sqlText(key.channelId)});
    }
}

QList<ChannelRow> IptvDb::recents()
{
    db::Statement s = connection().prepare(
            "SELECT " IPTV_CHANNEL_LIST_COLUMNS " FROM recents r "
            "JOIN channels c ON c.playlistId = r.playlistId AND c.id = r.channelId " IPTV_COMMITTED_CHANNEL_JOIN
            "ORDER BY r.watchedAt DESC, r.rowid DESC LIMIT ?");
    // The same cap and order as the trimming in recordRecent. Fewer rows can come back, because
    // that cap also counts recents whose channel is not in the committed generation.
    s.bind(1, qint64(kMaxRecents));
    return channelRows(s);
}

// REPLACE removes the channel's old row and writes a new one, so a channel watched again moves to
// the front and is not listed twice. The trim then runs over the recents of all playlists
// together, in the same transaction, so the table is never left above kMaxRecents.
void IptvDb::recordRecent(const ChannelKey &key, qint64 nowMs)
{
    transaction([&] {
        db::Connection &c = connection();
        c.execute("INSERT OR REPLACE INTO recents (playlistId, channelId, watchedAt) VALUES (?, ?, ?)",
                  {db::sqlText(key.playlistId), db::sqlText(key.channelId), nowMs});
        // Of rows watched at the same time, the one written last stays.
        c.execute("DELETE FROM recents WHERE rowid NOT IN "
                  "(SELECT rowid FROM recents ORDER BY watchedAt DESC, rowid DESC LIMIT ?)",
                  {qint64(kMaxRecents)});
    });
}

// --- preferences

std::optional<QString> IptvDb::preference(const QString &key)
{
    // The value column is NOT NULL, so none means that the key is not stored; an empty text is a
    // value of its own.
    db::Statement s = connection().prepare("SELECT value FROM prefs WHERE key = ?");
    s.bind(1, db::sqlText(key));
    if (!s.step())
        return std::nullopt;
    return s.text(0);
}

// Passing none deletes the key, after which preference answers none for it; a key that was not
// there is no error.
void IptvDb::setPreference(const QString &key, const std::optional<QString> &value)
{
    if (value)
        connection().execute("INSERT OR REPLACE INTO prefs (key, value) VALUES (?, ?)",
                             {db::sqlText(key), db::sqlText(*value)});
    else
        connection().execute("DELETE FROM prefs WHERE key = ?", {db::sqlText(key)});
}

// --- guide sources

QList<EpgSource> IptvDb::epgSources(const QString &playlistId)
{
    // The provider's own sources come first, then the others by sort index, and rowid settles
    // equal ones in the order they were added.
    db::Statement s = connection().prepare("SELECT " IPTV_EPG_SOURCE_COLUMNS " FROM epg_sources WHERE playlistId = ? "
                                           "ORDER BY isProvider DESC, sortIndex, rowid");
    s.bind(1, db::sqlText(playlistId));
    QList<EpgSource> out;
    while (s.step())
        out.append(readEpgSource(s));
    return out;
}

std::optional<EpgSource> IptvDb::epgSource(const QString &id)
{
    db::Statement s = connection().prepare("SELECT " IPTV_EPG_SOURCE_COLUMNS " FROM epg_sources WHERE id = ?");
    s.bind(1, db::sqlText(id));
    if (!s.step())
        return std::nullopt;
    return readEpgSource(s);
}

void IptvDb::insertEpgSource(const QString &id, bool isProvider, const QString &playlistId, qint64 sortIndex,
                             const QString &url)
{
    // A new source starts enabled, with no fetch time and no error and a programme count of 0.
    connection().execute(
            "INSERT INTO epg_sources (id, playlistId, url, isProvider, enabled, sortIndex) "
            "VALUES (?, ?, ?, ?, 1, ?)",
            {db::sqlText(id), db::sqlText(playlistId), db::sqlText(url), qint64(isProvider ? 1 : 0), sortIndex});
}

void IptvDb::deleteEpgSource(const QString &id)
{
    connection().execute("DELETE FROM epg_sources WHERE id = ?", {db::sqlText(id)});
}

void IptvDb::deleteProviderEpgSources(const QString &playlistId)
{
    connection().execute("DELETE FROM epg_sources WHERE playlistId = ? AND isProvider = 1", {db::sqlText(playlistId)});
}

void IptvDb::setEpgSourceEnabled(const QString &id, bool enabled)
{
    connection().execute("UPDATE epg_sources SET enabled = ? WHERE id = ?", {qint64(enabled ? 1 : 0), db::sqlText(id)});
}

qint64 IptvDb::epgSortIndex(const QString &id)
{
    return connection().scalarInt("SELECT sortIndex FROM epg_sources WHERE id = ?", {db::sqlText(id)});
}

qint64 IptvDb::nextEpgSortIndex(const QString &playlistId)
{
    // Counted within one playlist: the first source gets 0, and after indexes 0 and 3 the next is
    // 4.
    return connection().scalarInt("SELECT COALESCE(MAX(sortIndex) + 1, 0) FROM epg_sources WHERE playlistId = ?",
                                  {db::sqlText(playlistId)});
}

void IptvDb::setEpgSourceStatus(const QString &id, const EpgSourceStatus &status)
{
    // All three columns are overwritten. A status without a fetch time or error sets that column
    // to NULL, so a caller wanting to keep the earlier value must pass it again.
    connection().execute("UPDATE epg_sources SET lastFetchedAt = ?, programmeCount = ?, lastError = ? WHERE id = ?",
                         {optionalInt(status.lastFetchedAt), status.programmeCount, optionalText(status.lastError),
                          db::sqlText(id)});
}

// --- generations

BulkInserter IptvDb::bulkInserter()
{
    // Starts no transaction of its own; the inserts belong to whatever transaction is open on the
    // connection. Throws if the database is closed.
    return BulkInserter(connection(), *m_cipher);
}

// Makes a finished refresh visible. Its rows must already be stored under `generation`: with 4 on
// show and 5 written, the update switches readers to 5 and the deletes remove 4, along with
// remains of any other attempt. One transaction keeps the number and the rows in step. The error
// of the last refresh is cleared too.
void IptvDb::commitChannels(const QString &id, qint64 categoryCount, qint64 channelCount, qint64 generation,
                            qint64 refreshedAt)
{
    transaction([&] {
        connection().execute("UPDATE playlists SET channelGeneration = ?, channelCount = ?, categoryCount = ?, "
                             "lastRefreshedAt = ?, lastError = NULL WHERE id = ?",
                             {generation, channelCount, categoryCount, refreshedAt, db::sqlText(id)});
        deleteExcept(GenerationTable::categories, id, generation);
        deleteExcept(GenerationTable::channels, id, generation);
    });
}

// The guide's counterpart of commitChannels; lastError stays, and clearGuideError is the call that
// removes a guide error. Titles of the programmes deleted here are not removed from the index.
// Call unindexTitlesExcept before this, or unindexDeletedTitles later.
void IptvDb::commitEpg(const QString &id, qint64 generation, qint64 refreshedAt)
{
    transaction([&] {
        connection().execute("UPDATE playlists SET epgGeneration = ?, lastEpgRefreshedAt = ? WHERE id = ?",
                             {generation, refreshedAt, db::sqlText(id)});
        deleteExcept(GenerationTable::programmes, id, generation);
    });
}

// Moves one build's rows from staging to the real table. Copy and delete share a transaction, so a
// failure leaves the rows in staging and none doubled. Sorting by channel and start makes the
// inserts follow the order of index_programmes, which is cheaper than adding them scattered.
void IptvDb::storeStagedProgrammes(const QString &playlistId, qint64 generation)
{
    transaction([&] {
        const std::vector<SqlValue> build{db::sqlText(playlistId), generation};
        connection().execute(
                "INSERT INTO programmes (playlistId, generation, channelId, startMs, endMs, title, subtitle, "
                "description, category) SELECT playlistId, generation, channelId, startMs, endMs, title, subtitle, "
                "description, category FROM temp.programme_staging WHERE playlistId = ? AND generation = ? "
                "ORDER BY channelId, startMs",
                build);
        connection().execute("DELETE FROM temp.programme_staging WHERE playlistId = ? AND generation = ?", build);
    });
}

// Fills the gaps of a new guide from the old one. Run it after the new programmes are in the
// target generation: a channel with even one programme there gets nothing carried over. The cutoff
// is exclusive, so with 1000 a programme ending at 1000 is dropped and one ending at 1001 is kept.
// The numbered parameters let each value be used several times; they follow the order of the list,
// not of the text.
void IptvDb::carryForwardProgrammes(const QString &playlistId, qint64 cutoffMs, qint64 targetGeneration,
                                    qint64 sourceGeneration)
{
    connection().execute(
            "INSERT INTO programmes (playlistId, generation, channelId, startMs, endMs, title, subtitle, description, "
            "category) SELECT o.playlistId, ?3, o.channelId, o.startMs, o.endMs, o.title, o.subtitle, o.description, "
            "o.category FROM programmes o WHERE o.playlistId = ?1 AND o.generation = ?4 AND o.endMs > ?2 "
            "AND NOT EXISTS (SELECT 1 FROM programmes n WHERE n.playlistId = ?1 AND n.generation = ?3 "
            "AND n.channelId = o.channelId) ORDER BY o.pk",
            {db::sqlText(playlistId), cutoffMs, targetGeneration, sourceGeneration});
}

// Gives each title the pk of its programme as rowid, which is what the search joins on. Run it
// once for a generation, after its last programme is in, carried ones included: later rows would
// not be found, and a rowid can hold one title only.
void IptvDb::indexTitles(const QString &playlistId, qint64 generation)
{
    transaction([&] {
        connection().execute("INSERT INTO programme_titles (rowid, title) SELECT pk, title FROM programmes "
                             "WHERE playlistId = ? AND generation = ? ORDER BY pk",
                             {db::sqlText(playlistId), generation});
    });
}

// Finds the titles through the programmes table, so it must run while the programmes of the other
// generations still exist. Once they are deleted, only unindexDeletedTitles can find what is left.
void IptvDb::unindexTitlesExcept(const QString &playlistId, qint64 generation)
{
    connection().execute("DELETE FROM programme_titles WHERE rowid IN "
                         "(SELECT pk FROM programmes WHERE playlistId = ? AND generation <> ?)",
                         {db::sqlText(playlistId), generation});
}

// Goes through the whole index, across all playlists, and drops titles whose programme no longer
// exists. pk is never NULL, which matters here: a single NULL in the list would make NOT IN match
// nothing.
void IptvDb::unindexDeletedTitles()
{
    connection().execute("DELETE FROM programme_titles WHERE rowid NOT IN (SELECT pk FROM programmes)");
}

// Clears what an unfinished refresh left behind: staged rows, and rows of any generation but the
// two the playlist shows. A build still under way has just such rows, so this must not run between
// its first insert and its commit.
void IptvDb::deleteOrphans(const QString &playlistId)
{
    const std::optional<PlaylistRow> row = playlist(playlistId);
    if (!row)
        return;
    transaction([&] {
        connection().execute("DELETE FROM temp.programme_staging WHERE playlistId = ?", {db::sqlText(playlistId)});
        deleteExcept(GenerationTable::categories, playlistId, row->channelGeneration);
        deleteExcept(GenerationTable::channels, playlistId, row->channelGeneration);
        // Before the programmes are deleted, as it needs them to find their titles. The last call
        // then removes titles whose programmes had gone earlier, as after commitEpg.
        unindexTitlesExcept(playlistId, row->epgGeneration);
        deleteExcept(GenerationTable::programmes, playlistId, row->epgGeneration);
        unindexDeletedTitles();
    });
}

// Deletes newer generations as well as older ones, since the test is <> and not <. The caller
// provides the transaction if the deletion has to go together with a new generation number.
void IptvDb::deleteExcept(GenerationTable table, const QString &playlistId, qint64 generation)
{
    // Each table has its statement written out, because a table name cannot be bound as a
    // parameter.
    const char *sql = nullptr;
    switch (table) {
    case GenerationTable::categories:
        sql = "DELETE FROM categories WHERE playlistId = ? AND generation <> ?";
        break;
    case GenerationTable::channels:
        sql = "DELETE FROM channels WHERE playlistId = ? AND generation <> ?";
        break;
    case GenerationTable::programmes:
        sql = "DELETE FROM programmes WHERE playlistId = ? AND generation <> ?";
        break;
    }
    connection().execute(sql, {db::sqlText(playlistId), generation});
}

// --- title search

namespace {

// The committed programmes whose title matches ?1, ranked per channel by
// start; `window` names the programmes kept.
#define IPTV_TITLE_HITS(window)                                                                                        \
    "WITH hits AS (SELECT p.playlistId, p.channelId, p.startMs, p.endMs, p.title, p.subtitle, p.description, "         \
    "p.category, ROW_NUMBER() OVER (PARTITION BY p.playlistId, p.channelId ORDER BY p.startMs, p.pk) AS hitOrder "     \
    "FROM programme_titles JOIN programmes p ON p.pk = programme_titles.rowid "                                        \
    "JOIN playlists pe ON pe.id = p.playlistId AND p.generation = pe.epgGeneration "                                   \
    "WHERE programme_titles MATCH ?1 AND " window ") "                                                                 \
    "SELECT c.playlistId, c.id, c.name, c.number, c.logoUrl, c.categoryId, "                                           \
    "h.channelId, h.startMs, h.endMs, h.title, h.subtitle, h.description, h.category "                                 \
    "FROM hits h JOIN channels c ON c.playlistId = h.playlistId AND c.id = h.channelId " IPTV_COMMITTED_CHANNEL_JOIN   \
    "WHERE h.hitOrder = 1 "

} // namespace

// Columns 0 to 5 are the channel and 6 to 12 the programme, as IPTV_TITLE_HITS selects them. The
// playlist id is selected once and used for both.
QList<SearchHit> IptvDb::searchHits(db::Statement &s)
{
    QList<SearchHit> hits;
    while (s.step()) {
        Channel channel{s.text(0), s.text(1), s.text(2), s.int64(3), textOrNone(s, 4), s.text(5)};
        Programme programme{channel.playlistId, s.text(6),         s.int64(7),        s.int64(8),
                            s.text(9),          textOrNone(s, 10), textOrNone(s, 11), textOrNone(s, 12)};
        // Moved only now, because the programme above still reads the playlist id from the
        // channel.
        hits.append(SearchHit{std::move(channel), std::move(programme)});
    }
    return hits;
}

// Finds what is on at nowMs: at 1000, a programme from 900 to 1000 is over and one from 1000 to
// 1100 counts. `match` is read as an FTS5 query, so its quotes and operators take effect and the
// caller must form it accordingly.
QList<SearchHit> IptvDb::searchAiring(const QString &match, qint64 nowMs)
{
    db::Statement s = connection().prepare(IPTV_TITLE_HITS(
            "p.startMs <= ?2 AND p.endMs > ?2") "ORDER BY c.number, c.name, pl.sortOrder, c.id LIMIT ?3");
    s.bindAll({db::sqlText(match), nowMs, qint64(kMaxAiringHits)});
    return searchHits(s);
}

// Takes starts after fromMs and up to untilMs inclusive, so with fromMs at the present time
// nothing is found both here and by searchAiring. The window is applied before the ranking: with
// matches on one channel at 800, 1200 and 1500 and a window from 1000 to 2000, the hit is 1200.
QList<SearchHit> IptvDb::searchStarting(const QString &match, qint64 fromMs, qint64 untilMs)
{
    db::Statement s = connection().prepare(IPTV_TITLE_HITS(
            "p.startMs > ?2 AND p.startMs <= ?3") "ORDER BY h.startMs, c.number, c.name, pl.sortOrder, c.id LIMIT ?4");
    s.bindAll({db::sqlText(match), fromMs, untilMs, qint64(kMaxAiringHits)});
    return searchHits(s);
}

// Finds the pattern anywhere in the name. A backslash escapes, so the caller must write a literal
// percent sign as \% and likewise for _ and the backslash itself. LIKE ignores case for ASCII
// letters only. An empty pattern matches each name, up to kMaxChannelHits. CROSS JOIN keeps SQLite
// from swapping the two loops.
QList<Channel> IptvDb::searchChannels(const QString &pattern)
{
    // The playlists are the outer loop; each one's committed channels inside.
    db::Statement s = connection().prepare(
            "SELECT c.playlistId, c.id, c.name, c.number, c.logoUrl, c.categoryId "
            "FROM playlists pl CROSS JOIN channels c ON c.playlistId = pl.id AND c.generation = pl.channelGeneration "
            "WHERE c.name LIKE '%' || ? || '%' ESCAPE '\\' "
            "ORDER BY c.number, c.name, pl.sortOrder, c.id LIMIT ?");
    s.bindAll({db::sqlText(pattern), qint64(kMaxChannelHits)});
    QList<Channel> out;
    while (s.step())
        out.append(Channel{s.text(0), s.text(1), s.text(2), s.int64(3), textOrNone(s, 4), s.text(5)});
    return out;
}

#undef IPTV_TITLE_HITS
#undef IPTV_COMMITTED_CHANNEL_JOIN
#undef IPTV_EPG_SOURCE_COLUMNS
#undef IPTV_CHANNEL_LIST_COLUMNS
#undef IPTV_CHANNEL_COLUMNS_BEFORE_ADDRESS
#undef IPTV_PLAYLIST_COLUMNS

} // namespace zorvan
