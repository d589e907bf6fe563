/*
 * Runs the Plex match screen's state object against a scripted HTTP server and a recording
 * environment, with no real window. The usual path is to script a reply, mount the state, draw one
 * frame so that the search goes out, then pump events until the spinner stops. After that a test
 * reads the rows, the requests the server saw and the messages or page pops the environment
 * stored. Replies arrive through the event loop, so every check on an outcome has to come after a
 * spin or a drain.
 */
#include "app/screens/metadata_edit/plex_match_screen.h"

#include "app/i18n/translations.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/media_image_helper.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/event_loop.h"

namespace zorvan::test {
namespace {

// Keeps what the screen asks of its surroundings in public members for the tests to read. Frame
// callbacks are held back until drawFrame(), which lets a test look at the state between mounting
// and the first frame.
class RecordingMatchEnvironment final : public PlexMatchScreenEnvironment
{
public:
    RecordingMatchEnvironment(const i18n::Translations &texts, std::shared_ptr<PlexClient> client)
        : m_texts(texts), m_client(std::move(client))
    {}
    const i18n::Translations &texts() const override { return m_texts; }
    std::shared_ptr<PlexClient> requirePlexClient(const std::optional<QString> &serverId) override
    {
        // Stored before the client check, so the asked id can be read even when the call ends in
        // the exception.
        askedServer = serverId;
        if (!m_client)
            throw NoClientAvailableException(QStringLiteral("No client available"));
        return m_client;
    }
    bool isKeyboardMode() const override { return keyboardMode; }
    void afterNextFrame(std::function<void()> action) override { frames.push_back(std::move(action)); }
    void showSuccessSnackBar(const QString &text) override { successes.append(text); }
    void showErrorSnackBar(const QString &text) override { errors.append(text); }
    void popPage(const QVariant &result) override { pops.append(result); }

    void drawFrame()
    {
        // The queue is emptied before anything runs. An action may call afterNextFrame() again,
        // and pushing into the vector being looped over would invalidate the loop; this way the
        // new action waits for the next drawFrame().
        auto pending = std::move(frames);
        frames.clear();
        for (auto &action : pending)
            action();
    }

    bool keyboardMode = false;
    std::optional<QString> askedServer;
    std::vector<std::function<void()>> frames;
    QStringList successes;
    QStringList errors;
    QVariantList pops;

private:
    // Held by reference, so the translations must outlive this environment.
    const i18n::Translations &m_texts;
    std::shared_ptr<PlexClient> m_client;
};

class PlexMatchScreenTest : public PlexClientFixture
{
public:
    // The id is always 42, which is the id in the paths scripted by serveMatches() and the tests.
    // Passing nullopt as the year gives an item without one, while leaving the argument out gives
    // 2019.
    MediaItem movie(std::optional<QString> guid, std::optional<int> year = 2019)
    {
        return MediaItem::create(
                MediaBackend::plex, QStringLiteral("42"), MediaKind::movie,
                {.guid = guid, .title = QStringLiteral("Dune"), .year = year, .serverId = server.machineIdentifier()});
    }
    void serveMatches(Json results)
    {
        server.container(QStringLiteral("/library/metadata/42/matches"), Json{{"SearchResult", std::move(results)}});
    }
    // Returns once the opening search has ended. The search is only queued by mount(), so without
    // drawFrame() no request would go out. Call serveMatches() first, as the request is sent in
    // here.
    std::unique_ptr<PlexMatchScreenState> open(MediaItem item)
    {
        auto state = std::make_unique<PlexMatchScreenState>(*environment, std::move(item));
        state->mount();
        environment->drawFrame();
        spinUntil([&] { return !state->showsSpinner(); });
        return state;
    }

