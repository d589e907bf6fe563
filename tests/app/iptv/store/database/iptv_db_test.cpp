/*
 * Exercises the IPTV database through its public calls and checks the stored rows over a second
 * raw SQLite connection. Channels and guide programmes are written as a new generation beside the
 * current one, and readers switch over when that generation is committed. Tests that alter the
 * file from outside mostly close the database first, change the file raw, then open it again to
 * see whether it is upgraded, salvaged or replaced. The remaining tests cover favourites, recents,
 * guide sources, preferences, joined transactions, sealed stream addresses and calls after close.
 */
#include "app/iptv/store/database/iptv_db.h"

#include "app/utils/errors.h"
#include "tests/app/iptv/store/iptv_db_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvan {
namespace {

using test::IptvDbFixture;

// Keeps the order of the rows, so comparing the result with a list checks the sorting of a query
// as well as its content.
QStringList channelIds(const QList<ChannelRow> &rows)
{
    QStringList ids;
    for (const ChannelRow &row : rows)
        ids.append(row.id);
    return ids;
}

// Joins channel and title, as in "a:New A", so one comparison shows both which programmes came
// back and in what order. Times and playlist are left out and need their own checks.
QStringList programmeTitles(const QList<Programme> &programmes)
{
    QStringList out;
    for (const Programme &p : programmes)
        out.append(p.channelId + QLatin1Char(':') + p.title);
    return out;
}

// Adds nothing of its own: db, cipher, m_dir and helpers such as addPlaylist, commitChannels and
// rawCount come from the base. The subclass gives the tests here their suite name.
class IptvDbTest : public IptvDbFixture
{};

TEST_F(IptvDbTest, NewDatabaseIsAtTheLastVersionInWalAndEmpty)
{
    EXPECT_EQ(rawCount("PRAGMA user_version"), 2);
    {
        // The inner scope closes this second connection before the test goes on with db.
        db::Connection raw(dbPath());
        EXPECT_EQ(db::sqlValueToString(raw.scalar("PRAGMA journal_mode")), QStringLiteral("wal"));
    }
    EXPECT_EQ(db->nextSortOrder(), 0);
    // An unknown source id answers 0 and does not throw, the same value as the next free index of
    // a playlist without sources.
    EXPECT_EQ(db->epgSortIndex(QStringLiteral("missing")), 0);
    EXPECT_EQ(db->nextEpgSortIndex(kP1), 0);

    addPlaylist(kP1);
    const PlaylistRow row = *db->playlist(kP1);
    // Generation 0 means nothing has been committed yet, which is why the reads below come back
    // empty although the playlist exists.
    EXPECT_EQ(row.channelGeneration, 0);
    EXPECT_EQ(row.epgGeneration, 0);
    EXPECT_EQ(row.lastRefreshedAt, std::nullopt);
    EXPECT_TRUE(db->categories(kP1).isEmpty());
    EXPECT_TRUE(db->channels(kP1, QStringLiteral("c1")).isEmpty());
    EXPECT_TRUE(db->matchRows(kP1).isEmpty());
    EXPECT_TRUE(db->programmes(kP1, {QStringLiteral("a")}, 0, kNow * 2).isEmpty());
    // The stored playlist took sort order 0, so the next free one is 1.
    EXPECT_EQ(db->nextSortOrder(), 1);

    // Reopening keeps what was stored.
    db.reset();
    db = IptvDb::open(dbPath(), cipher);
    EXPECT_EQ(db->playlists().size(), 1);
}

// A file of an older schema is brought up step by step and keeps its rows;
// a step that fails leaves it at the step before, and a missing step is an
// error, not a skip.
TEST_F(IptvDbTest, OlderFilesUpgradeStepByStepAndKeepTheirPlaylists)
{
    addPlaylist(kP1);
    // The upgrade runs on a raw connection, so the fixture's own handle is closed first and cannot
    // hold the file while its tables change.
    db.reset();
    db::Connection raw(dbPath());
    // The number of a step is the version the file has once that step is done. One step may hold
    // several statements, as the second does.
    const QList<IptvSchemaStep> steps{{2, "ALTER TABLE playlists ADD COLUMN note TEXT"},
                                      {3, "CREATE TABLE extra (x TEXT); INSERT INTO extra VALUES ('3')"}};
    upgradeIptvSchema(raw, 1, steps);
    EXPECT_EQ(raw.scalarInt("PRAGMA user_version"), 3);
    EXPECT_EQ(raw.scalarInt("SELECT count(*) FROM playlists WHERE note IS NULL"), 1);
    EXPECT_EQ(raw.scalarInt("SELECT count(*) FROM extra"), 1);
    // Starting at 3, both steps are at or below the file's version and are skipped. Running step 3
    // again would fail on the existing table or add a second row.
    upgradeIptvSchema(raw, 3, steps); // nothing left to run
    EXPECT_EQ(raw.scalarInt("SELECT count(*) FROM extra"), 1);

    // Step 4 succeeds and step 5 names a table that does not exist. The version ends at 4, which
    // shows that a step is stored together with its version before the next one starts.
    const QList<IptvSchemaStep> failing{{4, "ALTER TABLE playlists ADD COLUMN later TEXT"},
                                        {5, "ALTER TABLE no_such_table ADD COLUMN y TEXT"}};
    EXPECT_THROW(upgradeIptvSchema(raw, 3, failing), db::SqlError);
    EXPECT_EQ(raw.scalarInt("PRAGMA user_version"), 4);
    // The file is at 4 and the list offers just step 6. The gap at 5 raises StateError before
    // anything is run, so the version stays at 4.
    EXPECT_THROW(upgradeIptvSchema(raw, 4, {{6, "SELECT 1"}}), StateError);
    EXPECT_EQ(raw.scalarInt("PRAGMA user_version"), 4);
    EXPECT_EQ(raw.scalarInt("SELECT count(*) FROM playlists"), 1);
}

// A file of the first release (no stream headers) opens upgraded in place:
// its playlists, channels and favourites stay, and new channels keep their
// headers.
TEST_F(IptvDbTest, FirstReleaseFileGainsStreamHeadersAndKeepsItsPlaylists)
{
    addPlaylist(kP1);
    ChannelRow stored = channelRow(kP1, "a", "A", 1);
    // An address is set so that the comparison after the upgrade also covers a sealed value, not
    // just plain columns.
    stored.streamUrl = QStringLiteral("http://host.example/a.ts");
    commitChannels(kP1, {stored});
    db->setFavorite(ChannelKey{kP1, QStringLiteral("a")}, true, kNow);
    db.reset();
    {
        // The first release's channels table, as it was.
        db::Connection raw(dbPath());
        // The version is lowered along with the columns. Left at 2, the file would count as
        // current on the next open and the missing columns would not be added.
        raw.exec("ALTER TABLE channels DROP COLUMN userAgent; ALTER TABLE channels DROP COLUMN referrer; "
                 "ALTER TABLE channels DROP COLUMN origin; PRAGMA user_version = 1");
    }

    db = IptvDb::open(dbPath(), cipher);
    EXPECT_EQ(rawCount("PRAGMA user_version"), 2);
    // A file set aside would leave an iptv.db.bad-* entry. Its absence shows that the rows
    // survived through an upgrade in place and not through a salvage into a fresh file.
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("iptv.db.bad-*")}, QDir::Files).isEmpty());
    ASSERT_EQ(db->playlists().size(), 1);
    // Compares the whole row, so the new header columns must read as empty headers for a channel
    // stored before they existed.
    EXPECT_EQ(db->channel(kP1, "a"), std::optional<ChannelRow>(stored));
    EXPECT_EQ(db->favorites().size(), 1);

    ChannelRow withHeaders = channelRow(kP1, "b", "B", 2);
    withHeaders.streamUrl = QStringLiteral("https://cdn.example/b.m3u8");
    withHeaders.headers = StreamHeaders{.userAgent = QStringLiteral("Mozilla/5.0 (X11; Linux x86_64)"),
                                        .referrer = QStringLiteral("https://site.example/"),
                                        .origin = QStringLiteral("https://site.example")};
    // A commit replaces the playlist's whole channel list, so the old channel is written again
    // beside the new one. Leaving it out would remove it.
    commitChannels(kP1, {stored, withHeaders});
    EXPECT_EQ(db->channel(kP1, "b"), std::optional<ChannelRow>(withHeaders));
    EXPECT_EQ(db->channel(kP1, "a")->headers, StreamHeaders());
    // Lists read no headers.
    EXPECT_EQ(db->channels(kP1, "c1").value(1).headers, StreamHeaders());
}

