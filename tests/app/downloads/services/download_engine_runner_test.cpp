// The engine's way in: admission, the queue runner and its preparation, the
// automatic retry and the circuit breaker.
#include "download_engine_test_support.h"

#include "app/downloads/services/engine/download_engine_errors.h"
#include "app/downloads/services/offline_mode_provider.h"

using namespace zorvan;
using zorvan::test::downloadEngineHttpFailure;
using zorvan::test::DownloadEngineTest;
using zorvan::test::DownloadEngineTestClient;
using zorvan::test::runTask;

// Covers two entry points: one reads a whole URL, the other cleans a bare container string. An
// empty optional means no usable extension was found, which is an ordinary result and not an
// error.
TEST(DownloadEngineExtensionTest, ExtensionComesFromThePathElseTheContainerParameter)
{
    struct Case
    {
        const char *url;
        std::optional<QString> extension;
    };
    // The container list mkv,mp4 yields its first entry, mkv. At the length limit, the refused
    // name has an extension of 41 characters and the accepted one 39. The last URL never closes
    // its IPv6 bracket, so it does not parse and gives nothing even though it ends in .mkv.
    const std::vector<Case> cases{
            {"http://127.0.0.1/parts/1/Film.MKV", QStringLiteral("mkv")},
            {"http://127.0.0.1/parts/1/file?container=mkv,mp4", QStringLiteral("mkv")},
            {"http://127.0.0.1/parts/1/file?Container=|avi", std::nullopt},
            {"http://127.0.0.1/parts/1/file.?x=1", std::nullopt},
            // A dotted name wins over the query even when it gives nothing.
            {"http://127.0.0.1/parts/1/file.$$?container=mkv", std::nullopt},
            {"http://127.0.0.1/parts/1/file", std::nullopt},
            // Forty characters at most.
            {"http://127.0.0.1/parts/1/file.a2345678901234567890123456789012345678901", std::nullopt},
            {"http://127.0.0.1/parts/1/file.a23456789012345678901234567890123456789",
             QStringLiteral("a23456789012345678901234567890123456789")},
            {"http://127.0.0.1/a b/file.mp4", QStringLiteral("mp4")},
            {"http://[::1/file.mkv", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(downloadExtensionFromUrl(QString::fromLatin1(c.url)), c.extension) << c.url;
    // Outer blanks and leading dots are dropped, the part before the comma is kept and
    // lower-cased: "  ..MP4 ,mkv" becomes "mp4". A leading hyphen is not stripped like a dot; it
    // makes the whole value unusable.
    EXPECT_EQ(safeDownloadExtension(QStringLiteral("  ..MP4 ,mkv")), QStringLiteral("mp4"));
    EXPECT_EQ(safeDownloadExtension(QStringLiteral("-mp4")), std::nullopt);
}

// Pins the order in which a failure is judged when its type and its HTTP status disagree. A 401
// stays final although a connection error comes with it, and a cancelled request stays final
// although it carries a 503.
TEST(DownloadEngineExtensionTest, OnlyTransportFailuresAndServerErrorsAreRetried)
{
    using T = MediaServerHttpErrorType;
    struct Case
    {
        // An exception_ptr lets one table hold unrelated exception types. The function under test
        // must rethrow it to find out what it is.
        std::exception_ptr error;
        bool retryable;
        const char *what;
    };
    // The HTTP helper defaults to the unknown error type, so the plain 503, 500, 404 and 403 rows
    // are decided by status alone. The two timeouts carry no status here and are decided by type.
    const std::vector<Case> cases{
            {downloadEngineHttpFailure(503), true, "503"},
            {downloadEngineHttpFailure(500), true, "500"},
            {downloadEngineHttpFailure(404), false, "404"},
            {downloadEngineHttpFailure(401, T::connectionError), false, "401 over a connection error"},
            {downloadEngineHttpFailure(403), false, "403"},
            {std::make_exception_ptr(MediaServerHttpException(T::connectionTimeout, QStringLiteral("t"))), true,
             "connection timeout"},
            {std::make_exception_ptr(MediaServerHttpException(T::receiveTimeout, QStringLiteral("t"))), true,
             "receive timeout"},
            {std::make_exception_ptr(MediaServerHttpException(T::cancelled, QStringLiteral("c"), 503)), false,
             "cancelled"},
            {std::make_exception_ptr(DownloadEngineException(QStringLiteral("Could not get video URL for a:1"))), false,
             "the engine's own"},
            {std::make_exception_ptr(StateError(QStringLiteral("Requested Plex download source is no longer "
                                                               "available"))),
             false, "a vanished source"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isRetryablePrepareFailure(c.error), c.retryable) << c.what;
}

TEST_F(DownloadEngineTest, AQueuedMovieIsPreparedIntoOneTaskOfTheGroup)
{
    // The upper-case extension and the query string are deliberate: the file name checked below
    // must end in a lower-case .mkv and keep nothing of the query.
    client->answerUrl(QStringLiteral("http://127.0.0.1:9/library/parts/1/file.MKV?X-Plex-Token=secret"));
    queue(movie(QStringLiteral("7"), QStringLiteral("Night Train: Return")));

    const QString key = keyOf(QStringLiteral("7"));
    const std::optional<TransferTask> task = taskOf(key);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->group, QStringLiteral("video_downloads"));
    // The colon is dropped from the file and folder names, and the year comes from the default of
    // movie(). The display name further down keeps the title as it was given, colon included.
    EXPECT_EQ(task->filename, QStringLiteral("Night Train Return (2017).mkv"));
    EXPECT_EQ(task->baseDirectory, TransferBaseDirectory::applicationSupport);
    EXPECT_TRUE(task->directory.endsWith(QStringLiteral("downloads/Movies/Night Train Return (2017)")))
            << task->directory.toStdString();
    EXPECT_EQ(task->retries, 5);
    EXPECT_TRUE(task->allowPause);
    // No settings are loaded in this test, so the engine's settings lookup returns null and the
    // task is not tied to Wi-Fi. The last test in this file checks the opposite case.
    EXPECT_FALSE(task->requiresWiFi);
    EXPECT_EQ(task->displayName, QStringLiteral("Night Train: Return"));
    EXPECT_EQ(task->updates, TransferUpdates::statusAndProgress);
    // The manager was set up once, before the task: one running task at a time.
    EXPECT_EQ(transfers.calls.indexOf(QStringLiteral("registerCallbacks video_downloads")), 0);
    EXPECT_EQ(transfers.holdingQueue.maxConcurrent, 1);
    EXPECT_EQ(transfers.notifications.value(QStringLiteral("video_downloads")).running->body,
              QStringLiteral("Downloading..."));

    const std::optional<db::DownloadedMediaItem> row = record(key);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, toIndex(DownloadStatus::downloading));
    // The row stores the task's id, while the task carries the global key as its metadata, so each
    // side can be found from the other.
    EXPECT_EQ(row->bgTaskId, task->taskId);
    EXPECT_EQ(row->type, QStringLiteral("movie"));
    EXPECT_TRUE(hasQueueEntry(key)) << "the entry stays until the transfer ends";
    std::vector<DownloadStatus> statuses;
    for (const DownloadProgress &event : eventsOf(key))
        statuses.push_back(event.status);
    // Comparing the whole list also catches a repeated or additional event, which checking just
    // the last status would miss.
    EXPECT_EQ(statuses, (std::vector<DownloadStatus>{DownloadStatus::queued, DownloadStatus::downloading}));
    EXPECT_TRUE(test::logged(QStringLiteral("Enqueued download task %1 for %2").arg(task->taskId, key)));
}

TEST_F(DownloadEngineTest, DisplayNamesAndMediaSourcesOfTheItem)
{
    const MediaItem episode = MediaItem::create(
            MediaBackend::plex, QStringLiteral("e"), MediaKind::episode,
            {.title = QStringLiteral("What's Next?"), .grandparentTitle = QStringLiteral("The Quiet Harbor")});
    // Without a grandparent title the episode's own title takes the show's place, hence "Pilot -
    // Pilot" below.
    const MediaItem orphan = MediaItem::create(MediaBackend::plex, QStringLiteral("e"), MediaKind::episode,
                                               {.title = QStringLiteral("Pilot")});
    EXPECT_EQ(DownloadQueueRunner::displayNameFor(episode), QStringLiteral("The Quiet Harbor - What's Next?"));
    EXPECT_EQ(DownloadQueueRunner::displayNameFor(orphan), QStringLiteral("Pilot - Pilot"));

    MediaVersion first;
    // Ids are trimmed before use, so this one comes out as "a1". The blank one trims to nothing
    // and must give no id rather than an empty string.
    first.id = QStringLiteral("  a1 ");
    MediaVersion blank;
    blank.id = QStringLiteral("  ");
    const MediaItem versions = MediaItem::create(MediaBackend::plex, QStringLiteral("m"), MediaKind::movie,
                                                 {.mediaVersions = QList<MediaVersion>{first, blank}});
    // Index 0 gives the trimmed id and index 1 meets the blank one. Indexes 2 and -1 lie outside
    // the two-entry list, and the last item has no version list at all. Each of these four must
    // give an empty optional without reading past the list.
    EXPECT_EQ(DownloadQueueRunner::mediaSourceIdForIndex(versions, 0), QStringLiteral("a1"));
    EXPECT_EQ(DownloadQueueRunner::mediaSourceIdForIndex(versions, 1), std::nullopt);
    EXPECT_EQ(DownloadQueueRunner::mediaSourceIdForIndex(versions, 2), std::nullopt);
    EXPECT_EQ(DownloadQueueRunner::mediaSourceIdForIndex(versions, -1), std::nullopt);
    EXPECT_EQ(DownloadQueueRunner::mediaSourceIdForIndex(orphan, 0), std::nullopt);
}

TEST_F(DownloadEngineTest, QueueingAnActiveDownloadWritesAndSendsNothing)
{
    const MediaItem item = movie(QStringLiteral("7"), QStringLiteral("Film"));
    queue(item);
    const QString key = keyOf(QStringLiteral("7"));
    // The rest of the test needs an active download. If the first run had failed, a second
    // admission could rightly start work and the comparisons below would mean nothing.
    ASSERT_EQ(status(key), toIndex(DownloadStatus::downloading));
    const std::size_t before = events.size();
    const QStringList callsBefore = transfers.calls;

    // Calls the engine directly instead of through queue(), then settles so that any work started
    // in the background would show up before the counts are compared.
    runTask(engine->queueDownload(client, 0, item));
    settle();
    EXPECT_EQ(events.size(), before);
    EXPECT_EQ(transfers.calls, callsBefore);
    EXPECT_TRUE(
            test::logged(LogLevel::info, QStringLiteral("Download already active, paused, or completed for ") + key));
}

TEST_F(DownloadEngineTest, AnUnreachableServerStopsTheRunnerAndLeavesItsEntriesWaiting)
{
    auto other = std::make_shared<DownloadEngineTestClient>(QStringLiteral("far"));
    const MediaItem farItem = MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie,
                                                {.title = QStringLiteral("Far"), .serverId = QStringLiteral("far")});
    // The engine finds a server's client through the resolver, which reads the fixture's map.
    // Passing a client to the admission call therefore does not make "far" reachable.
    queue(farItem, other); // "far" has no client: it waits
    queue(movie(QStringLiteral("2"), QStringLiteral("Near")));

    EXPECT_EQ(status(QStringLiteral("far:1")), toIndex(DownloadStatus::queued));
    EXPECT_EQ(status(keyOf(QStringLiteral("2"))), toIndex(DownloadStatus::queued))
            << "entries behind an unreachable one wait too";
    EXPECT_TRUE(test::logged(QStringLiteral("Skipping queued download far:1: server offline")));
    // The second item's server does have a client, so an empty task list proves that the runner
    // stopped at the first entry instead of skipping over it.
    EXPECT_TRUE(transfers.tasks.isEmpty());

    // Queued again, it only moves behind its peers and says so once more.
    const std::size_t before = eventsOf(QStringLiteral("far:1")).size();
    queue(farItem, other);
    EXPECT_EQ(eventsOf(QStringLiteral("far:1")).size(), before + 1);
    EXPECT_EQ(eventsOf(QStringLiteral("far:1")).back().status, DownloadStatus::queued);

    // Once it is reachable, the queue runs in order.
    clients.insert(QStringLiteral("far"), other);
    // The client passed here belongs to "srv"; the "far" entry still gets its own through the
    // resolver, which now knows it. Changing the map starts nothing by itself, so this call is
    // needed.
    engine->resumeQueuedDownloads(client);
    settle();
    EXPECT_TRUE(taskOf(QStringLiteral("far:1")));
    EXPECT_TRUE(taskOf(keyOf(QStringLiteral("2"))));
    EXPECT_TRUE(test::logged(QStringLiteral("Resuming queued downloads after app restart")));
}

