/*
 * Drives a TrackerWriteQueue over real preferences from synchronous test code: the helpers build
 * items, hand them to the queue and block in runTask() until its coroutine ends. Items go in
 * through enqueue(), flush() passes them to a Replay that answers with a disposition, and load()
 * or stored() then shows what remains. Queue and store share the preferences behind prefs(), so a
 * test can seed a payload or break the file writer underneath the queue. A restart has to go
 * through restartQueue(), which keeps the two in step.
 */
#pragma once

#include "app/profiles/profile_scope.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/tracker_write_queue.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"

#include <memory>

namespace zorvan::test {

// A write queue over the preferences of a fresh data folder; restart() gives
// a new context and a new queue over the same folder, as the next start does.
class WriteQueueFixture : public PrefsFixture
{
protected:
    void SetUp() override
    {
        PrefsFixture::SetUp();
        // Cleared last, so messages from the base setup cannot satisfy a log expectation of the
        // test.
        MemoryLogOutput::clearLogs();
    }

    TrackerWriteQueue &queue() { return *m_queue; }
    // Looked up on each call, so that after a restart the tests reach the store of the new
    // context.
    std::shared_ptr<PreferenceStore> store() { return runTask(prefs().sharedCache()); }

    void restartQueue()
    {
        // The queue is built on prefs(), so the old one goes before the context is replaced and
        // the new one is built after it.
        m_queue.reset();
        restart();
        m_queue = std::make_unique<TrackerWriteQueue>(prefs());
    }

    static QString key(const QString &profileId, const QString &base) { return profileScopedPrefsKey(profileId, base); }
    std::optional<QString> stored(const QString &profileId, const QString &base)
    {
        return store()->getString(key(profileId, base));
    }

    // Every later write of the store file fails, as on a full disk.
    void failStoreWrites()
    {
        store()->setFileWriter([](const QString &, const QByteArray &) {
            throw PreferenceStoreError(QStringLiteral("could not write: No space left on device"));
        });
    }
    // An empty function stands for the store's own file writing.
    void restoreStoreWrites() { store()->setFileWriter({}); }

    // A Trakt watched write of a movie known by its IMDb id.
    static TrackerWriteQueueItem traktMovie(const QString &imdb, const QString &ratingKey = QStringLiteral("1"))
    {
        ExternalIds ids;
        ids.imdb = imdb;
        TrackerWriteQueueItem item;
        item.service = TrackerService::trakt;
        item.watched = true;
        item.ctx = TrackerContext::movie(std::nullopt, ids, QStringLiteral("srv:1"), ratingKey);
        // The key is optional and is dereferenced unchecked, so the ids must yield a row identity:
        // "tt1" gives "trakt|movie|imdb=tt1".
        item.coalesceKey = *trackerItemCoalesceKey(TrackerService::trakt, item.ctx, trackerExternalRowIdentity(ids));
        item.watchedAtIso = QStringLiteral("2026-12-30T20:15:00.000Z");
        return item;
    }

    // An AniList watched write of an episode of series `series` claiming `claim`.
    static TrackerWriteQueueItem anilistEpisode(qint64 series, int episode, std::optional<int> claim)
    {
        AnimeIds anime;
        anime.anilist = series;
        TrackerWriteQueueItem item;
        item.service = TrackerService::anilist;
        item.watched = true;
        item.ctx = TrackerContext::episode(anime, episode, ExternalIds(), QStringLiteral("srv:2"),
                                           QStringLiteral("e%1").arg(episode), 1, claim);
        // The key names the series and not the episode, so episodes 5 and 8 of series 21 compete
        // for one place in the queue.
        item.coalesceKey = trackerSeriesCoalesceKey(TrackerService::anilist, series);
        item.progressClaim = claim;
        item.watchedAtIso = QStringLiteral("2026-12-30T20:15:00.000Z");
        return item;
    }

    QList<TrackerWriteQueueItem> load(const QString &profileId = QStringLiteral("p1"))
    {
        return runTask(queue().load(profileId));
    }
    void enqueue(const TrackerWriteQueueItem &item, const QString &profileId = QStringLiteral("p1"))
    {
        runTask(queue().enqueue(profileId, item));
    }
    void flush(TrackerWriteQueue::Replay replay, const QString &profileId = QStringLiteral("p1"))
    {
        // A failed run rethrows here, which is what EXPECT_THROW around flush() relies on.
        runTask(awaitShared(queue().flush(profileId, std::move(replay))));
    }

    static TrackerWriteQueue::Replay answering(TrackerWriteDisposition disposition, QList<TrackerWriteQueueItem> *seen)
    {
        // The captures live in the closure, and `seen` is borrowed: the list must outlive the
        // flush.
        return [disposition, seen](TrackerWriteQueueItem item) -> QCoro::Task<TrackerWriteDisposition> {
            if (seen)
                seen->append(item);
            co_return disposition;
        };
    }

private:
    std::unique_ptr<TrackerWriteQueue> m_queue = std::make_unique<TrackerWriteQueue>(prefs());
};

inline QStringList queuedKeysOf(const QList<TrackerWriteQueueItem> &items)
{
    QStringList keys;
    for (const TrackerWriteQueueItem &item : items)
        keys.append(item.coalesceKey);
    return keys;
}

} // namespace zorvan::test
