// The files a download keeps beside its video (artwork, chapter thumbnails,
// subtitles), their two repairs, and one movie's whole road from the queue to
// a file that plays offline.
#include "download_engine_test_support.h"

#include "app/connection/token_vault.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/transfer/transfer_connectivity.h"
#include "app/downloads/services/transfer/transfer_manager.h"
#include "app/services/playback/downloaded_video_source.h"
#include "app/services/plex/plex_api_cache.h"
#include "tests/support/fake_http_server.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

using namespace zorvan;
using zorvan::test::DownloadEngineTest;
using zorvan::test::runTask;

namespace zorvan::test {

// A server with images and subtitle files for the scripted client of "srv",
// records and queue entries written directly, and metadata pinned in the
// Plex cache under the server id.
class DownloadSupplementaryTest : public DownloadEngineTest
{
protected:
    // The first four bytes are a JPEG file header and the 64 filler bytes stand for the picture,
    // 68 bytes in all. The stored copy has to pass isUsableArtworkFile, which the first test asks
    // directly, so a body of plain text would not do here.
    static inline const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(64, 'j');
    static inline const QByteArray srt = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";

    void SetUp() override
    {
        // The base fixture goes first because the next line already uses client.
        DownloadEngineTest::SetUp();
        // Thumb paths such as /poster/7 name no host. With this base they reach the routes that
        // serve() registers, and hits() can count the requests.
        client->imageBase = server.baseUrl().toString();
    }

    // A path can be registered again later in a test: the new answer then takes the place of the
    // old one, which is how a file that was a 404 "arrives".
    void serve(const QString &path, const QByteArray &body) { server.on("GET", path, ScriptedResponse::text(body)); }
    void serveMissing(const QString &path) { server.on("GET", path, ScriptedResponse::withStatus(404)); }
    // Counts what the server received, not what was stored. A count that stays at 1 after a second
    // run shows that the file on disk was reused.
    qsizetype hits(const QString &path) const { return server.requestsTo(path).size(); }
    // Derives the location from the server id and the storage key of the path. It does not check
    // that a file is there, so callers test that themselves.
    QString artworkFile(const QString &path)
    {
        return storage->getArtworkPathFromThumb(QStringLiteral("srv"), artworkStorageKey(path));
    }

    // Title and year both matter to the tests: the subtitle folder of id 7 is named "Film 7
    // (2017)_subs". Pass std::nullopt as thumb for a film that has no artwork to fetch.
    static MediaItem film(const QString &id, std::optional<QString> thumb)
    {
        MediaItem::Changes fields;
        fields.title = QStringLiteral("Film ") + id;
        fields.year = 2017;
        fields.serverId = QStringLiteral("srv");
        fields.thumbPath = std::move(thumb);
        return MediaItem::create(MediaBackend::plex, id, MediaKind::movie, fields);
    }
    // The id has to be a number, since toInt() gives 0 for other text. Id "2" becomes episode 2 of
    // season 1 with the thumb path /thumb/2. Season and show are ids too, and two episodes with
    // the same ones share their parents' artwork.
    static MediaItem episode(const QString &id, const QString &season, const QString &show)
    {
        MediaItem::Changes fields;
        fields.title = QStringLiteral("Episode ") + id;
        fields.grandparentTitle = QStringLiteral("The Show");
        fields.parentId = season;
        fields.grandparentId = show;
        fields.parentIndex = 1;
        fields.index = id.toInt();
        fields.serverId = QStringLiteral("srv");
        fields.thumbPath = QStringLiteral("/thumb/") + id;
        return MediaItem::create(MediaBackend::plex, id, MediaKind::episode, fields);
    }
    // Leaves the server id unset on purpose of the last artwork test, which adds it by copyWith to
    // show the difference it makes.
    static MediaItem parent(const QString &id, MediaKind kind)
    {
        MediaItem::Changes fields;
        fields.title = QStringLiteral("Parent ") + id;
        fields.thumbPath = QStringLiteral("/thumb/") + id;
        return MediaItem::create(MediaBackend::plex, id, kind, fields);
    }

