// The IPTV player page as QML draws it over a recording environment: the
// layouts by width, the overlay and the channel list.

#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/theme/focus_theme.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"
#include "tests/app/iptv/ui/player/recording_player_environment.h"
#include "tests/support/event_loop.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::RecordingPlayerEnvironment;

// Loads the page's QML into a QQuickWindow and checks geometry, visibility and recorded calls.
// SetUp() fills the environment first; open() then creates the page over it, fetches the page's
// state object and waits until the guide data has arrived. From there a test acts through the
// state, the environment or the manual clock, and reads the result from items found by object
// name. Timeouts follow the manual clock, while animations and queued answers need the event loop
// to spin.
constexpr qint64 sceneNowMs = 1'767'200'000'000;

Channel sceneChannel(const char *id, qint64 number, const char *name)
{
    Channel c;
    c.playlistId = QStringLiteral("p1");
    c.id = QString::fromLatin1(id);
    c.number = number;
    c.name = QString::fromUtf8(name);
    return c;
}

class IptvPlayerScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerIconFonts();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
        window.setColor(Qt::darkCyan); // where the picture would be
        env.list = {sceneChannel("a", 1, "Arte"), sceneChannel("b", 2, "BBC One"),
                    sceneChannel("c", 3, "CNN International"), sceneChannel("d", 0, "Deutsche Welle")};
        // The playing channel is b, the same id both programmes carry below; open() waits for a
        // current programme and would fail if the two differed.
        env.state.channel = env.list.at(1);
        env.state.status = IptvPlayerStatus::playing;
        env.state.badges = {QStringLiteral("FHD"), QStringLiteral("25 FPS"), QStringLiteral("5.1")};
        env.state.behind = 42;
        env.state.live = false;
        env.state.window = 300;
        Programme news;
        news.playlistId = QStringLiteral("p1");
        news.channelId = QStringLiteral("b");
        // One hour long with 20 minutes gone, so it is the current programme at sceneNowMs.
        // Weather starts at the very millisecond this one ends.
        news.startMs = sceneNowMs - 20 * 60'000;
        news.endMs = sceneNowMs + 40 * 60'000;
        news.title = QStringLiteral("The Evening News");
        Programme next = news;
        next.startMs = news.endMs;
        next.endMs = next.startMs + 30 * 60'000;
        next.title = QStringLiteral("Weather");
        env.engine->programmeList = {news, next};
    }
    void TearDown() override
    {
        // The page goes first, while the environment, clock and QML engine it uses still exist.
        // Deleting a null pointer does nothing, so a test may already have removed its page.
        delete page;
        test::drainEvents(); // the fake engine's answers still on their way
    }

    // Creates the page at the given width and returns once it has a current programme and has been
    // drawn. It is void because the ASSERT macros return without a value. It overwrites the page
    // pointer, so a test that calls it again must delete the old page first.
    void open(int width)
    {
        window.resize(width, 720);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/iptv/ui/player/IptvPlayerScreen.qml")));
        page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                {{QStringLiteral("environment"), QVariant::fromValue(static_cast<QObject *>(&env))}}));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        // A component's root item has no visual parent of its own and would not be drawn without
        // this. The call does not hand over ownership: the fixture still deletes the page.
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(width, 720));
        state = qvariant_cast<IptvPlayerScreenState *>(page->property("screen"));
        ASSERT_TRUE(state);
        env.screen = state;
        window.show();
        ASSERT_TRUE(test::spinUntil([&] { return state->programme()->hasCurrent(); }));
        // The image is thrown away; the point is to render a frame, so that pending layout work is
        // done before a test reads sizes and positions.
        window.grabWindow();
    }
    QQuickItem *find(const char *name) const { return page->findChild<QQuickItem *>(QString::fromLatin1(name)); }

    ManualClock clock{sceneNowMs};
    // Declared after the clock it refers to, so it is destroyed before that clock.
    ScopedClock scoped{clock};
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    QQmlEngine engine;
    QQuickWindow window;
    RecordingPlayerEnvironment env;
    QQuickItem *page = nullptr;
    // Belongs to the page and is usable only while that page lives.
    IptvPlayerScreenState *state = nullptr;
};

