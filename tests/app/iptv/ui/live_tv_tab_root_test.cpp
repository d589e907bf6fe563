/*
 * Checks how the live TV tab chooses between the empty home, a playlist's home and the server
 * screen, where it sends the focus, and what its source picker offers and does. Two inputs decide
 * the content: the source selected in the controller and a flag telling whether any server offers
 * live TV. The flag is read through a callback, and serversChanged() tells the tab that it may
 * have changed. Choices made in the picker go back through the controller, which updates the tab
 * first and stores the preference afterwards.
 */
#include "app/iptv/ui/live_tv_tab_root.h"

#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_controller.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeIptvService;
using test::runTask;
using test::spinUntil;
using Content = LiveTvTabRoot::Content;

// The name is the id in capitals, so "a" appears in the picker as "A". Kind and channel count
// matter only to the picker's subtitles.
Playlist listed(const QString &id, PlaylistKind kind = PlaylistKind::m3u, int channels = 0)
{
    Playlist playlist;
    playlist.id = id;
    playlist.name = id.toUpper();
    playlist.kind = kind;
    playlist.channelCount = channels;
    return playlist;
}

// A controller over the fake engine, its answers held until `release`.
struct TabOverFake
{
    explicit TabOverFake(bool enabled = true)
        : controller(IptvFeature{enabled},
                     [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; })
    {}

    // The fake's answers still on their way end while it is there.
    ~TabOverFake() { test::drainEvents(); }

    // Separate from the constructor, so a test can fill the fake first, or look at the tab before
    // any list has arrived.
    void start()
    {
        controller.warmUp();
        EXPECT_TRUE(spinUntil([&] { return controller.loaded(); }));
    }

    // The order of these members counts: the controller's initializer copies `fake`, and the tab
    // takes the controller's address. The tab is destroyed first, while everything it refers to
    // still exists.
    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    IptvController controller;
    bool serversOfferLiveTv = false;
    // Reads the flag each time it is called, so a test can change it later and then report it with
    // serversChanged().
    LiveTvTabRoot root{&controller, [this] { return serversOfferLiveTv; }};
};

TEST(LiveTvTabRootTest, TheTabShowsWhatTheSourceAndTheServersCallFor)
{
    struct Case
    {
        const char *name;
        bool enabled;
        std::optional<QString> stored;
        QStringList playlists;
        bool serverLiveTv;
        Content content;
        bool pill;
        QString home; // the playlist whose home shows
    };
    const QString server = QStringLiteral("server");
    const QString p1 = QStringLiteral("p1");
    const QString p2 = QStringLiteral("p2");
    // A selected playlist shows its home whatever the servers offer, and a chosen server shows its
    // screen even when none offers live TV. With no source at all the servers decide: server
    // screen if they have live TV, empty home if not. With IPTV off the stored choice and the
    // playlists do not count, and the pill for switching is hidden.
    const Case cases[] = {
            {"IPTV off", false, p1, {p1}, true, Content::server, false, {}},
            {"nothing at all", true, std::nullopt, {}, false, Content::emptyHome, false, {}},
            {"only server live TV", true, std::nullopt, {}, true, Content::server, true, {}},
            {"server chosen, no playlists", true, server, {}, true, Content::server, true, {}},
            {"server chosen while no server offers it", true, server, {p1}, false, Content::server, true, {}},
            {"server chosen and offered", true, server, {p1}, true, Content::server, true, {}},
            {"a playlist chosen", true, p2, {p1, p2}, true, Content::iptvHome, false, p2},
            {"a deleted playlist falls back to the first",
             true,
             QStringLiteral("gone"),
             {p1, p2},
             false,
             Content::iptvHome,
             false,
             p1},
            {"no choice yet", true, std::nullopt, {p2}, true, Content::iptvHome, false, p2},
    };
    for (const Case &c : cases) {
        TabOverFake tab(c.enabled);
        tab.serversOfferLiveTv = c.serverLiveTv;
        tab.root.serversChanged();
        if (c.stored)
            tab.fake->prefs.insert(QStringLiteral("selected_source"), *c.stored);
        for (const QString &id : c.playlists)
            tab.fake->playlistList.append(listed(id));
        // With the feature off there is no engine to load, and the tab has to know its content
        // without one.
        if (c.enabled)
            tab.start();
        EXPECT_EQ(tab.root.content(), c.content) << c.name;
        EXPECT_EQ(tab.root.showsSourcePill(), c.pill) << c.name;
        EXPECT_EQ(tab.root.playlistId(), c.home) << c.name;
        EXPECT_EQ(tab.root.showsIptvHome(), c.content == Content::iptvHome) << c.name;
    }
}

