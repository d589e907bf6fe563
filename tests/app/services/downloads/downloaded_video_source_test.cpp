/*
 * Checks when a database row for a download resolves to a playable local file. One completed row
 * is the base; each case varies the request or a copy of the row, then compares both the resolved
 * source and the start of the log line that explains the decision.
 */
#include "app/services/downloads/downloaded_video_source.h"

#include "app/utils/logging/app_logger.h"
#include "tests/app/database/database_test_support.h"

#include <QTemporaryDir>
#include <QUrl>

using namespace zorvan;

namespace {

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
    // The file has to exist, since a completed row whose file is missing resolves to nothing.
    test::touch(file);
    db::DownloadedMediaItem row;
    row.globalKey = QStringLiteral("srv:1");
    row.status = 3;
    row.mediaIndex = 1;
    row.mediaSourceId = QStringLiteral("b");
    row.videoFilePath = file;

    // Copies the base row, so a case differs from it only in status and path. Status 3 is a
    // finished download, 1 one in progress.
    const auto other = [&](qint64 status, std::optional<QString> path) {
        db::DownloadedMediaItem r = row;
        r.status = status;
        r.videoFilePath = std::move(path);
        return r;
    };
    const DownloadedVideoSource found{.mediaIndex = 1, .mediaSourceId = QStringLiteral("b"), .path = file};
    // The row holds index 1 and source id "b". A given source id outweighs the index: a request
    // for 0 and "b" is found, one for 1 and "a" is not. The index decides only when no id is
    // given.
    const struct
    {
        const char *name;
        db::DownloadedMediaItem row;
        int index;
        std::optional<QString> sourceId;
        bool anyVersion;
        std::optional<DownloadedVideoSource> expected;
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
    };
    for (const auto &c : cases) {
        // Cleared for each case, so a line logged by the previous one cannot satisfy this check.
        MemoryLogOutput::clearLogs();
        EXPECT_EQ(resolveDownloadedVideoSource(c.row, c.index, c.sourceId, c.anyVersion), c.expected) << c.name;
        // A null prefix leaves the log unchecked.
        if (c.log) {
            EXPECT_TRUE(loggedStartingWith(QString::fromUtf8(c.log))) << c.name;
        }
    }
}

} // namespace
