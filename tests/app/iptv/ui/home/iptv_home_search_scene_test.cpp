// The IPTV home and search pages as QML draws them over their states and
// the fake engine: the home's sections and tiles, the search opened from it
// with its results as cards.
#include "app/focus/focus_traversal.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/home/iptv_home_screen.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_screens.h"
#include "app/iptv/ui/search/iptv_search_screen.h"
#include "app/iptv/ui/search/quick_iptv_search_environment.h"
#include "app/utils/material_icons.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <gtest/gtest.h>

#include <tuple>

namespace zorvan {
namespace {

using test::FakeIptvService;
using test::spinUntil;

// Walks the visual child tree depth first and adds up the matches. An item's isVisible() also
// takes in its ancestors, so a match inside a hidden page is not counted, while one scrolled out
// of view but still shown is. A null root gives 0, so a page that never loaded shows up as a wrong
// count, not a crash.
int countItems(QQuickItem *item, const QString &name)
{
    if (!item)
        return 0;
    int count = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += countItems(child, name);
    return count;
}

// The pages and the player the home's keys open, instead of the application's.
struct SceneHomeEnvironment : IptvHomeEnvironment
{
    // What the page asked for, in the order of the requests. Tests compare the whole list, so an
    // extra or repeated opening fails them too.
    QStringList calls;

    void openSearch(IptvService &) override { calls.append(QStringLiteral("search")); }
    void openGuide(const Playlist &playlist, const GuideCategory &category) override
    {
        // Written as "guide", the playlist id and the category's key, for example "guide p1
        // favorites" for the "Favorites" tile.
        calls.append(QStringLiteral("guide ") + playlist.id + QLatin1Char(' ') + category.key());
    }
    void openPlayer(const Channel &channel, IptvService &, QList<Channel> channels) override
    {
        QStringList ids;
        // The ids keep the order of the list handed over, so an entry such as "play sport among
        // news,sport" also checks the order the player would step through.
        for (const Channel &each : channels)
            ids.append(each.id);
        calls.append(QStringLiteral("play ") + channel.id + QStringLiteral(" among ") + ids.join(u','));
    }
    void openAddPlaylist() override { calls.append(QStringLiteral("add")); }
    void openLiveTvSettings() override { calls.append(QStringLiteral("settings")); }
};

class IptvHomeSearchSceneTest : public test::UiScene
{
protected:
    // Fills the fake before anything is loaded. A test that needs other recents or categories
    // replaces them before it calls openHome(), because the page fills itself from the fake while
    // opening.
    IptvHomeSearchSceneTest()
    {
        Playlist playlist;
        playlist.id = QStringLiteral("p1");
        playlist.name = QStringLiteral("My TV");
        playlist.channelCount = 3;
        fake->playlistList = {playlist};
        QList<Channel> channels;
        for (const char *name : {"News", "Sport", "Films"}) {
            Channel channel;
            channel.playlistId = QStringLiteral("p1");
            // The id is the lower-case name, "News" becoming "news", which is what the recents
            // below and the expected calls refer to.
            channel.id = QString::fromLatin1(name).toLower();
            channel.name = QString::fromLatin1(name);
            channels.append(channel);
        }
        fake->channelLists.insert(QStringLiteral("p1"), channels);
        // One category, which together with the built-in "Favorites" tile makes the two tiles the
        // first test counts.
        fake->categoryLists.insert(
                QStringLiteral("p1"),
                {ChannelCategory{QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("News")}});
        fake->recentOrder = {ChannelKey{QStringLiteral("p1"), QStringLiteral("news")}};
    }

