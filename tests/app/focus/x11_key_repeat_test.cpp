/*
 * Checks key auto-repeat on a real X11 server by running this test binary a second time. The
 * parent test starts its own executable under xvfb-run with a filter that picks the child test;
 * the child holds a key with xdotool and records the event kinds its hook receives. An environment
 * variable tells the two roles apart. The parent judges the run by the child's exit code and by
 * the summary it prints.
 */
#include "app/focus/focus_manager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// The parent sets this for its child process. When it is unset or empty the child test skips, so a
// plain run of the whole binary opens no window.
constexpr const char *kChildVariable = "ZORVAN_X11_KEY_CHILD";

// Inside Xvfb: a real X11 window, the X server's own auto-repeat and keys
// sent by xdotool.
TEST(X11KeyRepeat, ChildHoldsDown)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs as the child of AHeldKeyIsOneDownRepeatsAndOneUp";
    QQuickWindow window;
    window.resize(200, 200);
    FocusManager &manager = FocusManager::install(window);
    std::vector<KeyEventKind> kinds;
    manager.addHardwareKeyHook([&](const AppKeyEvent &event) {
        if (event.logicalKey == Qt::Key_Down)
            kinds.push_back(event.kind);
    });
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // xdotool types into whichever window has focus, so the window must be active before the key
    // goes down.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("keydown"), QStringLiteral("Down")}), 0);
    // The key must stay down longer than the server's repeat delay, or no repeat arrives and the
    // size check below fails.
    QTest::qWait(1000);
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("keyup"), QStringLiteral("Down")}), 0);
    QTest::qWait(300);

    // One down, at least one repeat and one up. The check is fatal because front() and back() need
    // a non-empty vector.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), KeyEventKind::down);
    EXPECT_EQ(kinds.back(), KeyEventKind::up);
    for (std::size_t i = 1; i + 1 < kinds.size(); ++i)
        EXPECT_EQ(kinds[i], KeyEventKind::repeat) << "event " << i;
}

TEST(X11KeyRepeat, AHeldKeyIsOneDownRepeatsAndOneUp)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfbRun,
                {QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=X11KeyRepeat.ChildHoldsDown")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test also exits with 0, so the summary must show that one test really passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
} // namespace zorvan