TEST_F(DownloadEngineTest, ARetryableFailureIsRetriedThreeTimesThirtySecondsApart)
{
    // One scripted answer is enough, because the client never removes its last one: each later
    // attempt meets the same 503.
    client->answerFailure(downloadEngineHttpFailure(503));
    queue(movie(QStringLiteral("7"), QStringLiteral("Film")));
    const QString key = keyOf(QStringLiteral("7"));

    // At the top of round N the download has failed N times and been resolved N times. The round
    // then lets the timer fire, which causes failure N+1 for the next round or for the checks
    // after the loop.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::optional<db::DownloadedMediaItem> row = record(key);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, toIndex(DownloadStatus::failed)) << attempt;
        EXPECT_EQ(row->retryCount, attempt);
        // A failure removes the queue entry, so until the timer fires the retry exists just as a
        // timer in the engine's state.
        EXPECT_FALSE(hasQueueEntry(key));
        EXPECT_TRUE(test::loggedContaining(
                LogLevel::warning,
                QStringLiteral("Download failed for %1 (attempt %2/3), scheduling auto-retry in 30s: ")
                        .arg(key)
                        .arg(attempt)));
        ASSERT_TRUE(engine->state().retryTimers.contains(key));
        // The clock is manual: 29,999 ms must not fire the timer and one more millisecond must.
        // Settling between the two steps gives an early retry the chance to show itself in the
        // call count.
        clock.advance(29'999);
        settle();
        EXPECT_EQ(client->resolveCalls, attempt) << "not retried before 30 s";
        clock.advance(1);
        settle();
        EXPECT_EQ(client->resolveCalls, attempt + 1);
    }
    const std::optional<db::DownloadedMediaItem> row = record(key);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, toIndex(DownloadStatus::failed));
    // The first run and its three automatic retries make four failures. The count goes past the
    // limit of three, and that is what marks the failure as final.
    EXPECT_EQ(row->retryCount, 4);
    EXPECT_FALSE(engine->state().retryTimers.contains(key)) << "the fourth failure is final";
    EXPECT_TRUE(row->errorMessage && row->errorMessage->startsWith(QStringLiteral("MediaServerHttpException(")));
    EXPECT_TRUE(test::logged(LogLevel::info, QStringLiteral("Auto-retrying download for ") + key));
    EXPECT_TRUE(transfers.tasks.isEmpty());

    // A manual retry counts from zero again.
    client->answers.clear();
    runTask(engine->retryDownload(key, client));
    settle();
    ASSERT_TRUE(record(key));
    EXPECT_EQ(record(key)->retryCount, 0);
    EXPECT_EQ(status(key), toIndex(DownloadStatus::downloading));
}

