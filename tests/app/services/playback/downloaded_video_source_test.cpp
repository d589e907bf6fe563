/*
 * Checks which downloaded file is chosen for playback and which addresses the player may then
 * open. The first test passes rows built in memory to the resolver and compares both the chosen
 * source and the log message that explains the choice. The second stores rows in a test database,
 * builds a URI policy from them and tries addresses against it. Both use real files in temporary
 * folders, because the results depend on files being present and on where they lie.
 */
#include "app/services/playback/downloaded_video_source.h"

#include "app/downloads/services/download_storage_service.h"
#include "app/mpv/player_errors.h"
#include "app/mpv/player_input.h"
#include "app/services/playback/playback_source_resolver.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/temp_data_root.h"

#include <QDir>

#include <QTemporaryDir>
#include <QUrl>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Compares only the start of each message, so the cases need not repeat the paths or details that
// follow the prefix.
bool loggedStartingWith(const QString &prefix)
{
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        if (entry.message.startsWith(prefix))
            return true;
    }
    return false;
}

TEST(DownloadedVideoSource, PlaysOnlyACompletedDownloadOfTheRequestedVersion)
{
    setLoggerLevel(true);
    const QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/movie.mkv");
    test::touch(file);
    const test::TempDataRoot root;
    const DownloadStorageService storage(root.paths());
    // A download under the default root, stored relative to the
    // application-support folder.
    const QString relative = QStringLiteral("downloads/Movies/X (2000)/X (2000).mp4");
    // The row holds only the relative part, while the resolver is expected to answer with this
    // absolute path.
    const QString underSupport = storage.baseAppDirectoryPath() + QLatin1Char('/') + relative;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(underSupport).path()));
    test::touch(underSupport);
    db::DownloadedMediaItem row;
    row.globalKey = QStringLiteral("srv:1");
    row.status = 3;
    row.mediaIndex = 1;
    row.mediaSourceId = QStringLiteral("b");
    row.videoFilePath = file;

    // Varies only status and path. Media index 1 and source id "b" stay as in row, so a case built
    // with this and asked for index 1 can fail only because of its status or file.
    const auto other = [&](qint64 status, std::optional<QString> path) {
        db::DownloadedMediaItem r = row;
        r.status = status;
        r.videoFilePath = std::move(path);
        return r;
    };
    const DownloadedVideoSource found{.mediaIndex = 1, .mediaSourceId = QStringLiteral("b"), .path = file};
    // A source id, when given, decides before the index: asking for index 0 with "b" finds the row
    // stored under index 1, while index 1 with "a" does not. With anyVersion set, the copy is
    // taken although neither matches.
    const struct
    {
        const char *name;
        db::DownloadedMediaItem row;
        std::optional<int> index;
        std::optional<QString> sourceId;
        bool anyVersion;
        std::optional<DownloadedVideoSource> expected;
        // Null means the log is not checked for that case.
        const char *log;
    } cases[] = {
            {"same index", row, 1, std::nullopt, false, found, "Found offline video: "},
            {"same source id beats another index", row, 0, QStringLiteral("b"), false, found, "Found offline video: "},
            {"other source id", row, 1, QStringLiteral("a"), false, std::nullopt,
             "[VersionTrace] Downloaded copy of srv:1"},
            {"other index", row, 0, std::nullopt, false, std::nullopt, "[VersionTrace] Downloaded copy of srv:1"},
            {"other version allowed", row, 0, QStringLiteral("a"), true, found, "[VersionTrace] Requested version "},
            {"still downloading", other(1, file), 1, std::nullopt, false, std::nullopt, nullptr},
            {"stored as a file URL", other(3, QUrl::fromLocalFile(file).toString()), 1, std::nullopt, false, found,
             "Found offline video: "},
            {"file gone", other(3, file + QStringLiteral(".gone")), 1, std::nullopt, false, std::nullopt,
             "Offline video file not found: "},
            {"no version requested", row, std::nullopt, std::nullopt, false, found, "Found offline video: "},
            {"source id differing by spaces", row, 0, QStringLiteral(" b "), false, found, "Found offline video: "},
            {"failed", other(4, file), 1, std::nullopt, false, std::nullopt,
             "Download not complete for srv:1. Status: 4"},
            {"queued", other(0, file), 1, std::nullopt, false, std::nullopt,
             "Download not complete for srv:1. Status: 0"},
            {"no path", other(3, std::nullopt), 1, std::nullopt, false, std::nullopt,
             "Video file path is null for srv:1"},
            {"relative to the support folder", other(3, relative), 1, std::nullopt, false,
             DownloadedVideoSource{.mediaIndex = 1, .mediaSourceId = QStringLiteral("b"), .path = underSupport},
             "Found offline video: "},
    };
    for (const auto &c : cases) {
        // Without clearing, a message left by an earlier case could satisfy the check for this
        // one.
        MemoryLogOutput::clearLogs();
        EXPECT_EQ(resolveDownloadedVideoSource(storage, c.row, c.index, c.sourceId, c.anyVersion), c.expected)
                << c.name;
        if (c.log) {
            EXPECT_TRUE(loggedStartingWith(QString::fromUtf8(c.log))) << c.name;
        }
    }
}

} // namespace

