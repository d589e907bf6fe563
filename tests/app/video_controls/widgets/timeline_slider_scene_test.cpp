/*
 * Runs the timeline slider in an offscreen window and checks when its hover preview is rebuilt and
 * what it draws. Mouse moves change the preview state straight away, while the drawn copy catches
 * up only when the window renders, so tests hover first and then call grabWindow. The two
 * counters, builds and drawnBuilds, tell these stages apart. Two hours over 1000 pixels make each
 * pixel worth 7.2 seconds, from which the expected times follow.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"
#include "app/video_controls/widgets/timeline_slider.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace zorvan;

namespace {

// A red 16:9 JPEG frame per ten seconds of media, each a buffer of its own.
ScrubFrameLookup redFramesEveryTenSeconds()
{
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor(220, 20, 20));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 90);
    auto frames = std::make_shared<QList<QByteArray>>();
    // Building each array from pointer and length copies the bytes; appending jpeg itself would
    // share one buffer among all 720 entries.
    for (int i = 0; i < 720; ++i)
        frames->append(QByteArray(jpeg.constData(), jpeg.size()));
    return [frames](PlayerDuration at) -> std::optional<ScrubFrame> {
        // A time at the very end, 7 200 000 ms, gives index 720 and is held to the last entry,
        // 719.
        const qsizetype i = std::min<qsizetype>(at.count() / 10'000, frames->size() - 1);
        return BytesScrubFrame{frames->at(i), 16.0 / 9.0};
    };
}

// The on-demand timeline of a two-hour item, 1000 pixels wide, drawn in an
// offscreen window with room above it for the preview.
class TimelineSliderScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The singletons are provided before the component is created, so its items can find them
        // while loading.
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
        window.resize(1000, 300);
        window.setColor(Qt::white);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Zorvan
            Item {
                width: 1000
                height: 300
                TimelineSlider { objectName: "slider"; y: 200; width: 1000; height: 24 }
            })",
                          QUrl(QStringLiteral("qrc:/test/timeline_slider_scene.qml")));
        page.reset(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        page->setParentItem(window.contentItem());
        slider = page->findChild<TimelineSliderState *>(QStringLiteral("slider"));
        ASSERT_TRUE(slider);
        slider->setDurationMs(7'200'000);
        slider->setThumbnailLookup(redFramesEveryTenSeconds());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A first render, so that later counts start from a window already drawn.
        window.grabWindow();
    }

    void hover(double x)
    {
        // The slider covers y 200 to 224, so 212 runs along its middle.
        const QPointF at(x, 212);
        QMouseEvent move(QEvent::MouseMove, at, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
    }
    QQuickItem *label() const { return page->findChild<QQuickItem *>(QStringLiteral("timelinePreviewLabel")); }

    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    QQmlEngine engine;
    QQuickWindow window;
    // Declared after the engine and the window, so the items go before either of them; slider
    // points into this tree.
    std::unique_ptr<QQuickItem> page;
    TimelineSliderState *slider = nullptr;
};

TEST_F(TimelineSliderScene, MovesBetweenTwoFramesRebuildTheDrawnPreviewOnce)
{
    hover(99); // enters the bar
    hover(100);
    window.grabWindow();
    const int drawn = slider->drawnBuilds();
    const int changes = slider->builds();
    // Sixteen moves, from 101 to 116, bring sixteen state changes but a single rebuild at the next
    // grab.
    for (int x = 101; x <= 116; ++x)
        hover(x); // a new second and a new frame each pixel
    EXPECT_EQ(slider->builds(), changes + 16);
    EXPECT_EQ(slider->drawnBuilds(), drawn) << "nothing is drawn before the frame";

    const QImage picture = window.grabWindow();
    EXPECT_EQ(slider->drawnBuilds(), drawn + 1);
    EXPECT_EQ(slider->drawnLabel(), slider->previewLabel());
    EXPECT_EQ(slider->drawnX(), slider->previewBox().x());
    // The frame's picture fills the box above the bar.
    const QRectF box = slider->previewBox().translated(0, 200);
    const QColor drawnColour = picture.pixelColor(box.center().toPoint() - QPoint(0, 20));
    // The bounds are loose because JPEG is lossy; the white window behind would fail the green
    // one.
    EXPECT_GT(drawnColour.red(), 180);
    EXPECT_LT(drawnColour.green(), 70);

    window.grabWindow();
    EXPECT_EQ(slider->drawnBuilds(), drawn + 1) << "a frame with nothing new rebuilds nothing";
}

TEST_F(TimelineSliderScene, TheLabelKeepsItsWidthWhileTheTimeRuns)
{
    // "1:00:00" and "1:11:11": as many digits, the narrow ones in as wide cells.
    hover(499); // enters the bar
    hover(500);
    window.grabWindow();
    ASSERT_EQ(slider->drawnLabel(), QStringLiteral("1:00:00"));
    const double width = label()->width();
    // 593.2 times 7.2 is 4271.04 seconds, or 1:11:11; the whole pixel 593 would give 1:11:09.
    hover(593.2);
    window.grabWindow();
    ASSERT_EQ(slider->drawnLabel(), QStringLiteral("1:11:11"));
    EXPECT_EQ(label()->width(), width);
}

} // namespace
