#include "engine/engine_host.h"
#include "runner/display/display_journal.h"
#include "runner/display/simulated_display_backend.h"
#include "runner/key_store.h"
#include "runner/runner_main.h"
#include "tests/runner/display/display_fixture.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/fake_jellyfin_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace zorvan::runner;
using namespace zorvan::runner::test;
using engine::Value;

namespace {

// ---- child side: runs only when started by the tests below ------------------

// The item of that object name in the window's visual tree.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// A visible text item of the window that shows `text`.
bool showsText(QQuickItem *root, const QString &text)
{
    if (!root || !root->isVisible())
        return false;
    if (root->property("text").toString() == text)
        return true;
    for (QQuickItem *child : root->childItems()) {
        if (showsText(child, text))
            return true;
    }
    return false;
}

// Steps run one after another against the running application: each waits
// (polling the window) until it is ready, then acts.
struct ScriptStep
{
    const char *what;
    std::function<bool()> ready;
    std::function<void()> act;
};

void runScript(QQuickView &view, std::vector<ScriptStep> steps)
{
    auto *poll = new QTimer(&view);
    auto next = std::make_shared<std::size_t>(0);
    QObject::connect(poll, &QTimer::timeout, &view, [poll, next, steps = std::move(steps)] {
        if (*next >= steps.size()) {
            poll->stop();
            return;
        }
        const ScriptStep &step = steps[*next];
        if (!step.ready())
            return;
        qInfo("script step: %s", step.what);
        ++*next;
        if (step.act)
            step.act();
    });
    poll->start(50);
}

// Whether Qt's active focus is on the item of that name or inside it.
bool hasFocusIn(QQuickView &view, const QString &name)
{
    QQuickItem *target = findItem(view.contentItem(), name);
    for (QQuickItem *active = view.activeFocusItem(); target && active; active = active->parentItem()) {
        if (active == target)
            return true;
    }
    return false;
}

// Types `text` as the display server sends it, then Return.
void typeAndReturn(QQuickView &view, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&view, &down);
    }
    QTest::keyClick(&view, Qt::Key_Return);
}

// Signs in through the first-run screen to a loopback Jellyfin server, then
// presses Back: from the content to the rail, the hint, and the second Back
// ends the run.
void signInThenBackOnTheRail(QQuickView &view, const QString &serverUrl)
{
    auto mainScreen = [&view]() -> QObject * {
        QQuickItem *screen = findItem(view.contentItem(), u"mainScreen"_qs);
        return screen ? screen->property("screen").value<QObject *>() : nullptr;
    };
    QQuickView *v = &view;
    runScript(view,
              {
                      {"the sign-in screen's Connect to Jellyfin",
                       [v] {
                           if (!findItem(v->contentItem(), u"AuthScreen:ConnectJellyfin"_qs))
                               return false;
                           if (hasFocusIn(*v, u"AuthScreen:ConnectJellyfin"_qs))
                               return true;
                           QTest::keyClick(v, Qt::Key_Tab);
                           return false;
                       },
                       [v] { QTest::keyClick(v, Qt::Key_Return); }},
                      // Back to the first screen and in again: the Back that closed
                      // the form is over once its key is up.
                      {"the address field, left with Back", [v] { return hasFocusIn(*v, u"AddJellyfin:Url"_qs); },
                       [v] { QTest::keyClick(v, Qt::Key_Back); }},
                      {"Connect to Jellyfin again",
                       [v] {
                           return !findItem(v->contentItem(), u"AddJellyfin:Url"_qs)
                                   && hasFocusIn(*v, u"AuthScreen:ConnectJellyfin"_qs);
                       },
                       [v] { QTest::keyClick(v, Qt::Key_Return); }},
                      {"the address field", [v] { return hasFocusIn(*v, u"AddJellyfin:Url"_qs); },
                       [v, serverUrl] { typeAndReturn(*v, serverUrl); }},
                      {"the user name field", [v] { return hasFocusIn(*v, u"AddJellyfin:Username"_qs); },
                       [v] { typeAndReturn(*v, u"alice"_qs); }},
                      {"the password field", [v] { return hasFocusIn(*v, u"AddJellyfin:Password"_qs); },
                       [v] { typeAndReturn(*v, u"pw"_qs); }},
                      // Held for a second: the home screen's first loads (and
                      // their retries on a loaded machine) have settled.
                      {"the main screen, its first tab's body focused",
                       [v, mainScreen, since = std::make_shared<QElapsedTimer>()] {
                           bool inBody = false;
                           for (QQuickItem *item = v->activeFocusItem(); item && !inBody; item = item->parentItem())
                               inBody = item->objectName() == u"discoverScreen";
                           if (!inBody || !mainScreen()) {
                               since->invalidate();
                               return false;
                           }
                           if (!since->isValid())
                               since->start();
                           return since->elapsed() >= 1000;
                       },
                       [v] { QTest::keyClick(v, Qt::Key_Back); }},
                      {"the rail focused",
                       [mainScreen] {
                           QObject *state = mainScreen();
                           return state && state->property("isSidebarFocused").toBool();
                       },
                       [v] { QTest::keyClick(v, Qt::Key_Back); }},
                      {"the exit hint", [v] { return showsText(v->contentItem(), u"Press back again to exit"_qs); },
                       [v] { QTest::keyClick(v, Qt::Key_Back); }},
              });
}

