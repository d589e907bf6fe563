/*
 * Draws the real QML of the queue sheet, the mini player and a track row in an offscreen scene and
 * checks what comes out: which items exist, where the focus is, sizes and text format. State goes
 * in through the fake service, frames are advanced by hand, and items are looked up by name. QML
 * warnings are gathered along the way, and the tests end by expecting none, so a broken binding
 * fails a test even when the picture looks right.
 */
#include "app/i18n/translation_provider.h"
#include "app/music/widgets/music_mini_player_overlay.h"
#include "app/music/widgets/queue_sheet.h"
#include "app/music/widgets/track_row.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/app/music/widgets/music_widgets_support.h"
#include "tests/app/widgets/ui_scene.h"

#include <QQmlComponent>

namespace zorvan {
namespace {

using namespace Qt::Literals::StringLiterals;

// The music blocks drawn offscreen over a recording service.
class MusicWidgetsScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        // The singletons have to be there before loadHome creates QML that may use them. The
        // warnings are connected before it too, so that those raised while loading are kept.
        QmlSingletons::provide(engine, translations);
        engine.setOutputWarningsToStandardError(false);
        QObject::connect(&engine, &QQmlEngine::warnings, &engine, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings.append(error.toString());
        });
        loadHome(test::homeButtonQml);
        // The queue sheet moves the focus to the current row in keyboard mode, which the first
        // test relies on.
        manager->inputMode().setMode(InputMode::keyboard);
    }
    void TearDown() override
    {
        // The range is looked up before the loop variable comes into scope, so made is the member
        // list there and a single item in the body.
        for (QQuickItem *made : std::as_const(made))
            delete made;
        // The queue test leaves its sheet open, so routes above the first are popped here, with a
        // frame after each one. The navigator can be null if the setup did not get that far.
        while (navigator && navigator->depth() > 1) {
            navigator->pop();
            frame();
        }
        UiScene::TearDown();
    }
    // Creates an item from a QML file, places it under home and remembers it for TearDown. A
    // failure is recorded but does not end the test: the result is null then, and the caller has
    // to check it.
    QQuickItem *make(const QString &url, const QVariantMap &properties)
    {
        QQmlComponent component(&engine, QUrl(url));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (item) {
            item->setParentItem(home);
            made.append(item);
        }
        return item;
    }

    i18n::TranslationProvider translations{locale};
    test::FakeMusicPlaybackService service;
    QList<QQuickItem *> made;
    QStringList warnings;
    // A member and not a local, because the task that gets its address belongs to a sheet that is
    // still open when the test body returns.
    bool closed = false;
};

TEST_F(MusicWidgetsScene, TheQueueSheetShowsItsRowsAndFocusesTheCurrentOne)
{
    const MediaItem a = test::widgetTrack(u"a"_s, u"First"_s);
    const MediaItem b = test::widgetTrack(u"b"_s, u"Second"_s);
    service.setState(MusicPlaybackStatus::playing, b, {a, b, a}, 1);
    QCoro::Task<void> sheet = test::markDone(showQueueSheet(home, &service), &closed);
    // The focus request of the list needs frames on both sides of an event loop pass before it
    // reaches the row.
    frame(4);
    QCoreApplication::processEvents();
    frame(4);
    ASSERT_TRUE(item("MusicQueueSheet"));
    EXPECT_TRUE(item("s1:a#0"));
    EXPECT_TRUE(item("s1:a#1"));
    EXPECT_TRUE(item("queue_repeat"));
    EXPECT_EQ(focusedName(), u"QueueCurrentRowFocus"_s) << "keyboard mode focuses the current track";

    // Right then Select on the current row removes it through its close button.
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    // The call carries the position of "b" in the queue, 1, and not its key.
    EXPECT_EQ(service.calls, QStringList{u"removeAt(1)"_s});

    service.setState(MusicPlaybackStatus::idle, std::nullopt, {}, -1);
    frame(2);
    EXPECT_FALSE(item("s1:a#0"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(MusicWidgetsScene, TheMiniPlayerShowsTheCurrentTrackAt380WideBottomRight)
{
    QQuickItem *overlay = make(u"qrc:/Zorvan/music/widgets/MusicMiniPlayerOverlay.qml"_s, {});
    ASSERT_TRUE(overlay);
    // With 800 by 600 the card's corner can be worked out: 800 - 16 - 380 = 404 across and 600 -
    // 16 - 64 = 520 down.
    overlay->setSize(QSizeF(800, 600));
    auto *state = qobject_cast<MusicMiniPlayerOverlayState *>(overlay);
    ASSERT_TRUE(state);
    state->setTvMode(false);
    state->setService(&service);
    EXPECT_TRUE(item("mini_player_hidden"));
    // Length and position are in place before the track is announced, so the card has them as soon
    // as it appears.
    service.durationValue = PlayerDuration(100000);
    service.positionValue = PlayerDuration(50000);
    service.setState(MusicPlaybackStatus::playing, test::widgetTrack(u"1"_s, u"Song"_s, u"Guest"_s), {}, 0);
    frame(3);
    QQuickItem *card = item("mini_player_card");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->width(), 380);
    EXPECT_EQ(card->mapToItem(overlay, QPointF(0, 0)), QPointF(800 - 16 - 380, 600 - 16 - 64));
    QQuickItem *progress = item("mini_player_progress");
    ASSERT_TRUE(progress);
    // 50000 of 100000 is one half, and half of the card's 380 is 190.
    EXPECT_EQ(progress->width(), 190);
    EXPECT_TRUE(item("mini_player_stop")) << "side navigation shows stop and previous";
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(MusicWidgetsScene, ATrackRowDrawsItsTextsAsPlainText)
{
    TrackRowState row(test::widgetTrack(u"1"_s, u"<b>Bold</b>"_s, u"Guest"_s), &service,
                      {.isFirst = true, .isLast = true, .showTrackNumber = true}, {});
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Zorvan

Item {
    required property TrackRowState row
    width: 600
    height: 56
    TrackRow {
        width: 600
        row: parent.row
    }
}
)",
                      QUrl(u"qrc:/test/row.qml"_s));
    // The row is a required property, so it has to be among the initial properties, or the
    // creation fails and holder is null.
    auto *holder = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{u"row"_s, QVariant::fromValue(static_cast<QObject *>(&row))}}));
    ASSERT_TRUE(holder) << component.errorString().toStdString();
    holder->setParentItem(home);
    // Built from inline QML and not through make, so it is added to the list by hand to be deleted
    // in TearDown.
    made.append(holder);
    frame(2);
    // The text item is found by its content. If none carries the title with its tags intact, this
    // stays false and the test fails.
    bool plain = false;
    for (QObject *child : holder->findChildren<QObject *>()) {
        if (child->property("text").toString() == u"<b>Bold</b>"_s)
            plain = child->property("textFormat").toInt() == Qt::PlainText;
    }
    EXPECT_TRUE(plain);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

} // namespace
} // namespace zorvan
