/*
 * Checks how lyrics, instant mixes and an artist's discography are requested and read, using a
 * loopback server with scripted replies. The lyrics test separates three outcomes: lines, no
 * lyrics and an exception. The other test pins the complete list queries, including the order of
 * their parameters.
 */
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

MediaItem track()
{
    return MediaItem::create(MediaBackend::jellyfin, QStringLiteral("t1"), MediaKind::track);
}

// A 404, an empty list and a value that is not a list all mean that there are no lyrics. Only the
// 500 below throws.
TEST(JellyfinMusic, Lyrics)
{
    struct Case
    {
        const char *name;
        ScriptedResponse answer;
        std::optional<bool> synced; // none: no lyrics
        QList<std::optional<qint64>> starts;
    };
    // Start is in ticks of 100 ns, so 12340000 becomes 1234 ms. One line with a start is enough to
    // make the lyrics synced, and a line without one keeps an empty start. The bare 3 is dropped,
    // which leaves two lines. A Start given as a string does not count, so the second case is
    // unsynced.
    const Case cases[] = {
            {"synced",
             ScriptedResponse::json(R"({"Lyrics": [{"Start": 12340000, "Text": "a"}, {"Text": "b"}, 3]})"),
             true,
             {1234, std::nullopt}},
            {"unsynced",
             ScriptedResponse::json(R"({"Lyrics": [{"Text": "a"}, {"Start": "5", "Text": "b"}]})"),
             false,
             {std::nullopt, std::nullopt}},
            {"no lines", ScriptedResponse::json(R"({"Lyrics": []})"), std::nullopt, {}},
            {"not a list", ScriptedResponse::json(R"({"Lyrics": "la"})"), std::nullopt, {}},
            {"missing", ScriptedResponse::withStatus(404), std::nullopt, {}},
    };
    for (const Case &c : cases) {
        JellyfinClientFixture f;
        f.server.server().on("GET", QStringLiteral("/Audio/t1/Lyrics"), c.answer);
        const std::optional<Lyrics> lyrics = runTask(f.client->fetchLyrics(track()));
        ASSERT_EQ(lyrics.has_value(), c.synced.has_value()) << c.name;
        if (!lyrics)
            continue;
        EXPECT_EQ(lyrics->synced, *c.synced) << c.name;
        // Stops the test on a wrong count, because the loop below indexes the lines by the
        // expected number.
        ASSERT_EQ(lyrics->lines.size(), c.starts.size()) << c.name;
        for (qsizetype i = 0; i < c.starts.size(); ++i)
            EXPECT_EQ(lyrics->lines[i].startMs, c.starts[i]) << c.name;
    }

    JellyfinClientFixture failing;
    failing.server.onStatus("GET", QStringLiteral("/Audio/t1/Lyrics"), 500);
    EXPECT_THROW(runTask(failing.client->fetchLyrics(track())), MediaServerHttpException);

    // Emby has no lyrics endpoint: nothing is asked.
    JellyfinClientFixture emby(FakeJellyfinServer::Dialect::emby);
    EXPECT_EQ(runTask(emby.client->fetchLyrics(track())), std::nullopt);
    // sent() leaves out the public info probes, so an empty list means the client asked for
    // nothing.
    EXPECT_TRUE(emby.sent().isEmpty());
}

TEST(JellyfinMusic, ListQueries)
{
    JellyfinClientFixture f(FakeJellyfinServer::Dialect::emby);
    // The id holds a space, and the server records the path in decoded form, so script and lookup
    // both use the plain text.
    f.server.onJson("GET", QStringLiteral("/Items/m 1/InstantMix"),
                    R"({"Items": [{"Id": "a", "Type": "Audio", "Name": "A"}, {"Type": "Audio"}]})");
    const QList<MediaItem> mix = runTask(f.client->fetchInstantMix(QStringLiteral("m 1")));
    ASSERT_EQ(mix.size(), 1); // the row without an id is dropped
    EXPECT_EQ(mix[0].id(), QStringLiteral("a"));
    const RecordedRequest request = f.server.requestsTo(QStringLiteral("/Items/m 1/InstantMix")).value(0);
    EXPECT_EQ(JellyfinClientFixture::query(request),
              QStringLiteral("userId=user-1&EnableImageTypes=Primary,Backdrop,Logo&ImageTypeLimit=3&Limit=200"
                             "&Fields=RecursiveItemCount,ChildCount,OriginalTitle,SortName,Overview,ProviderIds,"
                             "ProductionYear,OfficialRating,PremiereDate,DateCreated,UserDataLastPlayedDate"));

    // An artist without albums has no discography groups at all.
    JellyfinClientFixture empty;
    empty.server.onJson("GET", QStringLiteral("/Items"), R"({"Items": []})");
    // The artist's id is passed on as AlbumArtistIds, which selects albums by their album artist.
    const MediaItem artist = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("ar"), MediaKind::artist);
    EXPECT_TRUE(runTask(empty.client->fetchArtistDiscography(artist)).isEmpty());
    EXPECT_EQ(JellyfinClientFixture::query(empty.server.requestsTo(QStringLiteral("/Items")).value(0)),
              QStringLiteral("userId=user-1&EnableImageTypes=Primary,Backdrop,Logo&ImageTypeLimit=3&AlbumArtistIds=ar"
                             "&IncludeItemTypes=MusicAlbum&Recursive=true&SortBy=PremiereDate,ProductionYear,SortName"
                             "&SortOrder=Descending&Fields=PremiereDate,OriginalTitle,SortName&EnableUserData=false"));
}

} // namespace
