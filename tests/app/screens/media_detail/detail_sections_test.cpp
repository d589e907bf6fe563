/*
 * The tests drive the section navigation of the detail page with key events and direct calls, and
 * check which focus moves, scrolls and actions it asks of the host. The fixture joins the sections
 * to a fake host that logs those requests as text, and to a clock and frame scheduler run by hand.
 * Reading the log also empties it, so each expected list covers the calls since the previous read.
 * State carries over within a test, so the order of its steps matters.
 */
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/screens/media_detail/detail_sections.h"
#include "app/utils/clock.h"

#include "tests/app/screens/media_detail/fake_media_detail_host.h"
#include "tests/support/key_events.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::FakeMediaDetailHost;

namespace {

using zorvan::test::q;

// The id holds the index, so "x2" in the log means the third extra. The same items also fill the
// episode list where only the number of episodes counts.
MediaItem extra(int i)
{
    return MediaItem::create(MediaBackend::plex, QStringLiteral("x%1").arg(i), MediaKind::clip);
}

using zorvan::test::plainKey;

struct SectionsFixture : ::testing::Test
{
    // The show has a summary but no roles and no studio: the overview can take the focus, while
    // the cast and the information rows are absent until a test adds them.
    SectionsFixture()
        : host(MediaItem::create(MediaBackend::plex, q("m"), MediaKind::show,
                                 {.summary = q("About"), .serverId = q("srv"), .serverName = q("Home")})),
          sections(host),
          guards(frames)
    {}

    // mirror() takes extras and hubs together, so the current hubs and their loaded flag are
    // handed back unchanged. Otherwise loading extras would wipe the hubs.
    void loadExtras(int count)
    {
        QList<MediaItem> extras;
        for (int i = 0; i < count; ++i)
            extras << extra(i);
        sections.mirror(extras, true, sections.relatedHubs(), sections.relatedHubsLoaded());
    }
    // The counterpart for hubs. Equal counts give equal hub keys, so a second call with the same
    // count brings in no change.
    void loadHubs(int count)
    {
        QList<MediaHub> hubs;
        for (int i = 0; i < count; ++i) {
            MediaHub hub;
            hub.hubKey = QStringLiteral("h%1").arg(i);
            hubs << hub;
        }
        sections.mirror(sections.extras(), sections.extrasLoaded(), hubs, true);
    }

    // The order of the members matters: scoped needs clock, sections needs host and guards needs
    // frames, and each must be built before its user and destroyed after it.
    ManualClock clock;
    ScopedClock scoped{clock};
    FakeMediaDetailHost host;
    ManualFrameScheduler frames;
    MediaDetailSections sections;
    KeyPressGuards guards;
};

} // namespace

TEST_F(SectionsFixture, MirroredHubsKeepTheirKeysUntilTheListChanges)
{
    loadHubs(2);
    const QList<int> firstKeys = sections.relatedHubKeys();
    EXPECT_EQ(firstKeys.size(), 2);
    loadHubs(2);
    EXPECT_EQ(sections.relatedHubKeys(), firstKeys);
    // A third hub changes the list, and the old first key is gone even though hub h0 is still in
    // front.
    loadHubs(3);
    EXPECT_EQ(sections.relatedHubKeys().size(), 3);
    EXPECT_FALSE(sections.relatedHubKeys().contains(firstKeys.first()));
}

TEST_F(SectionsFixture, ExtrasRowKeys)
{
    loadExtras(3);
    // Left at the first extra is handled without moving, so the key doesn't go on and take the
    // focus out of the row.
    EXPECT_EQ(sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Left)), KeyResult::handled);
    EXPECT_EQ(sections.focusedExtraIndex(), 0);
    // Three steps right from index 0 over three extras: the press gives 1, the repeat gives 2, and
    // the third stays at 2 but still counts as handled.
    sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Right));
    sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Right, KeyEventKind::repeat));
    EXPECT_EQ(sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Right)), KeyResult::handled);
    EXPECT_EQ(sections.focusedExtraIndex(), 2);
    EXPECT_EQ(sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Escape)), KeyResult::ignored);

    // A short select plays; a held one opens the menu and the release plays nothing.
    sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Return));
    // 200 ms counts as a short press, and the 500 ms below as a hold. The play entry names the id
    // x2, the menu entry the index 2.
    clock.advance(200);
    sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Return, KeyEventKind::up));
    EXPECT_EQ(host.takeCalls(), QStringList{q("play extra x2")});
    sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Return));
    clock.advance(500);
    EXPECT_EQ(sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Return, KeyEventKind::up)), KeyResult::handled);
    EXPECT_EQ(host.takeCalls(), QStringList{q("menu extra 2")});

    // Down goes to the first related hub, else the information rows.
    sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Down));
    // There are no hubs and no information rows yet, so Down has nowhere to go and asks nothing of
    // the host.
    EXPECT_TRUE(host.takeCalls().isEmpty());
    // The studio alone is enough to create an information row.
    host.item = host.item.copyWith({.studio = q("Ghibli")});
    sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Down));
    EXPECT_EQ(host.takeCalls(), (QStringList{q("focus info_rows"), q("scroll infoRows")}));
    // The information rows are still there, but a loaded hub lies closer and wins.
    loadHubs(1);
    sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Down));
    EXPECT_EQ(host.takeCalls(), QStringList{q("focus hub 0")});
}

