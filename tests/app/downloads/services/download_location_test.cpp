/*
 * Checks that choosing or resetting the download folder changes the stored preferences and the
 * storage service's folder together, and that a failed write puts the previous location back. The
 * fixture runs each change to its end on a location whose preference writes can be made to throw,
 * then compares the preferences, read directly, with what the storage service reports. SetUp() has
 * to load the settings and initialize the storage before a location is used. A last test covers
 * the document-tree service on its own.
 */
#include "app/downloads/services/download_location.h"

#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/saf_storage_service.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"

#include <QDir>
#include <QFile>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// A location whose preference writes fail as the test says.
class DownloadLocationWithFaults : public DownloadLocation
{
public:
    using DownloadLocation::DownloadLocation;
    int failTypeWrites = 0; // the next writes of the type that fail
    bool failPathWrites = false;

protected:
    QCoro::Task<void> writeDownloadPath(std::optional<QString> path) override
    {
        // Throws before the base class is called, so a failed write leaves the preference as it
        // was. Unlike the type counter, this flag keeps failing until the test clears it.
        if (failPathWrites)
            throw StateError(QStringLiteral("path write failed"));
        co_await DownloadLocation::writeDownloadPath(std::move(path));
    }
    QCoro::Task<void> writeDownloadPathType(std::optional<QString> type) override
    {
        if (failTypeWrites > 0) {
            // Counting down decides how far the fault reaches: with 1 the change fails but the
            // restoring write succeeds, with 2 the restoring write fails as well.
            --failTypeWrites;
            throw StateError(QStringLiteral("type write failed"));
        }
        co_await DownloadLocation::writeDownloadPathType(std::move(type));
    }
};

} // namespace

class DownloadLocationTest : public test::PrefsFixture
{
protected:
    void SetUp() override
    {
        m_settings = settings();
        storage().initialize(*m_settings);
    }
    DownloadStorageService &storage() { return context().downloadStorage(); }
    // Reads the two preferences without going through DownloadLocation, so its own reading can be
    // checked against them.
    DownloadLocationValue stored()
    {
        return {m_settings->read(SettingsCatalogue::customDownloadPath),
                m_settings->read(SettingsCatalogue::customDownloadPathType)};
    }
    // Runs the task and returns the message of the Error it throws. Success gives a marker text,
    // so a test that expects a failure does not pass by accident.
    QString errorOf(QCoro::Task<void> task)
    {
        try {
            runTask(std::move(task));
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("<no failure>");
    }

    std::shared_ptr<SettingsService> m_settings;
    SerialFutureQueue m_queue;
    SafStorageService m_saf;
    QStringList m_released;
    // Built before SetUp() runs, when m_settings is still null; the lambda therefore looks the
    // pointer up on each call. The release callback takes its root by value, which keeps the
    // string in the coroutine's own frame.
    DownloadLocationWithFaults m_location{m_queue, storage(), m_saf, [this] { return m_settings.get(); },
                                          [this](QString root) -> QCoro::Task<void> {
                                              m_released.append(root);
                                              co_return;
                                          }};
};

TEST_F(DownloadLocationTest, NewDownloadsGoToTheChosenFolderAndOldOnesStay)
{
    const MediaItem movie =
            MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie,
                              {.title = QStringLiteral("Heat"), .year = 1995, .serverId = QStringLiteral("s")});
    const QString before = runTask(storage().getMovieVideoPath(movie, QStringLiteral("mkv")));
    QFile created(before);
    // QFile does not create missing folders, so a successful open also shows that the movie's
    // folder already exists.
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    created.close();
    // Taken while the default folder is still in use, as a download made before the change would
    // have stored it.
    const QString storedBefore = storage().toRelativePath(before);
    const QString defaultRoot = storage().getDownloadsDirectory();