    // The order matters: the controller finishes loading first, then the screens get it, then the
    // engine gets the screens, and only then is the QML made that looks them up.
    void openHome()
    {
        registerIconFonts();
        controller.warmUp();
        ASSERT_TRUE(spinUntil([&] { return controller.loaded(); }));
        screens.setController(&controller);
        QmlSingletons::provide(engine, screens);
        loadHome(R"(
import QtQuick
import Zorvan

Item {
    IptvHomeScreen { anchors.fill: parent; playlistId: "p1" }
}
)");
        ASSERT_TRUE(item("iptvHomeScreen"));
        // The page makes its own state. The test only borrows the pointer, so it is good for as
        // long as the page is.
        state = item("iptvHomeScreen")->property("homeState").value<IptvHomeScreenState *>();
        ASSERT_TRUE(state);
        // Frames are drawn while waiting, and both the categories and the recents must have
        // arrived. Waiting for one of them alone would let the counts in the tests run on a
        // half-filled page.
        ASSERT_TRUE(spinUntil([&] {
            frame();
            return state->categoryTiles()->loaded() && state->showContinueWatching();
        }));
        frame(2);
    }

    // A key press and release with the character it types.
    void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        // Both events go straight to the window and are handled before sendEvent returns. The
        // frames that follow let the page lay itself out again before the next key or check.
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(&window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(&window, &up);
        frame(2);
    }
    // Presses `key` until the focus is on an item named `name`, at most `limit`
    // times; the names the focus passed, for the failure message.
    testing::AssertionResult moveFocusTo(int key, const QString &name, int limit = 12)
    {
        // The starting name is recorded as well. If the focus is already on an item of that name
        // no key is sent, so this cannot step between two items that share a name.
        QStringList passed{focusedName()};
        // The name is checked before each press. With a limit of 1 the very first press has to
        // reach the target.
        for (int i = 0; i < limit && focusedName() != name; ++i) {
            type(key);
            passed.append(focusedName());
        }
        if (focusedName() == name)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the focus went " << passed.join(QStringLiteral(" > ")).toStdString()
                                           << ", among " << candidates().toStdString();
    }
    // The focus targets of the route the focus is in, and where they lie.
    QString candidates() const
    {
        // Without a primary focus, or a route that has an item, there is nothing to list. This
        // runs while a failure message is being built, so it returns an empty text then.
        FocusNode *primary = manager->primaryFocus();
        FocusNode *route = primary ? primary->enclosingRoute() : nullptr;
        if (!route || !route->item())
            return {};
        QStringList out;
        for (const FocusCandidate &candidate : collectFocusCandidates(*route->item())) {
            // One entry reads as name, position and size, with an asterisk in front of the target
            // that holds the focus, so a failed move shows where each neighbour lay.
            const QRectF r = candidate.rect;
            out.append(QStringLiteral("%1%2 (%3,%4 %5x%6)")
                               .arg(candidate.node == primary ? QStringLiteral("*") : QString(),
                                    candidate.node->item()->objectName())
                               .arg(r.x())
                               .arg(r.y())
                               .arg(r.width())
                               .arg(r.height()));
        }
        return out.join(QStringLiteral("; "));
    }
    void focusHome()
    {
        QVariant taken;
        // The function is defined in QML and called by name, and its return value has to be
        // received as a QVariant. The value is not used: the tests check where the focus went
        // instead.
        QMetaObject::invokeMethod(item("iptvHomeScreen"), "requestFocus", Q_RETURN_ARG(QVariant, taken));
        frame(2);
    }
    // Waits for the search page to be there, or with false to be gone. Opening and closing both
    // take frames, so each pass of the wait draws one. Returns false if it did not happen in time.
    bool searchShown(bool shown = true)
    {
        return spinUntil([&] {
            frame();
            return (item("iptvSearchScreen") != nullptr) == shown;
        });
    }

