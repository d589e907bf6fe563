/*
 * Loads the prompt overlays from the QML module into a real window and checks where they sit, what
 * they show and how they hold the player chrome. The fixture installs focus handling and the
 * shared singletons first, then each test mounts one overlay with its starting properties and the
 * shared chrome controller. Afterwards the tests change that controller or the overlay's
 * properties and read the result back from the items. Changes that animate need settle() before
 * geometry is read, since manual and real time both have to pass.
 */
#include "app/screens/video_player/video_player_prompt_overlays.h"

#include "tests/support/coro.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/utils/clock.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"
#include "app/video_controls/player_chrome_controller.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace zorvan;

namespace {

// The play-next and still-watching prompts drawn by the QML module in an
// offscreen 1280 by 720 window, over a chrome controller the test drives.
class PromptOverlayScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerIconFonts();
        // The application's text font makes itself the process default: only for a screenshot.
        if (qEnvironmentVariableIsSet("ZORVAN_PROMPT_SCREENSHOT"))
            registerAppFonts();
        FocusManager::install(window, {.frames = &frames});
        window.resize(1280, 720);
        window.setColor(Qt::black);
        window.show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Provided before mount() creates a component, as the overlays look up the theme and the
        // texts while they load.
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
    }

    // setParentItem() sets only the visual parent and does not take ownership, so the overlay is
    // deleted here, before the chrome controller and the engine go. If mount() failed the pointer
    // is null and the delete does nothing.
    void TearDown() override { delete overlay; }

    void mount(const char *file, const QVariantMap &properties)
    {
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/Zorvan/screens/video_player/") + QString::fromLatin1(file)));
        QVariantMap initial = properties;
        initial.insert(QStringLiteral("chromeController"), QVariant::fromValue(&chrome));
        // Initial properties are set before creation completes, so bindings do not first run
        // without a controller. The result is null if the QML fails to load, and the component's
        // error text is then printed.
        overlay = qobject_cast<QQuickItem *>(component.createWithInitialProperties(initial, engine.rootContext()));
        ASSERT_TRUE(overlay) << component.errorString().toStdString();
        overlay->setParentItem(window.contentItem());
        overlay->setSize(QSizeF(1280, 720));
        settle();
    }

    // Both kinds of time have to pass: the manual clock moves by 250 ms at once, while the wait of
    // 260 ms is real.
    void settle()
    {
        frames.drawFrame();
        QCoreApplication::processEvents();
        clock.advance(250); // past the 200 ms move of the card
        QCoreApplication::processEvents();
        QTest::qWait(260); // the card's animation runs on the scene graph's clock
    }

    QQuickItem *find(const char *name) const { return overlay->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    QRectF sceneRect(QQuickItem *item) const
    {
        // Mapped to window coordinates, so margins can be taken directly from the window's size of
        // 1280 by 720.
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    QString primaryLabel() const
    {
        return overlay->findChild<QObject *>(QStringLiteral("promptPrimaryLabel"))->property("text").toString();
    }

    ManualClock clock;
    // Comes ahead of the theme, window and chrome members, so they are created with the manual
    // clock in place and destroyed before it is taken away.
    ScopedClock scopedClock{clock};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    ManualFrameScheduler frames;
    QQuickWindow window;
    QQmlEngine engine;
    PlayerChromeController chrome{true};
    QQuickItem *overlay = nullptr;
};

TEST_F(PromptOverlayScene, PlayNextCardSitsBottomRightAndRisesWithTheChrome)
{
    mount("VideoPlayerPlayNextOverlay.qml",
          {{"show", true},
           {"hasNextEpisode", true},
           {"episodeLine", QStringLiteral("S1 E2 · The Second")},
           {"countdown", 5}});
    QQuickItem *card = find("videoPlayerPromptCard");
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->isVisible());
    QRectF rect = sceneRect(card);
    // With the chrome shown the card spans x from 936 to 1256 and ends at y 620, which leaves room
    // for the controls. Once the chrome is hidden it ends at y 696, the same 24 from the edge as
    // on the right.
    EXPECT_DOUBLE_EQ(rect.width(), 320);
    EXPECT_DOUBLE_EQ(1280 - rect.right(), 24);
    EXPECT_DOUBLE_EQ(720 - rect.bottom(), 100);
    EXPECT_EQ(find("playNextEpisodeLine")->property("text").toString(), QStringLiteral("S1 E2 · The Second"));
    EXPECT_EQ(primaryLabel(), QStringLiteral("5"));

    chrome.hide(true);
    settle();
    rect = sceneRect(card);
    EXPECT_DOUBLE_EQ(720 - rect.bottom(), 24);

    // Only a positive countdown is shown as a number. Zero and a negative value both fall back to
    // the label.
    for (int countdown : {0, -1}) {
        overlay->setProperty("countdown", countdown);
        EXPECT_EQ(primaryLabel(), QStringLiteral("Play Next"));
    }
    if (qEnvironmentVariableIsSet("ZORVAN_PROMPT_SCREENSHOT")) {
        chrome.show();
        settle();
        window.grabWindow().save(qEnvironmentVariable("ZORVAN_PROMPT_SCREENSHOT"));
        // Kept on screen for a grab of the display it is shown on.
        QTest::qWait(qEnvironmentVariableIntValue("ZORVAN_SCENE_HOLD_MS"));
    }
}

TEST_F(PromptOverlayScene, NoNextEpisodeShowsNothing)
{
    // `show` alone is not enough; the card also needs a next episode.
    mount("VideoPlayerPlayNextOverlay.qml", {{"show", true}, {"hasNextEpisode", false}});
    EXPECT_FALSE(find("videoPlayerPromptCard")->isVisible());
}

TEST_F(PromptOverlayScene, FocusOnTheButtonsHoldsTheChromeUntilThePromptGoes)
{
    mount("VideoPlayerStillWatchingOverlay.qml", {{"show", true}, {"countdown", 30}});
    auto *pause = overlay->property("pauseButton").value<QQuickItem *>();
    ASSERT_TRUE(pause);
    FocusNode *node = FocusNode::of(pause, true);
    auto *hold = overlay->findChild<VideoPlayerPromptInteractionHold *>();
    ASSERT_TRUE(hold);
    // The hold watches both buttons of the prompt, so moving focus between them should not release
    // the chrome.
    EXPECT_EQ(hold->focusNodes().size(), 2);
    EXPECT_TRUE(hold->focusNodes().contains(node));
    EXPECT_TRUE(node->requestFocus());
    frames.drawFrame();
    QCoreApplication::processEvents();
    EXPECT_TRUE(node->hasFocus());
    EXPECT_TRUE(chrome.isHeld(PlayerChromeHold::promptInteraction));
    overlay->setProperty("show", false); // the prompt goes: the hold leaves silently
    // processEvents() does not carry out deferred deletions by itself, so they are sent explicitly
    // before the hold is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(chrome.isHeld(PlayerChromeHold::promptInteraction));
    // Releasing the hold must not start the auto-hide countdown either.
    EXPECT_FALSE(chrome.hasPendingAutoHide());
}

} // namespace
