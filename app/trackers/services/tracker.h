#pragma once

#include "app/trackers/core/tracker_context.h"
#include "app/trackers/core/tracker_service.h"
#include "app/trackers/core/tracker_session.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The contract every tracker fulfils. One base interface, `Tracker`, and four
// role interfaces the coordinator picks trackers by:
//   RealtimeScrobbleTracker  takes live playback scrobbles (Simkl, Trakt, MDBList);
//   EpisodeHistoryTracker    keeps watched marks as history rows (the same three);
//   SeriesProgressTracker    keeps one list entry per series (MyAnimeList,
//                            AniList, both through AnimeListTrackerBase);
//   TrackerRatingSource      can read and write ratings (all five).
// The roles derive virtually from Tracker, so a tracker is one Tracker however
// many roles it takes, and `dynamic_cast` finds a role from a Tracker pointer.
//
// Operations that call a service report failure only by failing (the errors
// of app/trackers/core/tracker_errors.h, time-outs, transport errors);
// they never log and swallow it: the coordinator and the rating sheet decide.
// UI thread only.

namespace zorvan {

class PreferenceServices;
struct TrackerApiEnvironment;
class SettingsService;
struct TrackerRatingContext;

// The client a tracker holds for its current session. Every rebind makes a new
// one, so the object's identity is the tracker's binding identity: the
// coordinator keeps the one bound when a playback starts and compares it later
// ("account rebound").
class TrackerClient
{
public:
    virtual ~TrackerClient();
    // Closes what the client holds; it is not used afterwards.
    virtual void dispose() = 0;
};

// Tells a client's owner, once, that the service refused the session for
// good: the callback is taken out of `onInvalidated` before it runs, as the
// owner may let the client go (and the callback with it) from inside the call.
void tellSessionRefused(std::function<void()> &onInvalidated);

// How the coordinator throttles one tracker's scrobbles of a playback.
struct ScrobblePolicy
{
    // A repeated start within this time of the previous accepted one is not sent.
    std::chrono::milliseconds startWindow{0};
    // The least time between two accepted seeks; none: seeks are never sent.
    std::optional<std::chrono::milliseconds> seekInterval;

    friend bool operator==(const ScrobblePolicy &, const ScrobblePolicy &) = default;
};

// A rating operation asked of a tracker that cannot rate or read the item (no
// account, no match). Text form: "TrackerRatingUnavailableException(<message>)".
class TrackerRatingUnavailableException : public Error
{
public:
    explicit TrackerRatingUnavailableException(const QString &message) : Error(message) {}
    ZORVAN_ERROR_KIND(TrackerRatingUnavailableException)
    QString toString() const override;
};

class Tracker
{
public:
    virtual ~Tracker();

    virtual TrackerService service() const = 0;
    // The service's lower-case name ("mal", "anilist", "simkl", "trakt",
    // "mdblist"); log lines about one tracker begin with it and ": ".
    QString name() const { return enumName(service()); }

    // Reads the tracker's switches once; calls after the first share its run.
    virtual QCoro::Task<void> initialize() = 0;
    // Keeps the scrobble switch in memory (the settings screen writes the preference).
    virtual QCoro::Task<void> setEnabled(bool enabled) = 0;
    // Drops the client of the previous session (disposing it) and binds a new
    // one for `session`, or none. The client calls `onSessionUpdated` with the
    // refreshed session after a token refresh and `onInvalidated` once the
    // service has refused the session for good.
    virtual void rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                               std::function<void(const TrackerSession &)> onSessionUpdated) = 0;
    // The client bound now, or null; compared by identity (see TrackerClient).
    virtual std::shared_ptr<TrackerClient> trackerClient() const = 0;
    // Where the next clients are made; a tracker without API clients ignores it.
    virtual void setApiEnvironment(std::shared_ptr<const TrackerApiEnvironment> environment) { (void)environment; }

    // The tracker may be sent scrobbles now.
    virtual bool canReportPlayback() const = 0;
    // The tracker may be sent watched and unwatched writes now.
    virtual bool canWriteWatched() const = 0;
    // The tracker's library filter; `libraryKey` is a context's libraryGlobalKey.
    virtual bool shouldScrobbleForLibrary(const std::optional<QString> &libraryKey) const = 0;

    // `watchedAt` is the time a replayed write was first made.
    virtual QCoro::Task<void> markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt = std::nullopt) = 0;
    virtual QCoro::Task<void> markUnwatched(TrackerContext ctx) = 0;

    // The tracker needs the anime ids only the anime id mapping gives.
    virtual bool needsPallixMapping() const = 0;
};

