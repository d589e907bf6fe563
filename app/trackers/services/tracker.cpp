/*
 * Holds the behaviour trackers share: reading the scrobble switch once, the library filter, and
 * replacing the client when the session changes. A concrete tracker's rebindSession hands a
 * builder to rebindTrackerClient, and whether a client is then bound, together with the switch,
 * decides if the tracker may report.
 */
#include "app/trackers/services/tracker.h"

#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/await_shared.h"

namespace zorvan {

TrackerClient::~TrackerClient() = default;

void tellSessionRefused(std::function<void()> &onInvalidated)
{
    if (const std::function<void()> tell = std::exchange(onInvalidated, {}))
        tell();
}

QString TrackerRatingUnavailableException::toString() const
{
    return QStringLiteral("TrackerRatingUnavailableException(%1)").arg(message());
}

Tracker::~Tracker() = default;

int SeriesProgressTracker::seriesProgress(const TrackerContext &ctx) const
{
    if (ctx.isMovie)
        return 1;
    // Anime progress wins over the episode number: episode 3 with a progress of 15 gives 15. With
    // neither, the result is 0.
    if (ctx.animeProgress)
        return *ctx.animeProgress;
    return ctx.episodeNumber.value_or(0);
}

TrackerBase::TrackerBase(PreferenceServices &preferences) : m_preferences(&preferences) {}

TrackerBase::~TrackerBase()
{
    m_life.end();
}

QCoro::Task<void> TrackerBase::initialize()
{
    // Set before any wait, so calls that overlap share the one read.
    if (!m_initialized) {
        // Says that the read has begun, not that it is done. It is not reset, so a failed read is
        // not tried again.
        m_initialized = true;
        m_initializing = share(runInitialize());
    }
    return awaitShared(m_initializing);
}

QCoro::Task<void> TrackerBase::runInitialize()
{
    auto loading = m_preferences->settings();
    const std::shared_ptr<SettingsService> settings = co_await m_life.guard(std::move(loading));
    if (settings)
        readSwitches(*settings);
}

void TrackerBase::readSwitches(SettingsService &settings)
{
    m_enabled = settings.read(SettingsCatalogue::scrobblePref(service()));
}

QCoro::Task<void> TrackerBase::setEnabled(bool enabled)
{
    m_enabled = enabled;
    co_return;
}

bool TrackerBase::shouldScrobbleForLibrary(const std::optional<QString> &libraryKey) const
{
    const std::shared_ptr<SettingsService> settings = m_preferences->settingsOrNull();
    if (!settings)
        return true;
    return settings->isLibraryAllowedForTracker(service(), libraryKey);
}

ClientBackedTracker::~ClientBackedTracker() = default;

void ClientBackedTracker::rebindTrackerClient(const std::optional<TrackerSession> &session, const ClientBuilder &build)
{
    // The member is emptied before dispose runs, so anything asking for the client meanwhile finds
    // none.
    if (std::shared_ptr<TrackerClient> previous = std::exchange(m_client, nullptr))
        previous->dispose();
    if (auto *anime = dynamic_cast<AnimeListTrackerBase *>(this))
        anime->clearAnimeListTrackerCache();
    // The builder may return null, which leaves the tracker without an active client.
    if (session)
        m_client = build(*session);
}

} // namespace zorvan
