/*
 * Runs the playlist and collection pickers without a window: the state object loads entries page
 * by page and exposes them as keyed rows, with a create row first and a footer row for the
 * spinner, the error or the empty message. The playlist tests go through the real client to a
 * local server and look at the requests it got; the collection test uses a scripted client. Loads
 * are set off by start, filter text, scroll position or an explicit retry, and the tests wait for
 * them before they check the rows. Focus requests are held back until a test draws a frame by
 * hand.
 */
#include "app/widgets/dialogs/collection_picker_dialog.h"

#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/errors.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

using Footer = PickerDialogScaffoldState::Footer;

// `count` video playlists "Playlist <i>", every 50th named "... zz"; the
// one at `smartIndex` is a smart playlist.
Json playlistEntries(int count, int smartIndex = -1)
{
    Json list = Json::array();
    // For 250 entries i % 50 == 49 marks 49, 99, 149, 199 and 249, so a search for "zz" has hits
    // in each of the three pages of 100. leafCount runs 0, 1, 2 over and over, which gives p4 one
    // item and p5 two. The default smartIndex of -1 matches no entry.
    for (int i = 0; i < count; ++i) {
        std::string title = "Playlist " + std::to_string(i);
        if (i % 50 == 49)
            title += " zz";
        list.push_back(Json{{"ratingKey", "p" + std::to_string(i)},
                            {"key", "/playlists/p" + std::to_string(i) + "/items"},
                            {"type", "playlist"},
                            {"title", title},
                            {"smart", i == smartIndex},
                            {"playlistType", "video"},
                            {"leafCount", i % 3}});
    }
    return list;
}

// Keys are "_create_new", "entry:" plus the entry's id, and "_footer", so a list of them shows
// both the order and which special rows are present.
QStringList rowKeys(PickerDialogScaffoldState &state)
{
    QStringList keys;
    for (int i = 0; i < state.rows()->count(); ++i)
        keys << state.rows()->at(i).value(q("key")).toString();
    return keys;
}

// The X-Plex-Container-Start of every playlist request, in order.
QList<int> offsetsAsked(FakePlexServer &server)
{
    QList<int> offsets;
    for (const RecordedRequest &request : server.requestsTo(q("/playlists")))
        offsets << request.query.queryItemValue(q("X-Plex-Container-Start")).toInt();
    return offsets;
}

// The playlist picker over the real Plex client and a server on loopback.
class PlaylistPickerPlexTest : public PlexClientFixture
{
protected:
    const i18n::Translations &texts() const { return locale.currentTranslations(); }
    // The scheduler hook hands the picker's step to frames instead of running it, so focus moves
    // only at drawFrame. The hook keeps a pointer to the fixture; the picker is owned by the test
    // body and so goes first.
    std::unique_ptr<PickerDialogScaffoldState> makePicker()
    {
        auto state = std::make_unique<PickerDialogScaffoldState>(
                texts(), playlistSelectionDialog(texts(), plex),
                [this](std::function<void()> step) { frames.addPostFrameCallback(std::move(step)); });
        return state;
    }
    // Comes back true after a failed page as well as after a good one, so the caller has to check
    // the footer or the loaded entries itself.
    bool idle(PickerDialogScaffoldState &state)
    {
        return spinUntil([&] { return !state.isLoading(); });
    }

    std::shared_ptr<PlexClient> plex = client();
    ManualFrameScheduler frames;
};

