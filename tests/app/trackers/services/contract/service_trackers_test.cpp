// The five trackers over the contract's shared behaviour: the switches, the
// library filter, the client binding, and what they do without an account.

#include "app/services/settings/settings_service.h"
#include "app/trackers/services/app_trackers.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

// Holds a set of the five trackers over preferences whose settings nobody has loaded yet. A test
// that needs stored settings calls settings() itself, and one that needs an account calls
// rebindSession, since neither happens here.
class ServiceTrackersTest : public PrefsFixture
{
protected:
    void SetUp() override
    {
        PrefsFixture::SetUp();
        // The log is static and outlives a single test, so it is emptied here to keep lines of an
        // earlier test out of the next one.
        MemoryLogOutput::clearLogs();
    }

    AppTrackers &trackers() { return *m_trackers; }

    // Derives both tokens from `token`: "one" gives the access token "one" and the refresh token
    // "refresh-one". Equal arguments give equal sessions, which the rebind test relies on to bind
    // the same session twice.
    static TrackerSession session(TrackerService service, const QString &token)
    {
        TrackerSession s;
        s.service = service;
        s.accessToken = token;
        s.refreshToken = QStringLiteral("refresh-") + token;
        s.expiresAt = 4'000'000'000;
        s.createdAt = 1'700'000'000;
        return s;
    }

    // Runs the task to its failure and hands back a copy of the error if it is an E, otherwise an
    // empty optional. E stands first because it must be named at the call, while T is deduced from
    // the task. The copy lets the error be read after the exception pointer is gone.
    template <typename E, typename T>
    static std::optional<E> failureAs(QCoro::Task<T> &&task)
    {
        const std::exception_ptr error = failureOf(std::move(task));
        std::optional<E> found;
        visitError<E>(error, [&](const E &e) { found = e; });
        return found;
    }

private:
    // Initialised while the fixture is constructed, after the PrefsFixture base but before SetUp
    // runs, so prefs() has to be usable by then.
    std::unique_ptr<AppTrackers> m_trackers = std::make_unique<AppTrackers>(prefs());
};

// The ids are told apart by position alone, and `{}` leaves one unset: trackerIdsOf({}, {}, "3")
// sets tvdb and nothing else.
ExternalIds trackerIdsOf(std::optional<QString> imdb, std::optional<QString> tmdb, std::optional<QString> tvdb,
                         std::optional<QString> anidb = std::nullopt)
{
    ExternalIds ids;
    ids.imdb = std::move(imdb);
    ids.tmdb = std::move(tmdb);
    ids.tvdb = std::move(tvdb);
    ids.anidb = std::move(anidb);
    return ids;
}

// Pins the order of all() and which interfaces each tracker implements. Callers find a role with
// dynamic_cast, so adding or removing a base class of a tracker changes behaviour and shows up
// here.
TEST_F(ServiceTrackersTest, NamesOrderAndRolesOfTheFive)
{
    std::vector<QString> names;
    for (Tracker *tracker : trackers().all())
        names.push_back(tracker->name());
    EXPECT_EQ(names, (std::vector<QString>{"mal", "anilist", "simkl", "trakt", "mdblist"}));
    for (TrackerService service : allTrackerServices) {
        Tracker &tracker = trackers().byService(service);
        EXPECT_EQ(tracker.service(), service);
        // The two anime lists need the anime mapping and have neither live scrobbling nor episode
        // history; for the other three it is the reverse. Rating is the one role here that all
        // five share.
        const bool anime = service == TrackerService::mal || service == TrackerService::anilist;
        EXPECT_EQ(dynamic_cast<AnimeListTrackerBase *>(&tracker) != nullptr, anime) << tracker.name().toStdString();
        EXPECT_EQ(dynamic_cast<RealtimeScrobbleTracker *>(&tracker) != nullptr, !anime) << tracker.name().toStdString();
        EXPECT_EQ(dynamic_cast<EpisodeHistoryTracker *>(&tracker) != nullptr, !anime) << tracker.name().toStdString();
        EXPECT_NE(dynamic_cast<TrackerRatingSource *>(&tracker), nullptr) << tracker.name().toStdString();
        EXPECT_EQ(tracker.needsPallixMapping(), anime) << tracker.name().toStdString();
    }
    using std::chrono::seconds;
    EXPECT_EQ(trackers().trakt().scrobblePolicy(), (ScrobblePolicy{seconds(30), seconds(5)}));
    // An empty second member means that seeks are not reported at all, not that they are
    // unlimited. The first member is the window in which a repeated start is held back.
    EXPECT_EQ(trackers().simkl().scrobblePolicy(), (ScrobblePolicy{seconds(20), std::nullopt}));
    EXPECT_TRUE(trackers().mdblist().scrobblePolicy().seekInterval.has_value());
}

