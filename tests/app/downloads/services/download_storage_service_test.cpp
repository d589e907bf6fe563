/*
 * Runs DownloadStorageService against a temporary data folder and checks the paths it returns for
 * videos, subtitles, thumbnails and artwork. Small builders make the movies and episodes, and an
 * in-memory list answers in place of the download records which titles already hold a folder. The
 * first fixture hands that list to the service as a callback, so a test changes the answers by
 * adding or removing entries between calls. Many expectations compare paths relative to the app
 * folder, which keeps them independent of where the temporary folder lies. The second fixture
 * takes the service from the application context and moves its root through two settings, which
 * the tests follow with initialize or refreshCustomPath.
 */
#include "app/downloads/services/download_storage_service.h"

#include "app/services/settings/settings_service.h"
#include "app/utils/download_utils.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Title and year stay optional so that a test can leave either out: without a year the folder name
// has no "(year)" part, and without a title getMovieDirectory throws. The default server id shows
// up again in expected paths, so changing it breaks those strings.
MediaItem storageMovie(const QString &id, std::optional<QString> title, std::optional<int> year,
                       const QString &server = QStringLiteral("a1b2c3"))
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie,
                             {.title = std::move(title), .year = year, .serverId = server});
}

// The season goes in as the parent index and the show as the grandparent. `showId` is what tells
// two shows with the same title apart, so tests about shared or separate show folders must pass it
// explicitly.
MediaItem storageEpisode(const QString &id, const QString &title, std::optional<int> season, std::optional<int> episode,
                         std::optional<QString> show, const QString &showId = QStringLiteral("show1"),
                         const QString &server = QStringLiteral("a1b2c3"))
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::episode,
                             {.title = title,
                              .parentIndex = season,
                              .index = episode,
                              .grandparentId = showId,
                              .grandparentTitle = std::move(show),
                              .serverId = server});
}

// Makes the missing parent folders and a one-byte file. A failed ASSERT leaves only this helper:
// the failure is recorded, but the calling test runs on without the file.
void storageTouch(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Every name of `path` below `root` fits a file system's name limit with
// ".part" added.
void storageExpectNamesFit(const QString &path, const QString &root)
{
    EXPECT_TRUE(pathLiesInside(path, root)) << path.toStdString();
    // The path is split relative to `root`, so the names of the temporary folder above it are not
    // measured.
    for (const QString &name : QDir(root).relativeFilePath(path).split(QLatin1Char('/'))) {
        // The 5 is the length of ".part". The limit counts UTF-8 bytes, not characters: a euro
        // sign is one QChar but three bytes, so `name.size()` would let names through that are too
        // long.
        EXPECT_LE(name.toUtf8().size() + 5, kMaxNameBytes) << path.toStdString();
        // relativeFilePath writes ".." for each step it must climb, so this also catches a path
        // that leaves the root.
        EXPECT_NE(name, QStringLiteral(".."));
        EXPECT_FALSE(isReservedDeviceName(name)) << name.toStdString();
    }
}

// The videos of downloads by path, as the download records would answer.
struct DownloadStorageOccupancy
{
    // Each entry pairs a video's absolute path with the title that owns it. Only the path decides
    // whether an entry is reported for a folder.
    QList<std::pair<QString, DownloadFolderOccupant>> videos;

    // The lambda keeps `this`, not a copy of the list. Later changes to `videos` are therefore
    // seen by the next call, and this object must outlive the service and stay at its address.
    DownloadFolderOccupancy callback()
    {
        // `folder` is taken by value so that the coroutine owns its own copy. The body has no
        // co_await, so it has no suspension point between reading the list and returning the
        // result.
        return [this](QString folder) -> QCoro::Task<QList<DownloadFolderOccupant>> {
            QList<DownloadFolderOccupant> found;
            // as_const keeps the range-for from detaching the shared QList.
            for (const auto &[path, occupant] : std::as_const(videos))
                if (pathLiesInside(path, folder))
                    found.append(occupant);
            co_return found;
        };
    }
};

} // namespace

class DownloadStorageServiceTest : public ::testing::Test
{
protected:
    // Asks the service anew on each call. The request may create the folder, and it throws when
    // that fails.
    QString root() { return storage.getDownloadsDirectory(); }
    QString base() { return storage.baseAppDirectoryPath(); }