    // A completed record of the item (status 3, a video path), optionally
    // with a queue entry for the parts still missing.
    void completedRecord(const MediaItem &item, std::optional<QString> thumbPath = std::nullopt)
    {
        auto job = [&](db::Connection &c) {
            // The video path is only text in the row; no file is written for it. The 10 of 10
            // bytes come back in the event that the missing artwork repair sends. A null
            // thumb_path is the default, so a run has to fill it in.
            c.execute("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, progress, "
                      "downloaded_bytes, total_bytes, video_file_path, thumb_path, parent_rating_key, "
                      "grandparent_rating_key) VALUES ('srv', ?, ?, ?, 3, 100, 10, 10, 'downloads/x.mkv', ?, ?, ?)",
                      {db::sqlText(item.id()), db::sqlText(item.globalKey()),
                       db::sqlText(item.isEpisode() ? QStringLiteral("episode") : QStringLiteral("movie")),
                       thumbPath ? db::sqlText(*thumbPath) : db::sqlNull(),
                       item.parentId() ? db::sqlText(*item.parentId()) : db::sqlNull(),
                       item.grandparentId() ? db::sqlText(*item.grandparentId()) : db::sqlNull()});
        };
        // The lambda holds item and thumbPath by reference, which works because runTask sees the
        // task through before this method returns.
        runTask(database->run(job));
    }
    // Takes the flags as artwork, subtitles, while the column list has subtitles first, so the
    // values are bound in swapped order. addedAt places an entry before or after others in the
    // queue.
    void pendingEntry(const QString &key, bool artwork, bool subtitles, qint64 addedAt = 1)
    {
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO download_queue (media_global_key, priority, added_at, download_subtitles, "
                      "download_artwork) VALUES (?, 0, ?, ?, ?)",
                      {db::sqlText(key), addedAt, qint64(subtitles), qint64(artwork)});
        };
        runTask(database->run(job));
    }
    // Gives the flags as (artwork, subtitles), the order pendingEntry takes them in. No value
    // means the entry is gone, which the tests read as nothing left to do; that differs from a
    // pair of two false flags.
    std::optional<std::pair<bool, bool>> entryFlags(const QString &key)
    {
        auto job = [&](db::Connection &c) -> std::optional<std::pair<bool, bool>> {
            db::Statement read = c.prepare(
                    "SELECT download_artwork, download_subtitles FROM download_queue WHERE media_global_key = ?");
            const db::SqlValue bound = db::sqlText(key);
            read.bindRef(1, bound);
            if (!read.step())
                return std::nullopt;
            // Both columns are copied out before the reset, after which the statement has no
            // current row to read.
            std::pair<bool, bool> flags{read.int64(0) != 0, read.int64(1) != 0};
            read.reset();
            return flags;
        };
        return runTask(database->run(job));
    }
    // Pins the item's metadata as the Plex cache keeps it.
    void pin(const MediaItem &item)
    {
        // Title, year and thumb may be absent: a missing title becomes an empty one, the other two
        // are left out of the JSON.
        Json metadata = {{"ratingKey", item.id().toStdString()},
                         {"title", item.title().value_or(QString()).toStdString()},
                         {"type", item.isEpisode() ? "episode" : "movie"}};
        if (item.year())
            metadata["year"] = *item.year();
        if (item.thumbPath())
            metadata["thumb"] = item.thumbPath()->toStdString();
        // An episode must carry its parent id, grandparent id, grandparent title and index,
        // because these optionals are read without a check. Items from episode() have all four.
        if (item.isEpisode()) {
            metadata["parentRatingKey"] = item.parentId()->toStdString();
            metadata["grandparentRatingKey"] = item.grandparentId()->toStdString();
            metadata["grandparentTitle"] = item.grandparentTitle()->toStdString();
            metadata["index"] = *item.index();
            // Matches the season number that episode() sets; an item with another season would be
            // cached under the wrong one.
            metadata["parentIndex"] = 1;
        }
        const std::shared_ptr<PlexApiCache> plex = PlexApiCache::instance(caches);
        // The item is wrapped as the single entry of MediaContainer.Metadata, the shape of a Plex
        // metadata answer. It is stored first and pinned second, under the same server and item
        // id.
        runTask(plex->put(QStringLiteral("srv"), QStringLiteral("/library/metadata/") + item.id(),
                          Json{{"MediaContainer", {{"Metadata", Json::array({metadata})}}}}));
        runTask(plex->pinForOffline(QStringLiteral("srv"), item.id()));
    }
    // The codec has to agree with the extension a test later looks for: index 4 with "ass" is
    // checked through a path asked for with "ass", not through subtitleFile().
    static DownloadSubtitleSpec subtitle(int index, const QString &url,
                                         std::optional<QString> codec = QStringLiteral("srt"))
    {
        return DownloadSubtitleSpec{.index = index, .url = url, .codec = std::move(codec)};
    }
    // Only for movies and only for srt files. The path is computed, so it is returned whether or
    // not the file exists.
    QString subtitleFile(const MediaItem &item, int index)
    {
        return runTask(storage->getMovieSubtitlePath(item, index, QStringLiteral("srt")));
    }
    // With a subtitle list the run uses that list; with std::nullopt it has to get one from the
    // client's scripted answers. The record is read anew for each call, so a second run sees the
    // thumb path the first one wrote. Events are drained before returning, and the caller can go
    // straight to eventsOf().
    SupplementaryOutcome run(const MediaItem &item, bool alreadyCompleted,
                             std::optional<QList<DownloadSubtitleSpec>> subtitles, bool artwork = true)
    {
        const SupplementaryOutcome outcome = runTask(engine->supplementary().runSupplementaryDownloads(
                item.globalKey(), item, client, artwork, true, alreadyCompleted, record(item.globalKey()), std::nullopt,
                std::move(subtitles)));
        drainEvents();
        return outcome;
    }

