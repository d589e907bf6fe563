/*
 * Drives RatingBottomSheetState directly, with no scene loaded, against a recording media server,
 * scripted trackers and a clock the tests move by hand. A test prepares the fakes, opens a sheet
 * through the fixture, changes ratings, moves the clock and then reads what the server, the
 * trackers and the host callbacks received. Steps and drags wait 600 ms before they save, while
 * the submit calls save at once, so much of the checking is about how many writes go out and when.
 * Failures, holds and tracker sources must be set before the action that is to meet them.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/trackers/services/tracker.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/widgets/sheets/rating_bottom_sheet.h"
#include "tests/app/widgets/sheets/fake_rating_sheet_trackers.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/fake_trackers.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// A server that keeps the ratings and favourite flags it was sent, and can
// hold its writes open until the test lets them go.
class RatingServer : public test::FakeMediaServerClientT<>
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;

    QCoro::Task<void> rate(MediaItem item, double rating) override
    {
        // Recorded ahead of the base call, so a write that the base then fails still counts as
        // sent. Tests rely on this to see what a failed save tried to write.
        ratings << rating;
        co_await FakeMediaServerClientT::rate(std::move(item), rating);
        // The gate comes after the base call, so it delays the end of a write and not its arrival:
        // the value is already in the list while the caller still waits. The future is copied for
        // the wait, so it does not depend on the member staying set.
        if (gate)
            co_await SharedFuture<void>(*gate);
    }
    QCoro::Task<void> setFavorite(MediaItem item, bool favorite) override
    {
        // Favourite writes are recorded in the same way but never wait on the gate.
        favorites << favorite;
        co_await FakeMediaServerClientT::setFavorite(std::move(item), favorite);
    }

    QList<double> ratings;
    QList<bool> favorites;
    // Empty means that rating writes finish without waiting. It is read when a write gets that
    // far, so it has to be set before the save starts.
    std::optional<SharedFuture<void>> gate;
};

using test::FakeSheetTrackers;

// Holds the fakes and the lists that the sheet's callbacks fill. The lists belong to the fixture
// and not to the sheet, so they can still be written and read after a test has destroyed its
// sheet.
class RatingBottomSheetTest : public ::testing::Test
{
protected:
    const i18n::Translations &texts() const { return locale.currentTranslations(); }

    RatingTrackerSource source(test::FakeRatingSource &tracker, const char *label,
                               std::optional<QString> username = std::nullopt)
    {
        // The fake's own name must also be the name of a CatalogSourceId, because the lookup
        // result is dereferenced unchecked. The source is a plain pointer to the fake, which the
        // fixture keeps alive for the whole test.
        return RatingTrackerSource{.service = tracker.service(),
                                   .label = QString::fromLatin1(label),
                                   .username = std::move(username),
                                   .connectedText = u"Connected"_s,
                                   .catalogSourceId = *enumFromName<CatalogSourceId>(tracker.name()),
                                   .source = &tracker};
    }

    std::unique_ptr<RatingBottomSheetState> open(MediaItem item, std::shared_ptr<MediaServerClient> client)
    {
        // The callbacks capture the fixture, so a save that ends after the sheet is gone still has
        // somewhere valid to report to.
        RatingBottomSheetState::Callbacks callbacks{
                .onRatingChanged = [this](double rating) { ratingsHeard << rating; },
                .onFavoriteChanged = [this](bool favorite) { favoritesHeard << favorite; },
                .showError = [this](const QString &text) { errorsShown << text; }};
        auto sheet = std::make_unique<RatingBottomSheetState>(texts(), std::move(item), std::move(client),
                                                              std::move(callbacks), trackers);
        // Lets the tracker loads begun on opening run to their end, so callers get a sheet with
        // scores and load errors already in place. Anything the load should see must be scripted
        // before this method is called.
        test::drainEvents();
        return sheet;
    }

    // The defaults give a Plex film rated 7, which is where the step arithmetic in the tests
    // starts: one step up is 8, three are 10.
    MediaItem movie(MediaBackend backend = MediaBackend::plex, std::optional<double> userRating = 7.0)
    {
        return MediaItem::create(backend, u"m1"_s, MediaKind::movie,
                                 {.title = u"Film"_s, .userRating = userRating, .isFavorite = false});
    }

    void advance(qint64 ms)
    {
        // The clock moves first, so that timers now due can fire, and the drain then carries the
        // saves they start through to the end. Without the drain a test would read the lists too
        // early.
        clock.advance(ms);
        test::drainEvents();
    }

    i18n::LocaleSettings locale;
    // Declared before the scoped clock, which takes a reference to it: members are built in this
    // order and destroyed in reverse, so the reference stays valid throughout.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    test::FakeTrackers fakes;
    // Handed to each sheet as it opens. Tests may replace or reset it to give the next sheet other
    // trackers, or none.
    std::shared_ptr<FakeSheetTrackers> trackers = std::make_shared<FakeSheetTrackers>();
    std::shared_ptr<RatingServer> plex = std::make_shared<RatingServer>(u"srv"_s, MediaBackend::plex);
    // What the host was told, which can differ from what the server was sent: a cleared rating
    // goes to the server as -1 but is heard here as 0.
    QList<double> ratingsHeard;
    QList<bool> favoritesHeard;
    QStringList errorsShown;
};

TEST_F(RatingBottomSheetTest, TheServerRowFollowsTheServersCapabilities)
{
    struct Case
    {
        const char *name;
        MediaBackend backend;
        std::optional<double> userRating;
        bool noCapabilities;
        bool shown;
        bool stars;
        int units;
        const char *subtitle;
    };
    // The units are whole stars on a ten-step scale: 8.4 shows as 8, while a missing or negative
    // rating shows as 0. The last case hides the row yet keeps its 7 units, so visibility and
    // value are separate questions.
    const Case cases[] = {
            {"plex rated 7", MediaBackend::plex, 7.0, false, true, true, 7, "Plex - Den"},
            {"plex rated 8.4", MediaBackend::plex, 8.4, false, true, true, 8, "Plex - Den"},
            {"plex unrated", MediaBackend::plex, std::nullopt, false, true, true, 0, "Plex - Den"},
            {"plex negative", MediaBackend::plex, -1.0, false, true, true, 0, "Plex - Den"},
            {"jellyfin", MediaBackend::jellyfin, 7.0, false, true, false, 7, "Jellyfin - Den"},
            {"emby", MediaBackend::emby, std::nullopt, false, true, false, 0, "Emby - Den"},
            {"neither", MediaBackend::plex, 7.0, true, false, false, 7, "Plex - Den"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own client, so capabilities switched off for one cannot leak into the
        // next. They are changed before the sheet opens.
        auto client = std::make_shared<RatingServer>(u"S"_s, c.backend);
        client->name = u"Den"_s;
        if (c.noCapabilities) {
            client->caps.supportsRating = false;
            client->caps.supportsFavorites = false;
        }
        auto sheet = open(movie(c.backend, c.userRating), client);
        EXPECT_EQ(sheet->showsServerRow(), c.shown);
        EXPECT_EQ(sheet->usesStars(), c.stars);
        EXPECT_EQ(sheet->serverStarUnits(), c.units);
        EXPECT_EQ(sheet->serverSubtitle(), QString::fromLatin1(c.subtitle));
        EXPECT_EQ(sheet->favoriteLabel(), u"Favorite"_s);
    }
    // Without a client there is no server row; the server name falls back to the item's.
    auto none = open(movie(), nullptr);
    EXPECT_FALSE(none->showsServerRow());
    // With the client's name empty the subtitle takes the item's server name, and with neither
    // present it ends in Unknown.
    plex->name.clear();
    EXPECT_EQ(open(movie().copyWith({.serverName = u"Attic"_s}), plex)->serverSubtitle(), u"Plex - Attic"_s);
    EXPECT_EQ(open(movie(), plex)->serverSubtitle(), u"Plex - Unknown"_s);
}

TEST_F(RatingBottomSheetTest, QuickServerStepsSaveOnceWithTheFinalValue)
{
    auto sheet = open(movie(), plex);
    ASSERT_EQ(sheet->serverStarUnits(), 7);
    // The presses come at 0, 150 and 300 ms and the loop leaves the clock at 450. Each gap is
    // shorter than the 600 ms delay, so every press restarts the wait and the save falls due at
    // 900, not at 600.
    for (int i = 0; i < 3; ++i) {
        sheet->stepServerStars(1);
        advance(150);
    }
    EXPECT_EQ(sheet->serverStarUnits(), 10);
    EXPECT_TRUE(plex->ratings.isEmpty());
    advance(449); // 599 ms after the last press
    EXPECT_TRUE(plex->ratings.isEmpty());
    advance(1);
    EXPECT_EQ(plex->ratings, QList<double>{10});
    EXPECT_EQ(ratingsHeard, QList<double>{10});
    EXPECT_EQ(sheet->serverRating(), 10);
    EXPECT_EQ(sheet->statusOf(RatingBottomSheetState::serverKey),
              (RatingBottomSheetState::SectionStatus{u"Saved"_s, false}));
    EXPECT_FALSE(sheet->serverBusy());
    advance(5000);
    EXPECT_EQ(plex->ratings.size(), 1) << "the timer fired once";

    // Stepping past the end changes nothing and schedules nothing.
    sheet->stepServerStars(1);
    EXPECT_FALSE(sheet->hasPendingAutoSave(RatingBottomSheetState::serverKey));
    // A local change clears the status.
    sheet->stepServerStars(-1);
    // This step goes from 10 to 9 and leaves an auto-save pending, which the submit below has to
    // replace. Were it left running, the 1000 ms advance would bring a third write.
    EXPECT_FALSE(sheet->statusOf(RatingBottomSheetState::serverKey));
    // Select saves at once and cancels the pending auto-save.
    sheet->submitServerStars();
    test::drainEvents();
    EXPECT_EQ(plex->ratings, (QList<double>{10, 9}));
    advance(1000);
    EXPECT_EQ(plex->ratings.size(), 2);
}

TEST_F(RatingBottomSheetTest, ReleasingTheServerStarsAtZeroClearsTheRating)
{
    auto sheet = open(movie(), plex);
    // Mimics a drag to the far left followed by the release: the first call changes the value and
    // schedules a save, the second saves without waiting.
    sheet->setServerStarUnits(0);
    sheet->submitServerStarUnits(0);
    test::drainEvents();
    EXPECT_EQ(plex->ratings, QList<double>{-1});
    EXPECT_EQ(ratingsHeard, QList<double>{0});
    EXPECT_EQ(sheet->serverStarUnits(), 0);
    advance(1000);
    EXPECT_EQ(plex->ratings.size(), 1) << "the release replaced the pending auto-save";
}

TEST_F(RatingBottomSheetTest, TheFavouritePillTogglesAndAutoSaves)
{
    auto jellyfin = std::make_shared<RatingServer>(u"jf"_s, MediaBackend::jellyfin);
    auto sheet = open(movie(MediaBackend::jellyfin), jellyfin);
    sheet->setServerFavorite(false); // already not a favourite
    EXPECT_FALSE(sheet->hasPendingAutoSave(RatingBottomSheetState::serverKey));
    // A real change of the flag is scheduled like a star step, so it reaches the server after 600
    // ms. The toggle further down needs no clock movement, because it saves at once.
    sheet->setServerFavorite(true);
    EXPECT_EQ(sheet->favoriteLabel(), u"Favorited"_s);
    advance(600);
    EXPECT_EQ(jellyfin->favorites, QList<bool>{true});
    sheet->toggleServerFavorite();
    test::drainEvents();
    EXPECT_EQ(jellyfin->favorites, (QList<bool>{true, false}));
    EXPECT_EQ(favoritesHeard, (QList<bool>{true, false}));
    // Star keys do nothing on a favourite row, and the pill nothing on a star row.
    sheet->stepServerStars(1);
    EXPECT_TRUE(jellyfin->ratings.isEmpty());
    auto stars = open(movie(), plex);
    stars->setServerFavorite(true);
    stars->toggleServerFavorite();
    advance(1000);
    EXPECT_TRUE(plex->favorites.isEmpty());
}

TEST_F(RatingBottomSheetTest, AFailedServerSaveShowsTheErrorInTheRowAndASnackBar)
{
    // The fake looks failures up by method name, so this one hits the rating write that the
    // auto-save makes.
    plex->failures.insert(u"rate"_s, std::make_exception_ptr(StateError(u"server down"_s)));
    auto sheet = open(movie(), plex);
    sheet->stepServerStars(-1);
    advance(600);
    EXPECT_EQ(sheet->statusOf(RatingBottomSheetState::serverKey),
              (RatingBottomSheetState::SectionStatus{u"Couldn't update rating"_s, true}));
    EXPECT_EQ(errorsShown, QStringList{u"Couldn't update rating"_s});
    // The host hears of a rating only after the server has accepted it, so a failed write must
    // leave this list empty.
    EXPECT_TRUE(ratingsHeard.isEmpty());
    EXPECT_TRUE(test::logged(LogLevel::warning, u"Failed to update rating"_s));
    // The busy mark has to be lifted on failure too, or the row would refuse further input.
    EXPECT_FALSE(sheet->serverBusy());
}

TEST_F(RatingBottomSheetTest, ClosingSoonAfterAChangeStillSaves)
{
    fakes.trakt.setStoredRating(6);
    trackers->sources = {source(fakes.trakt, "Trakt")};
    auto sheet = open(movie(), plex);
    sheet->stepServerStars(1);
    sheet->stepTrackerScore(u"trakt"_s, -2);
    // Well short of 600 ms, so both rows still have a save pending when the sheet closes. Closing
    // must send them itself: 7 + 1 = 8 to the server and 6 - 2 = 4 to Trakt.
    advance(200);
    // The server's write is held open past the sheet's end.
    Promise<void> gate;
    plex->gate = gate.future();
    sheet->close();
    // The state object is destroyed while the server write is still waiting on the gate, so the
    // rest of that save must not depend on it.
    sheet.reset();
    test::drainEvents();
    EXPECT_EQ(plex->ratings, QList<double>{8});
    ASSERT_EQ(fakes.trakt.countOf(u"rate"_s), 1);
    EXPECT_EQ(fakes.trakt.callsOf(u"rate"_s).front().score, 4);
    EXPECT_TRUE(ratingsHeard.isEmpty()) << "heard once the server took it";
    gate.setValue();
    test::drainEvents();
    EXPECT_EQ(ratingsHeard, QList<double>{8});
    advance(2000);
    EXPECT_EQ(plex->ratings.size(), 1) << "the cancelled timer stays quiet";
    EXPECT_EQ(fakes.trakt.countOf(u"rate"_s), 1);
    EXPECT_EQ(trackers->script->clears, 1) << "the resolver's cache is cleared on close";
}

TEST_F(RatingBottomSheetTest, DetachedSavesClearAtZeroAndOnlyLogTheirFailures)
{
    fakes.trakt.setStoredRating(6);
    fakes.simkl.setStoredRating(3);
    trackers->sources = {source(fakes.trakt, "Trakt"), source(fakes.simkl, "Simkl")};
    // A failed call is still counted by the fake, which is why one Simkl write is expected below
    // although it fails.
    fakes.simkl.failNext(u"rate"_s, StateError(u"simkl down"_s));
    plex->failures.insert(u"rate"_s, std::make_exception_ptr(StateError(u"server down"_s)));
    auto sheet = open(movie(), plex);
    sheet->setServerStarUnits(0);
    // Zero means no rating, so for a tracker it has to become a clearRating call and not a rate
    // call with score 0. The server row expresses the same thing by sending -1.
    sheet->setTrackerScore(u"trakt"_s, 0);
    sheet->setTrackerScore(u"simkl"_s, 9);
    sheet->close();
    sheet.reset();
    test::drainEvents();
    EXPECT_EQ(plex->ratings, QList<double>{-1});
    EXPECT_EQ(fakes.trakt.countOf(u"clearRating"_s), 1);
    EXPECT_EQ(fakes.trakt.countOf(u"rate"_s), 0);
    EXPECT_EQ(fakes.simkl.countOf(u"rate"_s), 1);
    EXPECT_TRUE(test::logged(LogLevel::warning, u"Failed to update rating after sheet close"_s));
    EXPECT_TRUE(test::logged(LogLevel::warning, u"Failed to update tracker rating after sheet close"_s));
    // With the sheet gone there is no row or snack bar to show a failure in, so the log is the
    // only place it may appear.
    EXPECT_TRUE(errorsShown.isEmpty());
    EXPECT_TRUE(ratingsHeard.isEmpty());
}

TEST_F(RatingBottomSheetTest, TrackerRowsShowTheConnectedTrackersAndTheirScores)
{
    fakes.trakt.setStoredRating(8);
    trackers->sources = {source(fakes.trakt, "Trakt", u"alice"_s), source(fakes.simkl, "Simkl")};
    auto sheet = open(movie(), plex);
    EXPECT_EQ(sheet->trackerServices(), (QStringList{u"trakt"_s, u"simkl"_s}));
    EXPECT_EQ(sheet->trackerScore(u"trakt"_s), 8);
    EXPECT_EQ(sheet->trackerScore(u"simkl"_s), 0) << "no rating: no stars and no error";
    EXPECT_FALSE(sheet->statusOf(u"simkl"_s));
    EXPECT_EQ(fakes.trakt.countOf(u"getRating"_s), 1);
    EXPECT_EQ(fakes.simkl.countOf(u"getRating"_s), 1);

    // A reference to the sheet's own model, whose rows follow the order of the sources. The user
    // name, when there is one, replaces the plain connected text in the subtitle.
    const RatingTrackerRowsModel &rows = *sheet->trackerRows();
    ASSERT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.rows()[0].label, u"Trakt"_s);
    EXPECT_EQ(rows.rows()[0].subtitle, u"Connected as @alice"_s);
    EXPECT_EQ(rows.rows()[0].logo, u"trakt"_s);
    EXPECT_EQ(rows.rows()[0].score, 8);
    EXPECT_EQ(rows.rows()[1].subtitle, u"Connected"_s);
    EXPECT_EQ(rows.data(rows.index(1), RatingTrackerRowsModel::FocusNameRole).toString(), u"rating_simkl"_s);

    // Dragging a tracker's stars to the far left and letting go clears its rating.
    sheet->setTrackerScore(u"trakt"_s, 0);
    sheet->submitTrackerScore(u"trakt"_s, 0);
    test::drainEvents();
    EXPECT_EQ(fakes.trakt.countOf(u"clearRating"_s), 1);
    EXPECT_EQ(fakes.trakt.storedRating(), std::nullopt);
    EXPECT_EQ(sheet->trackerScore(u"trakt"_s), 0);
    EXPECT_EQ(sheet->statusOf(u"trakt"_s), (RatingBottomSheetState::SectionStatus{u"Saved"_s, false}));
    advance(1000);
    // Counts both kinds of write together: after the release, the auto-save scheduled by the drag
    // must add neither a second clear nor a rate.
    EXPECT_EQ(fakes.trakt.countOf(u"clearRating"_s) + fakes.trakt.countOf(u"rate"_s), 1);

    // Three quick steps on a tracker row: one write with the final score.
    for (int i = 0; i < 3; ++i) {
        sheet->stepTrackerScore(u"simkl"_s, 1);
        advance(100);
    }
    // The steps fall at 0, 100 and 200 ms and the loop ends at 300, so this reaches 800, exactly
    // 600 ms after the last one. Starting from no rating, three steps give a score of 3.
    advance(500);
    ASSERT_EQ(fakes.simkl.countOf(u"rate"_s), 1);
    EXPECT_EQ(fakes.simkl.callsOf(u"rate"_s).front().score, 3);
    EXPECT_TRUE(plex->ratings.isEmpty()) << "rows save apart";
}

TEST_F(RatingBottomSheetTest, WithoutTrackersTheSheetSaysWhereToConnectOne)
{
    auto sheet = open(movie(), plex);
    EXPECT_EQ(sheet->trackerRows()->count(), 0);
    EXPECT_EQ(sheet->noServicesText(), u"Connect a service in Settings to rate there."_s);
    EXPECT_EQ(trackers->resolversMade, 0) << "nothing to load";
    // A null tracker object counts as no trackers: the sheet still opens, with an empty row list
    // and its server row.
    trackers.reset();
    auto bare = open(movie(), plex);
    EXPECT_EQ(bare->trackerRows()->count(), 0);
    EXPECT_TRUE(bare->showsServerRow());
}

TEST_F(RatingBottomSheetTest, LoadFailuresMarkTheirRowsOnly)
{
    // The kind of exception decides the row's text and the log level: an unavailable rating reads
    // as no match and is logged at debug, while another error is logged as a warning. The
    // MyAnimeList row sits between the two failing ones to show that neither affects it.
    fakes.trakt.failNext(u"getRating"_s, TrackerRatingUnavailableException(u"Trakt"_s));
    fakes.simkl.failNext(u"getRating"_s, StateError(u"simkl down"_s));
    fakes.mal.setStoredRating(9);
    trackers->sources = {source(fakes.trakt, "Trakt"), source(fakes.mal, "MyAnimeList"), source(fakes.simkl, "Simkl")};
    auto sheet = open(movie(), plex);
    EXPECT_EQ(sheet->statusOf(u"trakt"_s), (RatingBottomSheetState::SectionStatus{u"No match found"_s, true}));
    EXPECT_EQ(sheet->statusOf(u"simkl"_s), (RatingBottomSheetState::SectionStatus{u"Couldn't update rating"_s, true}));
    EXPECT_FALSE(sheet->statusOf(u"mal"_s));
    EXPECT_EQ(sheet->trackerScore(u"mal"_s), 9);
    for (const QString &service : sheet->trackerServices())
        EXPECT_FALSE(sheet->isBusy(service)) << service.toStdString();
    const auto &rows = sheet->trackerRows()->rows();
    EXPECT_EQ(rows[0].subtitle, u"No match found"_s);
    EXPECT_TRUE(rows[0].subtitleIsError);
    EXPECT_EQ(rows[1].subtitle, u"Connected"_s);
    EXPECT_TRUE(test::logged(LogLevel::debug, u"Rating unavailable"_s));
    EXPECT_TRUE(test::logged(LogLevel::warning, u"Failed to load rating"_s));
    EXPECT_TRUE(errorsShown.isEmpty()) << "loads show no snack bar";
}

TEST_F(RatingBottomSheetTest, WithoutAMatchEveryTrackerRowSaysSo)
{
    struct Case
    {
        const char *name;
        bool withClient;
        bool noTarget;
        // Null for no failure. The first two cases therefore end without a match because there is
        // nothing to look up, and only the third through an error.
        std::exception_ptr failure;
        const char *status;
    };
    const Case cases[] = {
            {"no client", false, false, nullptr, "No match found"},
            {"no ids", true, true, nullptr, "No match found"},
            {"ids fetch failed", true, false, std::make_exception_ptr(StateError(u"offline"_s)),
             "Couldn't update rating"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The tracker fakes live across all the cases, so earlier calls are dropped before this
        // one is counted. The sheet's trackers are made afresh for the same reason: their script
        // still holds the previous case's settings.
        fakes.trakt.clearCalls();
        trackers = std::make_shared<FakeSheetTrackers>();
        trackers->sources = {source(fakes.trakt, "Trakt"), source(fakes.simkl, "Simkl")};
        if (c.noTarget)
            trackers->script->target.reset();
        trackers->script->failure = c.failure;
        auto sheet = open(movie(), c.withClient ? plex : nullptr);
        for (const QString &service : {u"trakt"_s, u"simkl"_s}) {
            EXPECT_EQ(sheet->statusOf(service),
                      (RatingBottomSheetState::SectionStatus{QString::fromLatin1(c.status), true}))
                    << service.toStdString();
            EXPECT_FALSE(sheet->isBusy(service));
            EXPECT_EQ(sheet->trackerScore(service), 0);
        }
        // No rating may be asked for until the item has been matched, so the tracker must see no
        // call at all.
        EXPECT_EQ(fakes.trakt.countOf(u"getRating"_s), 0);
        // Saving then ends with the same status and writes nothing.
        sheet->submitTrackerScore(u"trakt"_s, 6);
        test::drainEvents();
        EXPECT_EQ(fakes.trakt.countOf(u"rate"_s), 0);
        EXPECT_TRUE(sheet->statusOf(u"trakt"_s)->isError);
    }
}

TEST_F(RatingBottomSheetTest, AConnectedTrackerAddsItsRowAndReloadsEveryRow)
{
    trackers->sources = {source(fakes.trakt, "Trakt")};
    auto sheet = open(movie(), plex);
    EXPECT_EQ(fakes.trakt.countOf(u"getRating"_s), 1);

    // A provider change that leaves the set as it was loads nothing.
    trackers->change();
    test::drainEvents();
    EXPECT_EQ(fakes.trakt.countOf(u"getRating"_s), 1);

    fakes.anilist.setStoredRating(7);
    trackers->sources.push_back(source(fakes.anilist, "AniList", u"bo"_s));
    trackers->anime = true;
    trackers->change();
    // Checked before the events are drained: the row appears during the change notice itself, and
    // only its score arrives later.
    EXPECT_EQ(sheet->trackerServices(), (QStringList{u"trakt"_s, u"anilist"_s}));
    test::drainEvents();
    EXPECT_EQ(fakes.trakt.countOf(u"getRating"_s), 2);
    EXPECT_EQ(fakes.anilist.countOf(u"getRating"_s), 1);
    EXPECT_EQ(sheet->trackerScore(u"anilist"_s), 7);
    EXPECT_EQ(trackers->resolversMade, 1) << "one resolver for the sheet's life";
    ASSERT_TRUE(trackers->script->animeMappingEnabled);
    // The flag was turned on after the resolver was made. It still reads true because the resolver
    // was given a function to call and not a copy of the value.
    EXPECT_TRUE(trackers->script->animeMappingEnabled()) << "asked at the moment it is used";

    // A tracker that goes takes its row with it.
    trackers->sources.erase(trackers->sources.begin());
    trackers->change();
    EXPECT_EQ(sheet->trackerServices(), QStringList{u"anilist"_s});
    EXPECT_EQ(sheet->trackerRows()->count(), 1);
}

TEST_F(RatingBottomSheetTest, ABusyRowTakesNoInput)
{
    trackers->sources = {source(fakes.trakt, "Trakt")};
    auto sheet = open(movie(), plex);
    // Keeps the write open after it has started, so the row stays busy until the release below.
    fakes.trakt.hold(u"rate"_s);
    sheet->submitTrackerScore(u"trakt"_s, 8);
    test::drainEvents();
    ASSERT_TRUE(sheet->isBusy(u"trakt"_s));
    EXPECT_TRUE(sheet->trackerRows()->rows()[0].busy);
    // All three ways of changing or saving the row are tried while it is busy. None may take
    // effect: afterwards there is one write, and the score is still the 8 that was submitted.
    sheet->stepTrackerScore(u"trakt"_s, 1);
    sheet->submitTrackerRating(u"trakt"_s);
    sheet->submitTrackerScore(u"trakt"_s, 2);
    EXPECT_FALSE(sheet->hasPendingAutoSave(u"trakt"_s));
    // Other rows go on.
    sheet->stepServerStars(1);
    EXPECT_TRUE(sheet->hasPendingAutoSave(RatingBottomSheetState::serverKey));
    fakes.trakt.release(u"rate"_s);
    test::drainEvents();
    EXPECT_EQ(fakes.trakt.countOf(u"rate"_s), 1);
    EXPECT_EQ(sheet->trackerScore(u"trakt"_s), 8);
    EXPECT_FALSE(sheet->isBusy(u"trakt"_s));
    EXPECT_EQ(sheet->statusOf(u"trakt"_s), (RatingBottomSheetState::SectionStatus{u"Saved"_s, false}));
}

TEST_F(RatingBottomSheetTest, ASaveThatEndsAfterTheSheetClosedTouchesNothing)
{
    trackers->sources = {source(fakes.trakt, "Trakt")};
    // The failure and the hold work together: the write is already under way when the sheet closes
    // and fails only once it is released.
    fakes.trakt.failNext(u"rate"_s, StateError(u"late"_s));
    fakes.trakt.hold(u"rate"_s);
    auto sheet = open(movie(), plex);
    sheet->submitTrackerScore(u"trakt"_s, 5);
    Promise<void> gate;
    plex->gate = gate.future();
    // Unlike the auto-saves that closing sends, both of these saves began while the sheet was
    // open, so each must notice on resuming that its sheet has gone.
    sheet->submitServerStarUnits(4);
    test::drainEvents();
    sheet->close();
    sheet.reset();
    fakes.trakt.release(u"rate"_s);
    gate.setValue();
    test::drainEvents();
    EXPECT_TRUE(errorsShown.isEmpty()) << "no snack bar from a closed sheet";
    EXPECT_EQ(ratingsHeard, QList<double>{4}) << "the server took it, so its host hears of it";
}

} // namespace
} // namespace zorvan