TEST_F(DownloadEngineTest, FinalPreparationFailuresFailAtOnce)
{
    struct Case
    {
        const char *what;
        std::function<void(DownloadEngineTestClient &)> script;
        // Failures already stored in the record before the run. At 3, even a timeout, which is
        // otherwise retryable, has no automatic retry left.
        qint64 countBefore;
        // The expected error text, with %1 standing for the item id. An empty string means that
        // the case does not check the message.
        QString message;
    };
    const std::vector<Case> cases{
            {"401", [](DownloadEngineTestClient &c) { c.answerFailure(downloadEngineHttpFailure(401)); }, 0, QString()},
            {"timeout with three failures counted",
             [](DownloadEngineTestClient &c) {
                 c.answerFailure(std::make_exception_ptr(MediaServerHttpException(
                         MediaServerHttpErrorType::connectionTimeout, QStringLiteral("timed out"))));
             },
             3, QString()},
            {"no URL twice",
             [](DownloadEngineTestClient &c) {
                 // The call succeeds but its resolution holds no URL, so the engine has to raise
                 // the error itself. As the last answer repeats, asking again gives the same
                 // result.
                 c.answers.push_back({DownloadResolution{}, nullptr});
             },
             0, QStringLiteral("Exception: Could not get video URL for srv:%1")},
    };
    int id = 0;
    for (const Case &c : cases) {
        // Each case uses a new item id, because the cases share one engine and database and an
        // earlier record would otherwise affect the next one.
        const QString itemId = QString::number(++id);
        const QString key = keyOf(itemId);
        client->answers.clear();
        c.script(*client);
        if (c.countBefore > 0) {
            // A record that already counts failures, admitted while its server is away.
            clients.remove(QStringLiteral("srv"));
            queue(movie(itemId, QStringLiteral("Film")));
            // The count must be written after admission has created the row and before preparation
            // reads it. Keeping the server away holds the entry in the queue for that moment.
            exec("UPDATE downloaded_media SET retry_count = " + std::to_string(c.countBefore) + " WHERE global_key = '"
                 + key.toStdString() + "'");
            clients.insert(QStringLiteral("srv"), client);
            engine->resumeQueuedDownloads(client);
            settle();
        } else {
            queue(movie(itemId, QStringLiteral("Film")));
        }
        const std::optional<db::DownloadedMediaItem> row = record(key);
        ASSERT_TRUE(row) << c.what;
        EXPECT_EQ(row->status, toIndex(DownloadStatus::failed)) << c.what;
        // A failure adds one to whatever was stored: 0 becomes 1, and 3 becomes 4.
        EXPECT_EQ(row->retryCount, c.countBefore + 1) << c.what;
        EXPECT_FALSE(engine->state().retryTimers.contains(key)) << c.what;
        EXPECT_FALSE(hasQueueEntry(key)) << c.what;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(row->errorMessage, c.message.arg(itemId)) << c.what;
        }
        EXPECT_TRUE(test::logged(LogLevel::error, QStringLiteral("Failed to prepare download for ") + key)) << c.what;
    }
}

