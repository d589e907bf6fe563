/*
 * Covers the rows of a home screen and the lists beneath them: recognising a row by its key,
 * finding the row entry to follow, paging a long list, grouping an artist's albums and detecting
 * timed lyrics. The paging state is a value whose transitions return a new state, so a test can
 * try several outcomes from one starting point.
 */
#include "app/media/items/media_hub.h"
#include "app/media/loading/paged_media_list_state.h"
#include "app/media/playback/lyrics.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(MediaHub, RecognisesContinueWatchingRowsByKey)
{
    // The two answers differ: next-up rows share the action without being continue-watching rows.
    // Keys that merely contain a known word, such as ondeckmore, match neither.
    const struct
    {
        const char *key;
        bool continueWatching, action;
    } cases[] = {
            {"home.continue", true, true},      {"continueWatching", true, true},
            {"inprogress", true, true},         {"/hubs/home/continueWatching", false, false},
            {"home.ondeck", false, true},       {"nextup", false, true},
            {"/hubs/home/onDeck", false, true}, {"ondeckmore", false, false},
            {"continue.more", false, false},
    };
    for (const auto &c : cases) {
        const MediaHub hub{.hubKey = QString::fromLatin1(c.key)};
        EXPECT_EQ(hub.isContinueWatchingHub(), c.continueWatching) << c.key;
        EXPECT_EQ(hub.usesContinueWatchingAction(), c.action) << c.key;
    }
    // The key alone says nothing here, so the identifier has to be asked as well.
    EXPECT_TRUE((MediaHub{.hubKey = QStringLiteral("/hubs/x"), .hubIdentifier = QStringLiteral("home.continue")})
                        .isContinueWatchingHub());
}

TEST(MediaHub, FollowsAnItemOrItsShow)
{
    const auto ep = [](const char *id, const char *show) {
        return MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::episode,
                                 {.grandparentId = QString::fromLatin1(show), .serverId = QStringLiteral("s")});
    };
    const QList<MediaItem> row = {ep("1", "A"), ep("2", "B"), ep("3", "B")};
    EXPECT_EQ(followItemIndex(row, ep("3", "B")), 2);
    // Item 9 is not in the row, so the first entry of the same show is followed: B begins at index
    // 1. An exact id, as in the line before, takes precedence over that.
    EXPECT_EQ(followItemIndex(row, ep("9", "B")), 1);
    EXPECT_EQ(followItemIndex(row, ep("9", "C")), -1);
    // Without a server the key is the bare id, with no colon in front.
    EXPECT_EQ((MediaLibrary{.id = QStringLiteral("4")}).globalKey(), QStringLiteral("4"));
    EXPECT_EQ((MediaPlaylist{.id = QStringLiteral("4"), .serverId = QStringLiteral("s")}).globalKey(),
              QStringLiteral("s:4"));
}

TEST(PagedMediaListState, PagesAppendStaleOnesAreDropped)
{
    using State = PagedMediaListState<int>;
    // Sixty zeros; just the number of entries matters.
    QList<int> sixty(60);
    State s = State::empty().startInitialLoad().completeInitialLoad(sixty, 100).startLoadMore();
    EXPECT_TRUE(s.isLoadingMore);
    // The page was asked for at offset 40 while 60 items are held, so its items are dropped. The
    // loading flag is still cleared, or no further page could be requested.
    const State stale = s.completeLoadMore(40, {1, 2}, 100);
    EXPECT_EQ(stale.items.size(), 60);
    EXPECT_FALSE(stale.isLoadingMore);
    // An empty page at the right offset means that the list has ended, so the total drops from the
    // claimed 100 to the 60 present and hasMore turns false.
    const State ended = s.completeLoadMore(60, {}, 100);
    EXPECT_EQ(ended.totalCount, 60);
    EXPECT_FALSE(ended.hasMore());
    EXPECT_EQ(s.completeLoadMore(60, {1}, 100).items.size(), 61);
    EXPECT_TRUE(s.failLoadMore().pageLoadFailed);

    const State ten = State::empty().completeInitialLoad({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 100);
    // Removed items are also taken off the total: three matches turn 100 into 97, and a complete
    // list of 10 into 7.
    EXPECT_EQ(ten.removeWhere([](int v) { return v <= 3; }).totalCount, 97);
    EXPECT_EQ(ten.copyWith({.totalCount = 10}).removeWhere([](int v) { return v <= 3; }).totalCount, 7);
    // The total may not be less than what is held, so 120 items raise it from 100.
    EXPECT_EQ(ten.replaceItems(QList<int>(120)).totalCount, 120);
}

TEST(Discography, GroupsInFixedOrderKeepingAlbumOrder)
{
    const auto album = [](const char *id) {
        return MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::album);
    };
    // The first letter of the id decides the group, which lets the ids show the expected result.
    const auto kindOf = [](const MediaItem &a) {
        return a.id().startsWith('l') ? DiscographyGroupKind::live : DiscographyGroupKind::albums;
    };
    const auto liveOnly = buildArtistDiscographyGroups({album("l1"), album("l2")}, kindOf);
    ASSERT_EQ(liveOnly.size(), 1);
    EXPECT_EQ(liveOnly[0].kind, DiscographyGroupKind::live);
    // Albums come before live recordings although a live one leads the input. Within a group the
    // input order stays.
    const auto mixed = buildArtistDiscographyGroups({album("l1"), album("a1"), album("l2"), album("a2")}, kindOf);
    ASSERT_EQ(mixed.size(), 2);
    EXPECT_EQ(mixed[0].items[1].id(), QStringLiteral("a2"));
    EXPECT_EQ(mixed[1].items[1].id(), QStringLiteral("l2"));

    EXPECT_FALSE(Lyrics::fromLines({}));
    // One line with a time is enough to make the lyrics synced, as the next check shows.
    EXPECT_FALSE(Lyrics::fromLines({{QStringLiteral("a"), std::nullopt}})->synced);
    EXPECT_TRUE(Lyrics::fromLines({{QStringLiteral("a"), std::nullopt}, {QStringLiteral("b"), 1200}})->synced);
}
