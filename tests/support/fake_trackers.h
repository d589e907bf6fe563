#pragma once

#include "app/trackers/core/tracker_ids.h"
#include "app/trackers/services/tracker.h"
#include "app/utils/async/shared_future.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan::test {

// One call a fake tracker received, with what it carried.
struct FakeTrackerCall
{
    // "initialize", "setEnabled", "rebindSession", "markWatched",
    // "markUnwatched", "scrobble", "reconcileWatchedAfterStop",
    // "removeFromList", "getRating", "rate", "clearRating".
    QString operation;
    std::optional<TrackerContext> ctx;
    std::optional<TrackerScrobbleState> state;
    std::optional<double> percent;
    std::optional<QDateTime> watchedAt;
    std::optional<TrackerRatingContext> ratingTarget;
    std::optional<int> score;
    std::optional<bool> flag; // setEnabled's argument
    std::optional<TrackerSession> session; // rebindSession's argument
};

// The client a fake tracker binds: a new object on every rebind, so a test
// sees "account rebound" by identity. It keeps the session and the callbacks
// the tracker was given, so a test can play the service refusing the session
// (invalidate) or refreshing it (updateSession).
class FakeTrackerClient final : public TrackerClient
{
public:
    explicit FakeTrackerClient(std::optional<TrackerSession> session = std::nullopt,
                               std::function<void()> onInvalidated = {},
                               std::function<void(const TrackerSession &)> onSessionUpdated = {});

    const std::optional<TrackerSession> &session() const { return m_session; }
    bool disposed() const { return m_disposed; }
    void dispose() override { m_disposed = true; }

    // Calls the invalidation callback (when the tracker was given one).
    void invalidate();
    // Calls the session-updated callback with `session` (when given one).
    void updateSession(const TrackerSession &session);
    bool hasSessionUpdatedCallback() const { return bool(m_onSessionUpdated); }

private:
    std::optional<TrackerSession> m_session;
    std::function<void()> m_onInvalidated;
    std::function<void(const TrackerSession &)> m_onSessionUpdated;
    bool m_disposed = false;
};

// What the fakes share: the recorded calls, the switches and the scripted
// outcomes. A fake starts enabled with a bound client (no session), allowing
// every library, so it reports playback and writes watched marks until told
// otherwise.
//
// Scripted outcomes, per operation name (see FakeTrackerCall):
//   failNext(op, error)  the next call of op fails with error (queued in order);
//   failAlways(op, error) every call of op fails (none: succeed again);
//   hold(op)             calls of op wait until released (release: all held,
//                        releaseOne: the oldest), then end as scripted when
//                        they were made.
class FakeTrackerBase : public virtual Tracker
{
public:
    explicit FakeTrackerBase(TrackerService service);
    ~FakeTrackerBase() override;

    TrackerService service() const override { return m_service; }

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> setEnabled(bool enabled) override;
    void rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                       std::function<void(const TrackerSession &)> onSessionUpdated) override;
    std::shared_ptr<TrackerClient> trackerClient() const override { return m_client; }
    bool canReportPlayback() const override;
    bool canWriteWatched() const override;
    bool shouldScrobbleForLibrary(const std::optional<QString> &libraryKey) const override;
    QCoro::Task<void> markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt = std::nullopt) override;
    QCoro::Task<void> markUnwatched(TrackerContext ctx) override;
    bool needsPallixMapping() const override { return m_needsPallixMapping; }

    // ---- Switches -------------------------------------------------------------
    bool enabled() const { return m_enabled; }
    void setEnabledNow(bool enabled) { m_enabled = enabled; }
    // Overrides the rule "enabled and a client bound"; none restores it.
    void setCanReportPlayback(std::optional<bool> value) { m_canReport = value; }
    void setCanWriteWatched(std::optional<bool> value) { m_canWrite = value; }
    // Which library keys the tracker takes (every one by default).
    void setLibraryFilter(std::function<bool(const std::optional<QString> &)> filter);
    void setNeedsPallixMapping(bool value) { m_needsPallixMapping = value; }

    // ---- The client --------------------------------------------------------------
    std::shared_ptr<FakeTrackerClient> fakeClient() const { return m_client; }
    // Binds a new client object (the account rebound) without a rebind call.
    std::shared_ptr<FakeTrackerClient> replaceClient(std::optional<TrackerSession> session = std::nullopt);
    // Binds no client.
    void unbindClient() { m_client.reset(); }

    // ---- Recorded calls ------------------------------------------------------------
    const std::vector<FakeTrackerCall> &calls() const { return m_calls; }
    std::vector<FakeTrackerCall> callsOf(const QString &operation) const;
    int countOf(const QString &operation) const;
    void clearCalls() { m_calls.clear(); }
    // Called with each call as it is recorded (before it is scripted).
    void setOnCall(std::function<void(const FakeTrackerCall &)> onCall) { m_onCall = std::move(onCall); }

    // ---- Scripted outcomes -----------------------------------------------------------
    void failNext(const QString &operation, std::exception_ptr error);
    void failAlways(const QString &operation, std::exception_ptr error);
    template <typename E>
    void failNext(const QString &operation, E error)
    {
        failNext(operation, std::make_exception_ptr(std::move(error)));
    }
    template <typename E>
    void failAlways(const QString &operation, E error)
    {
        failAlways(operation, std::make_exception_ptr(std::move(error)));
    }
    void succeedAlways(const QString &operation) { failAlways(operation, std::exception_ptr()); }
    void hold(const QString &operation);
    // Releases every held call of the operation and stops holding new ones.
    void release(const QString &operation);
    // Releases the oldest held call; holding goes on.
    void releaseOne(const QString &operation);
    int heldCount(const QString &operation) const;

