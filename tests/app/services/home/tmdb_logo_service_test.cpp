/*
 * Checks how TMDB logo addresses are looked up, chosen, cached and shown, with a scripted local
 * HTTP server in place of TMDB and a fake media server client beside it. The fixture builds a
 * service whose requests go to that local server, and the tests judge it by two things: the
 * address returned and the number of requests recorded. Lookups are coroutines which runTask
 * drives to their end, while the resolver test spins the event loop itself because its answers
 * arrive through a callback.
 */
#include "app/services/home/tmdb_logo_service.h"
#include "app/utils/http/managed_http_client.h"
#include "app/widgets/media_parts/tmdb_logo_resolver.h"

#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

namespace zorvan {

using test::FakeHttpServer;
using test::runTask;
using test::ScriptedResponse;

// The first test compares this text with the api_key value found in the recorded request, so both
// must come from this one constant.
constexpr auto kTmdbLogoTestKey = "fedcba9876543210fedcba9876543210";

class TmdbLogoServiceTest : public ::testing::Test
{
protected:
    // Requests for logo lists go to the fake server, while imageBase only has to be a recognisable
    // prefix: the tests compare the finished addresses as text.
    TmdbConfig config() const
    {
        return TmdbConfig{.apiKey = QString::fromLatin1(kTmdbLogoTestKey),
                          .apiBase = tmdb.baseUrl(),
                          .imageBase = QUrl(QStringLiteral("http://127.0.0.1:9/"))};
    }
    // Each call gives a service that has looked up nothing yet, so a test starts without
    // remembered answers. The client comes from a factory passed to the service, not from a client
    // shared by the tests.
    std::unique_ptr<TmdbLogoService> makeService(TmdbConfig with)
    {
        return std::make_unique<TmdbLogoService>(std::move(with), [] { return createPlatformClient(nullptr); });
    }
    // The false argument selects the movie path: with the default id the request goes to
    // /3/movie/603/images, the path that the first test scripts and counts.
    std::optional<QString> movieLogo(TmdbLogoService &service, int id = 603)
    {
        return runTask(service.logoUrlFor(false, id));
    }
    // Counts requests to one path, which is how the tests tell a remembered answer from a repeated
    // question.
    qsizetype asked(const QString &path) const { return tmdb.requestsTo(path).size(); }

    FakeHttpServer tmdb;
};

TEST_F(TmdbLogoServiceTest, AnswersAreCachedFor200And404AndAskedAgainOtherwise)
{
    const QString path = QStringLiteral("/3/movie/603/images");
    const QString original = QStringLiteral("http://127.0.0.1:9/t/p/original");
    struct Case
    {
        const char *name;
        ScriptedResponse answer;
        std::optional<QString> logo;
        // A missing logo looks the same to the caller whether TMDB had none or the request failed.
        // This count separates them: 1 means that the first answer was kept, 2 that the second
        // lookup asked again.
        qsizetype requestsForTwoLookups;
    };
    // A 404 and a readable body without a usable logo count as answers and are kept, while 500,
    // 429 and unreadable JSON are not. Among logos, English beats neutral even when it is listed
    // later, and German is never used. With /n1.png marked by the text "null" and /n2.png without
    // a language, both are neutral and the first in the list wins.
    const QList<Case> cases{
            {"404 is an answer", ScriptedResponse::withStatus(404), std::nullopt, 1},
            {"500 is asked again", ScriptedResponse::withStatus(500), std::nullopt, 2},
            {"429 is asked again", ScriptedResponse::withStatus(429), std::nullopt, 2},
            {"bad JSON is asked again", ScriptedResponse::json("{logos"), std::nullopt, 2},
            {"German then English: English",
             ScriptedResponse::json(R"({"logos":[{"iso_639_1":"de","file_path":"/de.png"},
                                                {"iso_639_1":"en","file_path":"/en.png"}]})"),
             original + QStringLiteral("/en.png"), 1},
            {"German then neutral: neutral",
             ScriptedResponse::json(R"({"logos":[{"iso_639_1":"de","file_path":"/de.png"},
                                                {"iso_639_1":null,"file_path":"/xx.png"}]})"),
             original + QStringLiteral("/xx.png"), 1},
            {"the text null is neutral, an absent language too",
             ScriptedResponse::json(R"({"logos":[{"iso_639_1":"null","file_path":"/n1.png"},
                                                {"file_path":"/n2.png"}]})"),
             original + QStringLiteral("/n1.png"), 1},
            {"German only: none, cached",
             ScriptedResponse::json(R"({"logos":[{"iso_639_1":"de","file_path":"/de.png"}]})"), std::nullopt, 1},
            {"English without a file: none, neutral not tried",
             ScriptedResponse::json(R"({"logos":[{"iso_639_1":null,"file_path":"/xx.png"},
                                                {"iso_639_1":"en","file_path":""}]})"),
             std::nullopt, 1},
            {"no logo list", ScriptedResponse::json(R"({"logos":{"iso_639_1":"en"}})"), std::nullopt, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case is essential: the cases share one movie id, so a kept 404
        // from the first would otherwise answer the second without a request.
        const std::unique_ptr<TmdbLogoService> service = makeService(config());
        // The fake server lives as long as the test, so its record must be emptied or the counts
        // of earlier cases would add up.
        tmdb.clearRequests();
        tmdb.on("GET", path, c.answer);
        EXPECT_EQ(movieLogo(*service), c.logo);
        EXPECT_EQ(movieLogo(*service), c.logo);
        EXPECT_EQ(asked(path), c.requestsForTwoLookups);
        // If no request was recorded, value(0) gives a default one, and the comparisons below fail
        // instead of reading past the end of the list.
        const test::RecordedRequest request = tmdb.requestsTo(path).value(0);
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("api_key")), QString::fromLatin1(kTmdbLogoTestKey));
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("include_image_language")), u"en,null");
    }
}

