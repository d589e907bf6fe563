// The detail screen's paging over a real Jellyfin or Emby client and a
// loopback server: a show of 5 seasons of 450 episodes, each request logged.
#include "tests/app/screens/media_detail/media_detail_fixture.h"
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::q;

constexpr int kSeasons = 5;
// Pages hold 200 episodes here, so 450 makes two full pages and a last one of 50. One page comes
// with mounting and two more calls finish the season.
constexpr int kEpisodes = 450;

// Knows one server, "jf", the id that openedShow() carries. Its client is null until a test
// assigns it.
class LoopbackServers : public ServerClientLookup
{
public:
    std::shared_ptr<MediaServerClient> jellyfin;
    std::shared_ptr<MediaServerClient> client(const QString &id) const override
    {
        return id == u"jf" ? jellyfin : nullptr;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override { return {q("jf")}; }
};

// The recording environment over the loopback client.
class LoopbackEnvironment : public test::RecordingDetailEnvironment
{
public:
    LoopbackServers loopback;
    // Takes the address of loopback, so it is declared after it: members are built in order and
    // destroyed in reverse.
    ProviderExtensions loopbackLookups{&loopback, locale.currentTranslations()};
    const ProviderExtensions *clientLookup() const override { return &loopbackLookups; }
    bool isServerOnline(const QString &id) const override { return id == u"jf"; }
};

// Scripts the season list and the episode pages. claimedTotal is the count the server reports and
// held is how many episodes it has, so a test can make the two disagree.
void serveShow(test::FakeJellyfinServer &server, int claimedTotal = kEpisodes, int held = kEpisodes)
{
    QByteArray seasons = R"({"Items":[)";
    for (int i = 1; i <= kSeasons; ++i) {
        if (i > 1)
            seasons += ',';
        seasons +=
                QStringLiteral(R"({"Id":"s%1","Type":"Season","Name":"Season %1","IndexNumber":%1,"SeriesId":"show"})")
                        .arg(i)
                        .toUtf8();
    }
    seasons += QByteArray(R"(],"TotalRecordCount":)") + QByteArray::number(kSeasons) + '}';
    server.onJson("GET", q("/Shows/show/Seasons"), seasons);
    // The handler runs long after serveShow() has returned, so it captures both numbers by value.
    server.server().on("GET", q("/Shows/show/Episodes"), [claimedTotal, held](const test::RecordedRequest &request) {
        const QString season = test::param(request, "SeasonId");
        const int start = test::param(request, "StartIndex").toInt();
        const int limit = test::param(request, "Limit").toInt();
        QByteArray body = R"({"Items":[)";
        // A page stops at its limit or at the last held episode. With start 400 and limit 200,
        // held 450 gives 50 items, while held 400 gives none and an empty Items array.
        for (int i = start; i < std::min(start + limit, held); ++i) {
            if (i > start)
                body += ',';
            // Ids count on across pages: index 200 of season s1 becomes "s1-e201". The season
            // number is the id without its first letter, so "s3" gives 3.
            body += QStringLiteral(R"({"Id":"%1-e%2","Type":"Episode","Name":"Episode %2","IndexNumber":%2,)"
                                   R"("ParentIndexNumber":%3,"SeasonId":"%1","SeriesId":"show"})")
                            .arg(season)
                            .arg(i + 1)
                            .arg(season.mid(1))
                            .toUtf8();
        }
        body += QByteArray(R"(],"TotalRecordCount":)") + QByteArray::number(claimedTotal) + '}';
        return test::ScriptedResponse::json(body);
    });
}

// Each episode request as season@start/limit, in logged order. "s1@200/200" is the second page of
// season 1.
QStringList pagesAsked(const test::FakeJellyfinServer &server)
{
    QStringList pages;
    for (const test::RecordedRequest &request : server.requestsTo("GET", q("/Shows/show/Episodes"))) {
        pages << QStringLiteral("%1@%2/%3")
                         .arg(test::param(request, "SeasonId"), test::param(request, "StartIndex"),
                              test::param(request, "Limit"));
    }
    return pages;
}

MediaItem openedShow()
{
    return MediaItem::create(MediaBackend::jellyfin, q("show"), MediaKind::show,
                             {.title = q("The Show"), .serverId = q("jf")});
}

TEST(MediaDetailLoopback, ASeasonOf450IsAskedFor200AtATimeAndReselectingItSendsNothing)
{
    // Each dialect gets its own server, environment and screen, so its request log starts empty.
    for (const auto dialect : {test::FakeJellyfinServer::Dialect::jellyfin, test::FakeJellyfinServer::Dialect::emby}) {
        test::JellyfinClientFixture f(dialect);
        serveShow(f.server);
        auto env = std::make_shared<LoopbackEnvironment>();
        env->loopback.jellyfin = f.client;
        MediaDetailScreenState state(MediaDetailScreen{.metadata = openedShow()}, env);
        state.mount();
        ASSERT_TRUE(test::spinUntil([&] { return state.episodeList()->episodes().size() == 200; }));
        EXPECT_EQ(state.episodeList()->seasons().size(), kSeasons);
        EXPECT_TRUE(state.episodeList()->section()->showSeasonTabs());
        test::runTask(state.episodeList()->paging()->loadMoreEpisodeList());
        test::runTask(state.episodeList()->paging()->loadMoreEpisodeList());
        EXPECT_EQ(state.episodeList()->episodes().size(), kEpisodes);
        // All 450 rows are already held, so this third call must not add a fourth request.
        test::runTask(state.episodeList()->paging()->loadMoreEpisodeList());
        EXPECT_EQ(pagesAsked(f.server), QStringList({q("s1@0/200"), q("s1@200/200"), q("s1@400/200")}));

        // Tab 0 is already selected. Draining events gives an unwanted request the chance to go
        // out before the log is counted.
        state.episodeList()->section()->selectSeason(0);
        test::drainEvents();
        EXPECT_EQ(pagesAsked(f.server).size(), 3) << "reselecting the season sends nothing";
        state.unmount();
    }
}

TEST(MediaDetailLoopback, AnEmptyPageAt400EndsThePagingThoughTheTotalSays999)
{
    test::JellyfinClientFixture f;
    serveShow(f.server, 999, 400);
    auto env = std::make_shared<LoopbackEnvironment>();
    env->loopback.jellyfin = f.client;
    MediaDetailScreenState state(MediaDetailScreen{.metadata = openedShow()}, env);
    state.mount();
    ASSERT_TRUE(test::spinUntil([&] { return state.episodeList()->episodes().size() == 200; }));
    test::runTask(state.episodeList()->paging()->loadMoreEpisodeList());
    test::runTask(state.episodeList()->paging()->loadMoreEpisodeList());
    // The first call brings rows 201 to 400, the second gets the empty page, and this one must
    // send nothing although 400 is below 999.
    test::runTask(state.episodeList()->paging()->loadMoreEpisodeList());
    EXPECT_EQ(state.episodeList()->episodes().size(), 400);
    EXPECT_FALSE(state.episodeList()->episodeListHasMore());
    EXPECT_EQ(pagesAsked(f.server), QStringList({q("s1@0/200"), q("s1@200/200"), q("s1@400/200")}))
            << "the empty page at 400 ends the paging";
    state.unmount();
}

TEST(MediaDetailLoopback, OnTvSeason3Of5BringsTheFirstPagesOf2And4)
{
    test::JellyfinClientFixture f;
    serveShow(f.server);
    auto env = std::make_shared<LoopbackEnvironment>();
    env->tv = true;
    env->loopback.jellyfin = f.client;
    MediaDetailScreenState state(MediaDetailScreen{.metadata = openedShow(), .initialSeasonIndex = 3}, env);
    state.mount();
    // Waits for both the log and the rows, as the three requests may be logged before the chosen
    // season's page is shown.
    ASSERT_TRUE(test::spinUntil(
            [&] { return pagesAsked(f.server).size() == 3 && state.episodeList()->episodes().size() == 200; }));
    QStringList pages = pagesAsked(f.server);
    EXPECT_EQ(pages.first(), q("s3@0/200"));
    // Only the chosen season's place, first, is fixed. Sorting keeps the order of its two
    // neighbours out of the comparison.
    pages.sort();
    EXPECT_EQ(pages, QStringList({q("s2@0/200"), q("s3@0/200"), q("s4@0/200")}));
    // initialSeasonIndex 3 names the season numbered 3, while the selected index counts tabs from
    // zero, hence 2.
    EXPECT_EQ(state.episodeList()->selectedSeasonIndex(), 2);
    state.unmount();
}

} // namespace
} // namespace zorvan