    const QString chosen = m_root.path() + QStringLiteral("/chosen");
    runTask(m_location.setDownloadLocation(chosen));
    EXPECT_EQ(stored(), (DownloadLocationValue{chosen, QStringLiteral("file")}));
    EXPECT_EQ(m_location.readDownloadLocation(), stored());
    EXPECT_EQ(storage().getDownloadsDirectory(), chosen);
    EXPECT_EQ(storage().getCurrentDownloadPathDisplay(), chosen);
    EXPECT_EQ(storage().getReadablePath(storedBefore), before) << "the old download still plays";
    const MediaItem next =
            MediaItem::create(MediaBackend::plex, QStringLiteral("2"), MediaKind::movie,
                              {.title = QStringLiteral("Ronin"), .year = 1998, .serverId = QStringLiteral("s")});
    // The added slash rules out a sibling folder whose name merely begins with "chosen".
    EXPECT_TRUE(runTask(storage().getMovieVideoPath(next, QStringLiteral("mkv"))).startsWith(chosen + u'/'));

    runTask(m_location.resetDownloadLocation());
    // After a reset both preferences are without a value, not set to the default folder's path.
    EXPECT_EQ(stored(), DownloadLocationValue{});
    EXPECT_EQ(storage().getCurrentDownloadPathDisplay(), defaultRoot);
    EXPECT_TRUE(m_released.isEmpty()) << "no document-tree roots here";
}

TEST_F(DownloadLocationTest, AFailedWriteRestoresThePreviousLocation)
{
    const QString first = m_root.path() + QStringLiteral("/first");
    runTask(m_location.setDownloadLocation(first));

    // Only the new location's type write fails; the counter is then 0 and the previous location
    // can be written back.
    m_location.failTypeWrites = 1;
    EXPECT_EQ(errorOf(m_location.setDownloadLocation(m_root.path() + QStringLiteral("/second"))),
              QStringLiteral("type write failed"));
    EXPECT_EQ(stored(), (DownloadLocationValue{first, QStringLiteral("file")}));
    // The storage service has to agree with the restored preferences, or new files would go to a
    // folder that the settings do not name.
    EXPECT_EQ(storage().getDownloadsDirectory(), first);

    // The restore fails too: logged, and the caller sees the first failure.
    MemoryLogOutput::clearLogs();
    // One failure for the reset itself and one for the restore that follows it.
    m_location.failTypeWrites = 2;
    EXPECT_EQ(errorOf(m_location.resetDownloadLocation()), QStringLiteral("type write failed"));
    bool logged = false;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        logged = logged
                || entry.message == QStringLiteral("Failed to restore download location after transition failure");
    EXPECT_TRUE(logged);

    m_location.failTypeWrites = 0;
    // Other path writes in this call fail too, and the caller still gets the path error.
    m_location.failPathWrites = true;
    EXPECT_EQ(errorOf(m_location.resetDownloadLocation()), QStringLiteral("path write failed"));
}

TEST_F(DownloadLocationTest, WithoutSettingsNothingIsInstalled)
{
    // The cast makes the lambda return a SettingsService pointer instead of std::nullptr_t. The
    // last argument leaves the release callback empty.
    DownloadLocation location(m_queue, storage(), m_saf, [] { return static_cast<SettingsService *>(nullptr); }, {});
    // Reading without settings gives an empty location, while changing it fails with an error.
    EXPECT_EQ(location.readDownloadLocation(), DownloadLocationValue{});
    EXPECT_EQ(errorOf(location.setDownloadLocation(m_root.path())),
              QStringLiteral("SettingsService has not been initialized. Call SettingsService.getInstance() first."));
    EXPECT_EQ(stored(), DownloadLocationValue{});
}

TEST(SafStorageService, AnswersAsForAnEmptyTree)
{
    const SafStorageService saf;
    EXPECT_TRUE(saf.getPersistedPermissionUris().isEmpty());
    EXPECT_EQ(saf.resolvePersistedPermissionUri(QStringLiteral("content://tree/a")), std::nullopt);
    // Releasing reports success even though no permission is held, so a caller need not check for
    // one first.
    EXPECT_TRUE(saf.releasePersistedPermission(QStringLiteral("content://tree/a")));
    EXPECT_FALSE(saf.getChild(QStringLiteral("content://tree/a"), {QStringLiteral("Movies")}));
    EXPECT_FALSE(saf.deleteDocument(QStringLiteral("content://tree/a/doc")));
    EXPECT_FALSE(saf.exists(QStringLiteral("content://tree/a/doc")));
}
