// The IPTV home and search pages as QML draws them over their states and
// the fake engine: the home's sections and tiles, the search opened from it
// with its results as cards.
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

namespace zorvan {
namespace {

using test::FakeIptvService;
using test::spinUntil;

int countItems(QQuickItem *item, const QString &name)
{
    if (!item)
        return 0;
    int count = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += countItems(child, name);
    return count;
}

class IptvHomeSearchSceneTest : public test::UiScene
{
protected:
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
            channel.id = QString::fromLatin1(name).toLower();
            channel.name = QString::fromLatin1(name);
            channels.append(channel);
        }
        fake->channelLists.insert(QStringLiteral("p1"), channels);
        fake->categoryLists.insert(QStringLiteral("p1"), {ChannelCategory{QStringLiteral("p1"), QStringLiteral("c1"),
                                                                          QStringLiteral("News")}});
        fake->recentOrder = {ChannelKey{QStringLiteral("p1"), QStringLiteral("news")}};
    }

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
        state = item("iptvHomeScreen")->property("homeState").value<IptvHomeScreenState *>();
        ASSERT_TRUE(state);
        ASSERT_TRUE(spinUntil([&] {
            frame();
            return state->categoryTiles()->loaded() && state->showContinueWatching();
        }));
        frame(2);
    }

    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    IptvController controller{IptvFeature{true}, [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> {
                                  co_return service;
                              }};
    IptvScreens screens{nullptr};
    IptvHomeScreenState *state = nullptr;
};

TEST_F(IptvHomeSearchSceneTest, TheHomeShowsItsSectionsAndOpensTheSearchWithCards)
{
    openHome();
    EXPECT_EQ(countItems(window.contentItem(), QStringLiteral("iptvContinueWatchingCard")), 1);
    EXPECT_EQ(countItems(window.contentItem(), QStringLiteral("iptvHomeNowRow")), 1);
    EXPECT_EQ(countItems(window.contentItem(), QStringLiteral("iptvCategoryTile")), 2);
    ASSERT_TRUE(item("iptvHomeSearch"));

    state->openSearch();
    ASSERT_TRUE(spinUntil([&] {
        frame();
        return item("iptvSearchScreen") != nullptr;
    }));
    auto *search = item("iptvSearchScreen")->property("screen").value<IptvSearchScreenState *>();
    ASSERT_TRUE(search);
    EXPECT_TRUE(item("iptvSearchMessage")->isVisible());

    search->setText(QStringLiteral("news"));
    clock.advance(IptvSearchScreenState::debounceMs);
    ASSERT_TRUE(spinUntil([&] {
        frame();
        return search->viewState() == IptvSearchScreenState::ViewState::results;
    }));
    frame(2);
    EXPECT_EQ(countItems(window.contentItem(), QStringLiteral("iptvSearchCard")), 1);
    EXPECT_FALSE(item("iptvSearchMessage")->isVisible());
}

} // namespace
} // namespace zorvan