TEST_F(PlaylistPickerPlexTest, TwoHundredFiftyPlaylistsPageOnlyAsAFilterOrTheEndOfTheListAsks)
{
    // Entry 3 is smart even though the picker asks for smart=0: the server hands out its list
    // unfiltered, which gives the picker a smart row to refuse further down.
    server.servePages(q("/playlists"), playlistEntries(250, 3));
    auto picker = makePicker();
    QSignalSpy focus(picker.get(), &PickerDialogScaffoldState::focusRequested);
    picker->start();
    ASSERT_TRUE(idle(*picker));

    // The first page: regular video playlists only, 100 of them.
    const RecordedRequest first = server.requestsTo(q("/playlists")).first();
    EXPECT_EQ(first.query.queryItemValue(q("playlistType")), q("video"));
    EXPECT_EQ(first.query.queryItemValue(q("smart")), q("0"));
    EXPECT_EQ(first.query.queryItemValue(q("X-Plex-Container-Size")), q("100"));
    EXPECT_EQ(picker->loaded().size(), 100);
    EXPECT_TRUE(picker->filterVisible());
    EXPECT_EQ(picker->footer(), Footer::spinner);
    EXPECT_EQ(rowKeys(*picker).first(), q("_create_new"));
    // 102 rows are the create row, 100 entries and the spinner footer.
    EXPECT_EQ(rowKeys(*picker).size(), 102);
    // The filter field takes the first focus, after the frame.
    EXPECT_EQ(focus.count(), 0);
    frames.drawFrame();
    ASSERT_EQ(focus.count(), 1);
    EXPECT_EQ(focus.first().first().value<PickerDialogScaffoldState::FirstFocus>(),
              PickerDialogScaffoldState::FirstFocus::filter);

    // Typing loads the rest page after page without any scroll.
    picker->filterController()->setText(q("z"));
    picker->filterController()->setText(q("zz"));
    ASSERT_TRUE(spinUntil([&] { return picker->isEverythingLoaded() && !picker->isLoading(); }));
    // The second keystroke came while the load started by the first could still run, yet each
    // offset is asked for once.
    EXPECT_EQ(offsetsAsked(server), (QList<int>{0, 100, 200}));
    EXPECT_EQ(picker->loaded().size(), 250);
    EXPECT_EQ(rowKeys(*picker),
              (QStringList{q("_create_new"), q("entry:p49"), q("entry:p99"), q("entry:p149"), q("entry:p199"),
                           q("entry:p249")}));
    EXPECT_EQ(picker->footer(), Footer::none);

    // Clearing it shows every loaded entry again without a request; a filter
    // matching nothing shows the empty message.
    picker->filterController()->clear();
    EXPECT_EQ(picker->filtered().size(), 250);
    picker->filterController()->setText(q("nothing like it"));
    EXPECT_EQ(picker->footer(), Footer::empty);
    EXPECT_EQ(picker->rows()->at(1).value(q("title")).toString(), q("No playlists found"));
    // A request still on its way gets time to reach the server before the count is taken; three
    // means that neither clearing nor the fruitless filter asked again.
    drainEvents();
    EXPECT_EQ(server.requestsTo(q("/playlists")).size(), 3);
    // The focus was placed once only.
    frames.drawFrame();
    EXPECT_EQ(focus.count(), 1);

    // Rows: the count in the playlist wording; a smart playlist is listed but
    // cannot be chosen; "Create new" answers "_create_new".
    picker->filterController()->clear();
    const QVariantMap smart = picker->rows()->at(picker->rows()->rowOf(q("entry:p3")));
    EXPECT_FALSE(smart.value(q("enabled")).toBool());
    EXPECT_TRUE(picker->resultForRow(q("entry:p3")).isNull());
    // The "entry:" prefix belongs to the row, not to the answer: "entry:p4" gives "p4". p4 holds 4
    // % 3 = 1 item and p5 holds 5 % 3 = 2, which covers singular and plural.
    EXPECT_EQ(picker->resultForRow(q("entry:p4")).toString(), q("p4"));
    EXPECT_EQ(picker->rows()->at(picker->rows()->rowOf(q("entry:p4"))).value(q("subtitle")).toString(), q("1 item"));
    EXPECT_EQ(picker->rows()->at(picker->rows()->rowOf(q("entry:p5"))).value(q("subtitle")).toString(), q("2 items"));
    EXPECT_EQ(picker->resultForRow(q("_create_new")).toString(), q("_create_new"));
    EXPECT_TRUE(picker->resultForRow(q("_footer")).isNull());
}

TEST_F(PlaylistPickerPlexTest, ScrollingNearTheEndLoadsTheNextPageUntilAllAreLoaded)
{
    server.servePages(q("/playlists"), playlistEntries(250));
    auto picker = makePicker();
    picker->start();
    ASSERT_TRUE(idle(*picker));

    // Farther than 240 pixels from the end: nothing.
    picker->handleScroll(4000, 4241);
    drainEvents();
    EXPECT_EQ(offsetsAsked(server), QList<int>{0});
    // 4241 - 4001 = 240 pixels are left, and that exact distance already loads; the 241 left
    // before did not.
    picker->handleScroll(4001, 4241);
    ASSERT_TRUE(idle(*picker));
    EXPECT_EQ(offsetsAsked(server), (QList<int>{0, 100}));
    picker->handleScroll(9000, 9000);
    ASSERT_TRUE(idle(*picker));
    EXPECT_EQ(offsetsAsked(server), (QList<int>{0, 100, 200}));
    EXPECT_EQ(picker->loaded().size(), 250);
    EXPECT_EQ(picker->footer(), Footer::none);
    EXPECT_EQ(rowKeys(*picker).size(), 251);
    picker->handleScroll(20000, 20000);
    drainEvents();
    EXPECT_EQ(server.requestsTo(q("/playlists")).size(), 3);
}

TEST_F(PlaylistPickerPlexTest, ClosingWhileAPageLoadsAbortsItWithoutAnErrorRow)
{
    server.servePages(q("/playlists"), playlistEntries(250));
    auto picker = makePicker();
    picker->start();
    ASSERT_TRUE(idle(*picker));
    // Queued after the first page is in, so it answers the next request, the one for offset 100,
    // and leaves it open.
    server.http().enqueue("GET", q("/playlists"), ScriptedResponse::hang());
    picker->filterController()->setText(q("zz"));
    // The request has to reach the server first; disposing earlier would leave nothing in flight
    // to abort.
    ASSERT_TRUE(spinUntil([&] { return server.requestsTo(q("/playlists")).size() == 2; }));

    picker->dispose();
    drainEvents(20);
    EXPECT_FALSE(picker->error());
    EXPECT_FALSE(rowKeys(*picker).contains(q("_footer")) && picker->footer() == Footer::error);
    EXPECT_EQ(picker->loaded().size(), 100);
    EXPECT_EQ(server.requestsTo(q("/playlists")).size(), 2);
}

