/*
 * Checks how a library page chooses between content, loading, error and empty, and how the two
 * message widgets behave once drawn. The first test calls contentStateFor() directly. The others
 * share one QML scene, whose home item counts callback runs in integer properties that the tests
 * read back after sending a key or calling a widget's state object.
 */
#include "app/i18n/translation_provider.h"
#include "app/screens/libraries/content_state_builder.h"
#include "app/screens/libraries/state_messages.h"
#include "tests/app/widgets/ui_scene.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// The rows fix the precedence: items beat both flags, loading beats an error, and an error beats
// empty. With no items, "boom" gives loading while the flag is true and error once it is false.
TEST(ContentStateFor, ItemsWinOverLoadingAndErrors)
{
    struct Case
    {
        bool loading;
        QString error;
        int items;
        ContentState expected;
    };
    const Case cases[] = {
            {true, {}, 3, ContentState::content},        {false, u"boom"_s, 3, ContentState::content},
            {true, u"boom"_s, 0, ContentState::loading}, {false, u"boom"_s, 0, ContentState::error},
            {false, {}, 0, ContentState::empty},         {true, {}, 0, ContentState::loading},
    };
    for (const Case &c : cases)
        EXPECT_EQ(contentStateFor(c.loading, c.error, c.items), c.expected)
                << c.loading << c.error.toStdString() << c.items;
}

// The column stacks three widgets of height 150 from y 60, so they end at 510. That leaves "above"
// (ending at 40) and "below" (starting at 560) as focus targets on either side.
constexpr auto stateMessagesSceneQml = R"(
import QtQuick
import Zorvan
Item {
    id: home
    property int ups: 0
    property int actions: 0
    property int retries: 0
    width: 800; height: 600
    FocusableWrapper { objectName: "above"; x: 300; y: 0; width: 80; height: 40; autofocus: true }
    Column {
        y: 60
        width: 800
        EmptyStateWidget {
            objectName: "labelOnly"; width: 800; height: 150
            message: "Nothing"; actionLabel: "Add"
        }
        EmptyStateWidget {
            objectName: "withAction"; width: 800; height: 150
            message: "Nothing"; subtitle: "Add one"; actionLabel: "Add"
            actionCallback: function() { home.actions++ }
            navigateUpCallback: function() { home.ups++ }
        }
        ErrorStateWidget {
            objectName: "error"; width: 800; height: 150
            message: "It failed"
            retryCallback: function() { home.retries++ }
        }
    }
    FocusableWrapper { objectName: "below"; x: 300; y: 560; width: 80; height: 40 }
}
)";

class StateMessageScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        // The singletons are provided before loading, since the scene's bindings may read them
        // while its items are created.
        QmlSingletons::provide(engine, texts);
        loadHome(stateMessagesSceneQml);
        frame(2);
    }
    StateMessageState *widget(const char *name) { return item(name)->findChild<StateMessageState *>(); }
    // The button has the same object name in each widget, so the search starts inside the named
    // widget instead of at the scene's root.
    QQuickItem *button(const char *name) { return UiScene::findItem(widget(name), u"stateMessageAction"_s); }
    i18n::TranslationProvider texts{locale};
};

TEST_F(StateMessageScene, ButtonsShowOnlyWithActionAndLabelAndKeepTheirDefaults)
{
    // This widget has a label but no callback, which must not be enough to show a button.
    EXPECT_FALSE(widget("labelOnly")->showsAction());
    EXPECT_FALSE(button("labelOnly")->isVisible());
    EXPECT_TRUE(widget("withAction")->showsAction());
    EXPECT_TRUE(button("withAction")->isVisible());
    EXPECT_EQ(widget("withAction")->effectiveActionIcon(), StateMessageState::addIcon);
    EXPECT_EQ(button("withAction")->property("text").toString(), u"Add"_s);

    // The scene gives this widget just a message and a callback, so the label, icon and colours
    // checked here are its defaults.
    StateMessageState *error = widget("error");
    EXPECT_TRUE(error->showsAction());
    EXPECT_EQ(button("error")->property("text").toString(), u"Retry"_s);
    EXPECT_EQ(error->effectiveActionIcon(), StateMessageState::refreshIcon);
    EXPECT_EQ(error->property("iconColor").value<QColor>(), theme.destructive());
    EXPECT_EQ(error->property("titleColor").value<QColor>(), theme.destructive());
    error->runAction();
    EXPECT_EQ(home->property("retries").toInt(), 1);
}

TEST_F(StateMessageScene, UpRunsItsCallbackAndDownIsLeftToTraversal)
{
    ASSERT_TRUE(widget("withAction")->focusAction());
    frame();
    EXPECT_EQ(focusedName(), u"stateMessageAction"_s);
    press(Qt::Key_Up);
    frame();
    EXPECT_EQ(home->property("ups").toInt(), 1);
    // Focus staying on the button shows that the callback replaced the move to the item above.
    EXPECT_EQ(focusedName(), u"stateMessageAction"_s);
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(home->property("actions").toInt(), 1);

    // The error's button has no Up callback: Up leaves it by the default traversal.
    ASSERT_TRUE(widget("error")->focusAction());
    frame();
    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), u"below"_s);
}

} // namespace
} // namespace zorvan