    test::TempDataRoot data;
    DownloadStorageOccupancy occupancy;
    // Must stay the last member: it is built from `data` and `occupancy`, which have to be
    // constructed before it and destroyed after it.
    DownloadStorageService storage{data.paths(), occupancy.callback()};
};

// Pins the exact layout, including how titles are cleaned: the colon and the question mark vanish,
// while the dot in "Mr. Nobody" becomes an underscore. The occupancy list is empty here, so no
// folder gets a suffix. For episodes the year is a separate argument and lands on the show's
// folder.
TEST_F(DownloadStorageServiceTest, TheLayoutNamesEveryFile)
{
    const MediaItem movie = storageMovie(QStringLiteral("12"), QStringLiteral("Night Train: Return"), 2017);
    const MediaItem episode = storageEpisode(QStringLiteral("e2"), QStringLiteral("What's Next?"), 1, 2,
                                             QStringLiteral("The Quiet Harbor"));
    // The paths are requested while the table is being filled, so every request has been made
    // before the first expectation runs.
    const struct
    {
        QString path;
        const char *relative;
    } cases[] = {
            {runTask(storage.getMovieVideoPath(movie, QStringLiteral("mkv"))),
             "downloads/Movies/Night Train Return (2017)/Night Train Return (2017).mkv"},
            {runTask(storage.getMovieSubtitlePath(movie, 3, QStringLiteral("srt"))),
             "downloads/Movies/Night Train Return (2017)/Night Train Return (2017)_subs/3.srt"},
            {runTask(storage.getMovieVideoPath(storageMovie(QStringLiteral("9"), QStringLiteral("Mr. Nobody"), 2009),
                                               QStringLiteral("mp4"))),
             "downloads/Movies/Mr_ Nobody (2009)/Mr_ Nobody (2009).mp4"},
            {runTask(storage.getEpisodeVideoPath(episode, QStringLiteral("mp4"), 2019)),
             "downloads/TV Shows/The Quiet Harbor (2019)/Season 01/S01E02 - What's Next.mp4"},
            {runTask(storage.getEpisodeSubtitlesDirectory(episode, 2019)),
             "downloads/TV Shows/The Quiet Harbor (2019)/Season 01/S01E02 - What's Next_subs"},
            {runTask(storage.getEpisodeSubtitlePath(episode, 0, QStringLiteral("ass"), 2019)),
             "downloads/TV Shows/The Quiet Harbor (2019)/Season 01/S01E02 - What's Next_subs/0.ass"},
            {runTask(storage.getEpisodeThumbnailPath(episode, 2019)),
             "downloads/TV Shows/The Quiet Harbor (2019)/Season 01/S01E02 - What's Next.jpg"},
            // No show title: the episode's own; no season number: season 0.
            {runTask(storage.getEpisodeVideoPath(
                     storageEpisode(QStringLiteral("e3"), QStringLiteral("Pilot"), std::nullopt, 123, std::nullopt),
                     QStringLiteral("mp4"))),
             "downloads/TV Shows/Pilot/Season 00/S00E123 - Pilot.mp4"},
            {storage.getVideoFilePath(QStringLiteral("a1b2c3"), QStringLiteral("4711"), QStringLiteral("flac")),
             "downloads/a1b2c3/4711/video.flac"},
            {storage.getSubtitlePath(QStringLiteral("a1b2c3"), QStringLiteral("4711"), 2, QStringLiteral("srt")),
             "downloads/a1b2c3/4711/subtitles/2.srt"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(storage.toRelativePath(c.path), QString::fromUtf8(c.relative));
        storageExpectNamesFit(c.path, root());
    }
    // The test itself creates no folder. These two exist because asking for a path also makes the
    // folder that will hold the file.
    EXPECT_TRUE(QFileInfo(base() + QStringLiteral("/downloads/a1b2c3/4711/subtitles")).isDir());
    EXPECT_TRUE(QFileInfo(base() + QStringLiteral("/downloads/Movies/Night Train Return (2017)")).isDir());

    // An artwork name is the MD5, in hex, of the server id, a colon and the thumb path, with
    // ".jpg" added.
    const QString thumb = QStringLiteral("/library/metadata/12/thumb/1700000000");
    const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash("a1b2c3:/library/metadata/12/thumb/1700000000", QCryptographicHash::Md5).toHex());
    // The order of the next three checks matters. The sync getter has no answer until the artwork
    // folder is known, and getArtworkPathFromThumb is the call that resolves it; after that the
    // sync getter returns the same path.
    EXPECT_EQ(storage.getArtworkPathSync(QStringLiteral("a1b2c3"), thumb), std::nullopt) << "not resolved yet";
    EXPECT_EQ(storage.getArtworkPathFromThumb(QStringLiteral("a1b2c3"), thumb),
              base() + QStringLiteral("/artwork/") + md5 + QStringLiteral(".jpg"));
    EXPECT_EQ(storage.getArtworkPathSync(QStringLiteral("a1b2c3"), thumb),
              base() + QStringLiteral("/artwork/") + md5 + QStringLiteral(".jpg"));
}