protected:
    // Records the call, then ends as scripted for its operation.
    QCoro::Task<void> perform(FakeTrackerCall call);

private:
    struct Script
    {
        std::deque<std::exception_ptr> nextFailures;
        std::exception_ptr failure;
        bool holding = false;
        std::deque<Promise<void>> held;
    };
    static QCoro::Task<void> settle(std::exception_ptr failure, std::optional<SharedFuture<void>> gate);

    TrackerService m_service;
    bool m_enabled = true;
    bool m_needsPallixMapping = false;
    std::optional<bool> m_canReport;
    std::optional<bool> m_canWrite;
    std::function<bool(const std::optional<QString> &)> m_libraryFilter;
    std::shared_ptr<FakeTrackerClient> m_client;
    std::vector<FakeTrackerCall> m_calls;
    std::function<void(const FakeTrackerCall &)> m_onCall;
    QHash<QString, Script> m_scripts;
};

// Ratings held in memory: getRating answers what rate stored (clamped to
// 1..10) until clearRating; all three record and follow the scripts.
class FakeRatingSource : public FakeTrackerBase, public TrackerRatingSource
{
public:
    QCoro::Task<std::optional<int>> getRating(TrackerRatingContext target) override;
    QCoro::Task<void> rate(TrackerRatingContext target, int score) override;
    QCoro::Task<void> clearRating(TrackerRatingContext target) override;

    std::optional<int> storedRating() const { return m_rating; }
    void setStoredRating(std::optional<int> rating) { m_rating = rating; }

protected:
    explicit FakeRatingSource(TrackerService service) : FakeTrackerBase(service) {}

private:
    std::optional<int> m_rating;
};

// A scrobbling, history-row tracker (the role of Simkl, Trakt and MDBList).
// Its policy defaults to the service's (Trakt and MDBList 30 s and 5 s, Simkl
// 20 s and no seeks); its row identity to trackerExternalRowIdentity of the
// ids (Simkl: else "simkl=<id>").
class FakeScrobbleTracker final : public FakeRatingSource, public RealtimeScrobbleTracker, public EpisodeHistoryTracker
{
public:
    explicit FakeScrobbleTracker(TrackerService service);

    ScrobblePolicy scrobblePolicy() const override { return m_policy; }
    QCoro::Task<void> scrobble(TrackerContext ctx, TrackerScrobbleState state, double progressPercent) override;
    QCoro::Task<void> reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent) override;
    std::optional<QString> historyRowIdentity(const TrackerContext &ctx) const override;

    void setScrobblePolicy(ScrobblePolicy policy) { m_policy = policy; }
    void setHistoryRowIdentity(std::function<std::optional<QString>(const TrackerContext &)> identity);
    // The states of the scrobbles received, in order.
    std::vector<TrackerScrobbleState> scrobbledStates() const;

private:
    ScrobblePolicy m_policy;
    std::function<std::optional<QString>(const TrackerContext &)> m_rowIdentity;
};

// An anime list tracker (the role of MyAnimeList and AniList): its entry id is
// the context's MyAnimeList or AniList id.
class FakeAnimeTracker final : public FakeRatingSource, public AnimeListTrackerBase
{
public:
    explicit FakeAnimeTracker(TrackerService service);

    std::optional<qint64> seriesEntryId(const TrackerContext &ctx) const override;
    QCoro::Task<void> removeFromList(TrackerContext ctx) override;
    void clearAnimeListTrackerCache() override { ++m_cacheClears; }

    int cacheClears() const { return m_cacheClears; }

private:
    int m_cacheClears = 0;
};

// The five fakes in the coordinator's order: mal, anilist, simkl, trakt, mdblist.
struct FakeTrackers
{
    FakeAnimeTracker mal{TrackerService::mal};
    FakeAnimeTracker anilist{TrackerService::anilist};
    FakeScrobbleTracker simkl{TrackerService::simkl};
    FakeScrobbleTracker trakt{TrackerService::trakt};
    FakeScrobbleTracker mdblist{TrackerService::mdblist};

    std::vector<Tracker *> all() { return {&mal, &anilist, &simkl, &trakt, &mdblist}; }
    FakeTrackerBase &byService(TrackerService service);
};

} // namespace zorvan::test