// Builds of the first release that added the stream headers wrote files of
// version 1 with the columns already there: the step to version 2 keeps them.
TEST_F(IptvDbTest, AStepKeepsTheColumnsAFileAlreadyHas)
{
    addPlaylist(kP1);
    ChannelRow stored = channelRow(kP1, "a", "A", 1);
    stored.streamUrl = QStringLiteral("http://host.example/a.ts");
    // A value in one of the added columns makes a loss visible: a step that dropped and recreated
    // the column would bring the row back without it.
    stored.headers.userAgent = QStringLiteral("Box/1.0");
    commitChannels(kP1, {stored});
    db.reset();
    // Only the version number goes back, the columns stay. SQLite rejects adding a column that
    // already exists, so the step has to look at the table first.
    db::Connection(dbPath()).exec("PRAGMA user_version = 1");

    db = IptvDb::open(dbPath(), cipher);
    EXPECT_EQ(rawCount("PRAGMA user_version"), 2);
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("iptv.db.bad-*")}, QDir::Files).isEmpty());
    EXPECT_EQ(db->channel(kP1, "a"), std::optional<ChannelRow>(stored));
}

// Damage inside one page reads fine until a query reaches it: the check at
// open finds it, the file goes aside, and the fresh file keeps what reads of
// it (here the playlists, channels and favourites; the guide's page is lost).
TEST_F(IptvDbTest, ADamagedPageIsFoundAtOpenAndWhatReadsIsKept)
{
    addPlaylist(kP1);
    addPlaylist(kP2, 1);
    QList<ChannelRow> rows;
    QList<Programme> guide;
    // Makes 200 channels with 5 programmes each, 1000 guide rows. Programme h ends exactly where h
    // + 1 starts, so the slots of a channel do not overlap.
    for (int i = 0; i < 200; ++i) {
        rows.append(channelRow(kP1, QStringLiteral("ch%1").arg(i), QStringLiteral("Channel %1").arg(i), i));
        for (int h = 0; h < 5; ++h)
            guide.append(programme(kP1, rows.last().id, kNow + h * 3'600'000, kNow + (h + 1) * 3'600'000,
                                   QStringLiteral("Programme %1 of %2").arg(h).arg(i)));
    }
    commitChannels(kP1, rows);
    commitGuide(kP1, guide);
    db->setFavorite(ChannelKey{kP1, QStringLiteral("ch7")}, true, kNow);
    db->setPreference(QStringLiteral("selected_source"), QStringLiteral("p1"));
    db.reset();
    qint64 pageSize = 0;
    qint64 guidePage = 0;
    {
        db::Connection raw(dbPath());
        // Recent writes may still sit in the write-ahead log. The checkpoint moves them into the
        // main file and empties the log. Otherwise SQLite could read a good copy of the page from
        // there and the damage below would go unseen.
        raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        pageSize = raw.scalarInt("PRAGMA page_size");
        // The root page of the index is hit, not page 1 with the file header, so the file still
        // looks like a database and the damage shows up just when this index is read.
        guidePage = raw.scalarInt("SELECT rootpage FROM sqlite_master WHERE name = 'index_programmes'");
    }
    {
        QFile file(dbPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, so page n starts at (n - 1) * pageSize. With a page size of
        // 4096, page 10 starts at byte 36864.
        ASSERT_TRUE(file.seek((guidePage - 1) * pageSize));
        file.write(QByteArray(int(pageSize), '\x5a'));
    }

    db = IptvDb::open(dbPath(), cipher);
    const QStringList aside = QDir(m_dir.path()).entryList({QStringLiteral("iptv.db.bad-*")}, QDir::Files);
    // The glob also matches companions with a further suffix. The pattern with digits up to the
    // end picks the main file, which must be there exactly once.
    ASSERT_EQ(aside.filter(QRegularExpression(QStringLiteral("^iptv\\.db\\.bad-\\d+$"))).size(), 1);
    EXPECT_TRUE(db->preference(IptvDb::keptAsidePreference()).value_or(QString()).startsWith(u"salvaged:"));
    ASSERT_EQ(db->playlists().size(), 2);
    const PlaylistRow kept = *db->playlist(kP1);
    EXPECT_EQ(kept.channelCount, 200);
    // The salvage keeps the channels but clears the refresh time and the guide generation, so the
    // playlist does not pass as up to date while its guide is gone.
    EXPECT_EQ(kept.lastRefreshedAt, std::nullopt) << "due for a refresh";
    EXPECT_EQ(kept.epgGeneration, 0);
    EXPECT_EQ(db->channels(kP1, QStringLiteral("c1")).size(), 200);
    EXPECT_EQ(db->favorites().size(), 1);
    EXPECT_EQ(db->preference(QStringLiteral("selected_source")), QStringLiteral("p1"));
    EXPECT_TRUE(db->programmes(kP1, {QStringLiteral("ch7")}, 0, kNow * 2).isEmpty());

    // The next start finds nothing wrong.
    db.reset();
    db = IptvDb::open(dbPath(), cipher);
    // Compares with the earlier count and not with 1, since the first open may have set companion
    // files aside too. An equal count means this open moved nothing.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("iptv.db.bad-*")}, QDir::Files).size(), aside.size());
}

// Runs each kind of unusable file through the same path: open must return an empty working
// database, keep the old bytes under a new name and leave a note that says why.
TEST_F(IptvDbTest, UnusableFileIsKeptAsideAndReplaced)
{
    struct Case
    {
        const char *name;
        // Writes the unusable file at the given path. It must leave a file there, because the loop
        // reads its bytes before opening the database.
        std::function<void(const QString &path)> make;
        const char *noteReason; // the note the fresh file keeps for the screens
    };
    const Case cases[] = {
            {"a newer schema version",
             [](const QString &path) {
                 // Version 99 is above the 2 this code knows, so the reason is "newer" and not
                 // "damaged", although the file itself is valid SQLite.
                 db::Connection old(path);
                 old.exec("CREATE TABLE playlists (id TEXT); INSERT INTO playlists VALUES ('kept'); "
                          "PRAGMA user_version = 99");
             },
             "newer"},
            {"a negative schema version",
             [](const QString &path) { db::Connection(path).exec("PRAGMA user_version = -3"); }, "damaged"},
            {"an empty leftover",
             [](const QString &path) {
                 // Opening for writing creates the file, and closing it unwritten leaves it at
                 // zero bytes. SQLite would accept that as a new database, yet here it has to be
                 // treated as damaged.
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             },
             "damaged"},
            {"not a database",
             [](const QString &path) {
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                 file.write(QByteArray(4096, 'x'));
                 // A write-ahead log lies beside the broken file under the name SQLite would use
                 // for the fresh one, so it has to be moved or removed with the main file.
                 QFile wal(path + QStringLiteral("-wal"));
                 ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
                 wal.write("stale journal");
             },
             "damaged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the iptv.db.bad-* files of one case out of the
        // listing of the next.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("iptv.db"));
        c.make(path);
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // The bytes are taken before the open, since afterwards the path holds the fresh file.
        // They are compared with the kept file at the end.
        const QByteArray before = original.readAll();
        original.close();

        std::unique_ptr<IptvDb> fresh = IptvDb::open(path, cipher);
        EXPECT_TRUE(fresh->playlists().isEmpty());
        const std::optional<QString> note = fresh->preference(IptvDb::keptAsidePreference());
        // Shows that the fresh file accepts writes, and gives it content of its own before it is
        // closed.
        fresh->setPreference(QStringLiteral("selected_source"), QStringLiteral("server"));
        fresh.reset();
        EXPECT_EQ(db::Connection(path).scalarInt("PRAGMA user_version"), 2);

        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("iptv.db.bad-*")}, QDir::Files);
        ASSERT_FALSE(aside.isEmpty());
        const QString mainAside = aside.filter(QRegularExpression(QStringLiteral("^iptv\\.db\\.bad-\\d+$"))).value(0);
        ASSERT_FALSE(mainAside.isEmpty()) << aside.join(u',').toStdString();
        // The note is the reason, a colon and the name of the kept file, such as
        // newer:iptv.db.bad-123, so a reader can split it at the first colon.
        EXPECT_EQ(note, QString::fromLatin1(c.noteReason) + u':' + mainAside);
        QFile kept(dir.filePath(mainAside));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), before);
        // The stale journal never reaches the fresh file.
        QFile wal(path + QStringLiteral("-wal"));
        // SQLite normally removes the log when the last connection closes, so a missing file is
        // fine and there is nothing to check.
        if (wal.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(wal.readAll().contains("stale journal"));
        }
    }
}

