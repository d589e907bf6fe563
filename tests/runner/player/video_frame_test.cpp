/*
 * Checks that a decoded video frame really reaches the screen, at the right place and the right
 * way up. The parent test starts this same test binary again under a virtual X server, filtered to
 * the child test, and passes it a picture path through the environment. The child opens the main
 * window, plays the test file paused and saves what the X server shows, then checks the display
 * modes as well. The parent goes on only if the child exits with 0, and then samples pixels inside
 * and outside the video rectangle.
 */
#include "engine/engine_host.h"
#include "runner/display/display_environment.h"
#include "runner/display/xrandr_display_backend.h"
#include "runner/key_store.h"
#include "runner/window/main_window.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/temp_data_root.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QOpenGLContext>
#include <QProcess>
#include <QQuickView>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace zorvan::runner;
using namespace zorvan::runner::test;
using engine::Value;

namespace {

// Where the picture goes in the window, in physical pixels.
const QRect kVideoRect(100, 80, 320, 240);

// Runs only as the child of VideoFrame.ShowsAFrameAtTheVideoRect, on an X
// server: opens the main window, plays the test file through the player
// channel and saves a picture of the window.
TEST(VideoFrameChild, GrabWindow)
{
    // Without this variable the test skips, so an ordinary run of the whole binary opens no window
    // here.
    const QString out = qEnvironmentVariable("ZORVAN_VIDEO_FRAME_PNG");
    if (out.isEmpty())
        GTEST_SKIP() << "runs as the child of VideoFrame.ShowsAFrameAtTheVideoRect";
    QOpenGLContext probe;
    ASSERT_TRUE(probe.create()) << "no OpenGL on this X server";
    // Qt wants the graphics API chosen before the first QQuickWindow is constructed, so this comes
    // ahead of the main window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);

    zorvan::test::TempDataRoot root;
    FileKeyStore keys(root.path() + QStringLiteral("/registry"));
    setUserKeyStore(&keys);
    // Declared after the key store but before the host and window, so on any exit, a failed ASSERT
    // included, the pointer is cleared once those two are gone and while the store still exists.
    const auto restore = qScopeGuard([] { setUserKeyStore(nullptr); });
    int argc = 1;
    char name[] = "zorvan";
    char *argv[] = {name, nullptr};
    engine::EngineHost host(argc, argv);
    MainWindow window(host, keys);
    // Replaces the application's entry with one that only paints the view black, the background
    // the parent expects around the video.
    window.setAppEntry([](engine::EngineHost &h, const QStringList &) {
        h.view().setColor(Qt::black);
        return 0;
    });
    bool shown = false;
    // Connected before the window opens, so the first frame cannot be missed.
    QObject::connect(&window, &MainWindow::firstFrameShown, [&] { shown = true; });
    ASSERT_TRUE(window.open(QStringLiteral("Zorvan"), QPoint(10, 10), QSize(640, 400), {}));
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return shown; }, 10000));

    engine::MethodChannel video(zorvan::runner::kVideoPlayerChannel, host.appMessenger());
    engine::EventStream events(zorvan::runner::kVideoPlayerChannel + QStringLiteral("/events"), host.appMessenger());
    bool restarted = false;
    auto subscription = events.listen([&](const Value &e) {
        // Latches: once the event has been seen, later events leave the flag set.
        restarted = restarted || (e.isMap() && e[u"name"].asString() == u"playback-restart");
    });
    auto call = [&](const QString &m, Value a = {}) { return zorvan::test::runTask(video.invoke(m, std::move(a))); };
    const auto init = call(u"initialize"_qs);
    ASSERT_EQ(init.value(), Value(true)) << (init.error() ? init.error()->message.toStdString() : "");
    // The edges are left plus width and top plus height, giving 420 and 320. QRect's own right()
    // and bottom() would give 419 and 319, one pixel short.
    ASSERT_TRUE(call(u"setVideoRect"_qs,
                     args({{u"left"_qs, kVideoRect.left()},
                           {u"top"_qs, kVideoRect.top()},
                           {u"right"_qs, kVideoRect.left() + kVideoRect.width()},
                           {u"bottom"_qs, kVideoRect.top() + kVideoRect.height()},
                           {u"devicePixelRatio"_qs, 1.0}}))
                        .isSuccess());
    ASSERT_TRUE(call(u"setVisible"_qs, args({{u"visible"_qs, true}})).isSuccess());
    // Paused before the file is loaded, so the picture stands still at the start position, one
    // second in, however long the grab takes.
    ASSERT_TRUE(call(u"setProperty"_qs, args({{u"name"_qs, "pause"}, {u"value"_qs, "yes"}})).isSuccess());
    ASSERT_TRUE(call(u"command"_qs, words({"loadfile", kTestFile.toUtf8().constData(), "replace", "-1", "start=1"}))
                        .isSuccess());
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return restarted; }, 15000));
    QTest::qWait(1000); // a few frames for the picture to reach the screen

    // What the X server shows in the window, not a fresh render of the scene.
    const QImage image = window.view().screen()->grabWindow(window.view().winId()).toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(out));
    ASSERT_TRUE(call(u"dispose"_qs).isSuccess());

    // The display of the window through XRandR: its current mode is among its modes.
    XrandrDisplayBackend xrandr;
    ASSERT_TRUE(xrandr.available());
    setDisplayBackend(&xrandr);
    const Value modes = call(u"getDisplayModes"_qs).value();
    const Value current = call(u"getCurrentDisplayMode"_qs).value();
    // The backend is a local object, so the global pointer is reset before it goes out of scope.
    // Only the two calls above need it, and no ASSERT between could leave early.
    setDisplayBackend(nullptr);
    // The size of the virtual screen the parent asks for in its xvfb-run arguments.
    EXPECT_EQ(current[u"width"], Value(1024));
    EXPECT_EQ(current[u"height"], Value(768));
    EXPECT_TRUE(modes.toList().contains(current)) << modes.debugText().toStdString();
}