class RealtimeScrobbleTracker : public virtual Tracker
{
public:
    virtual ScrobblePolicy scrobblePolicy() const = 0;
    // `progressPercent` is 0..100. A tracker may send nothing for a state it
    // has no call for (a seek on Simkl).
    virtual QCoro::Task<void> scrobble(TrackerContext ctx, TrackerScrobbleState state, double progressPercent) = 0;
    // After a stop the service accepted at the watched threshold: below 80 %
    // the tracker records the watch with an explicit watched write.
    virtual QCoro::Task<void> reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent) = 0;
};

class EpisodeHistoryTracker : public virtual Tracker
{
public:
    // The identity of the service's history row for the item ("imdb=…",
    // "tmdb=…", "tvdb=…"); none: the write can be neither coalesced nor queued.
    virtual std::optional<QString> historyRowIdentity(const TrackerContext &ctx) const = 0;
};

class SeriesProgressTracker : public virtual Tracker
{
public:
    // The id of the item's anime entry on this service.
    virtual std::optional<qint64> seriesEntryId(const TrackerContext &ctx) const = 0;
    // The episode count the list entry shows after this item: 1 for a movie,
    // else the context's anime progress, else its episode number.
    virtual int seriesProgress(const TrackerContext &ctx) const;
    // Deletes the anime entry from the user's list; nothing without a client
    // or an entry id.
    virtual QCoro::Task<void> removeFromList(TrackerContext ctx) = 0;
};

// The base of the two anime list trackers (MyAnimeList, AniList); the
// coordinator tells them by it when it derives coalesce keys and progress claims.
class AnimeListTrackerBase : public SeriesProgressTracker
{
public:
    // Forgets the list states read per anime (on every rebind).
    virtual void clearAnimeListTrackerCache() = 0;
};

class TrackerRatingSource : public virtual Tracker
{
public:
    // 1..10, or none when the user has not rated the item.
    virtual QCoro::Task<std::optional<int>> getRating(TrackerRatingContext target) = 0;
    // The score is clamped to 1..10.
    virtual QCoro::Task<void> rate(TrackerRatingContext target, int score) = 0;
    virtual QCoro::Task<void> clearRating(TrackerRatingContext target) = 0;
};

// The switches every tracker shares: the scrobble switch
// ("enable_<name>_scrobble", read once by initialize) and the library filter,
// both through the settings service.
class TrackerBase : public virtual Tracker
{
public:
    bool initialized() const { return m_initialized; }
    bool enabled() const { return m_enabled; }

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> setEnabled(bool enabled) override;
    // Every library is allowed until the settings have been loaded.
    bool shouldScrobbleForLibrary(const std::optional<QString> &libraryKey) const override;
    bool canReportPlayback() const override { return isEnabledWithSession(); }
    bool canWriteWatched() const override { return isEnabledWithSession(); }

    bool isEnabledWithSession() const { return m_enabled && hasActiveClient(); }
    virtual bool hasActiveClient() const = 0;

protected:
    explicit TrackerBase(PreferenceServices &preferences);
    ~TrackerBase() override;

    // The one read of the switches, once the settings have loaded: the scrobble
    // switch here; a tracker with more switches reads them after calling this.
    virtual void readSwitches(SettingsService &settings);

private:
    QCoro::Task<void> runInitialize();

    PreferenceServices *m_preferences;
    bool m_initialized = false;
    bool m_enabled = false;
    SharedFuture<void> m_initializing = SharedFuture<void>::completed();
    LifeGuard m_life;
};

// A tracker that holds a client per session.
class ClientBackedTracker : public TrackerBase
{
public:
    std::shared_ptr<TrackerClient> trackerClient() const override { return m_client; }
    bool hasActiveClient() const override { return bool(m_client); }
    void setApiEnvironment(std::shared_ptr<const TrackerApiEnvironment> environment) override
    {
        m_environment = std::move(environment);
    }
    // Null until the trackers provider (or a test) has set one.
    const std::shared_ptr<const TrackerApiEnvironment> &apiEnvironment() const { return m_environment; }

protected:
    using TrackerBase::TrackerBase;
    ~ClientBackedTracker() override;

    using ClientBuilder = std::function<std::shared_ptr<TrackerClient>(const TrackerSession &session)>;
    // Disposes the bound client, clears an anime list tracker's cached list
    // states, then binds `build(session)`, or none without a session.
    void rebindTrackerClient(const std::optional<TrackerSession> &session, const ClientBuilder &build);

    template <typename Client>
    std::shared_ptr<Client> boundClient() const
    {
        return std::static_pointer_cast<Client>(m_client);
    }

private:
    std::shared_ptr<TrackerClient> m_client;
    std::shared_ptr<const TrackerApiEnvironment> m_environment;
};

} // namespace zorvan