TEST(LiveTvTabRootTest, TheEmptyHomeWaitsForTheFirstListAndTheTabFollowsChanges)
{
    TabOverFake tab;
    // The content is already settled before the first list is there. Only the loading flag tells
    // "not known yet" from "really no playlists".
    EXPECT_EQ(tab.root.content(), Content::emptyHome);
    EXPECT_TRUE(tab.root.emptyHomeLoading());
    QSignalSpy changes(&tab.root, &LiveTvTabRoot::contentChanged);
    tab.start();
    EXPECT_FALSE(tab.root.emptyHomeLoading());
    // The content is the empty home before and after, so this one signal stands for the end of
    // loading.
    EXPECT_EQ(changes.count(), 1);

    // A server bringing live TV replaces the empty home with the server screen.
    tab.serversOfferLiveTv = true;
    tab.root.serversChanged();
    EXPECT_EQ(tab.root.content(), Content::server);
    EXPECT_TRUE(tab.root.showsSourcePill());
    // Another server change that leaves the flag as it is decides nothing.
    tab.root.serversChanged();
    // One signal for the end of loading and one for the server screen. The repeated
    // serversChanged() added none.
    EXPECT_EQ(changes.count(), 2);

    // A playlist appears: its home shows; choosing the server brings the server screen back.
    tab.fake->setPlaylists({listed(QStringLiteral("p1"))});
    // No source was ever chosen, so the first playlist to appear becomes the selected one and its
    // home takes over from the server screen.
    ASSERT_TRUE(spinUntil([&] { return tab.root.content() == Content::iptvHome; }));
    runTask(tab.controller.selectSource(QStringLiteral("server")));
    EXPECT_EQ(tab.root.content(), Content::server);
    EXPECT_EQ(tab.fake->prefs.value(QStringLiteral("selected_source")), QStringLiteral("server"));
}

TEST(LiveTvTabRootTest, FocusGoesToTheHomeOnTheDesktopElseToTheServerScreen)
{
    TabOverFake tab;
    int serverFocus = 0;
    // The two targets are reached in different ways, the server screen through this callback and
    // the home through a signal. Both are counted, so each step also shows that the other one was
    // left alone.
    tab.root.setFocusServerScreen([&] { ++serverFocus; });
    QSignalSpy home(&tab.root, &LiveTvTabRoot::focusHomeRequested);
    tab.start();
    // The empty home hides the server screen: it takes the focus itself.
    ASSERT_EQ(tab.root.content(), Content::emptyHome);
    tab.root.focusActiveTabIfReady();
    EXPECT_EQ(home.count(), 1);
    EXPECT_EQ(serverFocus, 0);
    tab.fake->setPlaylists({listed(QStringLiteral("p1"))});
    ASSERT_TRUE(spinUntil([&] { return tab.root.content() == Content::iptvHome; }));
    tab.root.focusActiveTabIfReady();
    EXPECT_EQ(home.count(), 2);
    EXPECT_EQ(serverFocus, 0);
    runTask(tab.controller.selectSource(QStringLiteral("server")));
    tab.root.focusActiveTabIfReady();
    EXPECT_EQ(home.count(), 2);
    EXPECT_EQ(serverFocus, 1);
}

// The part of a picker row the user sees, copied out so that the expected rows can be written as
// plain lists.
struct PickerRow
{
    QString title;
    QString subtitle;
    bool selected;
    bool dividerBefore;
};

QList<PickerRow> pickerRowsOf(const LiveTvSourcePicker &picker)
{
    QList<PickerRow> rows;
    for (const LiveTvSourcePicker::Row &row : picker.rows())
        rows.append({row.title, row.subtitle, row.selected, row.dividerBefore});
    return rows;
}

