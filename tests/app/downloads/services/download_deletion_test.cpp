// How the engine deletes a download: its files and folders inside the
// download folder and nothing of any other download, the progress events of a
// container, the records and cached responses, and two copies of one movie
// from two servers each deleted alone.
#include "download_engine_test_support.h"

#include "app/composition/context/app_context.h"
#include "app/downloads/services/transfer/transfer_connectivity.h"
#include "app/downloads/services/transfer/transfer_manager.h"
#include "tests/support/fake_http_server.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace zorvan;
using zorvan::test::runTask;

namespace zorvan::test {

// The engine over folder occupancy, with downloads stored the way a finished
// transfer leaves them: a record with its relative video path, the video, its
// subtitles (and an episode's thumbnail) on disk, and its pinned metadata.
class DownloadDeletionTest : public DownloadEngineTest
{
public:
    using DownloadEngineTest::engine;
    using DownloadEngineTest::storage;

    void SetUp() override
    {
        DownloadEngineTest::SetUp();
        useFolderOccupancy();
        // Comes last because the listener is tied to the engine object held at that moment; an
        // engine put in its place later would not report here.
        listenForDeletions();
    }

    void listenForDeletions()
    {
        // Connected without a context object, the lambda runs inside the emitting call, so the
        // events are kept in the order they were sent.
        QObject::connect(engine.get(), &DownloadManagerService::deletionProgress,
                         [this](const DeletionProgress &event) { deletions.push_back(event); });
    }

    // ASSERT_TRUE leaves this helper alone: a file that cannot be opened marks the test as failed,
    // but the caller carries on. The file is closed when the function returns, so its bytes are on
    // disk for the next step.
    static void writeFile(const QString &path, const QByteArray &bytes = "video")
    {
        // QFile does not create missing folders, so they have to be there before the open.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
    }
    // QFileInfo::exists follows links and reports a dangling one as absent. The second test makes
    // such a leftover count as still there.
    static bool exists(const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

    void pin(const QString &serverId, const Json &metadata)
    {
        // The rating key has to be present and a string; at() and get() throw otherwise.
        const QString id = QString::fromStdString(metadata.at("ratingKey").get<std::string>());
        const std::shared_ptr<PlexApiCache> plex = PlexApiCache::instance(caches);
        // The item is wrapped the way a server answers, as the one entry of a Metadata array, and
        // is stored before it is pinned.
        runTask(plex->put(serverId, QStringLiteral("/library/metadata/") + id,
                          Json{{"MediaContainer", {{"Metadata", Json::array({metadata})}}}}));
        runTask(plex->pinForOffline(serverId, id));
    }
    bool pinned(const QString &serverId, const QString &id)
    {
        // Judged by whether the cache still yields metadata for the item, not by the pin mark
        // itself.
        return runTask(PlexApiCache::instance(caches)->getMetadata(serverId, id)).has_value();
    }

    // Adds a queue entry besides the record, so that a test can check that both are gone after a
    // deletion. The path is stored as given: relative for videos in the download folder, absolute
    // in the cases that keep one elsewhere.
    void insertRecord(const QString &serverId, const QString &id, const char *type, const std::optional<QString> &path,
                      const std::optional<QString> &parent = std::nullopt,
                      const std::optional<QString> &grandparent = std::nullopt,
                      const std::optional<QString> &taskId = std::nullopt)
    {
        // An empty server id gives a key without a colon, such as "nokey", which names no server
        // and item. With "srv" and "1" the key is "srv:1".
        const QString key = serverId.isEmpty() ? id : serverId + QLatin1Char(':') + id;
        auto text = [](const std::optional<QString> &value) { return value ? db::sqlText(*value) : db::sqlNull(); };
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, "
                      "parent_rating_key, grandparent_rating_key, status, video_file_path, bg_task_id) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, 3, ?, ?)",
                      {db::sqlText(serverId), db::sqlText(serverId), db::sqlText(id), db::sqlText(key),
                       std::string(type), text(parent), text(grandparent), text(path), text(taskId)});
        };
        runTask(database->run(job));
        runTask(engine->records().addToQueue(key));
    }

    // A stored movie on "srv"; its video path.
    QString storeMovie(const QString &id, const QString &title, std::optional<int> year = std::nullopt)
    {
        const MediaItem item = MediaItem::create(MediaBackend::plex, id, MediaKind::movie,
                                                 {.title = title, .year = year, .serverId = QStringLiteral("srv")});
        // The storage service chooses the path, so the files lie where the engine expects them.
        // The answer depends on what is stored already: the second "Twin" of 2000 gets the folder
        // "Twin (2000) [srv-2]". The order in which a test stores its movies therefore matters.
        const QString video = runTask(storage->getMovieVideoPath(item, QStringLiteral("mkv")));
        writeFile(video);
        writeFile(runTask(storage->getMovieSubtitlePath(item, 3, QStringLiteral("srt"))), "subs");
        // The path is made relative to match what a finished transfer records; the caller still
        // gets the absolute one.
        insertRecord(QStringLiteral("srv"), id, "movie", storage->toRelativePath(video));
        Json metadata = {{"ratingKey", id.toStdString()}, {"title", title.toStdString()}, {"type", "movie"}};
        // A movie without a year gets no "year" entry at all, in line with the item from which its
        // path was built.
        if (year)
            metadata["year"] = *year;
        pin(QStringLiteral("srv"), metadata);
        return video;
    }

