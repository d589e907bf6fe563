/*
 * Loads the detail page's QML into a scene, gives it a live screen state and checks that the
 * title, buttons, season tabs, episode cards and overview text reach the drawn items. The fake
 * client is filled before the state mounts, because mounting starts the fetches. Events are then
 * drained and frames drawn, so the items exist when they are looked up by name.
 */
#include "tests/app/screens/media_detail/media_detail_fixture.h"
#include "tests/app/widgets/ui_scene.h"

#include "app/i18n/translation_provider.h"
#include "app/utils/qml_singletons.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::q;

class MediaDetailPageTest : public test::UiScene
{};

TEST_F(MediaDetailPageTest, ThePageDrawsTheStatesTitleActionsTabsAndEpisodes)
{
    i18n::TranslationProvider texts{locale};
    QmlSingletons::provide(engine, texts);
    loadHome("import QtQuick\nimport Zorvan\nMediaDetailScreen { anchors.fill: parent }");

    auto env = std::make_shared<test::RecordingDetailEnvironment>();
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    const MediaItem show = test::item(MediaBackend::jellyfin, q("show"), MediaKind::show, q("j1"),
                                      {.title = q("The Show"), .summary = q("A summary")});
    client->items.insert(q("show"), show);
    client->children.insert(q("show"),
                            {test::item(MediaBackend::jellyfin, q("s1"), MediaKind::season, q("j1"),
                                        {.title = q("Season 1"), .index = 1}),
                             test::item(MediaBackend::jellyfin, q("s2"), MediaKind::season, q("j1"),
                                        {.title = q("Season 2"), .index = 2})});
    // Three episodes, so that the first and the last card are different items; a list of one card
    // has no last-episode name.
    client->children.insert(q("s1"), test::episodesOf(MediaBackend::jellyfin, q("s1"), 1, 3, q("j1")));
    MediaDetailScreenState state(MediaDetailScreen{.metadata = show}, env);
    home->setProperty("screen", QVariant::fromValue(&state));
    state.mount();
    test::drainEvents(10);
    frame(2);

    ASSERT_TRUE(item("detailTitle"));
    EXPECT_EQ(item("detailTitle")->property("text").toString(), u"The Show");
    EXPECT_TRUE(item("play_button"));
    EXPECT_TRUE(item("detail_watched"));
    EXPECT_TRUE(item("season_tab_0") && item("season_tab_1"));
    EXPECT_TRUE(item("first_episode"));
    EXPECT_TRUE(item("last_episode"));
    EXPECT_EQ(item("overview")->property("text").toString(), u"A summary");
    // The page holds a raw pointer to a state on this stack frame. It is cleared before the state
    // unmounts and dies, so no binding reads a dead object.
    home->setProperty("screen", QVariant());
    state.unmount();
}

} // namespace
} // namespace zorvan