class DownloadedVideoPolicyTest : public test::DatabaseTest
{};

TEST_F(DownloadedVideoPolicyTest, ThePlayerOpensOnlyTheDownloads)
{
    DownloadStorageService storage(root.paths());
    const QString support = storage.baseAppDirectoryPath();
    const QString relative = QStringLiteral("downloads/Movies/A (2000)/A (2000).mkv");
    const QString former = root.path() + QStringLiteral("/old-root/Movies/B (2001)/B (2001).mkv");
    // No row names this subtitle. It may play because it lies below the folder of a completed
    // download, the one holding former.
    const QString formerSubtitle = root.path() + QStringLiteral("/old-root/Movies/B (2001)/B (2001)_subs/1.srt");
    // Shares the old-root parent with former but has a row of status 1, so it shows that allowing
    // one movie's folder does not open the folders next to it.
    const QString neighbour = root.path() + QStringLiteral("/old-root/Movies/C/C.mkv");
    for (const QString &path : {support + QLatin1Char('/') + relative, former, formerSubtitle, neighbour}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        test::touch(path);
    }
    // The paths are pasted between single quotes in the SQL, so none of them may contain a quote
    // character.
    exec("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, video_file_path) VALUES "
         "('s', '1', 's:1', 'movie', 3, '"
         + relative.toStdString() + "'), ('s', '2', 's:2', 'movie', 3, '" + former.toStdString()
         + "'), ('s', '3', 's:3', 'movie', 1, '" + neighbour.toStdString() + "')");

    const PlayerUriPolicy policy = runTask(downloadPlayerUriPolicy(storage, database));
    const QString downloadsRoot = storage.getDownloadsDirectory();
    // The address with "/../" begins with the downloads folder yet leads out of it, so comparing
    // the beginning of the text alone would wrongly let it through.
    const struct
    {
        QString uri;
        bool plays;
    } cases[] = {
            {formatVideoUrl(support + QLatin1Char('/') + relative), true},
            {formatVideoUrl(downloadsRoot + QStringLiteral("/x/y/video.mp4")), true},
            {formatVideoUrl(former), true},
            {formatVideoUrl(formerSubtitle), true},
            {formatVideoUrl(neighbour), false}, // not a completed download
            {formatVideoUrl(downloadsRoot + QStringLiteral("/../database.sqlite")), false},
            {QStringLiteral("/etc/passwd"), false},
    };
    for (const auto &c : cases) {
        // Stays true unless the check throws PlayerInputRefused. An exception of another type is
        // not caught here and fails the test.
        bool played = true;
        try {
            checkPlayableUri(c.uri, policy);
        } catch (const PlayerInputRefused &) {
            played = false;
        }
        EXPECT_EQ(played, c.plays) << c.uri.toStdString();
    }
    // With no database there are no rows to add folders from, which leaves the downloads folder as
    // the single entry.
    EXPECT_EQ(runTask(downloadPlayerUriPolicy(storage, nullptr)).allowedFolders, QStringList{downloadsRoot});
}