TEST_F(SectionsFixture, UpFromTheCastGoesIntoTheEpisodesWithoutPaging)
{
    host.item = host.item.copyWith({.roles = QList<MediaRole>{MediaRole{.tag = q("Ann")}}});
    // With two episodes the focus goes to the last one, by the call that doesn't page. A single
    // episode is reached as the first one.
    host.episodeList = {extra(1), extra(2)};
    sections.focusSectionDirectlyAboveCast();
    EXPECT_EQ(host.takeCalls(), QStringList{q("focus last_episode")});
    host.episodeList = {extra(1)};
    sections.focusSectionDirectlyAboveCast();
    EXPECT_EQ(host.takeCalls(), QStringList{q("focus first_episode")});
}

TEST_F(SectionsFixture, UpFromTheExtrasNeverGoesIntoTheEpisodeList)
{
    loadExtras(1);
    host.episodeList = {extra(1), extra(2)};
    host.seasonList = {MediaItem::create(MediaBackend::plex, q("s1"), MediaKind::season)};
    // The tab count is set separately from the season list, because the fake host doesn't derive
    // one from the other.
    host.tabs = 1;
    host.selected = 0;
    sections.handleExtrasKeyEvent(guards, plainKey(Qt::Key_Up));
    EXPECT_EQ(host.takeCalls(), (QStringList{q("focus season_tab_0"), q("scroll episodes")}));
    // Without tabs the next stop is the overview, even though two episodes are loaded.
    host.tabs = 0;
    sections.focusSectionAboveExtras();
    EXPECT_EQ(host.takeCalls(), (QStringList{q("focus overview"), q("scroll overview")}));
    // Without a summary the overview drops out too and the play button is left. Here the scroll to
    // the top comes before the focus, the reverse of the other moves.
    host.item = host.item.copyWith({.summary = QString()});
    sections.focusSectionAboveExtras();
    EXPECT_EQ(host.takeCalls(), (QStringList{q("scroll top"), q("focus play_button")}));
}

TEST_F(SectionsFixture, RelatedHubRowsAndInformationRows)
{
    // With no hubs loaded the call reports false, so the caller knows the move wasn't taken.
    EXPECT_FALSE(sections.handleRelatedHubNavigation(0, true));
    loadHubs(2);
    EXPECT_TRUE(sections.handleRelatedHubNavigation(1, true));
    EXPECT_EQ(host.takeCalls(), QStringList{q("focus hub 0")});
    // Down from the last row without information rows keeps the focus, handled.
    EXPECT_TRUE(sections.handleRelatedHubNavigation(1, false));
    EXPECT_TRUE(host.takeCalls().isEmpty());
    // Up from the first row without extras: the cast strip, else up the chain.
    host.item = host.item.copyWith({.roles = QList<MediaRole>{MediaRole{.tag = q("Ann")}}});
    sections.handleRelatedHubNavigation(0, true);
    EXPECT_EQ(host.takeCalls(), (QStringList{q("focus cast_row"), q("scroll cast")}));

    // Up from the information rows goes to the last hub, index 1 of two.
    EXPECT_EQ(sections.handleInfoRowsKeyEvent(plainKey(Qt::Key_Up)), KeyResult::handled);
    EXPECT_EQ(host.takeCalls(), QStringList{q("focus hub 1")});
    // Right is held back although nothing moves, while Escape and key releases are left to others.
    EXPECT_EQ(sections.handleInfoRowsKeyEvent(plainKey(Qt::Key_Right)), KeyResult::handled);
    EXPECT_EQ(sections.handleInfoRowsKeyEvent(plainKey(Qt::Key_Escape)), KeyResult::ignored);
    EXPECT_EQ(sections.handleInfoRowsKeyEvent(plainKey(Qt::Key_Up, KeyEventKind::up)), KeyResult::ignored);

    MediaHub hub;
    // Only the title is set on the hub, so the icon depends on its words alone. A failed check
    // prints the title it was working on.
    for (const auto &[title, glyph] :
         {std::pair{"Other Collections", 0xE04A}, std::pair{"Similar Shows", 0xE65F},
          std::pair{"More with Ann", 0xF0D3}, std::pair{"By Genre", 0xE02C}, std::pair{"Trending", 0xE9D2}}) {
        hub.title = q(title);
        EXPECT_EQ(MediaDetailSections::relatedHubIcon(hub).codePoint, char32_t(glyph)) << title;
    }
}

TEST_F(SectionsFixture, ActionRowMoves)
{
    sections.focusBelowActionRow();
    EXPECT_EQ(host.takeCalls(), (QStringList{q("focus overview"), q("scroll overview")}));
    sections.focusAboveActionRow();
    EXPECT_EQ(host.takeCalls(), QStringList{q("focus rating_chip")});
    // Offline the rating chip is no longer a target, so moving up asks nothing of the host.
    host.offline = true;
    sections.focusAboveActionRow();
    EXPECT_TRUE(host.takeCalls().isEmpty());
    // On a TV the same downward move goes to the browse rail instead of the overview, and without
    // a scroll.
    host.tv = true;
    sections.focusBelowActionRow();
    EXPECT_EQ(host.takeCalls(), QStringList{q("focus tv_browse_rail")});
}
