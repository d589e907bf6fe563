// The request sheet's state against the loopback Seerr API, through a real
// client and catalog source: what it offers for a title, what it posts, and
// how it answers refusals and failures.
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_environment.h"
#include "app/seerr/widgets/seerr_request_sheet.h"
#include "app/utils/clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_seerr_api.h"
#include "tests/support/memory_log.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using Sheet = SeerrRequestSheet;
using test::FakeSeerrApi;
using test::ScriptedResponse;

// Tests the sheet's state object without any QML: a presenter that counts closes and collects
// snack bar texts takes the page's place. A test scripts the server's answers, calls serve() to
// build a client with given permissions, then open() to create the sheet and wait for its load.
// After that it calls the sheet directly and compares rows() and postedRequests() with expected
// text. Settings and answers the load depends on must be in place before open(), and serve() must
// come before it because the sheet is built on that client.
constexpr qint64 kSeries = 1399;
constexpr qint64 kMovie = 603;
// The advanced bit is what makes the sheet read the Sonarr or Radarr instances; with REQUEST alone
// it posts no server, profile or folder.
constexpr qint64 kAdvanced = SeerrPermission::REQUEST | SeerrPermission::REQUEST_ADVANCED;

Json season(qint64 number, qint64 episodes, std::optional<QString> name = std::nullopt)
{
    // Without a name the key is left out, and the row's title is made from the number: season(3,
    // 8) shows as "Season 3".
    Json s = {{"seasonNumber", number}, {"episodeCount", episodes}};
    if (name)
        s["name"] = toStd(*name);
    return s;
}

Json seasonStatus(qint64 number, int status, int status4k = 1)
{
    // The two statuses are judged apart, by whether 4K is chosen. The default 1 blocks nothing:
    // seasonStatus(1, 1, 5) leaves season 1 free in standard quality but available in 4K.
    return {{"seasonNumber", number}, {"status", status}, {"status4k", status4k}};
}

Json request(qint64 id, int status, bool is4k, std::optional<std::vector<qint64>> seasons = std::nullopt)
{
    // Status 1 or 2 is an open request and blocks what it names, 3 is a declined one and doesn't.
    // Without `seasons` the key is absent, which differs from an empty list.
    Json r = {{"id", id}, {"status", status}, {"is4k", is4k}};
    if (seasons) {
        Json list = Json::array();
        // The entry's id differs from its season number, 102 for season 2, so code that read the
        // wrong one would block the wrong season.
        for (qint64 n : *seasons)
            list.push_back({{"id", 100 + n}, {"seasonNumber", n}});
        r["seasons"] = list;
    }
    return r;
}

Json instance(qint64 id, const char *name, bool is4k, bool isDefault, qint64 profile, const char *folder)
{
    // The active profile and directory are the instance's own defaults, which are posted when
    // neither its detail nor the user gives others.
    return {{"id", id},
            {"name", name},
            {"is4k", is4k},
            {"isDefault", isDefault},
            {"activeDirectory", folder},
            {"activeProfileId", profile}};
}

// Holds one server, one client and one sheet for each test, along with what the sheet told its
// presenter. Members are declared in the order they depend on each other, so destruction runs from
// the sheet's side back to the server and the clock.
class SeerrRequestSheetTest : public ::testing::Test
{
protected:
    SeerrRequestSheetTest()
    {
        // The captured log is shared between tests; a warning left by an earlier one would satisfy
        // or break the checks on logged().
        MemoryLogOutput::clearLogs();
        // The server takes every request unless a test says otherwise.
        api.answer("POST", u"/request"_s, FakeSeerrApi::jsonAnswer({{"id", 900}, {"status", 1}, {"is4k", false}}, 201));
    }
    ~SeerrRequestSheetTest() override
    {
        // The sheet was built on `*client`, so it goes before the client is disposed; auth service
        // and server outlive both.
        sheet.reset();
        if (client)
            client->dispose();
    }

    const i18n::Translations &texts() const { return locale.currentTranslations(); }