    // Must stay declared above the environment, whose initializer copies this pointer; members are
    // initialized in declaration order.
    std::shared_ptr<PlexClient> plex = client();
    std::unique_ptr<RecordingMatchEnvironment> environment =
            std::make_unique<RecordingMatchEnvironment>(locale.currentTranslations(), plex);
};

TEST_F(PlexMatchScreenTest, TitleFollowsTheMatchState)
{
    const struct
    {
        std::optional<QString> guid;
        const char *title;
    } cases[] = {
            {std::nullopt, "Match..."},
            {QString(), "Match..."},
            {QStringLiteral("com.plexapp.agents.none://abc?lang=xn"), "Match..."},
            {QStringLiteral("plex://movie/5d776"), "Fix Match..."},
    };
    for (const auto &c : cases) {
        PlexMatchScreenState state(*environment, movie(c.guid));
        EXPECT_EQ(state.title(), QString::fromUtf8(c.title)) << c.guid.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST_F(PlexMatchScreenTest, OpeningSearchesAtOnceWithTitleAndYear)
{
    // The second result has neither year nor score, to show that its title line then has no
    // brackets and that hasScore turns false.
    serveMatches(Json::array(
            {Json{{"guid", "plex://movie/1"}, {"name", "Dune"}, {"year", 2021}, {"score", 98}, {"summary", "Sand."}},
             Json{{"guid", "plex://movie/2"}, {"name", "Dune Drifter"}}}));
    environment->keyboardMode = true;
    // Built by hand instead of through open(), because the signal must be connected before mount()
    // and the state examined before the first frame.
    auto state = std::make_unique<PlexMatchScreenState>(*environment, movie(QStringLiteral("plex://movie/9")));
    QStringList focusAsks;
    QObject::connect(state.get(), &PlexMatchScreenState::focusTitleRequested, [&] { focusAsks << "title"; });
    state->mount();
    EXPECT_TRUE(state->showsSpinner()) << "nothing is asked before the first frame";
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/library/metadata/42/matches")).isEmpty());
    environment->drawFrame();
    ASSERT_TRUE(spinUntil([&] { return !state->showsSpinner(); }));

    EXPECT_EQ(focusAsks, QStringList{"title"});
    const auto requests = server.requestsTo(QStringLiteral("/library/metadata/42/matches"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].query.queryItemValue(QStringLiteral("manual")), QStringLiteral("1"));
    EXPECT_EQ(requests[0].query.queryItemValue(QStringLiteral("title")), QStringLiteral("Dune"));
    // The year comes from the item (2019), not from the results, whose first entry says 2021.
    EXPECT_EQ(requests[0].query.queryItemValue(QStringLiteral("year")), QStringLiteral("2019"));

    const QVariantList rows = state->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("titleLine")], QStringLiteral("Dune (2021)"));
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("hasScore")], true);
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("score")], 98);
    EXPECT_EQ(rows[1].toMap()[QStringLiteral("titleLine")], QStringLiteral("Dune Drifter"));
    EXPECT_EQ(rows[1].toMap()[QStringLiteral("hasScore")], false);
    EXPECT_FALSE(state->showsNoMatches());
}

TEST_F(PlexMatchScreenTest, WithoutAYearSearchesByTitleOnlyAndShowsNoMatches)
{
    serveMatches(Json::array());
    auto state = open(movie(std::nullopt, std::nullopt));
    const auto requests = server.requestsTo(QStringLiteral("/library/metadata/42/matches"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0].query.hasQueryItem(QStringLiteral("year")));
    EXPECT_TRUE(state->showsNoMatches());

    // A failing search looks the same.
    server.container(QStringLiteral("/library/metadata/42/matches"), Json::object(), 500);
    // Calls the search directly, so no frame has to be drawn. The route now answers 500, and the
    // wait is on searching() because this is a repeat search on an open screen.
    state->search();
    ASSERT_TRUE(spinUntil([&] { return !state->searching(); }));
    EXPECT_TRUE(state->showsNoMatches());
}

TEST_F(PlexMatchScreenTest, YearFieldTakesAtMostFourDigits)
{
    PlexMatchScreenState state(*environment, movie(std::nullopt, std::nullopt));
    TextEditingController &year = *state.yearController();
    // All steps edit one controller, so each starts from the text the step before left. After
    // "1999", typing a fifth digit leaves "1999", and a letter after "1" leaves "1". The last step
    // shows that the field can still be cleared.
    const struct
    {
        const char *typed;
        const char *kept;
    } steps[] = {{"1", "1"}, {"1a", "1"}, {"19", "19"}, {"199", "199"}, {"1999", "1999"}, {"19999", "1999"}, {"", ""}};
    for (const auto &step : steps) {
        year.setText(QString::fromUtf8(step.typed));
        EXPECT_EQ(year.text(), QString::fromUtf8(step.kept)) << step.typed;
    }
}