TEST_F(DownloadEngineTest, ThreeFailedPreparationsInARowStopTheRunner)
{
    // Without a client all four entries are admitted and wait, so that a single run meets them one
    // after another.
    clients.remove(QStringLiteral("srv"));
    for (const char *id : {"1", "2", "3", "4"})
        queue(movie(QString::fromLatin1(id), QStringLiteral("Film")));
    // A 401 is final and sets no retry timer. A retryable failure would bring in automatic
    // retries, which reset the breaker.
    client->answerFailure(downloadEngineHttpFailure(401));
    clients.insert(QStringLiteral("srv"), client);

    engine->resumeQueuedDownloads(client);
    settle();
    for (const char *id : {"1", "2", "3"})
        EXPECT_EQ(status(keyOf(QString::fromLatin1(id))), toIndex(DownloadStatus::failed)) << id;
    EXPECT_EQ(status(keyOf(QStringLiteral("4"))), toIndex(DownloadStatus::queued));
    // Three calls for four entries: the fourth was never asked about, which is why it is still
    // queued and not failed.
    EXPECT_EQ(client->resolveCalls, 3);
    EXPECT_TRUE(
            test::logged(LogLevel::warning, QStringLiteral("Circuit breaker: 3 consecutive failures, pausing queue")));

    // Later starts stop at the breaker too, a manual retry's among them:
    // only a completion, an automatic retry or a lifted halt resets it.
    client->answers.clear();
    // The retry does put the item back in the queue, as its status below shows, but the runner
    // does not go on to resolve it. The call count stays at 3 although the client would now answer
    // with a URL.
    runTask(engine->retryDownload(keyOf(QStringLiteral("1")), client));
    settle();
    EXPECT_EQ(client->resolveCalls, 3);
    EXPECT_EQ(status(keyOf(QStringLiteral("1"))), toIndex(DownloadStatus::queued));
}