TEST_F(IptvDbTest, FileThatCannotBeOpenedIsLeftAndFails)
{
    const QString path = m_dir.filePath(QStringLiteral("folder.db"));
    // A directory stands at the path, so SQLite cannot open it. That is a failure to open, not a
    // damaged database: the error goes to the caller and nothing is renamed.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.db")));
    EXPECT_THROW(IptvDb::open(path, cipher), db::SqlError);
    EXPECT_TRUE(QFileInfo(path).isDir());
    // No file filter here, so a directory moved aside would be listed as well.
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("folder.db.bad-*")}).isEmpty());
}

TEST_F(IptvDbTest, ChannelGenerationsAreInvisibleUntilCommitted)
{
    addPlaylist(kP1);
    commitChannels(kP1, {channelRow(kP1, "a", "A", 1), channelRow(kP1, "b", "B", 2)});
    EXPECT_EQ(channelIds(db->channels(kP1, QStringLiteral("c1"))), QStringList({"a", "b"}));

    // A refresh in progress: the next generation is written, not committed.
    const qint64 next = writeChannels(kP1, {channelRow(kP1, "c", "C", 1, QStringLiteral("c2"))});
    // Still the two committed channels a and b. The reads below look for the new channel by
    // category, by category count and by id, and none of them may see it.
    EXPECT_EQ(db->matchRows(kP1).size(), 2);
    EXPECT_TRUE(db->channels(kP1, QStringLiteral("c2")).isEmpty());
    EXPECT_EQ(db->categories(kP1).size(), 1);
    EXPECT_EQ(db->channel(kP1, QStringLiteral("c")), std::nullopt);

    // Sets an error first, so that the check below shows the channel commit clearing it.
    db->setLastError(kP1, QStringLiteral("Server returned HTTP 500"));
    db->commitChannels(kP1, 1, 1, next, kNow + 5);
    EXPECT_EQ(db->matchRows(kP1), QList<ChannelMatchRow>({{"c", "C", std::nullopt}}));
    EXPECT_EQ(db->categories(kP1), QList<ChannelCategory>({{kP1, "c2", "Category c2"}}));
    const PlaylistRow row = *db->playlist(kP1);
    EXPECT_EQ(row.channelCount, 1);
    EXPECT_EQ(row.lastRefreshedAt, kNow + 5);
    EXPECT_EQ(row.lastError, std::nullopt);
    // The commit deletes the rows of the generation it replaces: a and b are gone and c is left,
    // without a separate clean-up call.
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM channels"), 1);

    // A failed refresh leaves the committed generation; the orphans go.
    writeChannels(kP1, {channelRow(kP1, "d", "D", 1)});
    // One committed row plus one from the generation that was not committed.
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM channels"), 2);
    db->deleteOrphans(kP1);
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM channels"), 1);
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM categories"), 1);
    EXPECT_EQ(db->matchRows(kP1), QList<ChannelMatchRow>({{"c", "C", std::nullopt}}));

    db->deleteOrphans(QStringLiteral("missing")); // nothing to do
}