TEST_F(DownloadStorageServiceTest, HostileTitlesAndIdsStayInsideTheRoot)
{
    const QString long300 = QString(100, QChar(0x20AC)); // 300 bytes of euro signs
    // Expectations below pick entries by position, so new cases belong at the end of the list.
    const QString paths[] = {
            runTask(storage.getMovieVideoPath(storageMovie(QStringLiteral("m1"), QStringLiteral("..."), std::nullopt),
                                              QStringLiteral("mkv"))),
            runTask(storage.getMovieVideoPath(storageMovie(QStringLiteral("m2"), QStringLiteral("CON"), std::nullopt),
                                              QStringLiteral("mkv"))),
            runTask(storage.getMovieVideoPath(storageMovie(QStringLiteral("m3"), long300, 2001),
                                              QStringLiteral("mkv"))),
            runTask(storage.getMovieSubtitlePath(storageMovie(QStringLiteral("m3"), long300, 2001), 12,
                                                 QStringLiteral("../../x"))),
            runTask(storage.getMovieVideoPath(storageMovie(QStringLiteral("../../x"), QStringLiteral("../.."), 1),
                                              QStringLiteral("/etc"))),
            runTask(storage.getEpisodeVideoPath(storageEpisode(QStringLiteral("e"), long300, 1, 1, long300),
                                                QStringLiteral("mp4"))),
            runTask(storage.getEpisodeVideoPath(storageEpisode(QStringLiteral("e"), QStringLiteral("aux"), 1, 1,
                                                               QStringLiteral("..."), QStringLiteral("../../s")),
                                                QStringLiteral("mp4"))),
            storage.getVideoFilePath(QStringLiteral("srv"), QStringLiteral("../../x"), QStringLiteral("mp4")),
            storage.getVideoFilePath(QStringLiteral(".."), QStringLiteral("."), QStringLiteral("mp4")),
            storage.getVideoFilePath(QStringLiteral("NUL"), QString(400, QLatin1Char('/')), QStringLiteral("mp4")),
    };
    // For the entries without an exact expectation below, this loop is the whole check: they must
    // lie inside the root, fit the limit and avoid reserved names.
    for (const QString &path : paths)
        storageExpectNamesFit(path, root());
    // Cleaning "..." leaves no usable title, so the item id "m1" names both folder and file.
    EXPECT_EQ(storage.toRelativePath(paths[0]), QStringLiteral("downloads/Movies/m1/m1.mkv"));
    // A reserved device name is kept but gets an underscore, in the folder as well as in the file
    // name.
    EXPECT_EQ(storage.toRelativePath(paths[1]), QStringLiteral("downloads/Movies/CON_/CON_.mkv"));
    // "../../x" is not accepted as an extension, and "srt" takes its place. The long folder name
    // above it is left to the loop.
    EXPECT_EQ(storage.toRelativePath(paths[3]).section(QLatin1Char('/'), -1), QStringLiteral("12.srt"));
    // Ids are escaped, not cleaned. Encoding the slashes turns "../../x" into a single name, in
    // which the dots can stay as they are.
    EXPECT_EQ(storage.toRelativePath(paths[7]), QStringLiteral("downloads/srv/..%2F..%2Fx/video.mp4"));
    // Names that are nothing but "." or ".." would still move through the tree, so here the dots
    // themselves are encoded.
    EXPECT_EQ(storage.toRelativePath(paths[8]), QStringLiteral("downloads/%2E%2E/%2E/video.mp4"));
    // Downloads are data, kept in the data folder; nothing was made outside the root.
    EXPECT_EQ(base(), QDir::cleanPath(data.paths().dataRoot()));
    EXPECT_EQ(QDir(base()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("downloads")});

    // A title is required; a blank server id is refused.
    EXPECT_THROW(runTask(storage.getMovieDirectory(storageMovie(QStringLiteral("m"), std::nullopt, 2000))), StateError);
    // A single space counts as blank. The next check refuses an empty item id with the same error.
    EXPECT_THROW(storage.getMediaDirectory(QStringLiteral(" "), QStringLiteral("1")), ArgumentError);
    EXPECT_THROW(storage.getMediaDirectory(QStringLiteral("srv"), QString()), ArgumentError);
}