    // The year is part of the show's folder name, "The Quiet Harbor (2019)". The pinned show, the
    // episode paths and showFolder() have to agree on it, or the engine would look in another
    // folder than the one filled here.
    static constexpr int kShowYear = 2019;
    // The show "100" and its seasons "100-<n>" pinned on "srv".
    void pinShow(const QString &title = QStringLiteral("The Quiet Harbor"))
    {
        pin(QStringLiteral("srv"),
            {{"ratingKey", "100"}, {"title", title.toStdString()}, {"type", "show"}, {"year", kShowYear}});
        // Both seasons are pinned whether or not a test stores episodes in them. Each one points
        // to the show by parentRatingKey and carries the show's title as parentTitle.
        for (int season = 1; season <= 2; ++season)
            pin(QStringLiteral("srv"),
                {{"ratingKey", QStringLiteral("100-%1").arg(season).toStdString()},
                 {"title", QStringLiteral("Season %1").arg(season).toStdString()},
                 {"type", "season"},
                 {"index", season},
                 {"parentRatingKey", "100"},
                 {"parentTitle", title.toStdString()}});
    }
    // A stored episode of the show "100"; its video path (mkv).
    QString storeEpisode(const QString &id, int season, int episode, const QString &title)
    {
        // Has to follow the form used by pinShow, "100-1" for season 1, because this id ties the
        // episode to its season.
        const QString seasonId = QStringLiteral("100-%1").arg(season);
        const MediaItem item = MediaItem::create(MediaBackend::plex, id, MediaKind::episode,
                                                 {.title = title,
                                                  .parentId = seasonId,
                                                  .parentIndex = season,
                                                  .index = episode,
                                                  .grandparentId = QStringLiteral("100"),
                                                  .grandparentTitle = QStringLiteral("The Quiet Harbor"),
                                                  .serverId = QStringLiteral("srv")});
        // The year is passed separately, since the item holds only the show's title. Episode 2 of
        // season 1 titled "Two" becomes "Season 01/S01E02 - Two.mkv" below the show's folder.
        const QString video = runTask(storage->getEpisodeVideoPath(item, QStringLiteral("mkv"), kShowYear));
        writeFile(video);
        writeFile(runTask(storage->getEpisodeThumbnailPath(item, kShowYear)), "jpeg");
        writeFile(runTask(storage->getEpisodeSubtitlePath(item, 3, QStringLiteral("srt"), kShowYear)), "subs");
        // The row carries the ids of its season and show, as these are deleted by key without
        // having a record of their own next to the episodes.
        insertRecord(QStringLiteral("srv"), id, "episode", storage->toRelativePath(video), seasonId,
                     QStringLiteral("100"));
        pin(QStringLiteral("srv"),
            {{"ratingKey", id.toStdString()},
             {"title", title.toStdString()},
             {"type", "episode"},
             {"index", episode},
             {"parentIndex", season},
             {"parentRatingKey", seasonId.toStdString()},
             {"grandparentRatingKey", "100"},
             {"grandparentTitle", "The Quiet Harbor"}});
        return video;
    }

    QString downloads() { return storage->getDownloadsDirectory(); }
    QString showFolder() { return downloads() + QStringLiteral("/TV Shows/The Quiet Harbor (2019)"); }
    // Lies outside the download folder, so whatever is put here must survive every deletion.
    QString outside() { return storage->baseAppDirectoryPath() + QStringLiteral("/elsewhere"); }

    // Everything that lies below `folder`, as paths relative to it.
    static QStringList tree(const QString &folder)
    {
        QStringList found;
        // Hidden and system entries are listed too, so a leftover dot file or broken link would
        // show up in a comparison. Links are listed but not followed, as the iterator is not told
        // to.
        QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            found << QDir(folder).relativeFilePath(entries.next());
        // QDirIterator promises no order, and the tests compare against fixed lists.
        found.sort();
        return found;
    }

    // Filled by the listener and not cleared between deletions, so a test that deletes twice finds
    // the events of both runs.
    std::vector<DeletionProgress> deletions;
};

// One case of the layout table: what is stored, which key is deleted, what
// must be gone and what must stay (paths relative to the download folder,
// or absolute).
struct DownloadDeletionScene
{
    QString key;
    QStringList gone;
    QStringList kept;
};

struct DownloadDeletionCase
{
    // Becomes part of the test's name, so it has to be unique among the cases and made up of
    // letters, digits and underscores.
    const char *name;
    // Runs inside the test body on the live fixture, because some expected paths are known only
    // once the files are stored. Checks made in it count for that test.
    std::function<DownloadDeletionScene(DownloadDeletionTest &)> build;
};

// Being a deletion fixture itself, the running test can hand itself to the case's build function.
class DownloadDeletionLayoutTest : public DownloadDeletionTest,
                                   public ::testing::WithParamInterface<DownloadDeletionCase>
{};

} // namespace zorvan::test

using zorvan::test::DownloadDeletionCase;
using zorvan::test::DownloadDeletionLayoutTest;
using zorvan::test::DownloadDeletionScene;
using zorvan::test::DownloadDeletionTest;

