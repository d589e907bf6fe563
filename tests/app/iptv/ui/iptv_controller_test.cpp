#include "app/iptv/ui/iptv_controller.h"

#include "app/iptv/store/engine/iptv_service.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::failureOf;
using test::FakeIptvService;
using test::runTask;
using test::spinUntil;

Playlist playlistWith(const QString &id)
{
    Playlist playlist;
    playlist.id = id;
    playlist.name = id.toUpper();
    return playlist;
}

struct ControllerOverFake
{
    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
};

TEST(IptvControllerTest, SelectedSourceFollowsTheStoredChoiceAndThePlaylists)
{
    struct Case
    {
        std::optional<QString> stored;
        QStringList playlists;
        std::optional<QString> selected;
    };
    const Case cases[] = {
            {QStringLiteral("server"), {}, QStringLiteral("server")},
            {QStringLiteral("p2"), {QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("p2")},
            {QStringLiteral("gone"), {QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("p1")},
            {QStringLiteral("gone"), {}, std::nullopt},
            {std::nullopt, {QStringLiteral("p3")}, QStringLiteral("p3")},
    };
    for (const Case &c : cases) {
        ControllerOverFake setup;
        if (c.stored)
            setup.fake->prefs.insert(QStringLiteral("selected_source"), *c.stored);
        for (const QString &id : c.playlists)
            setup.fake->playlistList.append(playlistWith(id));
        setup.controller.warmUp();
        ASSERT_TRUE(spinUntil([&] { return setup.controller.loaded(); }));
        EXPECT_EQ(setup.controller.selectedSource(), c.selected)
                << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        const std::optional<Playlist> playlist = setup.controller.selectedPlaylist();
        EXPECT_EQ(playlist ? std::optional<QString>(playlist->id) : std::nullopt,
                  c.selected == QStringLiteral("server") ? std::nullopt : c.selected);
    }
}

TEST(IptvControllerTest, OffItStartsNoEngineAndSaysWhy)
{
    bool started = false;
    IptvController controller(IptvFeature{false}, [&]() -> QCoro::Task<std::shared_ptr<IptvService>> {
        started = true;
        co_return std::make_shared<FakeIptvService>();
    });
    controller.warmUp();
    const std::exception_ptr error = failureOf(controller.service());
    ASSERT_TRUE(error);
    EXPECT_EQ(errorText(error).contains(QStringLiteral("IPTV is not enabled on this platform")), true);
    EXPECT_FALSE(started);
}

} // namespace
} // namespace zorvan
