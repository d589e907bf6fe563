/*
 * Draws the explore screen in a QML scene and checks which items appear in the desktop and the TV
 * layout. show() loads the scene, starts the scripted world with two sources and then hands the
 * finished screen state to the page. The tests find items by object name and compare them with
 * that same state. TearDown() takes the state away from the page before destroying it.
 */
#include "app/i18n/translation_provider.h"
#include "app/utils/qml_singletons.h"
#include "tests/app/catalog/screens/explore_screen_fixtures.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"

#include <QQmlProperty>

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::explore_screen_view_tests {

using namespace explore_screen;

constexpr auto exploreHomeQml = R"(
import QtQuick
import Zorvan
Item {
    id: body
    width: 1280; height: 720
    property var exploreScreen: null
    function attachView(view) {}
    ExploreScreen { objectName: "explore"; anchors.fill: parent; body: body }
}
)";

// ExploreScreen.qml over the explore screen's state, as the explore tab draws it.
class ExploreScreenView : public UiScene, protected ExploreWorld
{
protected:
    void show(bool tv)
    {
        // The texts must be in place before the QML that uses them is loaded.
        QmlSingletons::provide(engine, texts);
        loadHome(exploreHomeQml);
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        // The environment is filled before start(), which makes the screen from it.
        env.tv = tv;
        env.cardEnvironment = &cards;
        start(true, true);
        home->setProperty("exploreScreen", QVariant::fromValue(screen.get()));
        // The frames around drainEvents() let the page build its rows and then draw what the loop
        // delivered.
        frame(3);
        drainEvents();
        frame(2);
    }
    void TearDown() override
    {
        // The page lets go of the state and draws a frame without it before the screen is
        // destroyed, so no binding reads a deleted object. home is tested because TearDown() also
        // runs after a failed load.
        if (home)
            home->setProperty("exploreScreen", QVariant::fromValue<QObject *>(nullptr));
        frame();
        screen.reset();
        UiScene::TearDown();
    }

    QString textOf(const char *name) const
    {
        // A missing item gives an empty text, so the comparison fails instead of crashing.
        QQuickItem *found = item(name);
        return found ? QQmlProperty::read(found, QStringLiteral("text")).toString() : QString();
    }

    // Built on the scene's locale; the screen state takes its texts from env.locale, a separate
    // object.
    i18n::TranslationProvider texts{locale};
    BrowseCardEnvironment cards;
};

TEST_F(ExploreScreenView, TheDesktopPageShowsTheSwitcherTheSearchFieldAndOneSectionPerRow)
{
    show(false);
    ASSERT_EQ(screen->hubKeys().size(), 2);
    for (const QString &key : screen->hubKeys()) {
        SCOPED_TRACE(key.toStdString());
        // A section carries its hub key in the object name, so it is matched by key and not by
        // position.
        QQuickItem *section = findItem(window.contentItem(), QStringLiteral("exploreHub:") + key);
        ASSERT_TRUE(section);
        EXPECT_TRUE(section->isVisible());
        EXPECT_EQ(QQmlProperty::read(section, QStringLiteral("itemCount")).toInt(),
                  screen->rowForHub(key)->hub.items.size());
    }
    EXPECT_EQ(textOf("exploreSourceSwitcherName"), QStringLiteral("Name of trakt"));
    QQuickItem *title = item("exploreTitle");
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->isVisible()) << "two sources: the switcher is the title";
    EXPECT_TRUE(item("exploreRefresh"));
    EXPECT_FALSE(item("exploreTvRail"));

    // A typed query takes the rows' place with the source's results.
    screen->search()->setSearchText(QStringLiteral("dune"));
    clock.advance(DebouncedMediaSearch::debounceMs);
    ASSERT_TRUE(spinUntil([this] { return screen->searchView() == ExploreScreenState::SearchView::Results; }));
    frame(2);
    QQuickItem *rowsList = item("exploreRows");
    ASSERT_TRUE(rowsList);
    EXPECT_EQ(QQmlProperty::read(rowsList, QStringLiteral("count")).toInt(), 0) << "no rows under the results";
    QQuickItem *results = item("exploreSearchResults");
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->isVisible());
    EXPECT_TRUE(item("exploreSearchResult:0"));
}

TEST_F(ExploreScreenView, TheTvPageShowsTheRailAndTheToolbarActions)
{
    show(true);
    QQuickItem *rail = item("exploreTvRail");
    ASSERT_TRUE(rail);
    EXPECT_TRUE(rail->isVisible());
    for (const char *action : {"exploreTvSwitcherAction", "exploreTvSearch", "exploreTvRefresh"}) {
        SCOPED_TRACE(action);
        QQuickItem *found = item(action);
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->isVisible());
    }
    QQuickItem *rows = item("exploreRows");
    ASSERT_TRUE(rows);
    EXPECT_FALSE(rows->isVisible()) << "no inline search field on TV";

    // "Corner Spotlight Backdrop" turned on in the settings moves the backdrop
    // into the top-right corner.
    auto *spotlight = qobject_cast<TvSpotlightScaffoldState *>(item("exploreSpotlight"));
    // Null both when the item is missing and when it is of another type.
    ASSERT_TRUE(spotlight);
    EXPECT_FALSE(spotlight->cornerBackdrop());
    // A plain field, so the change has to be announced by the signal. The effect is checked at
    // once, without a frame in between.
    env.cornerBackdrop = true;
    Q_EMIT env.settingsChanged();
    EXPECT_TRUE(spotlight->cornerBackdrop());
}

} // namespace zorvan::test::explore_screen_view_tests