TEST(VideoFrame, ShowsAFrameAtTheVideoRect)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QTemporaryDir dir;
    const QString png = dir.path() + QStringLiteral("/frame.png");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORVAN_VIDEO_FRAME_PNG"), png);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Leaks reported at exit would make the child's exit code nonzero, and the parent requires 0.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The -a option picks a free server number, so parallel runs don't collide. xvfb-run passes on
    // the exit code of the command it ran.
    child.start(xvfbRun,
                {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
                 QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=VideoFrameChild.GrabWindow")});
    // Leaves ample room for the child's own frame and playback waits, which add up to about 26
    // seconds.
    ASSERT_TRUE(child.waitForFinished(90000));
    const QByteArray output = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    const QImage image(png);
    // Also catches a child that skipped, since a skipped test still exits with 0 but saves no
    // picture.
    ASSERT_FALSE(image.isNull()) << output.toStdString();

    // Inside the rectangle: the test pattern's many colours. Outside: the
    // window's black background.
    QSet<QRgb> inside;
    // Starts four pixels in to stay off the edges, then takes every sixth pixel: 52 columns by 39
    // rows, 2028 samples.
    for (int y = kVideoRect.top() + 4; y < kVideoRect.bottom() - 4; y += 6)
        for (int x = kVideoRect.left() + 4; x < kVideoRect.right() - 4; x += 6)
            inside.insert(image.pixel(x, y) & 0xF0F0F0);
    // The mask keeps the top four bits of each channel, so 0x12 and 0x1F count as one shade and
    // slight noise doesn't inflate the number of colours.
    EXPECT_GT(inside.size(), 20);
    for (QPoint p :
         {QPoint(kVideoRect.left() - 10, kVideoRect.top() + 50), QPoint(kVideoRect.right() + 10, kVideoRect.top() + 50),
          QPoint(kVideoRect.left() + 50, kVideoRect.top() - 10),
          QPoint(kVideoRect.left() + 50, kVideoRect.bottom() + 10)})
        EXPECT_EQ(qGray(image.pixel(p)), 0) << p.x() << "," << p.y();
    // Upright: the pattern's dark time-code box is at the top left, a red bar below it.
    const QRgb box = image.pixel(kVideoRect.left() + 10, kVideoRect.top() + 20);
    // Samples (106, 279), near the bottom left. In a picture drawn upside down the box and the bar
    // would change ends.
    const QRgb bar = image.pixel(kVideoRect.left() + 6, kVideoRect.bottom() - 40);
    EXPECT_LT(qGray(box), 80);
    EXPECT_GT(qRed(bar), 200);
    // Red alone would also pass for white or yellow; the low green rules those out.
    EXPECT_LT(qGreen(bar), 60);
    // The temporary folder goes when the test ends, so a copy is the way to look at the frame
    // afterwards. QFile::copy does not overwrite, so an existing file at that path stays as it
    // was.
    if (!qEnvironmentVariableIsEmpty("ZORVAN_KEEP_FRAME"))
        QFile::copy(png, qEnvironmentVariable("ZORVAN_KEEP_FRAME"));
}

} // namespace