TEST_F(DownloadStorageServiceTest, AFolderHoldingAnotherTitleIsTaken)
{
    // Both movies come out as "Heat (1995)" and differ only in server and id, which forces the
    // clash.
    const MediaItem heat =
            storageMovie(QStringLiteral("1"), QStringLiteral("Heat"), 1995, QStringLiteral("serverAAAAAA"));
    const MediaItem otherHeat =
            storageMovie(QStringLiteral("77"), QStringLiteral("Heat"), 1995, QStringLiteral("serverBBBBBB"));
    const QString first = runTask(storage.getMovieVideoPath(heat, QStringLiteral("mkv")));
    EXPECT_EQ(storage.toRelativePath(first), QStringLiteral("downloads/Movies/Heat (1995)/Heat (1995).mkv"));
    // Asking for a path reserves nothing. Only this record makes the folder taken, and without it
    // the second movie would get the same one.
    occupancy.videos.append({first, {.serverId = QStringLiteral("serverAAAAAA"), .ratingKey = QStringLiteral("1")}});

    // The same title again keeps its folder; another title with the same
    // name (here from a second server) gets one of its own.
    EXPECT_EQ(runTask(storage.getMovieVideoPath(heat, QStringLiteral("mkv"))), first);
    const QString second = runTask(storage.getMovieVideoPath(otherHeat, QStringLiteral("mkv")));
    // The suffix joins the first eight characters of the server id with the item id:
    // "serverBBBBBB" and "77" give "[serverBB-77]". It goes on both the folder and the file name.
    EXPECT_EQ(storage.toRelativePath(second),
              QStringLiteral("downloads/Movies/Heat (1995) [serverBB-77]/Heat (1995) [serverBB-77].mkv"));
    occupancy.videos.append({second, {.serverId = QStringLiteral("serverBBBBBB"), .ratingKey = QStringLiteral("77")}});
    EXPECT_EQ(storage.toRelativePath(runTask(storage.getMovieSubtitlesDirectory(otherHeat))),
              QStringLiteral("downloads/Movies/Heat (1995) [serverBB-77]/Heat (1995) [serverBB-77]_subs"));

    // Once the first is gone, the second's files still go beside its video.
    occupancy.videos.removeFirst();
    // The plain "Heat (1995)" folder has no occupant now, so picking the first free folder would
    // move this movie away from its video. Its own record in the suffixed folder has to win.
    EXPECT_EQ(runTask(storage.getMovieVideoPath(otherHeat, QStringLiteral("mkv"))), second);

    // Shows: episodes of one show share its folder, another show of the
    // same name is moved aside.
    const QString pilot =
            runTask(storage.getEpisodeVideoPath(storageEpisode(QStringLiteral("e1"), QStringLiteral("Pilot"), 1, 1,
                                                               QStringLiteral("Lost"), QStringLiteral("s1")),
                                                QStringLiteral("mkv")));
    // Show folders are matched by the show's id, not the episode's. That is why the record carries
    // `grandparentRatingKey`: e2 differs from e1 but shares s1.
    occupancy.videos.append({pilot,
                             {.serverId = QStringLiteral("a1b2c3"),
                              .ratingKey = QStringLiteral("e1"),
                              .grandparentRatingKey = QStringLiteral("s1")}});
    const QString sameShow =
            runTask(storage.getEpisodeVideoPath(storageEpisode(QStringLiteral("e2"), QStringLiteral("Two"), 1, 2,
                                                               QStringLiteral("Lost"), QStringLiteral("s1")),
                                                QStringLiteral("mkv")));
    // Same show title, season, number and episode title as the pilot; besides the episode's own
    // id, only the show id s9 differs.
    const QString otherShow =
            runTask(storage.getEpisodeVideoPath(storageEpisode(QStringLiteral("x1"), QStringLiteral("Pilot"), 1, 1,
                                                               QStringLiteral("Lost"), QStringLiteral("s9")),
                                                QStringLiteral("mkv")));
    EXPECT_EQ(storage.toRelativePath(sameShow), QStringLiteral("downloads/TV Shows/Lost/Season 01/S01E02 - Two.mkv"));
    // Only the show folder is marked; season and file names stay plain. The server id has six
    // characters and so appears whole.
    EXPECT_EQ(storage.toRelativePath(otherShow),
              QStringLiteral("downloads/TV Shows/Lost [a1b2c3-s9]/Season 01/S01E01 - Pilot.mkv"));

    // A long title with the suffix still fits.
    const QString longTitle = QString(150, QLatin1Char('L'));
    const QString longFirst = runTask(
            storage.getMovieVideoPath(storageMovie(QStringLiteral("1"), longTitle, 2000), QStringLiteral("mkv")));
    occupancy.videos.append({longFirst, {.serverId = QStringLiteral("a1b2c3"), .ratingKey = QStringLiteral("1")}});
    // The 60-digit id makes the suffix long too, so title and suffix compete for the room in one
    // name.
    const QString longSecond = runTask(storage.getMovieVideoPath(
            storageMovie(QString(60, QLatin1Char('9')), longTitle, 2000), QStringLiteral("mkv")));
    // Shortening must not cut away what tells the two apart. The exact name is left open; only a
    // different folder and a fitting length are required.
    EXPECT_NE(QFileInfo(longSecond).path(), QFileInfo(longFirst).path());
    storageExpectNamesFit(longSecond, root());
}