TEST_F(ServiceTrackersTest, EveryLibraryIsAllowedUntilTheSettingsHaveLoaded)
{
    // Guards the premise of the test: if something had loaded the settings already, the checks
    // below would exercise the stored filter instead of the answer given without one.
    EXPECT_EQ(prefs().settingsOrNull(), nullptr);
    for (Tracker *tracker : trackers().all()) {
        EXPECT_TRUE(tracker->shouldScrobbleForLibrary(QStringLiteral("srv:1")));
        // Even a missing library key is let through at this stage, though a loaded whitelist would
        // refuse it.
        EXPECT_TRUE(tracker->shouldScrobbleForLibrary(std::nullopt));
    }
}

TEST_F(ServiceTrackersTest, TheLibraryFilterOfEachModeWithAndWithoutALibraryKey)
{
    // Loads the settings, so from here on the filter has stored values to go by.
    const std::shared_ptr<SettingsService> s = settings();
    struct Case
    {
        TrackerLibraryFilterMode mode;
        QStringList ids;
        std::optional<QString> library;
        bool allowed;
    };
    const QStringList one{QStringLiteral("srv:1")};
    // A missing library key counts against the library as soon as the filter could matter. An
    // empty blacklist still allows it, but a blacklist holding "srv:1" refuses it, because the
    // unknown library might be the blocked one. A whitelist refuses whatever it does not name, so
    // an empty whitelist allows nothing.
    const Case cases[] = {
            {TrackerLibraryFilterMode::blacklist, {}, QStringLiteral("srv:1"), true},
            {TrackerLibraryFilterMode::blacklist, one, QStringLiteral("srv:1"), false},
            {TrackerLibraryFilterMode::blacklist, one, QStringLiteral("srv:2"), true},
            {TrackerLibraryFilterMode::blacklist, {}, std::nullopt, true},
            {TrackerLibraryFilterMode::blacklist, one, std::nullopt, false},
            {TrackerLibraryFilterMode::whitelist, one, QStringLiteral("srv:1"), true},
            {TrackerLibraryFilterMode::whitelist, one, QStringLiteral("srv:2"), false},
            {TrackerLibraryFilterMode::whitelist, one, std::nullopt, false},
            {TrackerLibraryFilterMode::whitelist, {}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        // Mode and ids are both written for each case, so no case inherits half of the one before.
        // The tracker is not initialised again in between: the filter follows the stored settings
        // at each call, unlike the switches, which are read once.
        runTask(s->write(SettingsCatalogue::trackerFilterModePref(TrackerService::simkl), c.mode));
        runTask(s->write(SettingsCatalogue::trackerFilterIdsPref(TrackerService::simkl), c.ids));
        EXPECT_EQ(trackers().simkl().shouldScrobbleForLibrary(c.library), c.allowed)
                << enumName(c.mode).toStdString() << " " << c.ids.join(',').toStdString() << " "
                << c.library.value_or(QStringLiteral("none")).toStdString();
        // Each tracker has a filter of its own.
        EXPECT_TRUE(trackers().trakt().shouldScrobbleForLibrary(QStringLiteral("srv:1")));
    }
}

TEST_F(ServiceTrackersTest, InitializeReadsTheSwitchesOnceAlsoWhenCalledTwiceAtOnce)
{
    // Both switches are stored as off, so that the values seen later can be told from a default of
    // on.
    runTask(settings()->write(SettingsCatalogue::scrobblePref(TrackerService::simkl), false));
    runTask(settings()->write(SettingsCatalogue::enableTraktWatchedSync, false));
    restart(); // the settings are not loaded when the calls begin
    AppTrackers fresh(prefs());

    // Both calls are started and kept before either is awaited, so they overlap. initialized() is
    // true already at this point, so it must not be taken as proof that the switches have been
    // read.
    auto first = fresh.simkl().initialize();
    auto second = fresh.simkl().initialize();
    EXPECT_TRUE(fresh.simkl().initialized());
    // The second call is awaited first on purpose. If it returned early because an initialisation
    // had begun, enabled() could still show the value from before the read.
    runTask(std::move(second));
    EXPECT_FALSE(fresh.simkl().enabled()); // the second call waited for the one read
    runTask(std::move(first));

    // The stored value is now on, yet another initialize() leaves the tracker off, because the
    // switches are not read a second time. A later change has to reach the tracker through
    // setEnabled.
    runTask(settings()->write(SettingsCatalogue::scrobblePref(TrackerService::simkl), true));
    runTask(fresh.simkl().initialize());
    EXPECT_FALSE(fresh.simkl().enabled());

    runTask(fresh.trakt().initialize());
    EXPECT_TRUE(fresh.trakt().enabled()); // the default
    EXPECT_FALSE(fresh.trakt().watchedSyncEnabled());
    fresh.trakt().setWatchedSyncEnabled(true);
    EXPECT_TRUE(fresh.trakt().watchedSyncEnabled());

    // The switch changes in memory only.
    runTask(fresh.simkl().setEnabled(true));
    EXPECT_TRUE(fresh.simkl().enabled());
    runTask(fresh.trakt().setEnabled(false));
    EXPECT_FALSE(fresh.trakt().enabled());
    // Trakt is off in memory while its stored preference still reads on, so whoever changes the
    // switch must also write the setting. Simkl could not show this, as its preference was set to
    // on above.
    EXPECT_TRUE(settings()->read(SettingsCatalogue::scrobblePref(TrackerService::trakt)));
}

TEST_F(ServiceTrackersTest, EachRebindBindsANewClientAndARebindToNoneLeavesNone)
{
    // Binding makes a client and sends nothing, so the published hosts do.
    const auto environment = std::make_shared<const TrackerApiEnvironment>(
            TrackerApiEnvironment{.deployment = TrackerDeployment(), .makeClient = [] {
                                      return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr));
                                  }});
    for (Tracker *tracker : trackers().all()) {
        runTask(tracker->initialize());
        // The environment has to be in place before rebindSession, which makes the client from it.
        // Setting it binds nothing by itself, as the hasActiveClient() check shows.
        tracker->setApiEnvironment(environment);
        // A cast to a reference throws std::bad_cast instead of giving null, so a tracker that is
        // not a TrackerBase fails the test here.
        auto &base = dynamic_cast<TrackerBase &>(*tracker);
        EXPECT_FALSE(base.hasActiveClient());

        tracker->rebindSession(
                session(tracker->service(), QStringLiteral("one")), [] {}, [](const TrackerSession &) {});
        // Holding this pointer keeps the first client alive across the next rebind. Its address
        // cannot be reused then, so the comparison with the second client is a true test of
        // identity.
        const std::shared_ptr<TrackerClient> first = tracker->trackerClient();
        ASSERT_NE(first, nullptr) << tracker->name().toStdString();
        EXPECT_TRUE(base.isEnabledWithSession());

        tracker->rebindSession(
                session(tracker->service(), QStringLiteral("one")), [] {}, [](const TrackerSession &) {});
        const std::shared_ptr<TrackerClient> second = tracker->trackerClient();
        EXPECT_NE(second, first) << tracker->name().toStdString(); // the same session still makes a new binding

        // Rebinding to no session drops the client, and with it the ability to write watched marks
        // and to report playback, although the switch itself has not been touched.
        tracker->rebindSession(
                std::nullopt, [] {}, [](const TrackerSession &) {});
        EXPECT_EQ(tracker->trackerClient(), nullptr);
        EXPECT_FALSE(base.hasActiveClient());
        EXPECT_FALSE(tracker->canWriteWatched());
        EXPECT_FALSE(tracker->canReportPlayback());
    }
}