TEST_F(PlexMatchScreenTest, ApplyRunsOnceAndClosesWithTrue)
{
    serveMatches(Json::array({Json{{"guid", "plex://movie/1"}, {"name", "Dune"}, {"year", 2021}},
                              Json{{"guid", "plex://movie/2"}, {"name", "Other"}}}));
    server.on("PUT", QStringLiteral("/library/metadata/42/match"), ScriptedResponse::text("", 200));
    auto state = open(movie(std::nullopt));

    // The flag is checked with no event processing in between, so applyMatchAt() has to set it
    // before it returns. That is what makes the second call below a no-op and leaves a single PUT.
    state->applyMatchAt(0);
    EXPECT_TRUE(state->applying());
    EXPECT_EQ(state->rows()[0].toMap()[QStringLiteral("applying")], true);
    state->applyMatchAt(1); // ignored while the first runs
    ASSERT_TRUE(spinUntil([&] { return !state->applying(); }));

    const auto puts = server.requestsTo(QStringLiteral("/library/metadata/42/match"));
    ASSERT_EQ(puts.size(), 1);
    // The guid contains reserved characters such as ':' and '/', which the default decoding may
    // leave percent-encoded. Full decoding allows a comparison with the plain text.
    EXPECT_EQ(puts[0].query.queryItemValue(QStringLiteral("guid"), QUrl::FullyDecoded),
              QStringLiteral("plex://movie/1"));
    EXPECT_EQ(puts[0].query.queryItemValue(QStringLiteral("name")), QStringLiteral("Dune"));
    EXPECT_EQ(puts[0].query.queryItemValue(QStringLiteral("year")), QStringLiteral("2021"));
    EXPECT_EQ(environment->successes, QStringList{QStringLiteral("Match applied")});
    // Exactly one pop, carrying true, tells the opener that a match was applied.
    EXPECT_EQ(environment->pops, QVariantList{true});
}

TEST_F(PlexMatchScreenTest, FailedApplyStaysOpenWithRowsEnabled)
{
    serveMatches(Json::array({Json{{"guid", "plex://movie/1"}, {"name", "Dune"}}}));
    server.on("PUT", QStringLiteral("/library/metadata/42/match"), ScriptedResponse::withStatus(500));
    auto state = open(movie(std::nullopt));
    state->applyMatchAt(0);
    ASSERT_TRUE(spinUntil([&] { return !state->applying(); }));

    EXPECT_EQ(environment->errors, QStringList{QStringLiteral("Failed to apply match")});
    // The page stays open after the 500, and the row's applying flag drops again, so another
    // attempt is possible.
    EXPECT_TRUE(environment->pops.isEmpty());
    EXPECT_EQ(state->rows()[0].toMap()[QStringLiteral("applying")], false);
    const auto puts = server.requestsTo(QStringLiteral("/library/metadata/42/match"));
    EXPECT_FALSE(puts[0].query.hasQueryItem(QStringLiteral("year"))) << "a result without a year sends none";
}

TEST_F(PlexMatchScreenTest, ResultsAndOutcomesAfterCloseAreDropped)
{
    serveMatches(Json::array({Json{{"guid", "plex://movie/1"}, {"name", "Dune"}}}));
    server.on("PUT", QStringLiteral("/library/metadata/42/match"), ScriptedResponse::text("", 200));
    auto state = open(movie(std::nullopt));
    state->applyMatchAt(0);
    // Closes the screen while the PUT is still under way. The state object itself stays alive, so
    // it is unmount(), not destruction, that must silence the outcome.
    state->unmount();
    ASSERT_TRUE(spinUntil([&] { return !server.requestsTo(QStringLiteral("/library/metadata/42/match")).isEmpty(); }));
    // The server having seen the request doesn't mean the client has handled the reply. Without
    // this drain the empty lists below could pass merely because nothing had arrived yet.
    drainEvents(20);
    EXPECT_TRUE(environment->successes.isEmpty());
    EXPECT_TRUE(environment->pops.isEmpty());
}

TEST_F(PlexMatchScreenTest, ThumbnailsOnOtherHostsCarryNoToken)
{
    // A second server gives an address with another origin than the Plex server, so the two can be
    // told apart by prefix.
    FakeHttpServer elsewhere;
    const QString origin = elsewhere.baseUrl().toString();
    const QString foreign = origin + QStringLiteral("/t/poster.jpg");
    const ClientArtworkUrls urls(plex);
    for (const QString &thumb : {foreign, QStringLiteral("/library/metadata/42/thumb/1")}) {
        // No height takes the plain thumbnail path and 72 takes the resizing helper. With two
        // thumbs that makes four URLs.
        for (const std::optional<double> height : {std::optional<double>(), std::optional<double>(72)}) {
            const QString url = height
                    ? media_image_helper::getOptimizedImageUrl(&urls, thumb, 1.0, *height, 48, ImageType::poster, {})
                    : plex->thumbnailUrl(thumb);
            // Two outcomes are accepted: a URL that points at the other host and has no token, or
            // one that goes to the Plex server, where a token may be present.
            if (url.startsWith(origin)) {
                EXPECT_FALSE(url.contains(u"X-Plex-Token")) << url.toStdString();
            } else {
                EXPECT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
            }
        }
    }
    EXPECT_EQ(plex->thumbnailUrl(foreign), foreign);
}

} // namespace
} // namespace zorvan::test