// The program as it runs, with simulated displays: it switches the display
// mode through the player channel, says so in a file and waits to be killed;
// or ("restart") starts and ends at once.
TEST(RunnerChild, Run)
{
    const QString rootDir = qEnvironmentVariable("ZORVAN_CHILD_ROOT");
    if (rootDir.isEmpty())
        GTEST_SKIP() << "runs as the child of RunnerProcess tests";
    const QString displaysFile = qEnvironmentVariable("ZORVAN_CHILD_DISPLAYS");
    const QString readyFile = qEnvironmentVariable("ZORVAN_CHILD_READY");
    const bool restart = qEnvironmentVariable("ZORVAN_CHILD_MODE") == u"restart";
    const bool application = qEnvironmentVariable("ZORVAN_CHILD_MODE") == u"application";
    const bool signIn = qEnvironmentVariable("ZORVAN_CHILD_MODE") == u"sign-in-back";
    std::unique_ptr<zorvan::test::FakeJellyfinServer> jellyfin;
    if (signIn) {
        jellyfin = std::make_unique<zorvan::test::FakeJellyfinServer>();
        jellyfin->onJson("POST", "/Users/AuthenticateByName",
                         R"({"AccessToken":"tok-1","User":{"Id":"user-1","Name":"alice"}})");
    }

    RunnerOptions options;
    options.dataRoot = rootDir;
    options.displays = [displaysFile] { return std::make_unique<SimulatedDisplayBackend>(displaysFile); };
    if (!application && !signIn)
        options.entry = [](engine::EngineHost &, const QStringList &) { return 0; };
    options.started = [&](engine::EngineHost &host, MainWindow &) {
        if (signIn) {
            signInThenBackOnTheRail(host.view(), jellyfin->baseUrl());
            return;
        }
        if (application) {
            // The application's own entry: once its root state exists, the
            // event loop ends and everything it built is torn down.
            auto *poll = new QTimer(&host.view());
            QObject::connect(poll, &QTimer::timeout, qApp, [&host] {
                for (QObject *object : host.view().engine()->findChildren<QObject *>()) {
                    if (QLatin1String(object->metaObject()->className()) == QLatin1String("zorvan::MainAppState"))
                        QCoreApplication::quit();
                }
            });
            poll->start(20);
            return;
        }
        if (restart) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return;
        }
        auto video = std::make_shared<engine::MethodChannel>(zorvan::runner::kVideoPlayerChannel, host.appMessenger());
        video->invoke(u"setDisplayMode"_qs, args({{u"width"_qs, 1280}, {u"height"_qs, 720}, {u"refreshRate"_qs, 60}}),
                      [video, readyFile](const engine::MethodResponse &r) {
                          QFile ready(readyFile);
                          ready.open(QIODevice::WriteOnly);
                          ready.write(r.value() == Value(true) ? "changed" : "refused");
                      });
    };
    int argc = 1;
    char name[] = "zorvan";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(runRunner(argc, argv, options), 0);
}