TEST_F(ServiceTrackersTest, WithoutAnAccountNothingIsSentAndNoRatingIsReadOrWritten)
{
    const TrackerContext movie = TrackerContext::movie(std::nullopt, trackerIdsOf(QStringLiteral("tt1"), {}, {}),
                                                       std::nullopt, QStringLiteral("1"));
    AnimeIds anime;
    anime.mal = 5;
    anime.anilist = 5;
    // Carries anime ids, unlike `movie`, so that removeFromList is not stopped merely by having no
    // entry to name.
    const TrackerContext animeMovie = TrackerContext::movie(anime, {}, {}, QStringLiteral("1"));
    const std::pair<TrackerService, QString> labels[] = {
            {TrackerService::mal, QStringLiteral("MAL")},         {TrackerService::anilist, QStringLiteral("AniList")},
            {TrackerService::simkl, QStringLiteral("Simkl")},     {TrackerService::trakt, QStringLiteral("Trakt")},
            {TrackerService::mdblist, QStringLiteral("MDBList")},
    };
    for (const auto &[service, label] : labels) {
        SCOPED_TRACE(label.toStdString());
        Tracker &tracker = trackers().byService(service);
        // The switches are read but no session is bound, so what follows depends on the account
        // and not on an unfinished initialisation.
        runTask(tracker.initialize());
        EXPECT_FALSE(tracker.canReportPlayback());
        EXPECT_FALSE(tracker.canWriteWatched());
        // A null exception pointer converts to false, so these lines expect the calls to end
        // quietly: without an account a write is a no-op and not an error.
        EXPECT_FALSE(failureOf(tracker.markWatched(movie)));
        EXPECT_FALSE(failureOf(tracker.markUnwatched(movie)));
        if (auto *live = dynamic_cast<RealtimeScrobbleTracker *>(&tracker)) {
            EXPECT_FALSE(failureOf(live->scrobble(movie, TrackerScrobbleState::start, 0)));
            EXPECT_FALSE(failureOf(live->reconcileWatchedAfterStop(movie, 42.5)));
        }
        if (auto *list = dynamic_cast<SeriesProgressTracker *>(&tracker)) {
            EXPECT_FALSE(failureOf(list->removeFromList(animeMovie)));
        }

        auto &rater = dynamic_cast<TrackerRatingSource &>(tracker);
        TrackerRatingContext target;
        target.ids.external = movie.external;
        target.ids.anime = anime;
        // Ratings behave differently from the writes above and throw, so a caller has to handle
        // the failure. The text carries the display label and not name(): AniList gives
        // "TrackerRatingUnavailableException(AniList)", not "anilist".
        const auto unavailable = failureAs<TrackerRatingUnavailableException>(rater.getRating(target));
        ASSERT_TRUE(unavailable);
        EXPECT_EQ(unavailable->toString(), QStringLiteral("TrackerRatingUnavailableException(%1)").arg(label));
        EXPECT_TRUE(failureAs<TrackerRatingUnavailableException>(rater.rate(target, 7)));
        EXPECT_TRUE(failureAs<TrackerRatingUnavailableException>(rater.clearRating(target)));
    }
}