    // Signs in with `permissions` and answers the title's details.
    void serve(qint64 permissions, Json details, qint64 tmdbId = kSeries, bool movie = false)
    {
        // The id in the body is set from the same value as the path, so the two can't disagree.
        details["id"] = tmdbId;
        api.answer("GET", (movie ? u"/movie/%1"_s : u"/tv/%1"_s).arg(tmdbId), FakeSeerrApi::jsonAnswer(details));
        SeerrSession session = api.session();
        // The permissions are replaced before the client is built, because it is given the session
        // at construction.
        session.permissions = permissions;
        auth = std::make_unique<SeerrAuthService>(
                SeerrEnvironment{.makeTransport = api.transports(),
                                 .clock = &clock,
                                 .texts = [this]() -> const i18n::Translations & { return texts(); },
                                 .languageCode = [] { return u"en"_s; },
                                 .reauths = std::make_shared<SeerrReauthCoalescer>()});
        client = std::make_unique<SeerrClient>(
                session, *auth,
                SeerrClientCallbacks{
                        .onInvalidated = [] {},
                        .onSessionUpdated = [](const SeerrSession &) {},
                        .plexTokenSupplier = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
    }

    // Opens the sheet of the title and waits until its load is over (and,
    // unless told otherwise, the chosen instance's detail too).
    Sheet &open(qint64 tmdbId = kSeries, MediaKind kind = MediaKind::show, bool waitForDetail = true)
    {
        // Closing is only counted and the sheet isn't destroyed, so its state can still be read
        // afterwards. The menu reports no choice; tests call choose() directly instead.
        SeerrRequestSheetPresenter presenter{
                .close = [this] { ++closes; },
                .showSuccess = [this](const QString &text) { snackBars << text; },
                .showMenu = [](QQuickItem *, AppMenuEntries) -> QCoro::Task<std::optional<QVariant>> {
                    co_return std::nullopt;
                }};
        sheet = std::make_unique<Sheet>(texts(), kind, *client, u"The Title"_s, tmdbId, std::move(presenter));
        // Attached before any events are run, so it watches the rows as the answer brings them in.
        // In fatal mode a wrong model signal ends the test run at once.
        rowsTester = std::make_unique<QAbstractItemModelTester>(sheet->seasonRows(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
        // A test that holds back the instance's detail passes false: settle() would wait for an
        // answer that comes only when the clock is moved.
        if (waitForDetail)
            settle();
        else
            EXPECT_TRUE(test::spinUntil([this] { return sheet->viewState() != Sheet::ViewState::loading; }));
        return *sheet;
    }
    void settle()
    {
        // Waits for load, instance detail and request together. `closes > 0` counts as an end of
        // its own, so the wait doesn't depend on the sheet leaving its submitting state after a
        // success.
        EXPECT_TRUE(test::spinUntil([this] {
            // A request ends with the sheet closed, or open again for another try.
            return sheet->viewState() != Sheet::ViewState::loading && !sheet->loadingServerDetail()
                    && (!sheet->isSubmitting() || closes > 0);
        }));
        test::drainEvents();
    }
    void submit()
    {
        // isSubmitting() is already true when the sheet's submit() returns, so the settle() that
        // follows has something to wait for and can't pass too early.
        sheet->submit();
        settle();
    }
    QList<Json> postedRequests() const
    {
        QList<Json> bodies;
        // Bodies are parsed and later dumped again, so the comparisons don't depend on the
        // whitespace that was sent.
        for (const test::RecordedRequest &r : api.requestsTo(u"/request"_s))
            bodies << parseJson(r.body);
        return bodies;
    }
    // The season rows as "<number> <title> | <subtitle> | <chip> | checked/enabled".
    QStringList rows() const
    {
        QStringList shown;
        // For example, "3 Season 3 | 8 episodes | - | _e" is a free, unticked row, and "xd" marks
        // a blocked one, drawn ticked and disabled. The texts go in through a single arg() call,
        // so a percent sign in a title is not taken for a placeholder.
        for (const SeerrSeasonRowsModel::Row &row : sheet->seasonRows()->rows())
            shown << u"%1 %2 | %3 | %4 | %5%6"_s.arg(row.seasonNumber)
                             .arg(row.title, row.subtitle, row.blockedLabel.value_or(u"-"_s),
                                  row.checked ? u"x"_s : u"_"_s, row.enabled ? u"e"_s : u"d"_s);
        return shown;
    }

    // Time moves only through advance(), which lets a test decide when an answer delayed with
    // after() arrives.
    ManualClock clock;
    // Declared after the clock it refers to, so it is destroyed first.
    ScopedClock scopedClock{clock};
    i18n::LocaleSettings locale;
    FakeSeerrApi api;
    std::unique_ptr<SeerrAuthService> auth;
    std::unique_ptr<SeerrClient> client;
    std::unique_ptr<Sheet> sheet;
    std::unique_ptr<QAbstractItemModelTester> rowsTester;
    int closes = 0;
    QStringList snackBars;
};

// Seasons 1 and 2 available, 3 not yet, with the specials and an empty season
// the server lists as well.
Json partlyAvailableSeries()
{
    // Season 3 has no status entry and is therefore free to request, although the series as a
    // whole has status 4. Season 4 has no episodes and gets no row.
    return {{"name", "Series"},
            {"seasons", {season(0, 5), season(1, 10), season(2, 1, u"The Second"_s), season(3, 8), season(4, 0)}},
            {"mediaInfo", {{"id", 11}, {"status", 4}, {"seasons", {seasonStatus(1, 5), seasonStatus(2, 5)}}}}};
}

TEST_F(SeerrRequestSheetTest, OffersOnlyTheSeasonsNotYetAvailableAndPostsThem)
{
    serve(SeerrPermission::REQUEST, partlyAvailableSeries());
    Sheet &s = open();
    ASSERT_EQ(s.viewState(), Sheet::ViewState::ready);
    EXPECT_EQ(rows(),
              (QStringList{u"1 Season 1 | 10 episodes | Available | xd"_s,
                           u"2 The Second | 1 episode | Available | xd"_s, u"3 Season 3 | 8 episodes | - | _e"_s}))
            << "season 0 and the season without episodes are never shown";
    EXPECT_TRUE(s.showsSeasons());
    EXPECT_FALSE(s.shows4kSwitch());
    EXPECT_FALSE(s.showsAdvanced());
    EXPECT_FALSE(s.canSubmit()) << "nothing ticked yet";
    EXPECT_TRUE(api.requestsTo(u"/service/sonarr"_s).isEmpty()) << "a user without advanced rights reads no instances";

    // Toggling a blocked season is ignored by the state itself, so the rule doesn't rest on the
    // row being disabled.
    s.toggleSeason(1);
    EXPECT_EQ(s.selectedSeasons(), QList<qint64>{}) << "an available season cannot be ticked";
    s.setAllSeasons(true);
    EXPECT_EQ(s.selectedSeasons(), QList<qint64>{3});
    EXPECT_TRUE(s.allSeasonsChecked());
    EXPECT_TRUE(s.canSubmit());
    // Unticking is tried as well, then everything is ticked again because the submit below needs a
    // selection.
    s.setAllSeasons(false);
    EXPECT_FALSE(s.allSeasonsChecked());
    s.setAllSeasons(true);

    submit();
    ASSERT_EQ(postedRequests().size(), 1);
    EXPECT_EQ(postedRequests().first().dump(), R"({"mediaType":"tv","mediaId":1399,"seasons":[3],"is4k":false})");
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(snackBars, QStringList{u"Request submitted"_s});
}

// One server record of a movie and what the sheet must make of it. `text` is compared only in the
// nothing-to-request state, so the ready cases leave it empty.
struct MovieCase
{
    const char *name;
    Json mediaInfo; // null: the server has no record of the movie
    Sheet::ViewState state;
    const char *text; // the nothing-to-request row's
};

class MovieAvailability : public SeerrRequestSheetTest, public ::testing::WithParamInterface<MovieCase>
{};

TEST_P(MovieAvailability, DecidesWhetherTheMovieCanBeRequested)
{
    const MovieCase &c = GetParam();
    Json details = {{"title", "Film"}};
    // For a null case the key is left out altogether, as for a movie the server doesn't know,
    // rather than sent as null.
    if (!c.mediaInfo.is_null())
        details["mediaInfo"] = c.mediaInfo;
    // 4K is possible on this server, but never offered for a movie there is nothing to ask for.
    api.publicSettings()["movie4kEnabled"] = true;
    serve(SeerrPermission::REQUEST | SeerrPermission::REQUEST_4K, details, kMovie, true);
    Sheet &s = open(kMovie, MediaKind::movie);
    EXPECT_EQ(s.viewState(), c.state);
    // The 4K switch and the submit button follow the same state, so both are there only when the
    // movie can be requested in standard quality.
    EXPECT_EQ(s.shows4kSwitch(), c.state == Sheet::ViewState::ready);
    EXPECT_EQ(s.canSubmit(), c.state == Sheet::ViewState::ready);
    if (c.state == Sheet::ViewState::nothingToRequest)
        EXPECT_EQ(s.nothingToRequestText(), QString::fromUtf8(c.text));
}

// Statuses 2 to 5 block the movie by themselves. With 1 or 6 the requests decide: one with status
// 1 or 2 blocks, a declined one (3) doesn't. A 4K request or a 4K status of 5 leaves the standard
// version free. The names become part of the test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
        Cases, MovieAvailability,
        ::testing::Values(
                MovieCase{"unknown", Json(), Sheet::ViewState::ready, ""},
                MovieCase{"available", {{"status", 5}}, Sheet::ViewState::nothingToRequest, "Available"},
                MovieCase{"partly", {{"status", 4}}, Sheet::ViewState::nothingToRequest, "Partially available"},
                MovieCase{"processing", {{"status", 3}}, Sheet::ViewState::nothingToRequest, "Processing"},
                MovieCase{"pending", {{"status", 2}}, Sheet::ViewState::nothingToRequest, "Requested"},
                MovieCase{"requested",
                          {{"status", 1}, {"requests", {request(1, 1, false)}}},
                          Sheet::ViewState::nothingToRequest,
                          "Requested"},
                MovieCase{"deletedRequested",
                          {{"status", 6}, {"requests", {request(1, 2, false)}}},
                          Sheet::ViewState::nothingToRequest,
                          "Requested"},
                MovieCase{"onlyDeclined",
                          {{"status", 1}, {"requests", {request(1, 3, false)}}},
                          Sheet::ViewState::ready,
                          ""},
                MovieCase{"only4k", {{"status", 1}, {"requests", {request(1, 1, true)}}}, Sheet::ViewState::ready, ""},
                MovieCase{"availableIn4kOnly", {{"status", 1}, {"status4k", 5}}, Sheet::ViewState::ready, ""}),
        [](const auto &info) { return std::string(info.param.name); });

TEST_F(SeerrRequestSheetTest, ASeasonInAnOpenRequestIsRequested)
{
    // Season 4 is the telling one: request 2 is declined, request 3 is for 4K, and request 4 is
    // open but names no season. If any of them counted, the row would be blocked.
    Json details = {{"seasons", {season(1, 3), season(2, 3), season(3, 3), season(4, 3)}},
                    {"mediaInfo",
                     {{"status", 3},
                      {"seasons", {seasonStatus(1, 6), seasonStatus(2, 1), seasonStatus(3, 2)}},
                      {"requests",
                       {request(1, 2, false, std::vector<qint64>{1, 2}), request(2, 3, false, std::vector<qint64>{4}),
                        request(3, 1, true, std::vector<qint64>{4}), request(4, 1, false)}}}}};
    serve(SeerrPermission::REQUEST, details);
    open();
    // 1 deleted and 2 unknown but requested; 3 pending; 4 asked for only by a
    // declined and a 4K request; a request without seasons names none.
    EXPECT_EQ(rows(),
              (QStringList{u"1 Season 1 | 3 episodes | Requested | xd"_s, u"2 Season 2 | 3 episodes | Requested | xd"_s,
                           u"3 Season 3 | 3 episodes | Requested | xd"_s, u"4 Season 4 | 3 episodes | - | _e"_s}));
}

TEST_F(SeerrRequestSheetTest, WithoutPartialRequestsTheWholeSeriesIsAskedFor)
{
    // The setting is changed before open(), since the sheet decides during its load whether to
    // list seasons.
    api.publicSettings()["partialRequestsEnabled"] = false;
    serve(SeerrPermission::REQUEST, partlyAvailableSeries());
    Sheet &s = open();
    EXPECT_FALSE(s.showsSeasons());
    EXPECT_TRUE(s.canSubmit()) << "nothing needs ticking";
    submit();
    ASSERT_EQ(postedRequests().size(), 1);
    // The seasons are sent as the word "all" instead of a list, even though seasons 1 and 2 are
    // already available.
    EXPECT_EQ(postedRequests().first().dump(), R"({"mediaType":"tv","mediaId":1399,"seasons":"all","is4k":false})");
}

TEST_F(SeerrRequestSheetTest, FourKDropsSeasonsBlockedThereAndChoosesAmongTheFourKInstances)
{
    api.publicSettings()["series4kEnabled"] = true;
    // Instance 2 precedes 3 and also serves 4K, so ending up on 3 shows that the default flag
    // decides and not the order in the list.
    api.answer("GET", u"/service/sonarr"_s,
               FakeSeerrApi::jsonAnswer(Json::array({instance(1, "Sonarr", false, true, 4, "/tv"),
                                                     instance(2, "Sonarr 4K", true, false, 9, "/tv4k"),
                                                     instance(3, "Sonarr UHD", true, true, 10, "/uhd")})));
    // Both details come without a folder or profiles, so profile 10 and "/uhd" in the posted
    // request can only stem from the instance list.
    api.answer("GET", u"/service/sonarr/1"_s, FakeSeerrApi::jsonAnswer({{"profiles", Json::array()}}));
    api.answer("GET", u"/service/sonarr/3"_s, FakeSeerrApi::jsonAnswer({{"profiles", Json::array()}}));
    Json details = {{"seasons", {season(1, 3), season(2, 3)}},
                    {"mediaInfo", {{"status", 1}, {"seasons", {seasonStatus(1, 1, 5), seasonStatus(2, 1, 1)}}}}};
    // The rights for TV alone are enough for the switch on a series; the advanced bit adds the
    // instances.
    serve(SeerrPermission::REQUEST_TV | SeerrPermission::REQUEST_4K_TV | kAdvanced, details);
    Sheet &s = open();
    ASSERT_TRUE(s.shows4kSwitch());
    EXPECT_EQ(s.selectedServer()->id, 1);
    EXPECT_FALSE(s.showsServerPicker()) << "one standard instance";
    s.setAllSeasons(true);
    ASSERT_EQ(s.selectedSeasons(), (QList<qint64>{1, 2}));

    // Switching to 4K judges the seasons by their 4K status, takes season 1 (5) out of the
    // selection and moves to another instance, whose detail settle() waits for.
    s.set4k(true);
    settle();
    EXPECT_EQ(s.selectedSeasons(), QList<qint64>{2}) << "season 1 is available in 4K";
    EXPECT_EQ(rows().first(), u"1 Season 1 | 3 episodes | Available | xd"_s);
    EXPECT_EQ(s.selectedServer()->id, 3) << "the default 4K instance";
    EXPECT_TRUE(s.showsServerPicker());
    EXPECT_EQ(s.profileId(), 10);
    submit();
    ASSERT_EQ(postedRequests().size(), 1);
    EXPECT_EQ(
            postedRequests().first().dump(),
            R"({"mediaType":"tv","mediaId":1399,"seasons":[2],"is4k":true,"serverId":3,"profileId":10,"rootFolder":"/uhd"})");
}

TEST_F(SeerrRequestSheetTest, FourKWithEverySeasonBlockedLeavesNothingToRequest)
{
    api.publicSettings()["series4kEnabled"] = true;
    // The season is free in standard quality (1) but blocked in 4K (3), so the sheet opens ready
    // and only the switch leaves nothing to ask for.
    Json details = {{"seasons", {season(1, 3)}}, {"mediaInfo", {{"seasons", {seasonStatus(1, 1, 3)}}}}};
    serve(SeerrPermission::REQUEST | SeerrPermission::REQUEST_4K, details);
    Sheet &s = open();
    ASSERT_EQ(s.viewState(), Sheet::ViewState::ready);
    s.set4k(true);
    // Checked without settle(): the state is worked out again inside set4k(), with no answer from
    // the server needed.
    EXPECT_EQ(s.viewState(), Sheet::ViewState::nothingToRequest);
    EXPECT_EQ(s.nothingToRequestText(), u"Everything is already available or requested."_s);
    EXPECT_FALSE(s.shows4kSwitch()) << "the switch is gone with the controls";
    EXPECT_FALSE(s.canSubmit());
}

TEST_F(SeerrRequestSheetTest, PickingAnotherInstanceLoadsItsDetailAndIgnoresTheFirstOnesLateAnswer)
{
    // The second instance has neither name nor directory, which brings out the "#2" label and a
    // folder that has to come from its detail.
    api.answer("GET", u"/service/radarr"_s,
               FakeSeerrApi::jsonAnswer(Json::array({instance(1, "Radarr", false, true, 4, "/movies"),
                                                     {{"id", 2}, {"is4k", false}, {"activeProfileId", 7}}})));
    // The first instance's detail arrives only once the clock moves on.
    api.answer("GET", u"/service/radarr/1"_s,
               FakeSeerrApi::jsonAnswer({{"profiles", {{{"id", 4}, {"name", "HD"}}}}}).after(5000));
    api.answer(
            "GET", u"/service/radarr/2"_s,
            FakeSeerrApi::jsonAnswer({{"server", {{"id", 2}, {"activeDirectory", "/films"}}},
                                      {"profiles", {{{"id", 7}, {"name", "Any"}}, {{"id", 8}}}},
                                      {"rootFolders", {{{"id", 1}, {"path", "/films"}}, {{"id", 2}, {"path", "/old"}}}},
                                      {"languageProfiles", Json::array()}}));
    serve(kAdvanced, {{"title", "Film"}}, kMovie, true);
    // The first detail is held back by the clock, so the sheet is opened without waiting for it.
    Sheet &s = open(kMovie, MediaKind::movie, false);
    ASSERT_TRUE(s.showsServerPicker());
    EXPECT_EQ(s.serverValue(), u"Radarr"_s);
    EXPECT_TRUE(s.loadingServerDetail());
    EXPECT_TRUE(s.visibleAdvancedControls());

    const AppMenuEntries servers = s.pickerEntries(Sheet::Picker::server);
    ASSERT_EQ(servers.size(), 2U);
    EXPECT_EQ(std::get<AppMenuItem>(servers[1]).label, u"#2"_s) << "an instance without a name";
    EXPECT_TRUE(std::get<AppMenuItem>(servers[0]).selected);
    // The value passed to choose() is the instance's id, not its place in the menu, where it has
    // index 1.
    s.choose(Sheet::Picker::server, 2);
    EXPECT_EQ(s.profileId(), 7) << "the instance's own defaults at once";
    // The list entry names no directory, so there is no folder until the detail arrives.
    EXPECT_EQ(s.rootFolder(), std::nullopt);
    // This ends although the first detail is still outstanding, because the loading flag belongs
    // to the instance chosen last.
    settle();
    EXPECT_EQ(s.rootFolder(), u"/films"_s) << "filled from the detail's server entry";
    EXPECT_EQ(s.qualityProfileValue(), u"Any"_s);
    EXPECT_FALSE(s.showsLanguageProfilePicker()) << "no language profiles";

    clock.advance(5000);
    ASSERT_TRUE(test::spinUntil([this] { return api.requestsTo(u"/service/radarr/1"_s).size() == 1; }));
    // Gives the late answer time to reach the sheet; without it the check below could pass before
    // the answer was handled.
    test::drainEvents(20);
    EXPECT_EQ(s.qualityProfileValue(), u"Any"_s) << "the first instance's late detail is dropped";

    // Profile 8 is picked by id and has no name, so its label falls back to the id, as with the
    // instance.
    s.choose(Sheet::Picker::qualityProfile, 8);
    EXPECT_EQ(s.qualityProfileValue(), u"#8"_s);
    // Folders are chosen by id too, but the request carries the path: id 2 is posted as "/old".
    s.choose(Sheet::Picker::rootFolder, 2);
    submit();
    ASSERT_EQ(postedRequests().size(), 1);
    EXPECT_EQ(postedRequests().first().dump(),
              R"({"mediaType":"movie","mediaId":603,"is4k":false,"serverId":2,"profileId":8,"rootFolder":"/old"})");
}

TEST_F(SeerrRequestSheetTest, AFailedInstanceDetailKeepsTheInstanceDefaults)
{
    // The only instance isn't marked as default, yet it is selected: the posted request carries
    // its id 5.
    api.answer("GET", u"/service/sonarr"_s,
               FakeSeerrApi::jsonAnswer(Json::array({instance(5, "Sonarr", false, false, 4, "/tv")})));
    api.answer("GET", u"/service/sonarr/5"_s, ScriptedResponse::withStatus(500));
    serve(kAdvanced, {{"seasons", {season(1, 2)}}});
    Sheet &s = open();
    // The failure ends the loading state as an answer would; otherwise the sheet would stay busy
    // and settle() couldn't finish.
    EXPECT_FALSE(s.loadingServerDetail());
    EXPECT_TRUE(s.showsAdvanced()) << "the header stays";
    EXPECT_FALSE(s.visibleAdvancedControls());
    EXPECT_TRUE(test::logged(LogLevel::warning, u"Seerr: service detail load failed"_s));
    // The request can still be made: profile 4 and folder "/tv" come from the list entry, which
    // was read before the detail failed.
    s.setAllSeasons(true);
    submit();
    ASSERT_EQ(postedRequests().size(), 1);
    EXPECT_EQ(
            postedRequests().first().dump(),
            R"({"mediaType":"tv","mediaId":1399,"seasons":[1],"is4k":false,"serverId":5,"profileId":4,"rootFolder":"/tv"})");
}

// One way a submit can fail and the text it must leave. `logged` also chooses the comparison: a
// logged failure ends in wording from the network layer, so only its start is fixed.
struct SubmitFailure
{
    const char *name;
    ScriptedResponse answer;
    const char *error; // the whole text, or its start when the failure is not the server's
    bool logged;
};

class SubmitFailures : public SeerrRequestSheetTest, public ::testing::WithParamInterface<SubmitFailure>
{};

TEST_P(SubmitFailures, KeepTheSheetOpenWithTheReason)
{
    const SubmitFailure &c = GetParam();
    // Scripted after the fixture's constructor, so it takes the place of the 201 given there for
    // every request.
    api.answer("POST", u"/request"_s, c.answer);
    serve(SeerrPermission::REQUEST, {{"title", "Film"}}, kMovie, true);
    Sheet &s = open(kMovie, MediaKind::movie);
    submit();
    if (c.logged)
        EXPECT_TRUE(s.errorText().startsWith(QString::fromUtf8(c.error))) << s.errorText().toStdString();
    else
        EXPECT_EQ(s.errorText(), QString::fromUtf8(c.error));
    EXPECT_FALSE(s.isSubmitting());
    EXPECT_TRUE(s.canSubmit()) << "the user may try again";
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(snackBars.isEmpty());
    // Checked in both directions: a refusal by the server is shown but not logged, while a lost
    // connection is both.
    EXPECT_EQ(test::logged(LogLevel::warning, u"Seerr: request submit failed"_s), c.logged);
}

// A message in the answer is shown word for word; without one the status stands in, so a bare 500
// reads "HTTP 500". A dropped connection has no status at all and gets the general text.
INSTANTIATE_TEST_SUITE_P(
        Cases, SubmitFailures,
        ::testing::Values(
                SubmitFailure{"refusedWithMessage",
                              FakeSeerrApi::jsonAnswer({{"message", "Request for this media already exists."}}, 400),
                              "Request for this media already exists.", false},
                SubmitFailure{"refusedWithoutMessage", ScriptedResponse::withStatus(500), "HTTP 500", false},
                SubmitFailure{"connectionLost", ScriptedResponse::closeConnection(), "Request failed: ", true}),
        [](const auto &info) { return std::string(info.param.name); });

TEST_F(SeerrRequestSheetTest, ASuccessWithoutARequestInTheAnswerStillCloses)
{
    // The empty object carries no id or status to read back; the sheet must treat the accepted
    // POST itself as the success.
    api.answer("POST", u"/request"_s, FakeSeerrApi::jsonAnswer(Json::object(), 201));
    serve(SeerrPermission::REQUEST, {{"title", "Film"}}, kMovie, true);
    open(kMovie, MediaKind::movie);
    submit();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(snackBars, QStringList{u"Request submitted"_s});
}

TEST_F(SeerrRequestSheetTest, AFailedLoadOffersRetry)
{
    // One season entry that is not an object fails the whole details read.
    api.answerNext("GET", u"/tv/%1"_s.arg(kSeries),
                   FakeSeerrApi::jsonAnswer({{"id", kSeries}, {"seasons", {season(1, 2), "two"}}}));
    serve(SeerrPermission::REQUEST, {{"seasons", {season(1, 2)}}});
    Sheet &s = open();
    EXPECT_EQ(s.viewState(), Sheet::ViewState::loadFailed);
    EXPECT_FALSE(s.canSubmit());
    EXPECT_TRUE(test::logged(LogLevel::warning, u"Seerr: request sheet load failed for tmdb 1399"_s));
    // The state is back to loading when retry() returns, which is what makes settle() wait for the
    // second read.
    s.retry();
    EXPECT_EQ(s.viewState(), Sheet::ViewState::loading);
    settle();
    EXPECT_EQ(s.viewState(), Sheet::ViewState::ready);
    EXPECT_EQ(rows(), QStringList{u"1 Season 1 | 2 episodes | - | _e"_s});
}

TEST_F(SeerrRequestSheetTest, AClosedSheetTakesNoLateAnswer)
{
    api.answer("POST", u"/request"_s, ScriptedResponse::json("{}", 201).after(1000));
    serve(SeerrPermission::REQUEST, {{"title", "Film"}}, kMovie, true);
    Sheet &s = open(kMovie, MediaKind::movie);
    // Calls the sheet directly, because the fixture's submit() would wait for an answer that the
    // clock holds back.
    s.submit();
    ASSERT_TRUE(s.isSubmitting());
    // Closing the sheet itself doesn't call the presenter, so `closes` stays 0 unless the late
    // success is acted upon.
    s.close();
    clock.advance(1000);
    ASSERT_TRUE(test::spinUntil([this] { return api.requestsTo(u"/request"_s).size() == 1; }));
    // The answer needs a few rounds of events to get through the client; only then do the zero
    // count and the missing snack bar prove anything.
    test::drainEvents(20);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(snackBars.isEmpty());
}

} // namespace
} // namespace zorvan
