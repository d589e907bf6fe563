// One playlist's settings page as its QML draws it over its state and the
// fake engine: a guide the user added is removed by its row's button.
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_screens.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeIptvService;
using test::spinUntil;

// Makes a guide for playlist "x", the one the page opens. The provider flag is what decides
// whether its row gets a remove button.
EpgSource guideSource(const QString &id, const QString &url, bool provider)
{
    EpgSource made;
    made.id = id;
    made.playlistId = QStringLiteral("x");
    made.url = url;
    made.isProvider = provider;
    return made;
}

// The first item under `item` (itself included) that has a `pressed` signal,
// children first: the row's own button.
QQuickItem *innermostPressable(QQuickItem *item)
{
    // Searches depth first, so a button nested in a row is found before the row, even if the row
    // has a pressed signal as well.
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = innermostPressable(child))
            return found;
    }
    return item->metaObject()->indexOfSignal("pressed()") >= 0 ? item : nullptr;
}

// Sets up one Xtream playlist with two guides, the provider's first and the user's second, which
// become rows 0 and 1 of the page.
class PlaylistSettingsSceneTest : public test::UiScene
{
protected:
    PlaylistSettingsSceneTest()
    {
        Playlist playlist;
        playlist.id = QStringLiteral("x");
        playlist.name = QStringLiteral("Provider");
        playlist.kind = PlaylistKind::xtream;
        // The fake is filled before warmUp(), so the controller finds the playlist in its first
        // load.
        fake->playlistList = {playlist};
        fake->accounts.insert(QStringLiteral("x"), XtreamAccount{.status = QStringLiteral("Active")});
        fake->epgLists.insert(QStringLiteral("x"),
                              {guideSource(QStringLiteral("prov"), QStringLiteral("http://a/x"), true),
                               guideSource(QStringLiteral("mine"), QStringLiteral("http://b/y"), false)});
        controller.warmUp();
        EXPECT_TRUE(spinUntil([&] { return controller.loaded(); }));
    }
    ~PlaylistSettingsSceneTest() override { test::drainEvents(20); }

    // Offers the controller's screens and the texts to QML, then loads the page. The singletons
    // have to be provided before loadHome(), since the page looks them up as it is created.
    void openPage()
    {
        registerIconFonts();
        screens.setController(&controller);
        QmlSingletons::provide(engine, screens);
        QmlSingletons::provide(engine, texts);
        loadHome(R"(
import QtQuick
import Zorvan
Item {
    PlaylistSettingsScreen { playlistId: "x"; anchors.fill: parent }
}
)");
        // Draws a frame on each pass so that the page can lay out as answers arrive. Row 1
        // existing means the guide list has come in.
        ASSERT_TRUE(spinUntil([&] {
            frame();
            return item("PlaylistSettings:Guide:1") != nullptr;
        }));
    }

    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
    IptvScreens screens{nullptr};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
};

TEST_F(PlaylistSettingsSceneTest, OnlyTheGuideTheUserAddedHasARemoveButtonAndItRemovesThatGuide)
{
    openPage();
    QQuickItem *provider = item("PlaylistSettings:Guide:0");
    QQuickItem *mine = item("PlaylistSettings:Guide:1");
    ASSERT_TRUE(provider && mine);
    EXPECT_EQ(innermostPressable(provider), nullptr) << "the provider's guide has no remove button";
    QQuickItem *remove = innermostPressable(mine);
    // Insists on a child of the row; a row that was pressable itself would not prove that it has a
    // remove button.
    ASSERT_TRUE(remove && remove != mine);
    // Emits the signal by name, which works without knowing the button's C++ or QML type.
    QMetaObject::invokeMethod(remove, "pressed");
    ASSERT_TRUE(spinUntil([&] { return fake->count(QStringLiteral("removeEpgSource")) == 1; }));
}

} // namespace
} // namespace zorvan