TEST_F(ServiceTrackersTest, SeriesProgressEntryIdsAndHistoryRows)
{
    AnimeIds anime;
    anime.mal = 1535;
    // The separator makes this 15350, ten times the mal id, so a tracker that picked the wrong id
    // would be noticed.
    anime.anilist = 1535'0;
    anime.simkl = 39'687;
    struct ProgressCase
    {
        TrackerContext ctx;
        int progress;
    };
    // A movie counts as progress 1. For an episode the anime progress wins over the episode
    // number, so 27 is reported and not 3; without it the episode number 3 is used.
    const ProgressCase progress[] = {
            {TrackerContext::movie(anime, {}, {}, QStringLiteral("m")), 1},
            {TrackerContext::episode(anime, 3, {}, {}, QStringLiteral("e"), 1, 27), 27},
            {TrackerContext::episode(anime, 3, {}, {}, QStringLiteral("e"), 1), 3},
    };
    for (const ProgressCase &c : progress) {
        EXPECT_EQ(trackers().mal().seriesProgress(c.ctx), c.progress);
        EXPECT_EQ(trackers().anilist().seriesProgress(c.ctx), c.progress);
    }
    const TrackerContext withAnime = TrackerContext::episode(anime, 3, {}, {}, QStringLiteral("e"), 1);
    EXPECT_EQ(trackers().mal().seriesEntryId(withAnime), 1535);
    EXPECT_EQ(trackers().anilist().seriesEntryId(withAnime), 15350);
    EXPECT_EQ(trackers().mal().seriesEntryId(TrackerContext::movie({}, {}, {}, QStringLiteral("m"))), std::nullopt);

    struct RowCase
    {
        ExternalIds ids;
        std::optional<QString> trakt;
        std::optional<QString> simkl;
    };
    // The first id present decides, in the order imdb, tmdb, tvdb, and the later ones are ignored.
    // With only an anidb id Trakt and MDBList have no identity, while Simkl falls back to the
    // simkl id of the anime ids, 39687.
    const RowCase rows[] = {
            {trackerIdsOf(QStringLiteral("tt1"), QStringLiteral("2"), QStringLiteral("3")), QStringLiteral("imdb=tt1"),
             QStringLiteral("imdb=tt1")},
            {trackerIdsOf({}, QStringLiteral("2"), QStringLiteral("3")), QStringLiteral("tmdb=2"),
             QStringLiteral("tmdb=2")},
            {trackerIdsOf({}, {}, QStringLiteral("3")), QStringLiteral("tvdb=3"), QStringLiteral("tvdb=3")},
            {trackerIdsOf({}, {}, {}, QStringLiteral("23")), std::nullopt, QStringLiteral("simkl=39687")},
    };
    for (const RowCase &c : rows) {
        const TrackerContext ctx = TrackerContext::episode(anime, 3, c.ids, {}, QStringLiteral("e"), 1);
        EXPECT_EQ(trackers().trakt().historyRowIdentity(ctx), c.trakt);
        EXPECT_EQ(trackers().mdblist().historyRowIdentity(ctx), c.trakt);
        EXPECT_EQ(trackers().simkl().historyRowIdentity(ctx), c.simkl);
    }
    // The same anidb id but no anime ids: Simkl has no identity either, which shows that the
    // fallback above came from the anime ids and not from anidb.
    const TrackerContext bare =
            TrackerContext::movie({}, trackerIdsOf({}, {}, {}, QStringLiteral("23")), {}, QStringLiteral("m"));
    EXPECT_EQ(trackers().simkl().historyRowIdentity(bare), std::nullopt);
}

} // namespace
} // namespace zorvan::test