// ---- parent side -------------------------------------------------------------

class RunnerProcess : public ::testing::Test
{
protected:
    QProcess *start(const char *mode)
    {
        auto *p = new QProcess();
        children.emplace_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORVAN_CHILD_ROOT"), dir.path() + QStringLiteral("/root"));
        env.insert(QStringLiteral("ZORVAN_CHILD_DISPLAYS"), displaysFile());
        env.insert(QStringLiteral("ZORVAN_CHILD_READY"), readyFile());
        env.insert(QStringLiteral("ZORVAN_CHILD_MODE"), QString::fromLatin1(mode));
        // The application's own folders inside the test's.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/cache"));
        const QString runtime = dir.path() + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RunnerChild.Run")});
        return p;
    }
    QString displaysFile() const { return dir.path() + QStringLiteral("/displays.json"); }
    QString readyFile() const { return dir.path() + QStringLiteral("/ready"); }
    static QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/zorvan"); }
    // The built program's environment, its folders inside the test's own.
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.path() + QStringLiteral("/state"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:verify_asan_link_order=0"));
        return env;
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> children;
};

TEST_F(RunnerProcess, KilledAfterADisplayChangeTheNextStartRestoresIt)
{
    SimulatedDisplayBackend sim(displaysFile());
    SimulatedDisplays displays;
    displays.monitors.push_back(standardMonitor());
    sim.setState(displays);

    QProcess *running = start("hold");
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return QFile::exists(readyFile()); }, 60000))
            << running->readAll().toStdString();
    QTest::qWait(50);
    QFile ready(readyFile());
    ASSERT_TRUE(ready.open(QIODevice::ReadOnly));
    ASSERT_EQ(ready.readAll(), "changed");
    EXPECT_EQ(sim.state().monitors[0].current, (DisplayMode{1280, 720, 60}));

    running->kill(); // SIGKILL: nothing is put back
    ASSERT_TRUE(running->waitForFinished(10000));
    EXPECT_EQ(sim.state().monitors[0].current, (DisplayMode{1280, 720, 60}));

    QProcess *next = start("restart");
    ASSERT_TRUE(next->waitForFinished(60000));
    EXPECT_EQ(next->exitCode(), 0) << next->readAll().toStdString();
    EXPECT_EQ(sim.state().monitors[0].current, (DisplayMode{1920, 1080, 60}));
    SettingsKeyStore store(SettingsKeyStore::defaultFile(dir.path() + QStringLiteral("/root/support")));
    zorvan::runner::SystemDisplayRecoveryBackend journal(store, sim);
    EXPECT_FALSE(journal.hasJournalValues());
}

// The real program, with the user's folders inside the test's folder.
class ProgramProcess : public RunnerProcess
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(program()))
            GTEST_SKIP() << "the zorvan program is not built";
        const QString runtime = dir.path() + QStringLiteral("/run");
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = programEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }

    // Starts the program and waits until it takes activation requests.
    void startFirst()
    {
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        // Line-buffered, so the first copy's log arrives while it runs.
        first.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), program()});
        const QString socket = dir.path() + QStringLiteral("/run/zorvan/com.feldane.tarnwell.SingleInstance.sock");
        ASSERT_TRUE(PlayerHarness::waitFor(
                [&] { return QFile::exists(socket) || first.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();
    }

    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.terminate();
            first.waitForFinished(10000);
        }
    }

    void makeFile(const QString &rel)
    {
        const QString path = dir.path() + QLatin1Char('/') + rel;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    QProcessEnvironment env;
    QProcess first;
};