TEST(LiveTvTabRootTest, ThePickerListsThePlaylistsTheServersAndTheActions)
{
    struct Case
    {
        const char *name;
        std::optional<QString> stored;
        QList<Playlist> playlists;
        bool serverLiveTv;
        QList<PickerRow> rows;
        int focused; // the row the sheet opens on
    };
    // The divider sits above the first action and parts the actions from the sources. "Manage
    // playlists" follows without one, and is left out when there is no playlist to manage.
    const PickerRow add{QStringLiteral("Add playlist"), {}, false, true};
    const PickerRow manage{QStringLiteral("Manage playlists"), {}, false, false};
    const QString fromServer = QStringLiteral("From your Plex or Jellyfin server");
    // The channel count is worded by number: 1 gives "1 channel", 0 gives "0 channels" and 1234
    // gives "1,234 channels". In the second case the chosen server has no row because none offers
    // live TV, so no row is selected and the sheet opens on row 0. In the third, B is selected and
    // the sheet opens on row 1.
    const Case cases[] = {
            {"servers only", std::nullopt, {}, true, {{QStringLiteral("Live TV"), fromServer, true, false}, add}, 0},
            {"server chosen, none offers it",
             QStringLiteral("server"),
             {listed(QStringLiteral("a"), PlaylistKind::xtream, 1)},
             false,
             {{QStringLiteral("A"), QStringLiteral("Xtream Codes · 1 channel"), false, false}, add, manage},
             0},
            {"a playlist chosen",
             QStringLiteral("b"),
             {listed(QStringLiteral("a"), PlaylistKind::xtream, 0),
              listed(QStringLiteral("b"), PlaylistKind::m3u, 1234)},
             true,
             {{QStringLiteral("A"), QStringLiteral("Xtream Codes · 0 channels"), false, false},
              {QStringLiteral("B"), QStringLiteral("M3U playlist · 1,234 channels"), true, false},
              {QStringLiteral("Live TV"), fromServer, false, false},
              add,
              manage},
             1},
    };
    for (const Case &c : cases) {
        TabOverFake tab;
        tab.serversOfferLiveTv = c.serverLiveTv;
        if (c.stored)
            tab.fake->prefs.insert(QStringLiteral("selected_source"), *c.stored);
        tab.fake->playlistList = c.playlists;
        tab.start();
        std::unique_ptr<LiveTvSourcePicker> picker(tab.root.openSourcePicker(nullptr));
        // Checks the picker against the rules of Qt's item models and aborts on a breach. Declared
        // after the picker, so it is gone before the model it watches.
        QAbstractItemModelTester tester(picker.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        const QList<PickerRow> rows = pickerRowsOf(*picker);
        // Stops here when the sizes differ, since the loop reads both lists with the same index.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].title, c.rows[i].title) << c.name << " row " << i;
            EXPECT_EQ(rows[i].subtitle, c.rows[i].subtitle) << c.name << " row " << i;
            EXPECT_EQ(rows[i].selected, c.rows[i].selected) << c.name << " row " << i;
            EXPECT_EQ(rows[i].dividerBefore, c.rows[i].dividerBefore) << c.name << " row " << i;
        }
        EXPECT_EQ(picker->initialRow(), c.focused) << c.name;
    }
}

TEST(LiveTvTabRootTest, ChoosingInThePickerSelectsOrOpensAScreen)
{
    TabOverFake tab;
    tab.serversOfferLiveTv = true;
    tab.fake->playlistList = {listed(QStringLiteral("a")), listed(QStringLiteral("b"))};
    tab.start();
    std::unique_ptr<LiveTvSourcePicker> picker(tab.root.openSourcePicker(nullptr));
    using Outcome = LiveTvSourcePicker::Outcome;

    // The values of the action rows start with a null character, which keeps them apart from
    // playlist ids such as "a".
    EXPECT_EQ(picker->choose(QStringLiteral(u"\u0000add")), Outcome::addPlaylist);
    EXPECT_EQ(picker->choose(QStringLiteral(u"\u0000manage")), Outcome::managePlaylists);
    // Nothing is stored yet, so this is the fallback to the first playlist. Neither action changed
    // it.
    EXPECT_EQ(tab.controller.selectedSource(), QStringLiteral("a"));
    // A value no row offers changes nothing.
    EXPECT_EQ(picker->choose(QStringLiteral("other")), Outcome::nothing);

    // The choice shows at once, before it is stored.
    EXPECT_EQ(picker->choose(QStringLiteral("b")), Outcome::selected);
    // Read without turning the event loop, which is what shows that the tab does not wait for the
    // store.
    EXPECT_EQ(tab.root.playlistId(), QStringLiteral("b"));
    ASSERT_TRUE(
            spinUntil([&] { return tab.fake->prefs.value(QStringLiteral("selected_source")) == QStringLiteral("b"); }));
    // The same playlist again is stored again.
    EXPECT_EQ(picker->choose(QStringLiteral("b")), Outcome::selected);
    // Exactly two writes, one for each choice of "b". The two actions and the unknown value wrote
    // nothing.
    ASSERT_TRUE(spinUntil([&] { return tab.fake->count(QStringLiteral("setPreference")) == 2; }));
    EXPECT_EQ(picker->choose(QStringLiteral("server")), Outcome::selected);
    EXPECT_EQ(tab.root.content(), Content::server);
}

} // namespace
} // namespace zorvan