TEST_F(IptvDbTest, GuideGenerationsAndTitleIndexMoveTogether)
{
    addPlaylist(kP1);
    const QStringList ids = {"a", "b"};
    commitGuide(kP1, {programme(kP1, "a", kNow, kNow + 10, "Old A"), programme(kP1, "b", kNow, kNow + 10, "Old B")});
    EXPECT_EQ(programmeTitles(db->programmes(kP1, ids, kNow, kNow + 1)), QStringList({"a:Old A", "b:Old B"}));
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programme_titles"), 2);

    const qint64 next = writeGuide(kP1, {programme(kP1, "a", kNow, kNow + 10, "New A")});
    EXPECT_EQ(programmeTitles(db->programmes(kP1, ids, kNow, kNow + 1)), QStringList({"a:Old A", "b:Old B"}));
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programme_titles"), 3); // both generations until the commit

    db->commitEpg(kP1, next, kNow + 7);
    // Channel b has no programme in the new generation, so its old one disappears. Keeping such
    // programmes takes a separate carry-forward before the commit.
    EXPECT_EQ(programmeTitles(db->programmes(kP1, ids, kNow, kNow + 1)), QStringList({"a:New A"}));
    EXPECT_EQ(db->playlist(kP1)->lastEpgRefreshedAt, kNow + 7);
    // Title rows of deleted programmes are cleared by this separate call, so it has to run after a
    // commit before the title count matches the programmes again.
    db->unindexDeletedTitles();
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programme_titles"), 1);
    // A title row carries the key of its programme as rowid. The join shows that the remaining
    // title belongs to the remaining programme, which a count alone would not.
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programme_titles t JOIN programmes p ON p.pk = t.rowid "
                       "WHERE t.title = p.title"),
              1);

    // A build that fails after indexing: the orphan clean-up takes its rows
    // and their titles.
    writeGuide(kP1, {programme(kP1, "b", kNow, kNow + 10, "Lost B")});
    db->deleteOrphans(kP1);
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programmes"), 1);
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programme_titles"), 1);

    // Keys are never handed out twice.
    const qint64 before = rawCount("SELECT MAX(pk) FROM programmes");
    commitGuide(kP1, {programme(kP1, "a", kNow, kNow + 10, "Newer A")});
    // With keys counted from 1, Old A and Old B are 1 and 2, New A is 3 and the deleted Lost B was
    // 4. Newer A must therefore be above 4. Reusing the freed 4 would give before + 1 and fail,
    // and an old title row could then point at the wrong programme.
    EXPECT_GT(rawCount("SELECT MIN(pk) FROM programmes"), before + 1);
}