TEST_F(ProgramProcess, SecondStartRaisesTheFirstAndEndsWithZero)
{
    startFirst();
    QProcess second;
    QProcessEnvironment secondEnv = env;
    secondEnv.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("launcher-token-1"));
    second.setProcessEnvironment(secondEnv);
    second.start(program(), {QStringLiteral("--some-argument"), QString()});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QByteArray log;
    EXPECT_TRUE(PlayerHarness::waitFor(
            [&] {
                log += first.readAll();
                return log.contains("Another start asked for the window");
            },
            10000))
            << log.toStdString();
    EXPECT_TRUE(log.contains("Another start handed over 2 arguments, with an activation token")) << log.toStdString();
    // The one copy keeps the log file; what it printed is in it too.
    const QString logPath = dir.path() + QStringLiteral("/state/zorvan/log/zorvan.log");
    QFile logFile(logPath);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly)) << logPath.toStdString();
    EXPECT_TRUE(logFile.readAll().contains("Another start handed over 2 arguments"));
    EXPECT_EQ(logFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A run that never initialises a player never maps libmpv.
TEST_F(ProgramProcess, StartsWithoutLoadingLibmpv)
{
    startFirst();
    // The program runs under stdbuf's exec, so its id is the started one.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(first.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Quick")) << "not the program's map";
    EXPECT_FALSE(mapped.contains("libmpv"));
}

// The older layout's data and settings land where the program reads them.
TEST_F(ProgramProcess, MovesTheOlderLayoutWhereTheApplicationReadsIt)
{
    makeFile(QStringLiteral("data/com.vexo212/Zorvan/marker"));
    makeFile(QStringLiteral("config/com.vexo212/Zorvan/marker"));
    startFirst();
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/data/zorvan/marker")));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/config/zorvan/marker")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/data/com.vexo212")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/config/com.vexo212")));
}

// The application's entry builds its context, the shell and the root state;
// when the event loop ends they all go, the root state before the context it
// uses, and the process ends with 0. The loop ends while the start-up's
// identity bootstrap may still wait: nothing resumes into what went.
TEST_F(RunnerProcess, TheApplicationTearsDownCleanlyWhenItsEventLoopEnds)
{
    SimulatedDisplayBackend sim(displaysFile());
    SimulatedDisplays displays;
    displays.monitors.push_back(standardMonitor());
    sim.setState(displays);
    QProcess *running = start("application");
    ASSERT_TRUE(running->waitForFinished(120000)) << running->readAll().toStdString();
    const QByteArray output = running->readAll();
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(running->exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("AddressSanitizer")) << output.toStdString();
}

// Signed in through the first-run screen in the same run, the main screen
// follows the Back policy at once: Back from the content focuses the rail,
// Back there shows "Press back again to exit", and a second Back ends the
// process with 0. The home tab's first loads fail here (the fake answers
// no library), so its rows are made afresh under the focus more than once.
TEST_F(RunnerProcess, RightAfterSigningInBackOnTheRailHintsThenExits)
{
    SimulatedDisplayBackend sim(displaysFile());
    SimulatedDisplays displays;
    displays.monitors.push_back(standardMonitor());
    sim.setState(displays);
    QProcess *running = start("sign-in-back");
    const bool finished = running->waitForFinished(120000);
    const QByteArray output = running->readAll();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_TRUE(output.contains("script step: the exit hint")) << output.toStdString();
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(running->exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("AddressSanitizer")) << output.toStdString();
}

TEST_F(RunnerProcess, WithoutADisplayEndsWithOneAndSaysWhy)
{
    if (!QFile::exists(program()))
        GTEST_SKIP() << "the zorvan program is not built";
    QProcessEnvironment env = programEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XDG_SESSION_TYPE"));
    struct Case
    {
        const char *platform; // QT_QPA_PLATFORM, or empty for Qt's own choice
        const char *display; // DISPLAY, or empty for none
        const char *named; // what the message names
    };
    const Case cases[] = {
            {"xcb", ":7913", "X11 display \":7913\""},
            {"", "", "X11 (DISPLAY is not set)"},
            {"wayland;xcb", ":7913", "Wayland display \"wayland-0\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        QProcessEnvironment e = env;
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        e.remove(QStringLiteral("DISPLAY"));
        if (*c.platform)
            e.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        if (*c.display)
            e.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(program());
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(err.startsWith(u"Zorvan cannot start: no usable display"_qs)) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.named))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/data/zorvan"))) << "nothing is touched";
    }
}

} // namespace