TEST_F(IptvPlayerScene, NineHundredWideSitsBesideThe360ListAnd899Upright)
{
    struct Case
    {
        int width;
        bool side;
    };
    for (const Case c : {Case{900, true}, Case{899, false}}) {
        open(c.width);
        QQuickItem *sideList = find("iptvSideChannelList");
        QQuickItem *uprightList = find("iptvChannelList");
        // Both lists exist in either layout; only their visibility tells the layouts apart.
        ASSERT_TRUE(sideList && uprightList);
        EXPECT_EQ(sideList->isVisible(), c.side) << c.width;
        EXPECT_EQ(uprightList->isVisible(), !c.side) << c.width;
        QQuickItem *video = find("iptvVideoArea");
        if (c.side) {
            EXPECT_DOUBLE_EQ(sideList->width(), 360);
            EXPECT_DOUBLE_EQ(sideList->mapToScene({0, 0}).x(), 900 - 360);
            // The list starts at x = 540, so the picture's right edge may reach 539 at most,
            // leaving at least one pixel between them.
            EXPECT_LE(video->mapToScene({0, 0}).x() + video->width(), 900 - 361);
        } else {
            // At most 60 % of the height: 0.6 × 720 × 16/9, centred.
            EXPECT_DOUBLE_EQ(video->width(), 768);
            // 131 pixels remain, 65.5 on each side; dividing by 2.0 keeps the half pixel.
            EXPECT_DOUBLE_EQ(video->x(), (899 - 768) / 2.0);
            EXPECT_GT(uprightList->mapToScene({0, 0}).y(), video->height());
        }
        delete page;
        // Without this, TearDown() would delete the last page a second time.
        page = nullptr;
    }
}

TEST_F(IptvPlayerScene, TheOverlayFadesOutAfterThreeSecondsOfPlayback)
{
    open(1280);
    QQuickItem *overlay = find("iptvPlayerOverlay");
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isEnabled());
    clock.advance(3000);
    EXPECT_FALSE(state->overlayVisible());
    // Read without spinning the event loop: the item stops taking input as soon as the state hides
    // it, not when the fade has ended.
    EXPECT_FALSE(overlay->isEnabled());
    state->showControls();
    EXPECT_TRUE(overlay->isEnabled());

    // The picture of the overlay, for a look by eye.
    if (const QByteArray folder = qgetenv("ZORVAN_SHOT_DIR"); !folder.isEmpty()) {
        // Enabled comes back at once but opacity is animated, so the picture waits for the fade to
        // finish.
        ASSERT_TRUE(test::spinUntil([&] { return overlay->opacity() == 1; }));
        window.grabWindow().save(
                QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("iptv_player_overlay.png")));
    }
}

TEST_F(IptvPlayerScene, FullScreenShowsNowNextAndOpensTheChannelSheet)
{
    open(1280);
    EXPECT_FALSE(find("iptvChannelsButton")->isVisible()) << "the windowed overlay has no Channels button";
    EXPECT_FALSE(find("iptvNowNext")->isVisible());
    env.setFullscreen(true);
    // Draws a frame so the full-screen layout has settled before the picture's width is read.
    window.grabWindow();
    EXPECT_TRUE(find("iptvChannelsButton")->isVisible());
    EXPECT_TRUE(find("iptvNowNext")->isVisible());
    EXPECT_FALSE(find("iptvSideChannelList")->isVisible());
    EXPECT_DOUBLE_EQ(find("iptvVideoArea")->width(), 1280);

    state->showChannelSheet();
    // The sheet is a popup of the page, drawn in the window's overlay.
    QQuickItem *list = find("iptvSheetChannelList");
    ASSERT_TRUE(list);
    ASSERT_TRUE(test::spinUntil([&] { return list->isVisible(); }));
    if (const QByteArray folder = qgetenv("ZORVAN_SHOT_DIR"); !folder.isEmpty())
        window.grabWindow().save(
                QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("iptv_player_channels.png")));
    // Index 2 counts from zero in env.list, which makes it channel c of the four.
    state->channelSheetClosed(2);
    EXPECT_EQ(env.calls.last(), QStringLiteral("play(c of 4)"));
    EXPECT_TRUE(test::spinUntil([&] { return !list->isVisible(); }));
}

} // namespace
} // namespace zorvan