TEST_F(TmdbLogoServiceTest, ItemsAreResolvedThroughTheirShowsTmdbIdUnlessTheServerHasALogo)
{
    tmdb.on("GET", QStringLiteral("/3/tv/1399/images"),
            ScriptedResponse::json(R"({"logos":[{"iso_639_1":"en","file_path":"/got.png"}]})"));
    tmdb.on("GET", QStringLiteral("/3/movie/603/images"),
            ScriptedResponse::json(R"({"logos":[{"iso_639_1":"en","file_path":"/matrix.png"}]})"));
    const std::unique_ptr<TmdbLogoService> service = makeService(config());
    auto client = std::make_shared<test::FakeMediaServerClient>(QStringLiteral("s1"));
    // Ids exist for "show" and "movie" but not for "ep" or "season". The episode can therefore
    // reach TMDB id 1399 only through its grandparent.
    client->externalIds[QStringLiteral("show")] = ExternalIds{.tmdb = QStringLiteral("1399")};
    client->externalIds[QStringLiteral("movie")] = ExternalIds{.tmdb = QStringLiteral("603")};
    const QString logo = QStringLiteral("/server/logo.png");

    const MediaItem episode = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("ep"), MediaKind::episode,
                                                {.parentId = QStringLiteral("season"),
                                                 .grandparentId = QStringLiteral("show"),
                                                 .serverId = QStringLiteral("s1")});
    // This item and the next differ in their backend alone. The Jellyfin one is left to its
    // server's logo, whereas the Plex one is still looked up at TMDB.
    const MediaItem jellyfinWithLogo =
            MediaItem::create(MediaBackend::jellyfin, QStringLiteral("movie"), MediaKind::movie,
                              {.clearLogoPath = logo, .serverId = QStringLiteral("s1")});
    const MediaItem plexWithLogo = MediaItem::create(MediaBackend::plex, QStringLiteral("movie"), MediaKind::movie,
                                                     {.clearLogoPath = logo, .serverId = QStringLiteral("s1")});

    // This must run before the other lookups, since the two checks after it expect that neither
    // the server nor TMDB has been asked anything so far.
    EXPECT_EQ(runTask(service->resolveLogoUrlForItem(client, jellyfinWithLogo)), std::nullopt);
    EXPECT_TRUE(client->calls.isEmpty());
    EXPECT_TRUE(tmdb.requests().isEmpty());

    const std::optional<QString> showLogo = runTask(service->resolveLogoUrlForItem(client, episode));
    ASSERT_TRUE(showLogo);
    EXPECT_TRUE(showLogo->endsWith(u"/t/p/original/got.png"));
    // The cached form answers directly, without a task to run, and works once the lookup above has
    // finished.
    EXPECT_EQ(service->cachedLogoUrlForItem(episode), showLogo);
    EXPECT_TRUE(
            runTask(service->resolveLogoUrlForItem(client, plexWithLogo)).value_or(QString()).endsWith(u"/matrix.png"));

    // Found once, an item is answered from memory: neither its server nor TMDB is asked.
    const qsizetype calls = client->calls.size();
    // The lookups above have already left requests behind, so the check is that the counts stay
    // put, not that they are zero.
    const qsizetype requests = tmdb.requests().size();
    EXPECT_EQ(runTask(service->resolveLogoUrlForItem(client, episode)), showLogo);
    EXPECT_EQ(client->calls.size(), calls);
    EXPECT_EQ(tmdb.requests().size(), requests);
}