    // GoogleTest builds a new fixture for each test, so routes and request counts start empty.
    FakeHttpServer server;
};

} // namespace zorvan::test

using zorvan::test::DownloadSupplementaryTest;
using zorvan::test::ScriptedResponse;

TEST_F(DownloadSupplementaryTest, ARunAtCompletionReportsItsStepsAndARepairRunReportsTheArtworkAsCompleted)
{
    const QString thumb = QStringLiteral("/library/metadata/7/thumb/1");
    const MediaItem item = film(QStringLiteral("7"), thumb);
    // The row starts without a thumb path, so the value checked further down can only come from
    // the run itself.
    completedRecord(item);
    serve(thumb, jpeg);
    serve(QStringLiteral("/subs/3.srt"), srt);
    const QList<DownloadSubtitleSpec> subtitles{subtitle(3, server.url(QStringLiteral("/subs/3.srt")).toString())};

    SupplementaryOutcome outcome = run(item, false, subtitles);
    EXPECT_TRUE(outcome.artwork);
    EXPECT_TRUE(outcome.subtitles);
    const std::vector<DownloadProgress> sent = eventsOf(item.globalKey());
    // A hard stop, because the lines below index into the vector.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].status, DownloadStatus::downloading);
    EXPECT_EQ(sent[0].progress, 0);
    EXPECT_EQ(sent[0].currentFile, QStringLiteral("artwork"));
    // The first event goes out before the picture is there and has no path to show. The second has
    // the same status and file name and differs by carrying the path.
    EXPECT_EQ(sent[0].thumbPath, std::nullopt);
    EXPECT_EQ(sent[1].status, DownloadStatus::downloading);
    EXPECT_EQ(sent[1].currentFile, QStringLiteral("artwork"));
    EXPECT_EQ(sent[1].thumbPath, thumb);
    EXPECT_EQ(sent[2].status, DownloadStatus::downloading);
    EXPECT_EQ(sent[2].currentFile, QStringLiteral("subtitles"));
    EXPECT_EQ(record(item.globalKey())->thumbPath, thumb);
    EXPECT_TRUE(DownloadArtworkService::isUsableArtworkFile(artworkFile(thumb)));
    QFile file(subtitleFile(item, 3));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so a changed line ending or a lost last newline would fail.
    EXPECT_EQ(file.readAll(), srt);
    EXPECT_TRUE(QFileInfo(file).absolutePath().endsWith(QStringLiteral("Film 7 (2017)_subs")));

    // Again as a repair: one event, completed at 100 %, and nothing fetched twice.
    events.clear();
    // Item, list and files are the same as before; only alreadyCompleted changes, and with it the
    // events.
    outcome = run(item, true, subtitles);
    EXPECT_TRUE(outcome.artwork && outcome.subtitles);
    const std::vector<DownloadProgress> repaired = eventsOf(item.globalKey());
    ASSERT_EQ(repaired.size(), 1u);
    EXPECT_EQ(repaired[0].status, DownloadStatus::completed);
    EXPECT_EQ(repaired[0].progress, 100);
    EXPECT_EQ(repaired[0].currentFile, QStringLiteral("artwork"));
    EXPECT_EQ(repaired[0].thumbPath, thumb);
    // Still 1 after two runs: the second found both files on disk and made no request.
    EXPECT_EQ(hits(thumb), 1);
    EXPECT_EQ(hits(QStringLiteral("/subs/3.srt")), 1);
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("Subtitle 3 already exists for srv:7")));
}