TEST_P(DownloadDeletionLayoutTest, RemovesItsOwnFilesAndNothingOfAnyOtherDownload)
{
    const DownloadDeletionScene scene = GetParam().build(*this);
    const QString root = downloads();
    auto absolute = [&root](const QString &path) {
        return QDir::isAbsolutePath(path) ? path : root + QLatin1Char('/') + path;
    };

    // Clearing empty parent folders has to stop below these two. Their state is compared with the
    // one before the deletion, since a case that stores only movies may never have created the
    // folder for shows.
    const QStringList kinds{QStringLiteral("/Movies"), QStringLiteral("/TV Shows")};
    std::vector<bool> before;
    for (const QString &kind : kinds)
        before.push_back(QFileInfo(root + kind).isDir());

    runTask(engine->deleteDownload(scene.key));
    settle();

    for (const QString &path : scene.gone)
        EXPECT_FALSE(exists(absolute(path))) << "still there: " << path.toStdString();
    for (const QString &path : scene.kept)
        EXPECT_TRUE(exists(absolute(path))) << "removed: " << path.toStdString();
    for (qsizetype i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(QFileInfo(root + kinds[i]).isDir(), before[size_t(i)]) << kinds[i].toStdString();
    // The bookkeeping has to go together with the files, also in the cases where nothing on disk
    // was removed. A key left among the cancelling ones would outlive its download.
    EXPECT_FALSE(record(scene.key));
    EXPECT_FALSE(hasQueueEntry(scene.key));
    EXPECT_TRUE(engine->state().cancellingKeys.empty());
}

INSTANTIATE_TEST_SUITE_P(
        Cases, DownloadDeletionLayoutTest,
        ::testing::Values(
                DownloadDeletionCase{"Movie",
                                     [](DownloadDeletionTest &t) {
                                         // The folder name loses the colon, so "Night Train:
                                         // Return" of 2017 is expected under "Night Train Return
                                         // (2017)".
                                         t.storeMovie(QStringLiteral("1"), QStringLiteral("Night Train: Return"), 2017);
                                         t.storeMovie(QStringLiteral("2"), QStringLiteral("Other Film"), 2018);
                                         return DownloadDeletionScene{
                                                 QStringLiteral("srv:1"),
                                                 {QStringLiteral("Movies/Night Train Return (2017)")},
                                                 {QStringLiteral("Movies/Other Film (2018)/Other Film (2018).mkv"),
                                                  QStringLiteral(
                                                          "Movies/Other Film (2018)/Other Film (2018)_subs/3.srt")}};
                                     }},
                DownloadDeletionCase{"MovieTitledWithDotsOnly",
                                     [](DownloadDeletionTest &t) {
                                         // A title of dots leaves nothing to name a folder with,
                                         // so the item id takes its place and gives
                                         // "Movies/9/9.mkv". With an empty name the movie's folder
                                         // would be Movies itself, and deleting it would take the
                                         // two other films along.
                                         const QString dots = t.storeMovie(QStringLiteral("9"), QStringLiteral("..."));
                                         EXPECT_EQ(dots, t.downloads() + QStringLiteral("/Movies/9/9.mkv"));
                                         t.storeMovie(QStringLiteral("2"), QStringLiteral("Other Film"), 2018);
                                         t.storeMovie(QStringLiteral("3"), QStringLiteral("Third Film"), 2001);
                                         return DownloadDeletionScene{
                                                 QStringLiteral("srv:9"),
                                                 {QStringLiteral("Movies/9")},
                                                 {QStringLiteral("Movies/Other Film (2018)/Other Film (2018).mkv"),
                                                  QStringLiteral("Movies/Third Film (2001)/Third Film (2001).mkv")}};
                                     }},
                DownloadDeletionCase{
                        "TwoMoviesOfOneName",
                        [](DownloadDeletionTest &t) {
                            // Title and year are equal, so only the suffix made of server and id
                            // keeps the folders apart. Deleting the first movie must not reach the
                            // second through the name they share.
                            t.storeMovie(QStringLiteral("1"), QStringLiteral("Twin"), 2000);
                            const QString second = t.storeMovie(QStringLiteral("2"), QStringLiteral("Twin"), 2000);
                            EXPECT_EQ(QFileInfo(second).dir().dirName(), QStringLiteral("Twin (2000) [srv-2]"));
                            return DownloadDeletionScene{
                                    QStringLiteral("srv:1"), {QStringLiteral("Movies/Twin (2000)")}, {second}};
                        }},
                DownloadDeletionCase{"MovieWhoseFolderHoldsAnotherRecordsVideo",
                                     [](DownloadDeletionTest &t) {
                                         const QString video =
                                                 t.storeMovie(QStringLiteral("1"), QStringLiteral("Shared"), 2000);
                                         // A download recorded by an older layout inside the same folder.
                                         const QString stray = QFileInfo(video).path() + QStringLiteral("/stray.mp4");
                                         t.writeFile(stray);
                                         // With this record, srv:5 owns a video in the folder of
                                         // srv:1. The folder can no longer be removed as a whole,
                                         // only the movie's own video and subtitles.
                                         t.insertRecord(QStringLiteral("srv"), QStringLiteral("5"), "movie",
                                                        t.storage->toRelativePath(stray));
                                         return DownloadDeletionScene{
                                                 QStringLiteral("srv:1"),
                                                 {video, QStringLiteral("Movies/Shared (2000)/Shared (2000)_subs")},
                                                 {stray}};
                                     }},
                DownloadDeletionCase{"LastEpisodeOfAShow",
                                     [](DownloadDeletionTest &t) {
                                         t.pinShow();
                                         // The only episode of the show. Its deletion leaves the
                                         // season and then the show without content, so both
                                         // folders go and the removal ends below "TV Shows".
                                         t.storeEpisode(QStringLiteral("102"), 1, 2, QStringLiteral("What's Next?"));
                                         t.storeMovie(QStringLiteral("2"), QStringLiteral("Other Film"), 2018);
                                         return DownloadDeletionScene{
                                                 QStringLiteral("srv:102"),
                                                 {QStringLiteral("TV Shows/The Quiet Harbor (2019)")},
                                                 {QStringLiteral("Movies/Other Film (2018)/Other Film (2018).mkv")}};
                                     }},
                DownloadDeletionCase{
                        "EpisodeBesideAnotherOfItsSeason",
                        [](DownloadDeletionTest &t) {
                            t.pinShow();
                            const QString first = t.storeEpisode(QStringLiteral("101"), 1, 1, QStringLiteral("One"));
                            const QString second = t.storeEpisode(QStringLiteral("102"), 1, 2, QStringLiteral("Two"));
                            // Both episodes lie in this folder, so the files have to be told apart
                            // by name: what begins with "S01E01 - One" goes, and what begins with
                            // "S01E02 - Two" stays.
                            const QString season = QFileInfo(first).path();
                            return DownloadDeletionScene{QStringLiteral("srv:101"),
                                                         {first, season + QStringLiteral("/S01E01 - One.jpg"),
                                                          season + QStringLiteral("/S01E01 - One_subs")},
                                                         {second, season + QStringLiteral("/S01E02 - Two.jpg"),
                                                          season + QStringLiteral("/S01E02 - Two_subs/3.srt")}};
                        }},
                DownloadDeletionCase{"EpisodeAloneInItsSeasonOfAShowWithOthers",
                                     [](DownloadDeletionTest &t) {
                                         t.pinShow();
                                         t.storeEpisode(QStringLiteral("101"), 1, 1, QStringLiteral("One"));
                                         // Keeps the show's folder in use. Season 01 is left empty
                                         // and goes, while the level above it has to stay.
                                         const QString other =
                                                 t.storeEpisode(QStringLiteral("201"), 2, 1, QStringLiteral("Later"));
                                         return DownloadDeletionScene{
                                                 QStringLiteral("srv:101"),
                                                 {QStringLiteral("TV Shows/The Quiet Harbor (2019)/Season 01")},
                                                 {other}};
                                     }},
                DownloadDeletionCase{"MissingFiles",
                                     [](DownloadDeletionTest &t) {
                                         const QString video =
                                                 t.storeMovie(QStringLiteral("1"), QStringLiteral("Gone Film"), 2010);
                                         // The files vanish without the engine knowing. The
                                         // deletion must not fail over them and still has to clear
                                         // the record and the queue entry.
                                         QDir(QFileInfo(video).path()).removeRecursively();
                                         t.storeMovie(QStringLiteral("2"), QStringLiteral("Other Film"), 2018);
                                         return DownloadDeletionScene{
                                                 QStringLiteral("srv:1"),
                                                 {QStringLiteral("Movies/Gone Film (2010)")},
                                                 {QStringLiteral("Movies/Other Film (2018)/Other Film (2018).mkv")}};
                                     }},
                DownloadDeletionCase{"LinkInsideTheFolder",
                                     [](DownloadDeletionTest &t) {
                                         const QString video =
                                                 t.storeMovie(QStringLiteral("1"), QStringLiteral("Linked"), 2000);
                                         const QString target = t.outside() + QStringLiteral("/keep/precious.txt");
                                         t.writeFile(target, "mine");
                                         const QString link = QFileInfo(video).path() + QStringLiteral("/elsewhere");
                                         // The link leads from the movie's folder to a folder
                                         // outside. Deletion has to remove the link itself and not
                                         // descend through it, or the file behind it would be
                                         // lost.
                                         EXPECT_TRUE(QFile::link(t.outside() + QStringLiteral("/keep"), link));
                                         return DownloadDeletionScene{QStringLiteral("srv:1"),
                                                                      {QStringLiteral("Movies/Linked (2000)"), link},
                                                                      {target}};
                                     }},
                DownloadDeletionCase{"StoredPathOutsideTheRootWithoutMetadata",
                                     [](DownloadDeletionTest &t) {
                                         const QString video = t.outside() + QStringLiteral("/film.mkv");
                                         t.writeFile(video);
                                         t.writeFile(t.outside() + QStringLiteral("/film_subs/1.srt"), "subs");
                                         // Nothing is pinned for this item, so the stored path is
                                         // the only lead to its video. Because that path lies
                                         // outside the download folder, no file is removed and
                                         // just the records go.
                                         t.insertRecord(QStringLiteral("srv"), QStringLiteral("7"), "movie", video);
                                         return DownloadDeletionScene{
                                                 QStringLiteral("srv:7"),
                                                 {},
                                                 {video, t.outside() + QStringLiteral("/film_subs/1.srt")}};
                                     }},
                DownloadDeletionCase{
                        "StoredPathOutsideTheRootWithMetadata",
                        [](DownloadDeletionTest &t) {
                            const QString inside = t.storeMovie(QStringLiteral("7"), QStringLiteral("Moved"), 2000);
                            const QString video = t.outside() + QStringLiteral("/moved.mkv");
                            t.writeFile(video);
                            // The record now points outside while the metadata still leads to the
                            // folder inside. The inner folder is deleted, and the file at the
                            // stored path is left alone.
                            runTask(t.engine->records().updateVideoFilePath(QStringLiteral("srv:7"), video));
                            return DownloadDeletionScene{QStringLiteral("srv:7"), {QFileInfo(inside).path()}, {video}};
                        }}),
        [](const ::testing::TestParamInfo<DownloadDeletionCase> &info) { return std::string(info.param.name); });

TEST_F(DownloadDeletionTest, AMovieSendsAStartAndAnEndEvent)
{
    storeMovie(QStringLiteral("1"), QStringLiteral("Night Train: Return"), 2017);

    runTask(engine->deleteDownload(QStringLiteral("srv:1")));
    settle();

    // The numbers are the items done and the total: 0 of 1, then 1 of 1, without a text for the
    // step. The title is the real one with its colon, not the form used for the folder.
    const std::vector<DeletionProgress> expected{
            {QStringLiteral("srv:1"), QStringLiteral("Night Train: Return"), 0, 1, std::nullopt},
            {QStringLiteral("srv:1"), QStringLiteral("Night Train: Return"), 1, 1, std::nullopt}};
    EXPECT_EQ(deletions, expected);
    // The cached answer goes as well, so the item cannot be looked up offline afterwards.
    EXPECT_FALSE(pinned(QStringLiteral("srv"), QStringLiteral("1")));
}

TEST_F(DownloadDeletionTest, ASeasonDeletesEachEpisodeWithAnEventThenItsFolders)
{
    pinShow();
    const QStringList videos{storeEpisode(QStringLiteral("101"), 1, 1, QStringLiteral("One")),
                             storeEpisode(QStringLiteral("102"), 1, 2, QStringLiteral("Two")),
                             storeEpisode(QStringLiteral("103"), 1, 3, QStringLiteral("Three"))};
    const QString other = storeEpisode(QStringLiteral("201"), 2, 1, QStringLiteral("Later"));

    // The season has no record of its own in this test; its key alone has to lead to the three
    // episodes.
    runTask(engine->deleteDownload(QStringLiteral("srv:100-1")));
    const QString title = QStringLiteral("The Quiet Harbor"); // a season's display title is its show's
    settle();

    // Five events for three episodes: 0 of 3, one with its own text after each count from 1 to 3,
    // and a closing 3 of 3 without a text. The count 3 is therefore sent twice.
    std::vector<DeletionProgress> expected{{QStringLiteral("srv:100-1"), title, 0, 3, {}}};
    for (int i = 1; i <= 3; ++i)
        expected.push_back(
                {QStringLiteral("srv:100-1"), title, i, 3, QStringLiteral("Deleting episode %1 of 3").arg(i)});
    expected.push_back({QStringLiteral("srv:100-1"), title, 3, 3, {}});
    EXPECT_EQ(deletions, expected);
    for (const QString &video : videos)
        EXPECT_FALSE(exists(video)) << video.toStdString();
    for (const char *id : {"101", "102", "103"})
        EXPECT_FALSE(record(QStringLiteral("srv:") + QLatin1String(id))) << id;
    // Comparing the whole tree shows two things at once: nothing of Season 01 is left, its folder
    // included, and no file of Season 02 is missing.
    EXPECT_EQ(tree(showFolder()),
              (QStringList{QStringLiteral("Season 02"), QStringLiteral("Season 02/S02E01 - Later.jpg"),
                           QStringLiteral("Season 02/S02E01 - Later.mkv"),
                           QStringLiteral("Season 02/S02E01 - Later_subs"),
                           QStringLiteral("Season 02/S02E01 - Later_subs/3.srt")}));
    EXPECT_TRUE(record(QStringLiteral("srv:201")));
    EXPECT_TRUE(exists(other));
}

TEST_F(DownloadDeletionTest, AShowWithoutDownloadedEpisodesStillGoesWithItsFolderAndResponses)
{
    pinShow();
    // The only file in the show's folder. No episode leads to it, so it disappears only if the
    // folder is removed for the show itself.
    writeFile(showFolder() + QStringLiteral("/poster.jpg"), "jpeg");
    insertRecord(QStringLiteral("srv"), QStringLiteral("100"), "show", std::nullopt);

    runTask(engine->deleteDownload(QStringLiteral("srv:100")));
    settle();

    // With no episode the total is 0, which makes the start and end events equal. Both are still
    // sent.
    const DeletionProgress empty{QStringLiteral("srv:100"), QStringLiteral("The Quiet Harbor"), 0, 0, std::nullopt};
    EXPECT_EQ(deletions, (std::vector<DeletionProgress>{empty, empty}));
    EXPECT_FALSE(exists(showFolder()));
    EXPECT_FALSE(pinned(QStringLiteral("srv"), QStringLiteral("100")));
    EXPECT_FALSE(record(QStringLiteral("srv:100")));
}

TEST_F(DownloadDeletionTest, AKeyThatDoesNotParseLosesItsTransferAndRecordsOnly)
{
    const QString video = storeMovie(QStringLiteral("1"), QStringLiteral("Kept Film"), 2000);
    // The stored path is the video of srv:1. If the deletion followed it for a key it cannot
    // parse, it would remove a file that belongs to another download.
    insertRecord(QString(), QStringLiteral("nokey"), "movie", storage->toRelativePath(video), std::nullopt,
                 std::nullopt, QStringLiteral("task-1"));

    runTask(engine->deleteDownload(QStringLiteral("nokey")));
    settle();

    // The task id comes from the record, so the transfer can be cancelled although the key names
    // no server and item. This has to happen before the record is gone.
    EXPECT_EQ(callsStartingWith(QStringLiteral("cancel")), QStringList{QStringLiteral("cancel task-1")});
    EXPECT_FALSE(record(QStringLiteral("nokey")));
    EXPECT_FALSE(hasQueueEntry(QStringLiteral("nokey")));
    EXPECT_TRUE(exists(video));
    EXPECT_TRUE(record(QStringLiteral("srv:1")));
    // A key that leads to no item has no title to report, and no progress event is sent.
    EXPECT_TRUE(deletions.empty());
}

TEST_F(DownloadDeletionTest, WithoutMetadataTheStoredPathIsRemovedWithItsSubtitlesAndEmptyFolders)
{
    const QString video = storeMovie(QStringLiteral("1"), QStringLiteral("Unpinned"), 2000);
    // Drops the cached metadata, so the path in the record is all that is left to find the files
    // by.
    runTask(PlexApiCache::instance(caches)->deleteForItem(QStringLiteral("srv"), QStringLiteral("1")));
    // A partial file beside the video has to go too. If it stayed, the folder would not be empty
    // and the check that it is gone would fail.
    writeFile(video + QStringLiteral(".part"), "partial");

    runTask(engine->deleteDownload(QStringLiteral("srv:1")));
    settle();

    EXPECT_FALSE(exists(QFileInfo(video).path()));
    EXPECT_TRUE(QFileInfo(downloads() + QStringLiteral("/Movies")).isDir());
    // Without metadata the files are removed silently: neither a start nor an end event is sent.
    EXPECT_TRUE(deletions.empty());
    EXPECT_FALSE(record(QStringLiteral("srv:1")));
}

namespace zorvan::test {

// Two servers that hold one movie under one rating key, each a loopback fake
// serving its file behind a token, and the real transfer manager with its
// own task database.
class DownloadDeletionTwoServersTest : public DownloadDeletionTest
{
public:
    // Unusual enough that finding it in a file or a log line cannot be chance. Both servers'
    // addresses carry it.
    static inline const QString kToken = QStringLiteral("Zq7-secret-token-4c1d");

    // Reports Wi-Fi at all times, so the transfers do not depend on the network state of the
    // machine running the test.
    class Connectivity final : public TransferConnectivity
    {
    public:
        QStringList current() const override { return {connectivity::wifi}; }
    };

    void SetUp() override
    {
        // Calls the engine fixture directly and skips the SetUp of DownloadDeletionTest, because
        // folder occupancy here has to be set up with the real transfer manager, which does not
        // exist until further down.
        DownloadEngineTest::SetUp();
        appContext = std::make_unique<AppContext>(root.paths());
        TransferManagerOptions options;
        options.databasePath = transferDatabase();
        options.applicationSupportPath = root.paths().dataRoot();
        // The options keep a bare pointer, so the member has to outlive the manager. It does: it
        // is declared before the manager, and TearDown resets the manager first.
        options.connectivity = &links;
        options.progressIntervalMs = 20;
        options.retryDelayMs = 10;
        // Needs the credential vault of the application context, which is why the context is
        // created first and destroyed last.
        manager = std::make_unique<TransferManager>(options, appContext->credentialVault());
        useFolderOccupancy(manager.get());
        listenForDeletions();
    }
    // The order matters. The engine is disposed and its pending events are run while the manager
    // it was given still exists; then engine, manager and context go, each before what it depends
    // on. The engine may be missing if SetUp stopped early, and the manager may already have been
    // reset by the test.
    void TearDown() override
    {
        if (engine)
            engine->dispose();
        drainEvents();
        engine.reset();
        manager.reset();
        appContext.reset();
        DownloadEngineTest::TearDown();
    }

    // Shared by SetUp and the test, which later opens the same file to search it for the token.
    QString transferDatabase() const { return root.paths().supportDir() + QStringLiteral("/transfer_tasks.sqlite"); }

    std::unique_ptr<AppContext> appContext;
    Connectivity links;
    std::unique_ptr<TransferManager> manager;
};

} // namespace zorvan::test

using zorvan::test::DownloadDeletionTwoServersTest;
using zorvan::test::FakeHttpServer;
using zorvan::test::ScriptedResponse;
using zorvan::test::StreamedBody;

TEST_F(DownloadDeletionTwoServersTest, OneMovieFromTwoServersGivesTwoFilesEachDeletedAlone)
{
    const QString serverA = QStringLiteral("aaaaaaaa-first-server");
    const QString serverB = QStringLiteral("bbbbbbbb-second-server");
    FakeHttpServer fakeA;
    FakeHttpServer fakeB;
    // The sizes differ, 65536 bytes here and 49152 for the other server, so a size check tells
    // whose file landed where.
    const StreamedBody bodyA{.seed = 11, .size = 64 * 1024, .etag = "\"a\""};
    const StreamedBody bodyB{.seed = 22, .size = 48 * 1024, .etag = "\"b\""};
    // Both servers use the same file path and the same rating key 42. Only the server id keeps the
    // two downloads apart.
    const QString path = QStringLiteral("/library/parts/42/file.mkv");
    fakeA.on("GET", path, [&](const test::RecordedRequest &r) { return ScriptedResponse::streamed(r, bodyA); });
    fakeB.on("GET", path, [&](const test::RecordedRequest &r) { return ScriptedResponse::streamed(r, bodyB); });
    auto clientA = std::make_shared<test::DownloadEngineTestClient>(serverA);
    auto clientB = std::make_shared<test::DownloadEngineTestClient>(serverB);
    clientA->answerUrl(fakeA.url(path + QStringLiteral("?X-Plex-Token=") + kToken).toString());
    clientB->answerUrl(fakeB.url(path + QStringLiteral("?X-Plex-Token=") + kToken).toString());
    clients.insert(serverA, clientA);
    clients.insert(serverB, clientB);
    const QString keyA = serverA + QStringLiteral(":42");
    const QString keyB = serverB + QStringLiteral(":42");
    for (const QString &server : {serverA, serverB})
        pin(server, {{"ratingKey", "42"}, {"title", "Night Train: Return"}, {"type", "movie"}, {"year", 2017}});

    // Server A is queued first, and the names expected below give it the plain folder, while B
    // gets one with a suffix.
    for (const auto &[server, through] : {std::pair{serverA, clientA}, std::pair{serverB, clientB}}) {
        const MediaItem item =
                MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie,
                                  {.title = QStringLiteral("Night Train: Return"), .year = 2017, .serverId = server});
        queue(item, through);
    }
    // The transfers run in their own time, so the condition settles the engine before each look at
    // the two records. It has to be an ASSERT: the lines below follow the stored video paths,
    // which a download that has not finished may lack.
    ASSERT_TRUE(test::spinUntil(
            [&] {
                settle();
                return status(keyA) == toIndex(DownloadStatus::completed)
                        && status(keyB) == toIndex(DownloadStatus::completed);
            },
            20000));

    const QString movies = downloads() + QStringLiteral("/Movies/");
    const QString fileA = storage->ensureAbsolutePath(*record(keyA)->videoFilePath);
    const QString fileB = storage->ensureAbsolutePath(*record(keyB)->videoFilePath);
    EXPECT_EQ(fileA, movies + QStringLiteral("Night Train Return (2017)/Night Train Return (2017).mkv"));
    // The suffix joins the start of the server id and the rating key, so "bbbbbbbb-second-server"
    // and 42 give "[bbbbbbbb-42]". It appears in the folder and in the file name.
    EXPECT_EQ(fileB,
              movies
                      + QStringLiteral("Night Train Return (2017) [bbbbbbbb-42]/Night Train Return (2017) "
                                       "[bbbbbbbb-42].mkv"));
    EXPECT_EQ(QFileInfo(fileA).size(), bodyA.size);
    EXPECT_EQ(QFileInfo(fileB).size(), bodyB.size);

    runTask(engine->deleteDownload(keyA));
    settle();
    EXPECT_FALSE(exists(QFileInfo(fileA).path()));
    EXPECT_FALSE(record(keyA));
    EXPECT_TRUE(exists(fileB));
    // Checked again after the first deletion, to show that B's file is whole and not merely
    // present.
    EXPECT_EQ(QFileInfo(fileB).size(), bodyB.size);
    EXPECT_TRUE(record(keyB));
    // Both servers cached their answer under the id 42, so the deletion for A has to take the
    // entry of A's server only.
    EXPECT_TRUE(pinned(serverB, QStringLiteral("42")));

    runTask(engine->deleteDownload(keyB));
    settle();
    EXPECT_FALSE(exists(QFileInfo(fileB).path()));
    EXPECT_FALSE(record(keyB));
    // No folder of either movie may be left, not even an empty one, as the tree would list it.
    EXPECT_EQ(tree(downloads() + QStringLiteral("/Movies")), QStringList());

    // The token is nowhere in clear: not in the task database, the
    // application database or the in-memory log.
    manager.reset();
    const QByteArray token = kToken.toUtf8();
    QStringList databaseFiles;
    // SQLite can hold recent pages in files beside the database, so each of the two databases is
    // searched together with its side files. Those that do not exist are skipped.
    for (const QString &base : {transferDatabase(), AppDatabase::resolveProductionDatabaseFile(root.paths())})
        for (const QString &suffix :
             {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            if (QFileInfo::exists(base + suffix))
                databaseFiles << base + suffix;
    // Guards the search itself: with a wrong path the loop would pass without having read the
    // transfer database.
    ASSERT_TRUE(databaseFiles.contains(transferDatabase()));
    for (const QString &file : std::as_const(databaseFiles)) {
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_FALSE(bytes.readAll().contains(token)) << file.toStdString();
    }
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        EXPECT_FALSE(entry.message.toUtf8().contains(token)) << entry.message.toStdString();
        EXPECT_FALSE(entry.error.value_or(QString()).toUtf8().contains(token)) << entry.message.toStdString();
    }
    // One request per server means that neither transfer was retried or split, and that neither
    // deletion fetched the file again.
    EXPECT_EQ(fakeA.requestsTo(path).size(), 1);
    EXPECT_EQ(fakeB.requestsTo(path).size(), 1);
}

namespace zorvan::test {

// A client that lists chapters with thumbnails for the items a test names.
class DownloadDeletionChapterClient : public DownloadEngineTestClient
{
public:
    QHash<QString, QStringList> chapterThumbs; // by item id

    QCoro::Task<PlaybackExtras> fetchPlaybackExtras(QString itemId, std::optional<QString>, std::optional<QString>,
                                                    bool, bool) override
    {
        PlaybackExtras extras;
        // An item the test did not name yields an empty list here and so a result without
        // chapters.
        for (const QString &thumb : chapterThumbs.value(itemId)) {
            MediaChapter chapter;
            chapter.thumb = thumb;
            extras.chapters.append(chapter);
        }
        co_return extras;
    }
};

} // namespace zorvan::test

TEST_F(DownloadDeletionTest, SharedThumbnailsStayUntilTheirLastDownloadGoes)
{
    // Chapter thumbnails another download of the server lists are preserved.
    auto chapters = std::make_shared<test::DownloadDeletionChapterClient>();
    // Item 1 lists both thumbnails and item 2 only the shared one. Deleting item 1 may therefore
    // remove "/c/own" alone, and "/c/shared" has to wait for item 2.
    chapters->chapterThumbs.insert(QStringLiteral("1"), {QStringLiteral("/c/own"), QStringLiteral("/c/shared")});
    chapters->chapterThumbs.insert(QStringLiteral("2"), {QStringLiteral("/c/shared")});
    // Registered under the server id, so the engine can ask it for the chapters of the deleted
    // movie and of the one that remains.
    clients.insert(QStringLiteral("srv"), chapters);
    storeMovie(QStringLiteral("1"), QStringLiteral("First"), 2000);
    storeMovie(QStringLiteral("2"), QStringLiteral("Second"), 2000);
    const QString own = storage->getArtworkPathFromThumb(QStringLiteral("srv"), QStringLiteral("/c/own"));
    const QString shared = storage->getArtworkPathFromThumb(QStringLiteral("srv"), QStringLiteral("/c/shared"));
    writeFile(own, "jpeg");
    writeFile(shared, "jpeg");

    runTask(engine->deleteDownload(QStringLiteral("srv:1")));
    settle();
    EXPECT_FALSE(exists(own));
    EXPECT_TRUE(exists(shared));
    EXPECT_TRUE(test::logged(QStringLiteral("Preserving chapter thumbnail (in use): /c/shared")));
    // The total counts the thumbnails listed by the deleted movie, own and shared, of which one
    // was removed and one kept.
    EXPECT_TRUE(test::logged(QStringLiteral("Deleted 1 of 2 chapter thumbnails (1 preserved)")));
    runTask(engine->deleteDownload(QStringLiteral("srv:2")));
    settle();
    EXPECT_FALSE(exists(shared));

    // A track's artwork stays while another track of the server names it.
    const QStringList tracks{QStringLiteral("t1"), QStringLiteral("t2")};
    QStringList files;
    for (const QString &id : tracks) {
        const QString file = storage->getVideoFilePath(QStringLiteral("srv"), id, QStringLiteral("mp3"));
        writeFile(file, "audio");
        files << file;
        insertRecord(QStringLiteral("srv"), id, "track", storage->toRelativePath(file), QStringLiteral("alb"));
        // Both records name the same artwork. That keeps the file on disk until the second of them
        // is deleted.
        runTask(engine->records().updateArtworkPaths(QStringLiteral("srv:") + id, QStringLiteral("/thumb/alb")));
        pin(QStringLiteral("srv"),
            {{"ratingKey", id.toStdString()}, {"title", "Song"}, {"type", "track"}, {"parentRatingKey", "alb"}});
    }
    const QString albumArt = storage->getArtworkPathFromThumb(QStringLiteral("srv"), QStringLiteral("/thumb/alb"));
    writeFile(albumArt, "jpeg");

    runTask(engine->deleteDownload(QStringLiteral("srv:t1")));
    settle();
    EXPECT_FALSE(exists(files[0]));
    // Each track has a folder of its own, so the first one's folder can go while the second track
    // stays.
    EXPECT_FALSE(exists(QFileInfo(files[0]).path()));
    EXPECT_TRUE(exists(files[1]));
    EXPECT_TRUE(exists(albumArt));
    runTask(engine->deleteDownload(QStringLiteral("srv:t2")));
    settle();
    EXPECT_FALSE(exists(files[1]));
    EXPECT_FALSE(exists(albumArt));
    // The last deletions also clear away the emptied folders of the tracks and the artwork. What
    // remains is "Movies", with nothing in it.
    EXPECT_EQ(tree(downloads()), QStringList{QStringLiteral("Movies")});
}