    // Declared before the controller because the controller's initializer copies this pointer.
    // Members are built in the order of declaration, and destroyed in reverse.
    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    // The start function hands out the same fake the test holds, so requests made through the
    // controller can be read from `fake` afterwards.
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
    IptvScreens screens{nullptr};
    // Null until openHome() has loaded the page.
    IptvHomeScreenState *state = nullptr;
};

TEST_F(IptvHomeSearchSceneTest, TheHomeShowsItsSectionsAndOpensTheSearchWithCards)
{
    openHome();
    EXPECT_EQ(countItems(window.contentItem(), QStringLiteral("iptvContinueWatchingCard")), 1);
    EXPECT_EQ(countItems(window.contentItem(), QStringLiteral("iptvHomeNowRow")), 1);
    EXPECT_EQ(countItems(window.contentItem(), QStringLiteral("iptvCategoryTile")), 2);
    ASSERT_TRUE(item("iptvHomeSearch"));

    // No recording environment is set here, so the home opens the real search page in the scene.
    state->openSearch();
    ASSERT_TRUE(spinUntil([&] {
        frame();
        return item("iptvSearchScreen") != nullptr;
    }));
    auto *search = item("iptvSearchScreen")->property("screen").value<IptvSearchScreenState *>();
    ASSERT_TRUE(search);
    // Nothing has been typed yet, so the page shows its message in place of cards. It has to go
    // once there are results.
    EXPECT_TRUE(item("iptvSearchMessage")->isVisible());

    search->setText(QStringLiteral("news"));
    // The search waits for a pause in typing, measured on the scene's clock. Moving that clock by
    // the full pause lets the request go out without real waiting.
    clock.advance(IptvSearchScreenState::debounceMs);
    ASSERT_TRUE(spinUntil([&] {
        frame();
        return search->viewState() == IptvSearchScreenState::ViewState::results;
    }));
    frame(2);
    EXPECT_EQ(countItems(window.contentItem(), QStringLiteral("iptvSearchCard")), 1);
    EXPECT_FALSE(item("iptvSearchMessage")->isVisible());
}

// A panel of thousands of categories makes the tiles the page shows, not
// one per category: the keys still walk down the grid, which makes the rows
// they reach and lets go of those left behind.
TEST_F(IptvHomeSearchSceneTest, AHugeCategoryListMakesOnlyTheTilesInView)
{
    QList<ChannelCategory> many;
    for (int i = 1; i <= 5000; ++i)
        many.append(ChannelCategory{QStringLiteral("p1"), QStringLiteral("c%1").arg(i),
                                    QStringLiteral("Category %1").arg(i)});
    // Replaces the single category from the constructor under the same playlist id, and so has to
    // come before openHome().
    fake->categoryLists.insert(QStringLiteral("p1"), many);
    openHome();
    ASSERT_EQ(state->categoryTiles()->rowCount(), 5001); // with "Favorites"
    const int made = countItems(window.contentItem(), QStringLiteral("iptvCategoryTile"));
    // The bounds are loose on purpose of layout: more than 4 shows that the grid filled several
    // rows, and under 200 out of 5001 shows that tiles are not made for the whole list.
    EXPECT_GT(made, 4);
    EXPECT_LT(made, 200);

    SceneHomeEnvironment recorded;
    state->setEnvironment(&recorded);
    focusHome();
    ASSERT_TRUE(moveFocusTo(Qt::Key_Down, QStringLiteral("iptvCategoryTile")));
    // Each press may need a row that was not made yet, so this walks well past the tiles made at
    // first. Losing the focus on the way would leave the Return below without a tile to open.
    for (int i = 0; i < 40; ++i)
        type(Qt::Key_Down);
    frame(4);
    type(Qt::Key_Return);
    ASSERT_EQ(recorded.calls.size(), 1);
    // Forty rows below the first one of two columns at 800 wide.
    EXPECT_TRUE(recorded.calls.first().startsWith(QStringLiteral("guide p1 "))) << recorded.calls.first().toStdString();
    EXPECT_NE(recorded.calls.first(), QStringLiteral("guide p1 favorites"));
    // Counted again after the walk: had the rows left behind been kept, the number would have
    // grown with each one reached.
    EXPECT_LT(countItems(window.contentItem(), QStringLiteral("iptvCategoryTile")), 200);
}

TEST_F(IptvHomeSearchSceneTest, TheSearchKeysOpenTheSearchAndAnArrowLeadsIntoTheSections)
{
    fake->recentOrder = {ChannelKey{QStringLiteral("p1"), QStringLiteral("news")},
                         ChannelKey{QStringLiteral("p1"), QStringLiteral("sport")}};
    openHome();
    // Not handed to the state until the loop below is over, since the loop needs the search page
    // to open for real.
    SceneHomeEnvironment recorded;
    focusHome();

    // The search key works from the page's own focus, both of its forms.
    for (const auto &[key, modifiers, text] :
         {std::tuple{int(Qt::Key_Slash), Qt::KeyboardModifiers(), QStringLiteral("/")},
          std::tuple{int(Qt::Key_F), Qt::KeyboardModifiers(Qt::ControlModifier), QString()}}) {
        SCOPED_TRACE(text.toStdString());
        type(key, modifiers, text);
        ASSERT_TRUE(searchShown());
        EXPECT_EQ(focusedName(), QStringLiteral("iptvSearchField"));
        type(Qt::Key_Escape);
        ASSERT_TRUE(searchShown(false));
        // Back to the page's own focus, so the second key form starts from the same place as the
        // first.
        focusHome();
    }

    // An arrow from the page's own focus goes into the sections: Enter on the
    // first card plays it among the recents.
    state->setEnvironment(&recorded);
    // A limit of one press: the arrow must land on the first card directly.
    ASSERT_TRUE(moveFocusTo(Qt::Key_Down, QStringLiteral("iptvContinueWatchingCard"), 1));
    type(Qt::Key_Return);
    EXPECT_EQ(recorded.calls, QStringList{QStringLiteral("play news among news,sport")});

    // Right walks the row; below it the "TV Guide" rows (the recents, without
    // favourites), then the tiles.
    recorded.calls.clear();
    type(Qt::Key_Right);
    type(Qt::Key_Return);
    ASSERT_TRUE(moveFocusTo(Qt::Key_Down, QStringLiteral("iptvHomeNowRow")));
    type(Qt::Key_Return);
    // Left ends on the first tile, "Favorites".
    ASSERT_TRUE(moveFocusTo(Qt::Key_Down, QStringLiteral("iptvCategoryTile")));
    // Down may arrive in either column, so Left makes the tile that Return opens a definite one.
    type(Qt::Key_Left);
    type(Qt::Key_Return);
    EXPECT_EQ(recorded.calls,
              (QStringList{QStringLiteral("play sport among news,sport"), QStringLiteral("play news among news,sport"),
                           QStringLiteral("guide p1 favorites")}));
}

TEST_F(IptvHomeSearchSceneTest, TheSearchFieldTakesTypingAndItsCardsTakeTheFocus)
{
    openHome();
    state->openSearch();
    ASSERT_TRUE(searchShown());
    frame(2);
    EXPECT_EQ(focusedName(), QStringLiteral("iptvSearchField"));
    auto *search = item("iptvSearchScreen")->property("screen").value<IptvSearchScreenState *>();
    ASSERT_TRUE(search);

    // The key code is worked out from the letter's distance to 'a': 's' is 18 further, which gives
    // Key_S. This holds for lower-case letters only. The text travels along because it is what the
    // field inserts.
    for (const QChar c : QStringLiteral("spo"))
        type(Qt::Key_A + (c.unicode() - 'a'), Qt::NoModifier, QString(c));
    EXPECT_EQ(search->query(), QStringLiteral("spo"));
    clock.advance(IptvSearchScreenState::debounceMs);
    ASSERT_TRUE(spinUntil([&] {
        frame();
        return search->viewState() == IptvSearchScreenState::ViewState::results;
    }));
    // The clock stood still between the three letters, so they end in a single request for "spo"
    // and none for "s" or "sp".
    EXPECT_EQ(fake->requests.filter(QStringLiteral("search")), QStringList{QStringLiteral("search(spo)")});
    frame(2);
    EXPECT_EQ(countItems(window.contentItem(), QStringLiteral("iptvSearchCard")), 1);
    ASSERT_TRUE(moveFocusTo(Qt::Key_Down, QStringLiteral("iptvSearchCard"), 4));
}

} // namespace
} // namespace zorvan