TEST_F(DownloadSupplementaryTest, ArtworkIsCompleteOnlyWithEveryChapterThumbnailThatHasAPath)
{
    struct Case
    {
        const char *what;
        QStringList chapterThumbs; // "" for a chapter without a path
        QStringList missing; // thumbnails the server does not have
        bool artwork;
    };
    const QList<Case> cases = {
            {"chapters without a path are passed over", {"/ch/1", "", "/ch/3"}, {}, true},
            {"a chapter thumbnail that fails keeps artwork pending", {"/ch/1", "/ch/2"}, {"/ch/2"}, false},
            {"no chapters", {}, {}, true},
    };
    // The cases get the ids 20, 21 and 22. The steps after the loop name item 21, the case with
    // the failing chapter, so a case put in front of it would break them.
    int id = 20;
    for (const Case &c : cases) {
        const QString itemId = QString::number(id++);
        const QString thumb = QStringLiteral("/poster/") + itemId;
        const MediaItem item = film(itemId, thumb);
        completedRecord(item);
        serve(thumb, jpeg);
        PlaybackExtras extras;
        for (const QString &path : c.chapterThumbs) {
            MediaChapter chapter;
            if (!path.isEmpty()) {
                // The item id keeps the cases apart: /ch/1 becomes /20/ch/1 for the first and
                // /21/ch/1 for the second, so neither answers nor request counts mix.
                const QString served = QStringLiteral("/") + itemId + path;
                chapter.thumb = served;
                if (c.missing.contains(path))
                    serveMissing(served);
                else
                    serve(served, jpeg);
            }
            // A chapter without a path is appended too. It must be in the list to show that it is
            // passed over and does not hold artwork back.
            extras.chapters.append(chapter);
        }
        client->extras.insert(itemId, extras);
        // An empty list, unlike std::nullopt, leaves no subtitles to resolve, so the result
        // depends on poster and chapters alone.
        EXPECT_EQ(run(item, true, QList<DownloadSubtitleSpec>()).artwork, c.artwork) << c.what;
        EXPECT_TRUE(QFileInfo::exists(artworkFile(thumb))) << c.what << ": the item's own artwork arrived";
    }
    // The second number counts chapters without a path as well. Case one logs 2/3 and is complete,
    // since both chapters with a path arrived; case two logs 1/2 and is not. The ratio alone
    // therefore does not tell whether artwork is done.
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("Downloaded 2/3 chapter thumbnails")));
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("Downloaded 1/2 chapter thumbnails")));

    // The failed chapter arrives later; the poster and the first chapter are not fetched again.
    serve(QStringLiteral("/21/ch/2"), jpeg);
    // Same id and poster as in the loop, so this item leads to the files already stored and to the
    // chapters still scripted for 21.
    const MediaItem again = film(QStringLiteral("21"), QStringLiteral("/poster/21"));
    EXPECT_TRUE(run(again, true, QList<DownloadSubtitleSpec>()).artwork);
    EXPECT_EQ(hits(QStringLiteral("/poster/21")), 1);
    EXPECT_EQ(hits(QStringLiteral("/21/ch/1")), 1);

    // A failure to fetch the chapters leaves artwork pending and reaches no caller.
    client->failures.insert(QStringLiteral("fetchPlaybackExtras"), test::downloadEngineHttpFailure(503));
    // All pictures of item 21 are on disk by now, yet the answer is false: without the chapter
    // list the run cannot tell that none is missing. An exception that got out of the run would
    // surface through runTask and fail the test.
    EXPECT_FALSE(run(again, true, QList<DownloadSubtitleSpec>()).artwork);
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("Failed to download chapter thumbnails")));
}