TEST_F(TmdbLogoServiceTest, WithoutAKeyNothingIsAskedAndThereAreNoLogos)
{
    TmdbConfig keyless = config();
    keyless.apiKey.clear();
    const std::unique_ptr<TmdbLogoService> service = makeService(keyless);
    auto client = std::make_shared<test::FakeMediaServerClient>(QStringLiteral("s1"));
    // The movie has a usable TMDB id on its server, so the empty call list below shows that a
    // missing key stops the lookup before the server is asked for ids.
    client->externalIds[QStringLiteral("movie")] = ExternalIds{.tmdb = QStringLiteral("603")};
    const MediaItem movie = MediaItem::create(MediaBackend::plex, QStringLiteral("movie"), MediaKind::movie,
                                              {.serverId = QStringLiteral("s1")});
    EXPECT_EQ(movieLogo(*service), std::nullopt);
    EXPECT_EQ(runTask(service->resolveLogoUrlForItem(client, movie)), std::nullopt);
    EXPECT_TRUE(client->calls.isEmpty());
    EXPECT_TRUE(tmdb.requests().isEmpty());
}

TEST_F(TmdbLogoServiceTest, AResolverDropsTheAnswerForAnItemItNoLongerShows)
{
    const std::unique_ptr<TmdbLogoService> service = makeService(config());
    tmdb.on("GET", QStringLiteral("/3/movie/1/images"),
            ScriptedResponse::json(R"({"logos":[{"iso_639_1":"en","file_path":"/one.png"}]})"));
    tmdb.on("GET", QStringLiteral("/3/movie/2/images"),
            ScriptedResponse::json(R"({"logos":[{"iso_639_1":"en","file_path":"/two.png"}]})"));
    int changes = 0;
    // The resolver gets a plain pointer to the service and its callback refers to the counter, so
    // both are declared before it and outlive it.
    TmdbLogoResolver resolver(service.get(), [&changes] { ++changes; });
    const auto movie = [](const QString &id, std::optional<QString> logo = std::nullopt) {
        return MediaItem::create(MediaBackend::plex, id, MediaKind::movie,
                                 {.clearLogoPath = std::move(logo), .serverId = QStringLiteral("s1")});
    };
    const QString serverLogo = QStringLiteral("/server/two.png");
    // Both items are set without running the event loop in between, so the first lookup is still
    // open when the second item replaces it.
    resolver.setItem(TmdbLogoResolver::Request{.item = movie(QStringLiteral("one")), .tmdbId = 1});
    resolver.setItem(TmdbLogoResolver::Request{.item = movie(QStringLiteral("two"), serverLogo), .tmdbId = 2});
    // Until TMDB answers, the server's logo.
    EXPECT_EQ(resolver.logo(), serverLogo);
    ASSERT_TRUE(test::spinUntil([&] { return changes > 0; }));
    // A late answer for the first item would arrive here. Without this step the count of 1 could
    // be checked before a second, unwanted change had a chance to show.
    test::drainEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(resolver.logo().value_or(QString()).endsWith(u"/two.png"));

    TmdbLogoResolver off(service.get(), [&changes] { ++changes; });
    // A disabled request leaves the logo empty and sends nothing for id 3, although an id is given
    // and the service has a key.
    off.setItem(TmdbLogoResolver::Request{.item = movie(QStringLiteral("three")), .enabled = false, .tmdbId = 3});
    EXPECT_EQ(off.logo(), std::nullopt);
    EXPECT_TRUE(tmdb.requestsTo(QStringLiteral("/3/movie/3/images")).isEmpty());
}

} // namespace zorvan