TEST_F(IptvDbTest, EmptyGuideCommitRemovesProgrammesAndTitles)
{
    addPlaylist(kP1);
    addPlaylist(kP2);
    commitGuide(kP1, {programme(kP1, "a", kNow, kNow + 10, "Show")});
    // The same channel id and title in a second playlist, so a delete that forgot the playlist
    // would be noticed.
    commitGuide(kP2, {programme(kP2, "a", kNow, kNow + 10, "Show")});
    commitGuide(kP1, {});
    EXPECT_TRUE(db->programmes(kP1, {"a"}, 0, kNow * 2).isEmpty());
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programmes"), 1);
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programme_titles"), 1); // the other playlist's
}

TEST_F(IptvDbTest, CarriesForwardProgrammesOfChannelsWithoutNewOnes)
{
    addPlaylist(kP1);
    const qint64 cutoff = kNow - 7'200'000;
    // Three cases around the cutoff. Old A runs past it, but a has a new programme, so it is not
    // copied. Ended B ends exactly at the cutoff and is dropped. Old B ends after it and b has
    // nothing new, so it is copied.
    commitGuide(kP1,
                {programme(kP1, "a", cutoff - 100, cutoff + 100, "Old A"),
                 programme(kP1, "b", cutoff - 100, cutoff, "Ended B"),
                 programme(kP1, "b", cutoff, cutoff + 100, "Old B")});
    const qint64 old = db->playlist(kP1)->epgGeneration;
    // Passing false leaves the titles unindexed. Programmes are written first, then carried
    // forward, then indexed, so that the copies get their titles in the same pass, and the commit
    // comes last.
    const qint64 next = writeGuide(kP1, {programme(kP1, "a", kNow, kNow + 10, "New A")}, false);
    db->carryForwardProgrammes(kP1, cutoff, next, old);
    db->indexTitles(kP1, next);
    db->commitEpg(kP1, next, kNow);
    EXPECT_EQ(programmeTitles(db->programmes(kP1, {"a", "b"}, 0, kNow * 2)), QStringList({"a:New A", "b:Old B"}));
    db->unindexDeletedTitles();
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programme_titles t JOIN programmes p ON p.pk = t.rowid "
                       "WHERE t.title = 'Old B'"),
              1); // the copy, under its own key
}