TEST_F(DownloadEngineTest, ACancellationDuringPreparationLeavesNothingBehind)
{
    const QString key = keyOf(QStringLiteral("7"));
    bool cancelled = false;
    // The hook cancels while the runner is waiting for the resolution, which then still arrives
    // with a valid URL. The engine must look again after the wait, or it would enqueue a cancelled
    // download. The hook captures locals by reference, which holds because queue() settles before
    // returning.
    client->beforeCall = [&](QString method) -> QCoro::Task<void> {
        // The flag limits the hook to one cancellation, should the resolution be asked for again.
        if (method == QLatin1String("resolveDownload") && !cancelled) {
            cancelled = true;
            co_await engine->cancelDownload(key);
        }
    };
    queue(movie(QStringLiteral("7"), QStringLiteral("Film")));

    // Shows that the hook really ran; without this the checks below could pass or fail for another
    // reason.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(status(key), toIndex(DownloadStatus::cancelled));
    EXPECT_TRUE(transfers.tasks.isEmpty());
    EXPECT_TRUE(callsStartingWith(QStringLiteral("enqueue")).isEmpty());
    EXPECT_FALSE(hasQueueEntry(key));
    // The per-key preparation context must go as well, or it would outlive the download it belongs
    // to.
    EXPECT_EQ(engine->state().contexts.count(key), 0u);
    EXPECT_TRUE(test::logged(QStringLiteral("Skipping enqueue for %1: cancelled during preparation").arg(key)));
}