TEST_F(DownloadSupplementaryTest, SubtitleListsFromTheClientAndFailingFiles)
{
    // No thumb, and artwork is switched off in the runs below, so only the subtitle result varies.
    const MediaItem item = film(QStringLiteral("7"), std::nullopt);
    completedRecord(item);
    serve(QStringLiteral("/subs/1.srt"), srt);
    serveMissing(QStringLiteral("/subs/2.srt"));
    serve(QStringLiteral("/subs/4.ass"), "[Script Info]\n");

    struct Case
    {
        const char *what;
        std::optional<DownloadResolution> resolution; // none: the resolution fails
        bool subtitles;
        LogLevel level;
        QString logged;
    };
    // An empty list marked as resolved means the item has no subtitles, which counts as done.
    DownloadResolution finalEmpty;
    finalEmpty.subtitlesResolved = true;
    // Has a file that the server could deliver but leaves subtitlesResolved at its default, so the
    // list may still grow and the run must wait.
    DownloadResolution notFinal;
    notFinal.subtitles = {subtitle(1, server.url(QStringLiteral("/subs/1.srt")).toString())};
    // The failing file comes first in the list. In the other order the test would not show that
    // the run goes on after a failure.
    DownloadResolution oneFails;
    oneFails.subtitlesResolved = true;
    oneFails.subtitles = {subtitle(2, server.url(QStringLiteral("/subs/2.srt")).toString()),
                          subtitle(4, server.url(QStringLiteral("/subs/4.ass")).toString(), QStringLiteral("ass"))};
    const QList<Case> cases = {
            {"an empty final list", finalEmpty, true, LogLevel::debug, QString()},
            {"a list that is not final yet", notFinal, false, LogLevel::debug,
             QStringLiteral("Subtitle enrichment remains deferred for srv:7")},
            {"a resolution that fails", std::nullopt, false, LogLevel::warning,
             QStringLiteral("Could not resolve subtitles for srv:7")},
            {"one file of two fails", oneFails, false, LogLevel::warning,
             QStringLiteral("Failed to download subtitle 2 for srv:7")},
    };
    for (const Case &c : cases) {
        // Drops what an earlier case left behind, so each case gets its own answer.
        client->answers.clear();
        if (c.resolution)
            client->answers.push_back({c.resolution, nullptr});
        else
            client->answerFailure(test::downloadEngineHttpFailure(503));
        // Without this a message logged by an earlier case could satisfy the check of a later one.
        MemoryLogOutput::clearLogs();
        // std::nullopt makes the run ask the client for the list, which is what the scripted
        // answers are for.
        EXPECT_EQ(run(item, true, std::nullopt, false).subtitles, c.subtitles) << c.what;
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(test::logged(c.level, c.logged)) << c.what;
        }
    }
    // The server does have /subs/1.srt, so the missing file comes from the decision to wait and
    // not from a failed request.
    EXPECT_FALSE(QFileInfo::exists(subtitleFile(item, 1))) << "a list that is not final is not fetched";
    EXPECT_FALSE(QFileInfo::exists(subtitleFile(item, 2)));
    EXPECT_TRUE(QFileInfo::exists(runTask(storage->getMovieSubtitlePath(item, 4, QStringLiteral("ass")))))
            << "the next file is tried after a failure";
}

