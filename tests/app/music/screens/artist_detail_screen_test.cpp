/*
 * Exercises the artist page: how discography groups become titled sections over one flat album
 * list, what the header shows, and how play, shuffle and retry reach the server. The fixture swaps
 * in a server whose groups a test sets before opening, since opening loads them. Playing does not
 * use the loaded albums but asks the server for the artist's playable descendants, so a test
 * prepares the two separately. Failures are set by method name and stay in force until they are
 * cleared.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/music/screens/artist_detail_screen.h"
#include "app/utils/errors.h"
#include "tests/app/music/screens/music_detail_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::musicItem;

// A server whose discography the test sets.
class DiscographyServer : public test::PageServer
{
public:
    using PageServer::PageServer;
    QList<ArtistDiscographyGroup> groups;
    QCoro::Task<QList<ArtistDiscographyGroup>> fetchArtistDiscography(MediaItem) override
    {
        // Comes before the result so that a failure set under this name can end the call; the
        // retry test depends on it.
        co_await enter(QStringLiteral("fetchArtistDiscography"));
        // Hands out a copy, so the groups are still there when the page loads a second time.
        co_return decltype(groups)(groups);
    }
};

// The ids start at first, so two groups can continue one numbering: (0, 3) gives a0 to a2 and (3,
// 2) gives a3 and a4.
QList<MediaItem> discographyAlbums(int first, int count)
{
    QList<MediaItem> albums;
    for (int i = first; i < first + count; ++i)
        albums << musicItem(MediaKind::album, QStringLiteral("a%1").arg(i),
                            {.title = QStringLiteral("Album %1").arg(i)});
    return albums;
}

MediaItem theArtist(const MediaItem::Changes &fields = {})
{
    MediaItem::Changes changes = fields;
    changes.title = QStringLiteral("The Band");
    return musicItem(MediaKind::artist, QStringLiteral("ar1"), changes);
}

class ArtistDetailScreenTest : public ::testing::Test
{
protected:
    ArtistDetailScreenTest()
    {
        // The lookup is emptied before the new server is added, so the page cannot find the
        // fixture's own one. Both f.server and the lookup must point to the same object, or a test
        // would prepare a server that the page never asks.
        f.page.lookup.servers.clear();
        f.server = server;
        f.page.lookup.servers.push_back(server);
    }
    ArtistDetailScreenState &openWith(QList<ArtistDiscographyGroup> groups, const MediaItem::Changes &fields = {})
    {
        server->groups = std::move(groups);
        return f.open(theArtist(fields));
    }

    // Kept under its own type because the tests need to set groups.
    std::shared_ptr<DiscographyServer> server = std::make_shared<DiscographyServer>(QStringLiteral("s1"));
    test::MusicPageFixture<ArtistDetailScreenState> f;
};

TEST_F(ArtistDetailScreenTest, GroupsGetTitlesAndGridIndicesRunOnAcrossThem)
{
    ArtistDetailScreenState &state = openWith({{.kind = DiscographyGroupKind::albums, .items = discographyAlbums(0, 3)},
                                               {.kind = DiscographyGroupKind::live, .items = discographyAlbums(3, 2)}});
    const QList<DiscographySection> sections = state.sections();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections.at(0), (DiscographySection{DiscographyGroupKind::albums, QStringLiteral("Albums"), 0, 3}));
    // The last two numbers are the index of the section's first album in the flat list and its
    // album count. Live starts at 3 because the albums section takes 0 to 2.
    EXPECT_EQ(sections.at(1), (DiscographySection{DiscographyGroupKind::live, QStringLiteral("Live"), 3, 2}));
    // The page's list is every album in group order: the live cards are 3 and 4.
    EXPECT_EQ(test::idsOf(state.items()), (QStringList{"a0", "a1", "a2", "a3", "a4"}));
    EXPECT_EQ(state.itemAt(3)->id(), QStringLiteral("a3"));

    // Up leads to the action bar only from the first grid's first row.
    QSignalSpy toBar(&state, &BaseMediaListDetailScreen::appBarFocusRequested);
    // In one flat grid of five columns, index 3 would be in the top row. Here it is the first card
    // of the second section, so the call returns false and asks for no focus change. Index 1 is in
    // the top row of the first section.
    EXPECT_FALSE(state.groupTileUp(3, 5));
    EXPECT_EQ(toBar.count(), 0);
    EXPECT_TRUE(state.groupTileUp(1, 5));
    EXPECT_EQ(toBar.count(), 1);
}

TEST_F(ArtistDetailScreenTest, OneGroupIsOneUntitledGrid)
{
    ArtistDetailScreenState &state =
            openWith({{.kind = DiscographyGroupKind::albums, .items = discographyAlbums(0, 4)}});
    // A lone group has no section entries, so its size has to be read from cellCount. The same
    // tile and column numbers that gave false with two sections now give true, as tile 3 is in the
    // top row.
    EXPECT_TRUE(state.sections().isEmpty());
    EXPECT_EQ(state.cellCount(), 4);
    EXPECT_TRUE(state.groupTileUp(3, 5));
}

TEST(DiscographyTitles, EachKindHasItsTitle)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    EXPECT_EQ(discographyGroupTitle(texts, DiscographyGroupKind::albums), QStringLiteral("Albums"));
    EXPECT_EQ(discographyGroupTitle(texts, DiscographyGroupKind::singlesAndEps), QStringLiteral("Singles & EPs"));
    EXPECT_EQ(discographyGroupTitle(texts, DiscographyGroupKind::live), QStringLiteral("Live"));
    EXPECT_EQ(discographyGroupTitle(texts, DiscographyGroupKind::compilations), QStringLiteral("Compilations"));
}

TEST_F(ArtistDetailScreenTest, TheHeaderShowsGenresAndSummaryOnlyWhenThere)
{
    ArtistDetailScreenState &bare = openWith({});
    EXPECT_EQ(bare.genresLine(), QString());
    EXPECT_EQ(bare.summary(), QString());
    // The spaces around the summary are there to be trimmed, and the genres are joined with a dot
    // in the order given.
    ArtistDetailScreenState &full = openWith({},
                                             {.summary = QStringLiteral("  Formed in 1999. "),
                                              .genres = QStringList{QStringLiteral("Rock"), QStringLiteral("Jazz")}});
    EXPECT_EQ(full.genresLine(), QStringLiteral("Rock · Jazz"));
    EXPECT_EQ(full.summary(), QStringLiteral("Formed in 1999."));
}

TEST_F(ArtistDetailScreenTest, PlayAndShuffleFetchEveryTrackOfTheArtist)
{
    ArtistDetailScreenState &state = openWith({});
    state.runAction(QStringLiteral("music_shuffle"));
    test::settle(f.clock);
    EXPECT_EQ(f.page.infos, QStringList{QStringLiteral("No items available")});
    EXPECT_TRUE(f.music.service.calls.isEmpty());

    // Albums serve as the playable items here, since only their number, 5, appears in the recorded
    // call.
    server->descendants.insert(QStringLiteral("ar1"), discographyAlbums(10, 5));
    state.runAction(QStringLiteral("music_play"));
    test::settle(f.clock);
    EXPECT_EQ(f.music.service.calls, QStringList{QStringLiteral("playFromList(The Band,5,ordered,-)")});

    server->failures.insert(QStringLiteral("fetchPlayableDescendants"),
                            std::make_exception_ptr(StateError(QStringLiteral("timeout"))));
    state.runAction(QStringLiteral("music_play"));
    test::settle(f.clock);
    // The failure adds an error message and leaves the count of play calls at the one from before,
    // so the queue that was started stays.
    ASSERT_EQ(f.page.errors.size(), 1);
    EXPECT_EQ(f.music.service.calls.size(), 1);
}

TEST_F(ArtistDetailScreenTest, ARetryLoadsTheGroupsAgain)
{
    // Set before the page opens, as the first load runs during open. The groups are stored as
    // well, so clearing the failure is all that the retry needs to succeed.
    server->failures.insert(QStringLiteral("fetchArtistDiscography"),
                            std::make_exception_ptr(StateError(QStringLiteral("timeout"))));
    ArtistDetailScreenState &state = openWith({{.kind = DiscographyGroupKind::albums, .items = discographyAlbums(0, 1)},
                                               {.kind = DiscographyGroupKind::live, .items = discographyAlbums(1, 1)}});
    EXPECT_EQ(state.stateRow(), ListPageRowModel::RowState::Error);
    EXPECT_TRUE(state.sections().isEmpty());
    server->failures.clear();
    state.refresh();
    test::settle(f.clock);
    EXPECT_EQ(state.stateRow(), ListPageRowModel::RowState::None);
    EXPECT_EQ(state.sections().size(), 2);
}

} // namespace
} // namespace zorvan
