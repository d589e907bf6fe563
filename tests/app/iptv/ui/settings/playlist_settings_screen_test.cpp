/*
 * Checks the texts of the Live TV settings and the two screen states that show them, over a fake
 * service and a clock that stands still. The first tests call the text functions directly with a
 * chosen time; the later ones put playlists, accounts and guides in the fake, build a screen state
 * on the controller and read its properties and models. Commands go the other way, from the screen
 * through the controller to the fake, which counts them by name. Answers come back on later turns
 * of the event loop, so results are waited for rather than read at once.
 */
#include "app/iptv/ui/settings/playlist_settings_screen.h"

#include "app/i18n/locale_settings.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/settings/live_tv_settings_screen.h"
#include "app/iptv/ui/settings/playlist_texts.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/clock.h"
#include "tests/support/coro.h"
#include "tests/support/durations.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeIptvService;
using test::kHourMs;
using test::kMinuteMs;
using test::runTask;
using test::spinUntil;

// Walks the edges of each text function, where a rounding or plural rule changes the result.
TEST(PlaylistTextsTest, AgesOffsetsCountsAndGuideErrorsRead)
{
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    // An arbitrary current time in milliseconds; the ages below depend just on their distance from
    // it.
    const qint64 now = 1'000'000'000'000;
    // Ages round down to the largest whole unit. 59,999 ms is one short of a minute and reads
    // "Just now", 23 h 59 min stays "23h ago", and 24 h turns to days. A time five minutes ahead,
    // as after a clock change, also reads "Just now" instead of a negative age.
    const std::pair<std::optional<qint64>, const char *> ages[] = {
            {std::nullopt, "Never"},
            {now - 59'999, "Just now"},
            {now + 5 * kMinuteMs, "Just now"},
            {now - kMinuteMs, "1 min ago"},
            {now - 59 * kMinuteMs, "59 min ago"},
            {now - kHourMs, "1h ago"},
            {now - 23 * kHourMs - 59 * kMinuteMs, "23h ago"},
            {now - 24 * kHourMs, "1 day ago"},
            {now - 48 * kHourMs, "2 days ago"},
    };
    for (const auto &[at, text] : ages)
        EXPECT_EQ(relativeAge(texts, at, now), QString::fromUtf8(text)) << text;

    // Whole hours drop the minutes, so 720 gives "+12h", while 30 keeps its zero hours as "+0h
    // 30m". Negative offsets use the minus sign U+2212, not a hyphen, and split the absolute
    // value: -90 is 1h 30m behind.
    const std::pair<int, QString> offsets[] = {
            {0, QStringLiteral("None")},   {30, QStringLiteral("+0h 30m")},      {-90, QStringLiteral(u"\u22121h 30m")},
            {720, QStringLiteral("+12h")}, {-720, QStringLiteral(u"\u221212h")},
    };
    for (const auto &[minutes, text] : offsets)
        EXPECT_EQ(offsetLabel(texts, minutes), text) << minutes;

    EXPECT_EQ(groupedCount(1234567), QStringLiteral("1,234,567"));
    // This known guide error is recognised behind its "Guide: " prefix and given a friendlier
    // wording. Other errors, such as the HTTP one below, pass through unchanged.
    EXPECT_EQ(shownError(texts, QStringLiteral("Guide: This guide has no programmes for your channels")),
              QStringLiteral("No guide information for these channels"));
    EXPECT_EQ(shownError(texts, QStringLiteral("HTTP 500")), QStringLiteral("HTTP 500"));
}

// Makes an enabled-by-default guide source with no fetch time, no error and no programmes, which
// the tests then change one field at a time.
EpgSource playlistSource(const QString &id, const QString &url, bool provider = false)
{
    EpgSource made;
    made.id = id;
    made.playlistId = QStringLiteral("p");
    made.url = url;
    made.isProvider = provider;
    return made;
}

// Labels depend on the whole list, since sources are told apart by host, while the status line
// depends on one source and the time.
TEST(PlaylistTextsTest, GuideSourcesAreLabelledAndDescribed)
{
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    // Two sources share epg.net and are numbered in list order; solo.org stands alone and gets no
    // number. The provider's source is labelled by its role, not its host, and text with no host
    // in it falls back to "Guide".
    const QList<EpgSource> sources{playlistSource(QStringLiteral("1"), QStringLiteral("http://a.tv/x.xml"), true),
                                   playlistSource(QStringLiteral("2"), QStringLiteral("http://epg.net/1.xml")),
                                   playlistSource(QStringLiteral("3"), QStringLiteral("https://epg.net/2.xml.gz")),
                                   playlistSource(QStringLiteral("4"), QStringLiteral("http://solo.org/g.xml")),
                                   playlistSource(QStringLiteral("5"), QStringLiteral("not an address"))};
    EXPECT_EQ(guideSourceLabels(texts, sources),
              (QStringList{QStringLiteral("Provider guide"), QStringLiteral("epg.net (1)"),
                           QStringLiteral("epg.net (2)"), QStringLiteral("solo.org"), QStringLiteral("Guide")}));

    const qint64 now = 1'000'000'000'000;
    // Switched off and failed at once: the off status must win over the error.
    EpgSource off = playlistSource(QStringLiteral("s"), QStringLiteral("http://h/g.xml"));
    off.enabled = false;
    off.lastError = QStringLiteral("HTTP 404");
    EpgSource failed = playlistSource(QStringLiteral("s"), QStringLiteral("http://h/g.xml"));
    failed.lastError = QStringLiteral("This guide has no programmes for your channels");
    EpgSource fresh = playlistSource(QStringLiteral("s"), QStringLiteral("http://h/g.xml"));
    // Fetched two hours ago but with no programmes of its own, which reads as already covered by
    // an earlier guide and not as a failure.
    EpgSource covered = fresh;
    covered.lastFetchedAt = now - 2 * kHourMs;
    EpgSource loaded = covered;
    loaded.programmeCount = 12'345;
    // In order of precedence: off, then an error, then not loaded, and last the age with either
    // the covered note or the programme count.
    const std::pair<EpgSource, QString> statuses[] = {
            {off, QStringLiteral("Off — not used for the guide")},
            {failed, QStringLiteral("No guide information for these channels")},
            {fresh, QStringLiteral("Not loaded yet")},
            {covered, QStringLiteral("Updated 2h ago · Already covered by an earlier guide")},
            {loaded, QStringLiteral("Updated 2h ago · 12,345 programmes")},
    };
    for (const auto &[row, text] : statuses)
        EXPECT_EQ(guideSourceStatus(texts, row, now), text);
}

// The controller over the fake, with the time fixed so that ages in the texts come out the same on
// each run.
struct SettingsOverFake
{
    // The playlists go into the fake before warmUp(), so they are there when the controller
    // reports itself loaded and a screen can be read straight after construction.
    explicit SettingsOverFake(QList<Playlist> playlists = {})
    {
        fake->playlistList = std::move(playlists);
        controller.warmUp();
        EXPECT_TRUE(spinUntil([&] { return controller.loaded(); }));
    }
    // The fake's answers still on their way end while it is there.
    ~SettingsOverFake() { test::drainEvents(); }

    // Declared ahead of the controller, so the fixed time is in force before the controller exists
    // and until after it has gone. It matches the time that xtreamPlaylist() counts back from.
    ManualClock clock{1'000'000'000'000};
    ScopedClock scoped{clock};
    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
};

// A playlist with a value in each field the screens show. Its last error is the guide message that
// gets the softer wording.
Playlist xtreamPlaylist()
{
    Playlist playlist;
    playlist.id = QStringLiteral("x");
    playlist.name = QStringLiteral("Provider");
    playlist.kind = PlaylistKind::xtream;
    playlist.host = QStringLiteral("panel.tv");
    playlist.channelCount = 1234;
    playlist.categoryCount = 12;
    playlist.autoRefresh = AutoRefresh::h12;
    playlist.epgOffsetMinutes = -90;
    // Three minutes before the fixture's clock, which reads as "3 min ago".
    playlist.lastRefreshedAt = 1'000'000'000'000 - 3 * kMinuteMs;
    playlist.lastError = QStringLiteral("Guide: This guide has no programmes for your channels");
    return playlist;
}

// Covers both kinds in one list. The Xtream row has a guide error, which its line leaves out,
// while the M3U row's HTTP error is shown. One channel is also the singular case.
TEST(LiveTvSettingsScreenTest, EachPlaylistReadsItsKindChannelsAgeAndRealErrors)
{
    Playlist m3u;
    m3u.id = QStringLiteral("m");
    m3u.name = QStringLiteral("Mine");
    m3u.channelCount = 1;
    m3u.lastError = QStringLiteral("HTTP 500");
    SettingsOverFake setup({xtreamPlaylist(), m3u});
    LiveTvSettingsScreenState screen(setup.controller);
    // Checks the model's signals and indexes against Qt's rules through the whole test, and aborts
    // on the first breach.
    QAbstractItemModelTester tester(&screen, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(screen.rowCount(), 2);
    EXPECT_EQ(screen.index(0).data(LiveTvSettingsScreenState::SubtitleRole).toString(),
              QStringLiteral("Xtream Codes · 1,234 channels · Updated 3 min ago"));
    EXPECT_EQ(screen.index(1).data(LiveTvSettingsScreenState::SubtitleRole).toString(),
              QStringLiteral("M3U playlist · 1 channel · Updated Never · HTTP 500"));
    // Replaces the list while the screen is open; the row that remains must be the M3U playlist,
    // now at index 0.
    setup.fake->setPlaylists({m3u});
    ASSERT_TRUE(spinUntil([&] { return screen.rowCount() == 1; }));
    EXPECT_EQ(screen.index(0).data(LiveTvSettingsScreenState::IdRole).toString(), QStringLiteral("m"));
}

// A playlist whose load runs says so where it is listed (a first load that
// has stored nothing yet, or a reload of one that keeps its channels), and
// goes back to its status line when the load ends.
TEST(LiveTvSettingsScreenTest, ARunningLoadShowsWhereItsPlaylistIsListed)
{
    Playlist m3u;
    m3u.id = QStringLiteral("m");
    m3u.name = QStringLiteral("Mine");
    m3u.lastError = QStringLiteral("The server took too long to respond");
    SettingsOverFake setup({xtreamPlaylist(), m3u});
    LiveTvSettingsScreenState screen(setup.controller);
    QAbstractItemModelTester tester(&screen, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Reads the line afresh from the model at each call. Row 0 is the Xtream playlist and row 1
    // the M3U one, in the order they were given.
    const auto subtitle = [&screen](int row) {
        return screen.index(row).data(LiveTvSettingsScreenState::SubtitleRole).toString();
    };
    IptvEngineEvents &events = setup.fake->events();
    // One published state and the lines both rows must show after it, so that a change to one
    // playlist is also seen to leave the other alone.
    struct Step
    {
        QString playlistId;
        RefreshProgress state;
        QString m3uLine;
        QString xtreamLine;
    };
    const QString idleXtream = QStringLiteral("Xtream Codes · 1,234 channels · Updated 3 min ago");
    // The steps build on each other. A playlist keeps its progress text until its own load ends:
    // the M3U row still says 1,500 channels while the Xtream guide loads. When a load ends the
    // stored status returns, so a failure published as "Stopped" shows the playlist's saved error
    // and not that word.
    const Step steps[] = {
            {QStringLiteral("m"), RefreshConnecting{},
             QStringLiteral("M3U playlist · 0 channels · Updated Never · Connecting…"), idleXtream},
            {QStringLiteral("m"), RefreshChannels{1500},
             QStringLiteral("M3U playlist · 0 channels · Updated Never · Loading channels… 1,500"), idleXtream},
            {QStringLiteral("x"), RefreshGuide{40},
             QStringLiteral("M3U playlist · 0 channels · Updated Never · Loading channels… 1,500"),
             QStringLiteral("Xtream Codes · 1,234 channels · Updated 3 min ago · Loading guide… 40 programmes")},
            {QStringLiteral("m"), RefreshFailed{QStringLiteral("Stopped")},
             QStringLiteral("M3U playlist · 0 channels · Updated Never · The server took too long to respond"),
             QStringLiteral("Xtream Codes · 1,234 channels · Updated 3 min ago · Loading guide… 40 programmes")},
            {QStringLiteral("x"), RefreshDone{1234, 40},
             QStringLiteral("M3U playlist · 0 channels · Updated Never · The server took too long to respond"),
             idleXtream},
    };
    // Publishes again on each pass until the row reacts, because the screen may not be listening
    // yet when the test begins and a state sent too early could go unseen.
    ASSERT_TRUE(spinUntil([&] {
        events.publishRefreshState(QStringLiteral("m"), RefreshConnecting{});
        return subtitle(1).endsWith(u"Connecting…");
    }));
    for (const Step &step : steps) {
        SCOPED_TRACE(step.m3uLine.toStdString());
        events.publishRefreshState(step.playlistId, step.state);
        // Lets the published state travel to the screen before both lines are compared.
        test::drainEvents();
        EXPECT_EQ(subtitle(1), step.m3uLine);
        EXPECT_EQ(subtitle(0), step.xtreamLine);
    }
}

// Reads the page of a playlist with known values, then its account, then the choices of guide
// offset, and ends with the playlist disappearing.
TEST(PlaylistSettingsScreenTest, AnXtreamPlaylistShowsItsFactsAndAccount)
{
    SettingsOverFake setup({xtreamPlaylist()});
    // Leaves the expiry and the connection limit empty on purpose: they must read as "Unlimited"
    // and as the dash in "1/–".
    setup.fake->accounts.insert(QStringLiteral("x"),
                                XtreamAccount{.status = QStringLiteral("Active"),
                                              .expiresAtMs = std::nullopt,
                                              .activeConnections = 1,
                                              .maxConnections = std::nullopt,
                                              .isTrial = true});
    PlaylistSettingsScreenState screen(setup.controller, QStringLiteral("x"));
    EXPECT_TRUE(screen.exists());
    EXPECT_EQ(screen.typeText(), QStringLiteral("Xtream Codes"));
    EXPECT_EQ(screen.host(), QStringLiteral("panel.tv"));
    EXPECT_EQ(screen.channelsText(), QStringLiteral("1,234"));
    EXPECT_EQ(screen.lastUpdatedText(), QStringLiteral("3 min ago"));
    EXPECT_EQ(screen.lastErrorText(), QStringLiteral("No guide information for these channels"));
    // The guide error is marked soft, which lets the page tell it from an error of the playlist
    // itself.
    EXPECT_TRUE(screen.lastErrorSoft());
    EXPECT_EQ(screen.autoRefreshText(), QStringLiteral("Every 12 hours"));
    EXPECT_EQ(screen.offsetText(), QStringLiteral(u"\u22121h 30m"));
    EXPECT_EQ(screen.deleteQuestion(), QStringLiteral("Delete “Provider”?"));
    // The account is fetched separately from the playlist and arrives later. On failure the
    // requests made so far are printed.
    ASSERT_TRUE(spinUntil([&] { return screen.accountView() == PlaylistSettingsScreenState::AccountView::shown; }))
            << setup.fake->requests.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(screen.accountConnections(), QStringLiteral("1/–"));
    EXPECT_EQ(screen.accountExpiry(), QStringLiteral("Unlimited"));
    EXPECT_EQ(screen.accountTrial(), QStringLiteral("Yes"));

    const GuideOffsetChoices &offsets = *screen.offsetChoices();
    // From -720 to 720 minutes in steps of 30: 1440 / 30 + 1 = 49 choices. Row 24 is the middle,
    // -720 + 24 * 30 = 0, and reads "None".
    ASSERT_EQ(offsets.rowCount(), 49);
    const auto choice = [&](int row, GuideOffsetChoices::Role role) { return offsets.data(offsets.index(row), role); };
    EXPECT_EQ(choice(0, GuideOffsetChoices::LabelRole).toString(), QStringLiteral(u"\u221212h"));
    EXPECT_EQ(choice(0, GuideOffsetChoices::MinutesRole).toInt(), -720);
    EXPECT_EQ(choice(24, GuideOffsetChoices::LabelRole).toString(), QStringLiteral("None"));
    EXPECT_EQ(choice(24, GuideOffsetChoices::MinutesRole).toInt(), 0);
    EXPECT_EQ(choice(48, GuideOffsetChoices::LabelRole).toString(), QStringLiteral("+12h"));
    EXPECT_EQ(choice(48, GuideOffsetChoices::MinutesRole).toInt(), 720);
    // One past the last row must give an invalid value rather than a choice.
    EXPECT_FALSE(choice(49, GuideOffsetChoices::LabelRole).isValid());

    // A playlist deleted elsewhere leaves an empty page.
    setup.fake->setPlaylists({});
    ASSERT_TRUE(spinUntil([&] { return !screen.exists(); }));
}

// The fake starts with no account for "x", so the request made on opening fails. The account is
// then added and retryAccount() has to bring it in.
TEST(PlaylistSettingsScreenTest, AnAccountThatDoesNotLoadCanBeAskedForAgain)
{
    SettingsOverFake setup({xtreamPlaylist()});
    PlaylistSettingsScreenState screen(setup.controller, QStringLiteral("x"));
    ASSERT_TRUE(spinUntil([&] { return screen.accountView() == PlaylistSettingsScreenState::AccountView::failed; }));
    EXPECT_EQ(screen.accountError(), QStringLiteral("Couldn’t load account details"));
    setup.fake->accounts.insert(QStringLiteral("x"), XtreamAccount{.status = QStringLiteral("Active")});
    screen.retryAccount();
    ASSERT_TRUE(spinUntil([&] { return screen.accountView() == PlaylistSettingsScreenState::AccountView::shown; }));
    // One request from opening the page and one from the retry.
    EXPECT_EQ(setup.fake->count(QStringLiteral("xtreamAccount")), 2);
}

// Holds a load open so that the page can be read in the middle of it, and so that further requests
// arrive while it runs.
TEST(PlaylistSettingsScreenTest, AReloadShowsItsProgressAndIsRefusedWhileALoadRuns)
{
    SettingsOverFake setup({xtreamPlaylist()});
    setup.fake->accounts.insert(QStringLiteral("x"), XtreamAccount{.status = QStringLiteral("Active")});
    // A load that waits for the test before it ends.
    bool release = false;
    // Publishes its own states as it goes, because the page takes its progress and its busy flag
    // from these events. The test sees the text for 7 channels, then lets the load end.
    setup.fake->onRefresh = [&](QString id, bool) -> QCoro::Task<RefreshProgress> {
        setup.fake->events().publishRefreshState(id, RefreshChannels{7});
        // Waits turn by turn, which leaves the event loop free to run the test and the screen.
        while (!release)
            co_await NextTurn{};
        setup.fake->events().publishRefreshState(id, RefreshDone{7, 0});
        co_return RefreshDone{7, 0};
    };
    PlaylistSettingsScreenState screen(setup.controller, QStringLiteral("x"));
    ASSERT_TRUE(spinUntil([&] { return screen.accountView() == PlaylistSettingsScreenState::AccountView::shown; }));
    EXPECT_EQ(screen.reloadTitle(), QStringLiteral("Reload"));
    screen.reload();
    ASSERT_TRUE(spinUntil([&] { return screen.isBusy(); }));
    EXPECT_EQ(screen.reloadTitle(), QStringLiteral("Loading channels… 7"));
    // Both calls come during a load. Neither the playlist nor the guide reload may start a second
    // one, so the count of refresh requests stays at 1.
    screen.reload();
    screen.reloadGuide();
    EXPECT_EQ(setup.fake->count(QStringLiteral("refresh")), 1);
    release = true;
    ASSERT_TRUE(spinUntil([&] { return !screen.isBusy(); }));
    EXPECT_EQ(screen.reloadTitle(), QStringLiteral("Reload"));
}

// Sends one of each kind of change from the page and counts what reaches the service, including
// inputs that must be stopped before it.
TEST(PlaylistSettingsScreenTest, ARefusedGuideAddressShowsWhyAndSettingsGoToTheEngine)
{
    SettingsOverFake setup({xtreamPlaylist()});
    setup.fake->accounts.insert(QStringLiteral("x"), XtreamAccount{.status = QStringLiteral("Active")});
    setup.fake->epgLists.insert(QStringLiteral("x"),
                                {playlistSource(QStringLiteral("prov"), QStringLiteral("http://a/x"), true),
                                 playlistSource(QStringLiteral("mine"), QStringLiteral("http://b/y"))});
    PlaylistSettingsScreenState screen(setup.controller, QStringLiteral("x"));
    // Watches the guide rows' model while sources are loaded and changed.
    QAbstractItemModelTester tester(screen.sources(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(spinUntil([&] { return screen.sources()->rowCount() == 2; }));
    // Removable follows the provider flag: row 0 is the provider's guide, row 1 the user's.
    EXPECT_FALSE(screen.sources()->index(0).data(GuideSourceRows::RemovableRole).toBool());
    EXPECT_TRUE(screen.sources()->index(1).data(GuideSourceRows::RemovableRole).toBool());

    QSignalSpy errors(&screen, &PlaylistSettingsScreenState::errorShown);
    // An address of blanks is dropped without a request or an error, so the count of one below
    // belongs to the second call.
    screen.addGuide(QStringLiteral("   "));
    // Scripted ahead of the second call, so that the service refuses an address that the page
    // itself lets through.
    setup.fake->fail(QStringLiteral("addEpgSource"), QStringLiteral("This guide is already added"));
    screen.addGuide(QStringLiteral(" http://b/y "));
    ASSERT_TRUE(spinUntil([&] { return errors.count() == 1; }));
    EXPECT_EQ(errors.first().first().toString(), QStringLiteral("This guide is already added"));
    EXPECT_EQ(setup.fake->count(QStringLiteral("addEpgSource")), 1);

    // The provider's guide cannot be removed; the user's can.
    screen.removeSource(QStringLiteral("prov"));
    // Accepted, in contrast to the line before, so a single removeEpgSource request is expected
    // although two were asked for.
    screen.removeSource(QStringLiteral("mine"));
    // The provider's guide cannot be removed but it can be switched off.
    screen.setSourceEnabled(QStringLiteral("prov"), false);
    screen.setAutoRefresh(0);
    // Offered, as a multiple of 30 within the range; 45 below falls between two choices, and just
    // one setEpgOffset request may come through.
    screen.setOffset(30);
    screen.setOffset(45); // not an offered value
    // Requests reach the fake on later turns, so the offset and the refresh setting are waited for
    // before the other counts are read.
    ASSERT_TRUE(spinUntil([&] { return setup.fake->count(QStringLiteral("setEpgOffset")) == 1; }));
    ASSERT_TRUE(spinUntil([&] { return setup.fake->count(QStringLiteral("setAutoRefresh")) == 1; }));
    EXPECT_EQ(setup.fake->count(QStringLiteral("removeEpgSource")), 1);
    EXPECT_EQ(setup.fake->count(QStringLiteral("setEpgSourceEnabled")), 1);
}

// Runs the delete once failing and once succeeding, as the page must stay open with a message in
// the first case and close without one in the second.
TEST(PlaylistSettingsScreenTest, AFailedDeleteShowsItsMessageAndStays)
{
    for (const bool fails : {true, false}) {
        SettingsOverFake setup({xtreamPlaylist()});
        if (fails)
            setup.fake->fail(QStringLiteral("delete"), QStringLiteral("Something went wrong with Live TV"));
        PlaylistSettingsScreenState screen(setup.controller, QStringLiteral("x"));
        QSignalSpy closed(&screen, &PlaylistSettingsScreenState::closeRequested);
        QSignalSpy errors(&screen, &PlaylistSettingsScreenState::errorShown);
        screen.deletePlaylist();
        // Set before deletePlaylist() returns, so the page can show the deletion, and turn away a
        // second press, without a turn of the event loop in between.
        EXPECT_TRUE(screen.isDeleting());
        EXPECT_EQ(screen.deleteText(), QStringLiteral("Deleting… stopping any refresh in progress first."));
        // A second press during the deletion must be ignored; the count below stays at one.
        screen.deletePlaylist();
        // Either ending stops the wait: a failure clears isDeleting(), a success asks for the page
        // to close.
        ASSERT_TRUE(spinUntil([&] { return !screen.isDeleting() || closed.count() == 1; }));
        EXPECT_EQ(setup.fake->count(QStringLiteral("delete")), 1);
        if (fails) {
            EXPECT_EQ(closed.count(), 0);
            ASSERT_EQ(errors.count(), 1);
            EXPECT_EQ(errors.first().first().toString(), QStringLiteral("Something went wrong with Live TV"));
            // Back to its usual text, so the user can try again.
            EXPECT_EQ(screen.deleteText(), QStringLiteral("Delete playlist"));
        } else {
            EXPECT_EQ(closed.count(), 1);
            EXPECT_EQ(errors.count(), 0);
        }
    }
}

} // namespace
} // namespace zorvan