TEST_F(DownloadSupplementaryTest, APendingRepairNarrowsTheEntryToWhatIsStillMissing)
{
    const QString thumb = QStringLiteral("/poster/7");
    const MediaItem item = film(QStringLiteral("7"), thumb);
    completedRecord(item);
    // The repair takes the item from the cached metadata. Without the pin it would skip the entry
    // with a warning, as it does for srv:8 in the next test.
    pin(item);
    pendingEntry(item.globalKey(), true, true);
    serve(thumb, jpeg);
    // Artwork can succeed and the subtitle cannot, so the repair ends half done and has to record
    // exactly that.
    serveMissing(QStringLiteral("/subs/3.srt"));
    DownloadResolution resolution;
    resolution.subtitlesResolved = true;
    resolution.subtitles = {subtitle(3, server.url(QStringLiteral("/subs/3.srt")).toString())};
    client->answers.push_back({resolution, nullptr});

    // Two callers during one repair share it.
    const QString key = item.globalKey();
    // A QCoro task starts running when it is called, not when it is awaited. The repair is
    // therefore already marked as running on the next line, and the second call finds it.
    auto first = engine->supplementary().repairPendingSupplementaryDownloads();
    EXPECT_TRUE(engine->supplementary().isRepairingPendingSupplementary());
    auto second = engine->supplementary().repairPendingSupplementaryDownloads();
    runTask(std::move(first));
    runTask(std::move(second));
    // Two separate repairs would have asked the client twice.
    EXPECT_EQ(client->resolveCalls, 1);
    EXPECT_FALSE(engine->supplementary().isRepairingPendingSupplementary());
    EXPECT_EQ(entryFlags(key), (std::pair<bool, bool>{false, true})) << "artwork done, subtitles pending";
    EXPECT_EQ(hits(thumb), 1);
    // A repair that could not finish leaves the download itself completed; only the queue entry
    // shows what is pending.
    EXPECT_EQ(status(key), toIndex(DownloadStatus::completed));

    // The next repair fetches the subtitles only, then drops the entry.
    serve(QStringLiteral("/subs/3.srt"), srt);
    // Forgets the calls of the first repair, so the check for resolveDownloadArtwork sees this one
    // only.
    client->calls.clear();
    runTask(engine->supplementary().repairPendingSupplementaryDownloads());
    EXPECT_FALSE(entryFlags(key));
    EXPECT_FALSE(client->calls.contains(QStringLiteral("resolveDownloadArtwork")));
    EXPECT_TRUE(QFileInfo::exists(subtitleFile(item, 3)));
    EXPECT_TRUE(test::logged(LogLevel::info, QStringLiteral("Deferred supplementary downloads completed for srv:7")));
}

TEST_F(DownloadSupplementaryTest, APendingRepairSkipsWhatItCannotServeAndStopsOffline)
{
    // "8" has no metadata, "far:1" no client; "7" is repaired after them.
    const MediaItem item = film(QStringLiteral("7"), std::nullopt);
    completedRecord(item);
    pin(item);
    completedRecord(film(QStringLiteral("8"), std::nullopt));
    // Written by hand because film() and completedRecord() both fix the server to "srv".
    exec("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, video_file_path) "
         "VALUES ('far', '1', 'far:1', 'movie', 3, 'downloads/far.mkv')");
    // With 1, 2 and 3 as times, the two entries that cannot be served come first. A pass that gave
    // up at the first of them would leave the entry of "7" in place and fail the last check.
    pendingEntry(QStringLiteral("far:1"), true, false, 1);
    pendingEntry(QStringLiteral("srv:8"), true, false, 2);
    pendingEntry(item.globalKey(), true, false, 3);

    bool offline = true;
    // The callback reads the local variable each time it is asked, so setting it to false below is
    // enough to go online.
    engine->setOfflineSource([&offline] { return offline; });
    runTask(engine->supplementary().repairPendingSupplementaryDownloads());
    runTask(engine->supplementary().repairMissingArtworkForDownloads());
    EXPECT_TRUE(client->calls.isEmpty()) << "nothing runs while offline";

    offline = false;
    runTask(engine->supplementary().repairPendingSupplementaryDownloads());
    EXPECT_TRUE(
            test::logged(LogLevel::debug, QStringLiteral("Deferring supplementary download far:1: server offline")));
    EXPECT_TRUE(
            test::logged(LogLevel::warning, QStringLiteral("No metadata for deferred supplementary download: srv:8")));
    // Skipped entries stay in the queue for a later pass. The entry of "7" is dropped although no
    // file was fetched, since a film without a thumb or chapters lacks nothing.
    EXPECT_TRUE(entryFlags(QStringLiteral("far:1")));
    EXPECT_TRUE(entryFlags(QStringLiteral("srv:8")));
    EXPECT_FALSE(entryFlags(item.globalKey()));
}