TEST_F(PlaylistPickerPlexTest, AFailedPageShowsTheErrorRowAndRetryGoesOnFromThere)
{
    server.servePages(q("/playlists"), playlistEntries(150));
    auto picker = makePicker();
    picker->start();
    ASSERT_TRUE(idle(*picker));
    // Meets only the next request. The retry below finds the queue empty and gets the ordinary
    // page again.
    server.http().enqueue("GET", q("/playlists"), ScriptedResponse::withStatus(500));
    picker->handleScroll(1000, 1000);
    ASSERT_TRUE(idle(*picker));
    EXPECT_EQ(picker->footer(), Footer::error);
    EXPECT_EQ(picker->loaded().size(), 100);
    const QString errorRow = picker->rows()->at(picker->rows()->rowOf(q("_footer"))).value(q("title")).toString();
    EXPECT_TRUE(errorRow.startsWith(q("Error: "))) << errorRow.toStdString();
    EXPECT_TRUE(errorRow.contains(q("HTTP 500"))) << errorRow.toStdString();

    picker->loadNextPage();
    ASSERT_TRUE(idle(*picker));
    // The failed offset 100 is asked for a second time, and its 50 entries bring the 100 kept from
    // the first page to 150.
    EXPECT_EQ(offsetsAsked(server), (QList<int>{0, 100, 100}));
    EXPECT_EQ(picker->loaded().size(), 150);
    EXPECT_EQ(picker->footer(), Footer::none);
}

// The collection picker over a scripted client.
TEST(CollectionPicker, ASmallLibraryFocusesCreateNewAndAnEmptyOneShowsItsMessage)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    struct Case
    {
        const char *name;
        int collections;
        QStringList keys;
        Footer footer;
    };
    const Case cases[] = {
            {"seven collections",
             7,
             {q("_create_new"), q("entry:c0"), q("entry:c1"), q("entry:c2"), q("entry:c3"), q("entry:c4"),
              q("entry:c5"), q("entry:c6")},
             Footer::none},
            {"none", 0, {q("_create_new"), q("_footer")}, Footer::empty},
    };
    for (const Case &c : cases) {
        // A new client for each case, so that calls holds just this picker's single page request.
        auto client = std::make_shared<FakeMediaServerClientT<>>();
        QList<MediaItem> collections;
        for (int i = 0; i < c.collections; ++i)
            collections.append(MediaItem::create(MediaBackend::plex, q("c") + QString::number(i), MediaKind::collection,
                                                 {.title = q("Collection ") + QString::number(i),
                                                  .childCount = i == 0 ? std::optional<int>(1) : std::nullopt}));
        client->children.insert(q("lib-1"), collections);
        // Declared before the picker because the picker's hook refers to it; the picker is
        // destroyed first.
        ManualFrameScheduler frames;
        PickerDialogScaffoldState picker(
                texts, collectionSelectionDialog(texts, client, q("lib-1")),
                [&frames](std::function<void()> step) { frames.addPostFrameCallback(std::move(step)); });
        QSignalSpy focus(&picker, &PickerDialogScaffoldState::focusRequested);
        EXPECT_EQ(picker.title(), q("Select Collection")) << c.name;
        picker.start();
        ASSERT_TRUE(spinUntil([&] { return !picker.isLoading(); })) << c.name;
        frames.drawFrame();
        EXPECT_EQ(rowKeys(picker), c.keys) << c.name;
        EXPECT_EQ(picker.footer(), c.footer) << c.name;
        EXPECT_FALSE(picker.filterVisible()) << c.name;
        ASSERT_EQ(focus.count(), 1) << c.name;
        // With a short list no filter field is shown, so the first item gets the focus that the
        // long playlist test gives to the filter.
        EXPECT_EQ(focus.first().first().value<PickerDialogScaffoldState::FirstFocus>(),
                  PickerDialogScaffoldState::FirstFocus::firstItem)
                << c.name;
        EXPECT_EQ(client->calls, QStringList{q("fetchCollectionsPage")}) << c.name;
        if (c.collections > 0) {
            EXPECT_EQ(picker.rows()->at(1).value(q("subtitle")).toString(), q("1 item")) << c.name;
            // Only c0 has a childCount; an unknown count leaves the subtitle empty rather than "0
            // items".
            EXPECT_EQ(picker.rows()->at(2).value(q("subtitle")).toString(), QString()) << c.name;
        } else {
            EXPECT_EQ(picker.rows()->at(1).value(q("title")).toString(), q("No collections in this library")) << c.name;
        }
    }
}

} // namespace