TEST_F(DownloadEngineTest, ARetryDeletesTheOldFilesAndForgetsTheStoredVideo)
{
    const QString key = keyOf(QStringLiteral("7"));
    queue(movie(QStringLiteral("7"), QStringLiteral("Film")));
    const std::optional<TransferTask> task = taskOf(key);
    ASSERT_TRUE(task);
    // Builds the absolute path from the task's own directory and name, so the files created here
    // lie exactly where the transfer would have written them.
    const QString target =
            storage->baseAppDirectoryPath() + QLatin1Char('/') + task->directory + QLatin1Char('/') + task->filename;
    test::touch(target);
    test::touch(target + QStringLiteral(".part"));
    // Gives the row a stored path, relative to the app folder, to the file just created. Without
    // it the later check for an empty path would prove nothing.
    exec("UPDATE downloaded_media SET status = 4, video_file_path = 'downloads/Movies/Film (2017)/Film (2017).mkv' "
         "WHERE global_key = 'srv:7'");

    runTask(engine->retryDownload(key, client));
    settle();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    ASSERT_TRUE(record(key));
    EXPECT_EQ(record(key)->videoFilePath, std::nullopt) << "no record points at a file that is gone";
    EXPECT_TRUE(test::logged(LogLevel::info, QStringLiteral("Deleted stale video before re-download: ") + target));
    // The space after the word keeps the prefix from matching calls whose name merely begins with
    // it.
    EXPECT_TRUE(callsStartingWith(QStringLiteral("cancel ")).contains(QStringLiteral("cancel ") + task->taskId))
            << "the old task goes before the new one";
    // A different task id on the row shows that the retry enqueued a new transfer and did not keep
    // the old one.
    EXPECT_NE(record(key)->bgTaskId, task->taskId);
}

TEST_F(DownloadEngineTest, CellularIsRefusedOnlyWithWifiOnlyOnAndNoOtherLinkUp)
{
    using namespace connectivity;
    struct Case
    {
        QStringList links;
        bool blocked;
    };
    // A mobile link must be present and neither Wi-Fi nor ethernet may be up. An "other" link does
    // not lift the block, and an empty list does not cause one.
    const std::vector<Case> cases{
            {{mobile}, true}, {{mobile, wifi}, false}, {{mobile, ethernet}, false}, {{}, false},
            {{other}, false}, {{none}, false},         {{mobile, other}, true},
    };
    // Settings must be loaded before the write below; until then the engine's lookup returns null.
    // The first loop runs the same table with the setting still off, where no combination may
    // block.
    SettingsService &settings = loadSettings();
    for (const Case &c : cases)
        EXPECT_FALSE(engine->shouldBlockDownloadOnCellularWith(c.links))
                << "setting off: " << c.links.join(',').toStdString();
    runTask(settings.write(SettingsCatalogue::downloadOnWifiOnly, true));
    for (const Case &c : cases)
        EXPECT_EQ(engine->shouldBlockDownloadOnCellularWith(c.links), c.blocked) << c.links.join(',').toStdString();

    // The asynchronous variant asks the connectivity callback, which returns this list, or throws
    // once the flag below is set.
    links = QStringList{mobile};
    EXPECT_TRUE(runTask(engine->shouldBlockDownloadOnCellular()));
    connectivityFails = true;
    EXPECT_FALSE(runTask(engine->shouldBlockDownloadOnCellular())) << "an unanswered question blocks nothing";

    // The engine itself does not refuse: its tasks wait for Wi-Fi instead.
    queue(movie(QStringLiteral("7"), QStringLiteral("Film")));
    ASSERT_TRUE(taskOf(keyOf(QStringLiteral("7"))));
    // The connectivity callback still throws at this point, yet the task is created and bound to
    // Wi-Fi, so the setting alone decides this.
    EXPECT_TRUE(taskOf(keyOf(QStringLiteral("7")))->requiresWiFi);
}