TEST_F(DownloadSupplementaryTest, TheMissingArtworkRepairFetchesEachParentOnceAndBackfillsTheThumbnailKey)
{
    // Both episodes belong to season s1 of the same show, so there are four pictures in all: one
    // per episode, one for the season and one for the show.
    const MediaItem first = episode(QStringLiteral("1"), QStringLiteral("s1"), QStringLiteral("show"));
    const MediaItem second = episode(QStringLiteral("2"), QStringLiteral("s1"), QStringLiteral("show"));
    for (const MediaItem &item : {first, second}) {
        completedRecord(item);
        pin(item);
        serve(*item.thumbPath(), jpeg);
    }
    // The parents are known to the client only and not pinned, so the repair has to fetch them.
    client->items.insert(QStringLiteral("s1"), parent(QStringLiteral("s1"), MediaKind::season));
    client->items.insert(QStringLiteral("show"), parent(QStringLiteral("show"), MediaKind::show));
    serve(QStringLiteral("/thumb/s1"), jpeg);
    serve(QStringLiteral("/thumb/show"), jpeg);
    // An unfinished download is left alone.
    exec("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) "
         "VALUES ('srv', '9', 'srv:9', 'movie', 1)");

    runTask(engine->supplementary().repairMissingArtworkForDownloads());
    // Lets queued events arrive before the test looks at them.
    test::drainEvents();
    EXPECT_FALSE(engine->supplementary().isRepairingArtwork());
    // Two episodes with two parents each would make 4 fetches if the repair did not remember the
    // parents it had handled.
    EXPECT_EQ(client->calls.count(QStringLiteral("fetchItem")), 2) << "the season and the show once each";
    for (const QString &path : {QStringLiteral("/thumb/1"), QStringLiteral("/thumb/2"), QStringLiteral("/thumb/s1"),
                                QStringLiteral("/thumb/show")}) {
        EXPECT_EQ(hits(path), 1) << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(artworkFile(path))) << path.toStdString();
    }
    // The row was inserted with a null thumb path, so this value was filled in by the repair.
    EXPECT_EQ(record(first.globalKey())->thumbPath, QStringLiteral("/thumb/1"));
    const std::vector<DownloadProgress> sent = eventsOf(first.globalKey());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, DownloadStatus::completed);
    EXPECT_EQ(sent[0].progress, 100);
    EXPECT_EQ(sent[0].downloadedBytes, 10);
    EXPECT_EQ(sent[0].totalBytes, 10);
    EXPECT_EQ(sent[0].thumbPath, QStringLiteral("/thumb/1"));

    // A second run finds the keys in place: no event, nothing fetched again.
    events.clear();
    runTask(engine->supplementary().repairMissingArtworkForDownloads());
    test::drainEvents();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(hits(QStringLiteral("/thumb/show")), 1);
}

TEST_F(DownloadSupplementaryTest, ArtworkOfMetadataNeedsAServerId)
{
    serve(QStringLiteral("/thumb/show"), jpeg);
    MediaItem show = parent(QStringLiteral("show"), MediaKind::show);
    // The show has a thumb path and the server would deliver it. Only the server id is missing,
    // without which there is no place to store the picture under, and no request is made.
    runTask(engine->downloadArtworkForMetadata(show, client));
    EXPECT_EQ(hits(QStringLiteral("/thumb/show")), 0);
    MediaItem::Changes withServer;
    withServer.serverId = QStringLiteral("srv");
    // The copy takes the server id and keeps the thumb path; the file then lies under "srv", where
    // artworkFile() looks.
    runTask(engine->downloadArtworkForMetadata(show.copyWith(withServer), client));
    EXPECT_TRUE(QFileInfo::exists(artworkFile(QStringLiteral("/thumb/show"))));
}

namespace zorvan::test {

// Task URLs kept as they are (the tests' server carries no token).
class DownloadSupplementaryPlainVault final : public TokenVault
{
public:
    // Reports no text as protected. Together with protect() and reveal(), which return their
    // input, a URL goes through the vault unchanged.
    bool holdsProtectedForm(const QString &) const override { return false; }
    QCoro::Task<QString> protect(QString text) override { co_return text; }
    QCoro::Task<std::optional<QString>> reveal(QString text) override { co_return std::optional<QString>(text); }
    QCoro::Task<Json> protectConnectionConfig(QString, Json config) override { co_return config; }
    QCoro::Task<RevealedConnectionConfig> revealConnectionConfig(QString, Json config) override
    {
        co_return RevealedConnectionConfig{std::move(config)};
    }
};

// Always on Wi-Fi.
class DownloadSupplementaryWifi final : public TransferConnectivity
{
public:
    QStringList current() const override { return {connectivity::wifi}; }
};

} // namespace zorvan::test