TEST_F(DownloadStorageServiceTest, StoredPathsAreFoundAgain)
{
    const QString inside = base() + QStringLiteral("/downloads/Movies/X (2000)/X (2000).mp4");
    // getReadablePath chooses among candidates by what exists on disk, so both files must be there
    // before the table below runs.
    storageTouch(inside);
    const QTemporaryDir elsewhere; // outside the data folder
    const QString outside = elsewhere.path() + QStringLiteral("/X (2000).mp4");
    storageTouch(outside);

    // A path under the app folder is stored relative to it, while one outside stays absolute.
    // toAbsolutePath reverses both forms.
    EXPECT_EQ(storage.toRelativePath(inside), QStringLiteral("downloads/Movies/X (2000)/X (2000).mp4"));
    EXPECT_EQ(storage.toRelativePath(outside), outside);
    EXPECT_EQ(storage.toAbsolutePath(QStringLiteral("downloads/a.mp4")), base() + QStringLiteral("/downloads/a.mp4"));
    EXPECT_EQ(storage.toAbsolutePath(outside), outside);
    EXPECT_TRUE(storage.storedPathLiesIn(QStringLiteral("downloads/Movies/X (2000)/X (2000).mp4"),
                                         base() + QStringLiteral("/downloads/Movies/X (2000)")));
    EXPECT_TRUE(storage.storedPathLiesIn(outside, elsewhere.path()));
    // "X (2000)b" begins with the folder's text but is a sibling, so whole names have to be
    // compared, not a string prefix.
    EXPECT_FALSE(storage.storedPathLiesIn(QStringLiteral("downloads/Movies/X (2000)b/x.mp4"),
                                          base() + QStringLiteral("/downloads/Movies/X (2000)")));
    // A content URI is not a file path, so not even "/" contains it.
    EXPECT_FALSE(storage.storedPathLiesIn(QStringLiteral("content://t/Movies/X"), QStringLiteral("/")));
    // The result names the folder without the file, together with the base it is relative to.
    // Outside the app folder the base is absolute and the full path is kept.
    EXPECT_EQ(storage.resolveTaskDirectory(inside),
              (TaskDirectory{TaskBaseFolder::appSupportRelative, QStringLiteral("downloads/Movies/X (2000)")}));
    EXPECT_EQ(storage.resolveTaskDirectory(outside), (TaskDirectory{TaskBaseFolder::absolute, elsewhere.path()}));

    // Rows that expect `inside` rebuild the path from the app folder and the part starting at
    // "downloads/". The "/gone" row has the same shape, but no such file exists, so its stored
    // text comes back unchanged. A relative row still becomes absolute when nothing exists, and a
    // content URI passes through untouched.
    const struct
    {
        QString stored;
        QString expected;
    } cases[] = {
            {QStringLiteral("downloads/Movies/X (2000)/X (2000).mp4"), inside},
            {inside, inside},
            {outside, outside},
            // Another machine's support folder.
            {QStringLiteral("/home/old/.local/share/zorvan/support/downloads/Movies/X (2000)/X (2000).mp4"), inside},
            // The support folder written twice.
            {base() + base() + QStringLiteral("/downloads/Movies/X (2000)/X (2000).mp4"), inside},
            {QStringLiteral("junk") + base() + QStringLiteral("/downloads/Movies/X (2000)/X (2000).mp4"), inside},
            // Nothing exists: the first candidate.
            {QStringLiteral("/gone/downloads/Movies/Y/Y.mp4"), QStringLiteral("/gone/downloads/Movies/Y/Y.mp4")},
            {QStringLiteral("downloads/Movies/Y/Y.mp4"), base() + QStringLiteral("/downloads/Movies/Y/Y.mp4")},
            {QStringLiteral("file://") + inside, inside},
            {QStringLiteral("content://tree/doc"), QStringLiteral("content://tree/doc")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(storage.getReadablePath(c.stored), c.expected) << c.stored.toStdString();

    const MediaItem movie = storageMovie(QStringLiteral("1"), QStringLiteral("Heat"), 1995);
    // The target is a list of folder names plus a file name, not a joined path, and it has no
    // leading "downloads".
    EXPECT_EQ(
            storage.safTarget(movie, QStringLiteral("mkv")),
            (SafTarget{{QStringLiteral("Movies"), QStringLiteral("Heat (1995)")}, QStringLiteral("Heat (1995).mkv")}));
    // The third argument is the server id, not needed for an episode. The year 2020 goes on the
    // show folder, and the dot in "A.B" is replaced as in the folder layout.
    EXPECT_EQ(storage.safTarget(storageEpisode(QStringLiteral("e"), QStringLiteral("A.B"), 2, 3, QStringLiteral("S")),
                                QStringLiteral("mp4"), std::nullopt, 2020),
              (SafTarget{{QStringLiteral("TV Shows"), QStringLiteral("S (2020)"), QStringLiteral("Season 02")},
                         QStringLiteral("S02E03 - A_B.mp4")}));
    // This track is built without a server id, and its kind uses the plain server/id/video layout.
    const MediaItem track = MediaItem::create(MediaBackend::plex, QStringLiteral("4711"), MediaKind::track);
    EXPECT_EQ(storage.safTarget(track, QStringLiteral("flac"), QStringLiteral("srv")),
              (SafTarget{{QStringLiteral("srv"), QStringLiteral("4711")}, QStringLiteral("video.flac")}));
    // With no server id on the item or in the call, the first folder has no name, so the request
    // is refused.
    EXPECT_THROW(storage.safTarget(track, QStringLiteral("flac")), ArgumentError);
}

TEST_F(DownloadStorageServiceTest, AFolderThatCannotBeMadeFailsTheRequest)
{
    // A regular file where the folder should be makes its creation fail. It must be placed before
    // the first request for the downloads folder.
    storageTouch(base() + QStringLiteral("/downloads"));
    // A try block is used because EXPECT_THROW would not give access to the exception's message
    // and path.
    try {
        storage.getDownloadsDirectory();
        // Reached only when nothing was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "no failure";
    } catch (const DownloadStorageException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot create directory"));
        EXPECT_EQ(e.path(), base() + QStringLiteral("/downloads"));
    }
    // With no cause given, the text says "null" instead of dropping the part.
    EXPECT_EQ(DownloadStorageException(QStringLiteral("m"), QStringLiteral("/p")).toString(),
              QStringLiteral("DownloadStorageException: m (path: /p, cause: null)"));
}

class DownloadStorageLocationTest : public test::PrefsFixture
{
protected:
    // Waits for both writes, so a following refresh sees path and type together. It does not tell
    // the service, so callers must run initialize or refreshCustomPath themselves.
    void setLocation(std::optional<QString> path, std::optional<QString> type)
    {
        runTask(settings()->write(SettingsCatalogue::customDownloadPath, std::move(path)));
        runTask(settings()->write(SettingsCatalogue::customDownloadPathType, std::move(type)));
    }
    DownloadStorageService &storage() { return context().downloadStorage(); }
    // Built from the app folder because getDownloadsDirectory would return the custom root while
    // one is in use.
    QString defaultRoot() { return storage().baseAppDirectoryPath() + QStringLiteral("/downloads"); }
};

TEST_F(DownloadStorageLocationTest, ACustomFolderServesWhileItIsWritable)
{
    const QTemporaryDir elsewhere; // outside the data folder
    // Neither "media" nor "zorvan" exists yet, so the service has to create the whole chain. The
    // missing type set below counts as a plain folder.
    const QString custom = elsewhere.path() + QStringLiteral("/media/zorvan");
    setLocation(custom, std::nullopt);
    storage().initialize(*settings());
    EXPECT_EQ(storage().customFileRootPath(), custom);
    EXPECT_EQ(storage().getDownloadsDirectory(), custom);
    // Artwork goes beside the custom root, not inside it: ".../media/zorvan" gives
    // ".../media/artwork".
    EXPECT_EQ(storage().getArtworkDirectory(), elsewhere.path() + QStringLiteral("/media/artwork"));
    // The section call drops the hashed file name and leaves the folder. A missing value turns
    // into an empty string and fails the comparison instead of throwing.
    EXPECT_EQ(storage()
                      .getArtworkPathSync(QStringLiteral("s"), QStringLiteral("/t"))
                      .value_or(QString())
                      .section(QLatin1Char('/'), 0, -2),
              elsewhere.path() + QStringLiteral("/media/artwork"));
    const QString video = runTask(storage().getMovieVideoPath(
            storageMovie(QStringLiteral("1"), QStringLiteral("Heat"), 1995), QStringLiteral("mkv")));
    EXPECT_EQ(video, custom + QStringLiteral("/Movies/Heat (1995)/Heat (1995).mkv"));
    EXPECT_EQ(storage().toRelativePath(video), video) << "stored absolute";
    EXPECT_EQ(storage().resolveTaskDirectory(video).baseDirectory, TaskBaseFolder::absolute);

    // The folder is gone and cannot be made again (a file stands there):
    // the cached root serves until the location is read again, then the
    // default root; the display keeps the chosen text.
    ASSERT_TRUE(QDir(custom).removeRecursively());
    // storageTouch puts a file at the very path of the removed folder, so the service cannot
    // simply create it again.
    storageTouch(custom);
    EXPECT_EQ(storage().getDownloadsDirectory(), custom);
    storage().refreshCustomPath();
    EXPECT_EQ(storage().getDownloadsDirectory(), defaultRoot());
    EXPECT_EQ(storage().getCurrentDownloadPathDisplay(), custom);

    // An artwork sibling that cannot be made: the default artwork folder.
    const QString other = elsewhere.path() + QStringLiteral("/other/root");
    // The file blocks only the artwork folder. The root beside it can still be made, which shows
    // that the two fall back independently.
    storageTouch(elsewhere.path() + QStringLiteral("/other/artwork"));
    setLocation(other, QStringLiteral("file"));
    storage().refreshCustomPath();
    EXPECT_EQ(storage().getDownloadsDirectory(), other);
    EXPECT_EQ(storage().getArtworkDirectory(), storage().baseAppDirectoryPath() + QStringLiteral("/artwork"));

    // A document-tree location is never a folder root.
    setLocation(QStringLiteral("content://tree/x"), QStringLiteral("saf"));
    storage().refreshCustomPath();
    // No file root is reported for the tree location, and downloads go to the default root, yet
    // the display still shows the chosen URI.
    EXPECT_EQ(storage().customFileRootPath(), std::nullopt);
    EXPECT_EQ(storage().getDownloadsDirectory(), defaultRoot());
    EXPECT_EQ(storage().getCurrentDownloadPathDisplay(), QStringLiteral("content://tree/x"));

    setLocation(std::nullopt, std::nullopt);
    storage().refreshCustomPath();
    // With both settings cleared there is no chosen text left to show, so the display names the
    // default root, unlike the two fallbacks above.
    EXPECT_EQ(storage().getCurrentDownloadPathDisplay(), defaultRoot());
}