TEST_F(IptvDbTest, ProgrammeLookupSpansChunksInOneOrder)
{
    addPlaylist(kP1);
    QList<Programme> guide;
    QStringList ids;
    for (int i = 0; i < 1200; ++i) {
        // Padding to four digits makes text order equal number order: ch0002 sorts before ch0010,
        // where ch2 would sort after ch10. The index check below depends on it.
        const QString id = QStringLiteral("ch%1").arg(i, 4, 10, QLatin1Char('0'));
        ids.prepend(id); // asked for in reverse
        // The later programme is added first, so the expected order by start time cannot come from
        // the order of insertion.
        guide.append(programme(kP1, id, kNow + 100, kNow + 200, "Later"));
        guide.append(programme(kP1, id, kNow, kNow + 100, "First"));
    }
    guide.append(programme(kP1, "ch0000", kNow - 50, kNow, "Ended")); // ends at the window start
    guide.append(programme(kP1, "ch0000", kNow + 300, kNow + 400, "Beyond")); // starts at the window end
    commitGuide(kP1, guide);

    const QList<Programme> found = db->programmes(kP1, ids, kNow, kNow + 300);
    // 1200 channels with two programmes each give 2400. A programme counts when it ends after the
    // window's start and starts before its end, so Ended and Beyond, which just touch the edges,
    // stay out.
    ASSERT_EQ(found.size(), 2400);
    for (qsizetype i = 0; i < found.size(); ++i) {
        // Two rows per channel: i = 5 is channel ch0002 and, being odd, its Later programme. A
        // lookup that merely appended its chunks in the order asked would fail here, as the ids
        // came in reverse.
        EXPECT_EQ(found[i].channelId, QStringLiteral("ch%1").arg(i / 2, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(found[i].title, i % 2 == 0 ? QStringLiteral("First") : QStringLiteral("Later"));
        EXPECT_EQ(found[i].playlistId, kP1);
    }
    // An empty id list means no channels, not a lookup without a channel filter.
    EXPECT_TRUE(db->programmes(kP1, {}, 0, kNow * 2).isEmpty());
}

TEST_F(IptvDbTest, FavouritesShowWhileTheirChannelExists)
{
    addPlaylist(kP1);
    commitChannels(kP1, {channelRow(kP1, "a", "A", 1), channelRow(kP1, "b", "B", 2)});
    db->setFavorite({kP1, "a"}, true, 1);
    db->setFavorite({kP1, "b"}, true, 2);
    db->setFavorite({kP1, "a"}, true, 3); // keeps its first time
    // The newest favourite comes first: b was added at 2 and a at 1. Had the repeated call moved a
    // to 3, a would lead.
    EXPECT_EQ(channelIds(db->favorites()), QStringList({"b", "a"}));

    commitChannels(kP1, {channelRow(kP1, "a", "A", 1)});
    EXPECT_EQ(channelIds(db->favorites()), QStringList({"a"}));
    // The key of b outlives its channel. The list hides it while the channel is missing, and when
    // a later refresh brings b back it takes its old place again.
    EXPECT_EQ(db->favoriteKeys(), QSet<ChannelKey>({{kP1, "a"}, {kP1, "b"}}));

    commitChannels(kP1, {channelRow(kP1, "a", "A", 1), channelRow(kP1, "b", "B", 2)});
    EXPECT_EQ(channelIds(db->favorites()), QStringList({"b", "a"}));

    db->setFavorite({kP1, "b"}, false, 4);
    db->setFavorite({kP1, "zz"}, false, 5); // not a favourite: nothing happens
    EXPECT_EQ(db->favoriteKeys(), QSet<ChannelKey>({{kP1, "a"}}));
}

TEST_F(IptvDbTest, RecentsKeepTheLatestThirtyOnce)
{
    addPlaylist(kP1);
    QList<ChannelRow> rows;
    for (int i = 0; i < 31; ++i)
        rows.append(channelRow(kP1, QStringLiteral("c%1").arg(i), QStringLiteral("C%1").arg(i), i));
    commitChannels(kP1, rows);
    // Channels c0 to c29 get the times 100 to 129, which fills the list exactly to its limit of
    // 30.
    for (int i = 0; i < 30; ++i)
        db->recordRecent({kP1, QStringLiteral("c%1").arg(i)}, 100 + i);
    db->recordRecent({kP1, "c0"}, 200); // moves to the top, no duplicate
    QStringList recent = channelIds(db->recents());
    ASSERT_EQ(recent.size(), 30);
    EXPECT_EQ(recent.first(), QStringLiteral("c0"));
    EXPECT_EQ(recent.count(QStringLiteral("c0")), 1);

    db->recordRecent({kP1, "c30"}, 201); // the 31st distinct channel: the oldest (c1) goes
    recent = channelIds(db->recents());
    EXPECT_EQ(recent.size(), 30);
    EXPECT_EQ(recent.first(), QStringLiteral("c30"));
    // c0 had moved from 100 to 200, which left c1 with 101 as the oldest entry. Trimming by first
    // use would have dropped c0 instead.
    EXPECT_FALSE(recent.contains(QStringLiteral("c1")));
    // Counts the table itself: surplus entries are deleted, not just left out when reading.
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM recents"), 30);
}

TEST_F(IptvDbTest, DeletingAPlaylistCleansEveryTable)
{
    // Both playlists get the same content under the same channel id, so p2 shows that the delete
    // stays within one playlist.
    for (const QString &id : {kP1, kP2}) {
        addPlaylist(id);
        commitChannels(id, {channelRow(id, "a", "A", 1)});
        commitGuide(id, {programme(id, "a", kNow, kNow + 10, "Show"), programme(id, "a", kNow + 10, kNow + 20)});
        writeGuide(id, {programme(id, "a", kNow, kNow + 10, "Unfinished")}); // a refresh in progress
        db->insertEpgSource(id + QStringLiteral("-src"), true, id, 0, QStringLiteral("xtream:xmltv"));
        db->setFavorite({id, "a"}, true, kNow);
        db->recordRecent({id, "a"}, kNow);
        db->setPreference(QStringLiteral("last_category_") + id, QStringLiteral("favorites"));
        db->setPreference(QStringLiteral("dismissed_error_") + id, QStringLiteral("1"));
    }
    db->setPreference(QStringLiteral("selected_source"), kP1);

    db->deletePlaylist(kP1);

    for (const char *table :
         {"playlists", "categories", "channels", "programmes", "epg_sources", "favorites", "recents"}) {
        // The playlists table names its key id, the others refer to it as playlistId.
        const QByteArray column = QByteArray(table) == "playlists" ? "id" : "playlistId";
        EXPECT_EQ(rawCount(QByteArray("SELECT COUNT(*) FROM ") + table + " WHERE " + column + " = 'p1'"), 0) << table;
        EXPECT_GT(rawCount(QByteArray("SELECT COUNT(*) FROM ") + table + " WHERE " + column + " = 'p2'"), 0) << table;
    }
    // Equal counts, together with no title row lacking a programme, mean the index matches the
    // programmes one to one, including those of p2's unfinished generation.
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programme_titles"), rawCount("SELECT COUNT(*) FROM programmes"));
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM programme_titles WHERE rowid NOT IN (SELECT pk FROM programmes)"), 0);
    EXPECT_EQ(db->preference(QStringLiteral("last_category_p1")), std::nullopt);
    EXPECT_EQ(db->preference(QStringLiteral("dismissed_error_p1")), std::nullopt);
    EXPECT_EQ(db->preference(QStringLiteral("last_category_p2")), QStringLiteral("favorites"));
    EXPECT_EQ(db->preference(QStringLiteral("selected_source")), kP1); // the backend's to remove
}

TEST_F(IptvDbTest, TransactionsJoinAnOpenOneAndRollBackWhole)
{
    // The inner transaction has already returned when the outer one throws. If it had committed by
    // itself, p2 would remain in the table.
    EXPECT_THROW(db->transaction([&] {
        addPlaylist(kP1);
        db->transaction([&] { addPlaylist(kP2); }); // joins: nothing is committed yet
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_TRUE(db->playlists().isEmpty());

    // The second insert repeats the id p1 and fails inside the joined transaction. The error
    // passes through the outer one, which also undoes its own first insert.
    EXPECT_THROW(db->transaction([&] {
        addPlaylist(kP1);
        db->transaction([&] { addPlaylist(kP1); }); // the inner failure reaches the outer transaction
    }),
                 db::SqlError);
    EXPECT_TRUE(db->playlists().isEmpty());

    // A transaction hands back what its callable returns. Inserting p1 works here because both
    // earlier attempts were rolled back completely.
    const int value = db->transaction([&] {
        addPlaylist(kP1);
        return 7;
    });
    EXPECT_EQ(value, 7);
    EXPECT_EQ(db->playlists().size(), 1);
}

TEST_F(IptvDbTest, StreamAddressesAreStoredSealed)
{
    addPlaylist(kP1);
    ChannelRow withAddress = channelRow(kP1, "a", "A", 1);
    withAddress.streamUrl = QStringLiteral("http://host.example/live/user/s3cr3tPW/1.ts");
    withAddress.tvgId = QStringLiteral("a.uk");
    withAddress.logoUrl = QStringLiteral("http://logo.example/a.png");
    commitChannels(kP1, {withAddress, channelRow(kP1, "b", "B", 2)});

    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM channels WHERE streamUrl LIKE '%s3cr3tPW%'"), 0);
    // One sealed value for two channels: b has no address, and that is stored as a missing value,
    // not as a sealed empty one.
    EXPECT_EQ(rawCount("SELECT COUNT(*) FROM channels WHERE streamUrl LIKE 'sealed:%'"), 1);
    EXPECT_EQ(db->channel(kP1, "a"), std::optional<ChannelRow>(withAddress));
    EXPECT_EQ(db->channel(kP1, "b")->streamUrl, std::nullopt);

    // Lists do not open addresses.
    cipher.opens = 0;
    // A list leaves the address empty even though one is stored. The counter below confirms that
    // nothing was decrypted, which keeps long lists cheap.
    EXPECT_EQ(db->channels(kP1, "c1").value(0).streamUrl, std::nullopt);
    EXPECT_EQ(db->matchRows(kP1).size(), 2);
    EXPECT_EQ(cipher.opens, 0);

    {
        db::Connection raw(dbPath());
        raw.exec("UPDATE channels SET streamUrl = 'damaged' WHERE id = 'a'");
    }
    // A value that cannot be opened costs the channel its address but not the row: the read does
    // not throw, and the guide id is still there.
    const std::optional<ChannelRow> damaged = db->channel(kP1, "a");
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->streamUrl, std::nullopt);
    EXPECT_EQ(damaged->tvgId, QStringLiteral("a.uk"));
}

TEST_F(IptvDbTest, PlaylistRowsReadAsStoredAndPrintWithoutSecrets)
{
    PlaylistRow row;
    row.id = kP1;
    row.name = QStringLiteral("Mine");
    row.kind = PlaylistKind::xtream;
    row.displayHost = QStringLiteral("provider.example");
    row.xtreamBase = QStringLiteral("http://provider.example:8080");
    row.xtreamUser = QStringLiteral("user");
    row.autoRefresh = AutoRefresh::h24;
    row.epgOffsetMinutes = -60;
    row.sortOrder = 4;
    row.createdAt = kNow;
    db->insertPlaylist(row);
    EXPECT_EQ(db->playlist(kP1), std::optional<PlaylistRow>(row));
    // The text holds id, kind and host, and leaves out the base address and user name, so a row
    // can go into a log line.
    EXPECT_EQ(row.toString(), QStringLiteral("PlaylistRow(id=p1, kind=XTREAM, host=provider.example)"));
    const Playlist shown = row.toPlaylist();
    EXPECT_EQ(shown.host, row.displayHost);
    EXPECT_EQ(shown.kind, PlaylistKind::xtream);
    EXPECT_EQ(shown.epgOffsetMinutes, -60);
    EXPECT_EQ(channelRow(kP1, "a", "BBC One", 101).toString(), QStringLiteral("ChannelRow(p1/a, #101 BBC One)"));

    // The two empty values at the end clear stored fields: xtreamBase, set above, reads as missing
    // afterwards.
    db->updatePlaylistDetails(kP1, QStringLiteral("Playlist"), PlaylistKind::m3u, QStringLiteral("Renamed"),
                              std::nullopt, std::nullopt);
    db->setAutoRefresh(kP1, AutoRefresh::off);
    db->setEpgOffset(kP1, 720);
    PlaylistRow changed = *db->playlist(kP1);
    EXPECT_EQ(changed.name, QStringLiteral("Renamed"));
    EXPECT_EQ(changed.kind, PlaylistKind::m3u);
    EXPECT_EQ(changed.xtreamBase, std::nullopt);
    EXPECT_EQ(changed.autoRefresh, AutoRefresh::off);
    EXPECT_EQ(changed.epgOffsetMinutes, 720);

    {
        db::Connection raw(dbPath());
        // Writes values the code does not know. Names are matched exactly, so lower-case xtream is
        // not XTREAM and reads as m3u, and the unknown interval reads as h6, without an error.
        raw.exec("UPDATE playlists SET kind = 'xtream', autoRefresh = 'H7'");
    }
    changed = *db->playlist(kP1);
    EXPECT_EQ(changed.kind, PlaylistKind::m3u);
    EXPECT_EQ(changed.autoRefresh, AutoRefresh::h6);

    addPlaylist(kP2, 1);
    addPlaylist(QStringLiteral("p0"), 1);
    QStringList order;
    for (const PlaylistRow &r : db->playlists())
        order.append(r.id);
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order.last(), kP1); // sort order 4 after the others
    // The next sort order is the highest one plus one, 4 + 1 = 5, and not the number of playlists,
    // which is 3.
    EXPECT_EQ(db->nextSortOrder(), 5);
}

TEST_F(IptvDbTest, GuideErrorsClearApartFromChannelErrors)
{
    // A null pointer stands for no error, both for what is stored and for what is expected after
    // the clearing.
    struct Case
    {
        const char *stored;
        const char *after;
    };
    const Case cases[] = {
            {"Guide: The server took too long to respond", nullptr},
            {"Guide:", nullptr},
            {"guide: lower case", "guide: lower case"},
            {"Server returned HTTP 500", "Server returned HTTP 500"},
            {nullptr, nullptr},
    };
    addPlaylist(kP1);
    for (const Case &c : cases) {
        db->setLastError(kP1, c.stored ? std::optional<QString>(QString::fromUtf8(c.stored)) : std::nullopt);
        // Removes the error when it starts with "Guide:" in exactly this case, even with no text
        // after it. A channel error stays, because a guide refresh says nothing about the
        // channels.
        db->clearGuideError(kP1);
        EXPECT_EQ(db->playlist(kP1)->lastError,
                  c.after ? std::optional<QString>(QString::fromUtf8(c.after)) : std::nullopt)
                << (c.stored ? c.stored : "none");
    }
}

TEST_F(IptvDbTest, GuideSourcesListProviderFirstAndKeepTheirStatus)
{
    addPlaylist(kP1);
    db->insertEpgSource("user-b", false, kP1, 0, QStringLiteral("http://guide.example/b.xml"));
    db->insertEpgSource("user-a", false, kP1, 2, QStringLiteral("http://guide.example/a.xml"));
    db->insertEpgSource("prov", true, kP1, 5, QStringLiteral("m3u:epg:0"));
    QStringList order;
    for (const EpgSource &s : db->epgSources(kP1))
        order.append(s.id);
    // The provider's source leads although its index 5 is the highest. The user's sources follow
    // by index, 0 before 2, and not by id or insertion.
    EXPECT_EQ(order, QStringList({"prov", "user-b", "user-a"}));
    EXPECT_EQ(db->epgSortIndex("prov"), 5);
    // One above the highest index in use, 5 + 1, although the playlist has three sources.
    EXPECT_EQ(db->nextEpgSortIndex(kP1), 6);

    db->setEpgSourceEnabled("user-b", false);
    db->setEpgSourceStatus("user-b", {kNow, 42, QStringLiteral("Not found on the server (HTTP 404)")});
    EpgSource expected{"user-b",
                       kP1,
                       "http://guide.example/b.xml",
                       false,
                       false,
                       kNow,
                       42,
                       QStringLiteral("Not found on the server (HTTP 404)")};
    EXPECT_EQ(db->epgSource("user-b"), std::optional<EpgSource>(expected));

    db->deleteProviderEpgSources(kP1);
    db->deleteEpgSource("user-a");
    // Deleting the provider's sources spares the user's own, and user-b keeps its disabled state
    // and last status.
    EXPECT_EQ(db->epgSources(kP1), QList<EpgSource>({expected}));
    EXPECT_EQ(db->epgSource("prov"), std::nullopt);
}

TEST_F(IptvDbTest, PreferencesSetReplaceAndDelete)
{
    EXPECT_EQ(db->preference("live_captions"), std::nullopt);
    db->setPreference("live_captions", QStringLiteral("1"));
    db->setPreference("live_captions", QStringLiteral("0"));
    EXPECT_EQ(db->preference("live_captions"), QStringLiteral("0"));
    // Setting no value removes the entry, so it reads like a preference that was not set, unlike a
    // stored "0".
    db->setPreference("live_captions", std::nullopt);
    EXPECT_EQ(db->preference("live_captions"), std::nullopt);
}

TEST_F(IptvDbTest, ClosedInserterAndDatabaseRefuseWork)
{
    addPlaylist(kP1);
    BulkInserter inserter = db->bulkInserter();
    inserter.close();
    // A closed inserter throws before it writes, so a late row cannot slip in after the bulk write
    // has ended.
    EXPECT_THROW(inserter.channel(channelRow(kP1, "a", "A", 1), 1), StateError);
    // Closes the database but keeps the object, unlike db.reset() elsewhere. A call on it
    // afterwards raises StateError.
    db->close();
    EXPECT_THROW(db->playlists(), StateError);
}

} // namespace
} // namespace zorvan