TEST_F(DownloadSupplementaryTest, AQueuedMovieEndsCompletedWithItsFilesAndPlaysOffline)
{
    // The engine over the real transfer manager.
    test::DownloadSupplementaryPlainVault vault;
    // Vault and connectivity are declared before the manager, which is given a reference to one
    // and a pointer to the other. Locals are destroyed in reverse order, so the manager goes
    // first.
    test::DownloadSupplementaryWifi wifi;
    TransferManagerOptions options;
    options.databasePath = root.path() + QStringLiteral("/transfers.sqlite");
    // Manager and storage share one base directory, so the finished file lies where the storage
    // looks for the relative path in the row.
    options.applicationSupportPath = storage->baseAppDirectoryPath();
    options.connectivity = &wifi;
    options.progressIntervalMs = 20;
    TransferManager manager(options, vault);
    // The engine made by the fixture is shut down and released first, so that it does not work on
    // the same database beside the new one.
    engine->dispose();
    engine.reset();
    makeEngine(&manager);

    QByteArray video(256 * 1024, Qt::Uninitialized);
    // The values run 0, 31, 62 and so on below 251 and repeat every 251 bytes. As 251 is odd, the
    // pattern does not line up with blocks of a power of two, and a block written twice or at the
    // wrong offset shows in the final comparison.
    for (qsizetype i = 0; i < video.size(); ++i)
        video[i] = char(i * 31 % 251);
    server.on("GET", QStringLiteral("/library/parts/7/file.mkv"),
              [&video](const test::RecordedRequest &request) { return ScriptedResponse::ranged(request, video); });
    const QString thumb = QStringLiteral("/library/metadata/7/thumb/1");
    serve(thumb, jpeg);
    serve(QStringLiteral("/library/streams/3"), srt);
    DownloadResolution resolution;
    resolution.videoUrl = server.url(QStringLiteral("/library/parts/7/file.mkv")).toString();
    resolution.subtitlesResolved = true;
    resolution.subtitles = {subtitle(3, server.url(QStringLiteral("/library/streams/3")).toString())};
    client->answers.push_back({resolution, nullptr});

    const MediaItem item = film(QStringLiteral("7"), thumb);
    const QString key = item.globalKey();
    client->items.insert(item.id(), item);
    runTask(engine->queueDownload(client, 0, item));
    // Completed status alone is not enough: the queue entry stays while artwork or subtitles are
    // pending. Waiting for both, for up to 60 seconds, keeps the checks below from looking for
    // files too early.
    ASSERT_TRUE(test::spinUntil(
            [&] { return status(key) == toIndex(DownloadStatus::completed) && !hasQueueEntry(key); }, 60'000));

    const std::optional<db::DownloadedMediaItem> row = record(key);
    ASSERT_TRUE(row && row->videoFilePath);
    // The row holds a path relative to the storage, which resolveDownloadedVideoSource turns into
    // one that can be opened.
    EXPECT_FALSE(QDir::isAbsolutePath(*row->videoFilePath)) << row->videoFilePath->toStdString();
    const std::optional<DownloadedVideoSource> source = resolveDownloadedVideoSource(*storage, *row, 0, std::nullopt);
    ASSERT_TRUE(source);
    QFile played(source->path);
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    EXPECT_EQ(played.readAll(), video);

    const QFileInfo artwork(artworkFile(thumb));
    EXPECT_TRUE(artwork.isFile());
    EXPECT_EQ(artwork.dir().dirName(), QStringLiteral("artwork"));
    // The file name is 32 lower-case hex digits and not the thumb path, whose slashes could not
    // stand in a file name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.jpg$")).match(artwork.fileName()).hasMatch())
            << artwork.fileName().toStdString();
    EXPECT_EQ(row->thumbPath, thumb);

    // Built from the folder of the played file and not from the storage, which proves that the
    // subtitles lie beside the video.
    const QFileInfo subtitles(QFileInfo(source->path).absolutePath() + QStringLiteral("/Film 7 (2017)_subs/3.srt"));
    ASSERT_TRUE(subtitles.isFile());
    // From here on this local hides the fixture method of the same name.
    QFile subtitleFile(subtitles.filePath());
    ASSERT_TRUE(subtitleFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(subtitleFile.readAll(), srt);

    // The engine is a fixture member and would outlive the manager, a local of this test. It is
    // shut down and released while the manager still exists.
    engine->dispose();
    engine.reset();
}
