/*
 * Plugs a virtual SDL controller into SdlGamepadSource and checks which keys reach a focused item.
 * Raw button and axis values pass from SDL to the source, which reports gamepad events, and
 * GamepadService turns those into key events for the attached window. Two kinds of time are
 * involved: SDL's side is awaited in real time, while key repeat follows a manual clock that moves
 * only in run(). The last test needs no pad; it names a library that does not exist and checks the
 * error.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/services/input/gamepad_service.h"
#include "app/services/input/sdl_gamepad_source.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <SDL.h>

namespace zorvan {
namespace {

// SDL's virtual game controller stands in for a real pad: the source's own
// thread reads it as it would read a device.
class SdlVirtualPad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = &FocusManager::install(window, {.frames = &frames});
        item.setSize(QSizeF(100, 50));
        item.setParentItem(window.contentItem());
        FocusNode *node = FocusNode::of(&item, true);
        // Each key is stored with the manual clock's time, which downTimes later turns into
        // offsets from a press.
        node->setKeyHandler([this](const AppKeyEvent &event) {
            seen.push_back({event.kind, event.logicalKey, clock.steadyMs()});
            return KeyResult::handled;
        });
        auto owned = std::make_unique<SdlGamepadSource>();
        // Ownership moves to the service below, so the plain pointer is taken first. It is valid
        // only until TearDown resets the service.
        source = owned.get();
        // Connected before the service starts, so no report is missed. Connection reports only set
        // the flag, which keeps them out of the event count that setButton and setAxis wait on.
        QObject::connect(source, &GamepadSource::gamepadEvent, [this](const GamepadEvent &event) {
            if (event.kind == GamepadEvent::Kind::connection)
                connected = event.connected;
            else
                events.push_back(event);
        });
        service = std::make_unique<GamepadService>(std::move(owned), clock);
        service->attachWindow(*manager);
        test::runTask(service->start());
        // A skip in SetUp leaves out the test body but still runs TearDown, where joystick is then
        // null.
        if (!source->failure().isEmpty())
            GTEST_SKIP() << "SDL game controllers unavailable: " << source->failure().toStdString();
        service->onWindowFocus();
        node->requestFocus();

        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Zorvan test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        // qWaitFor keeps the Qt event loop running, which lets reports from the source's thread
        // arrive here.
        ASSERT_TRUE(QTest::qWaitFor([this] { return connected; }, 5000)) << "the pad is seen as a game controller";
    }

    void TearDown() override
    {
        if (joystick) {
            // Detaching takes a device index, and indexes shift as devices come and go. The
            // lasting instance id is read before the close and then used to find the current
            // index.
            const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
            SDL_JoystickClose(joystick);
            for (int i = 0; i < SDL_NumJoysticks(); ++i) {
                if (SDL_JoystickGetDeviceInstanceID(i) == id)
                    SDL_JoystickDetachVirtual(i);
            }
        }
        service.reset();
    }

    // Sets a button or axis and waits until the source has handed its event over.
    void setButton(SDL_GameControllerButton button, bool down)
    {
        // The count is taken before the change so that a quick event is not missed. A value that
        // gives no event would fail here after 5 s, so such values must be set through SDL
        // directly.
        const std::size_t before = events.size();
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() > before; }, 5000));
    }
    void setAxis(SDL_GameControllerAxis axis, Sint16 value)
    {
        const std::size_t before = events.size();
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() > before; }, 5000));
    }
    void run(qint64 ms)
    {
        // The first frame handles a fresh event at the current time, before the clock moves. After
        // that comes one frame per 10 ms: run(600) draws 61 frames.
        frames.drawFrame();
        for (qint64 t = 0; t < ms; t += 10) {
            clock.advance(10);
            frames.drawFrame();
        }
    }
    std::vector<qint64> downTimes(int key, qint64 since) const
    {
        std::vector<qint64> times;
        for (const auto &[kind, k, at] : seen) {
            if (k == key && kind == KeyEventKind::down)
                times.push_back(at - since);
        }
        return times;
    }

    ManualClock clock;
    // Must stay below clock: it is built from it and has to be destroyed before it.
    ScopedClock scoped{clock};
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    QQuickItem item;
    std::vector<std::tuple<KeyEventKind, int, qint64>> seen;
    std::vector<GamepadEvent> events;
    bool connected = false;
    SdlGamepadSource *source = nullptr;
    std::unique_ptr<GamepadService> service;
    SDL_Joystick *joystick = nullptr;
};

TEST_F(SdlVirtualPad, GivesTheSameKeysAsAnyPad)
{
    const qint64 start = clock.steadyMs();
    setButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    run(600);
    setButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    run(500);
    // The first repeat comes after 400 ms and later ones every 80 ms. The next would be at 640,
    // after the release at 600, and the 500 ms that follow add none.
    EXPECT_EQ(downTimes(Qt::Key_Right, start), (std::vector<qint64>{0, 400, 480, 560}));

    // A is a held Enter: down at press, up at release.
    seen.clear();
    setButton(SDL_CONTROLLER_BUTTON_A, true);
    run(700);
    ASSERT_EQ(seen.size(), 1u);
    setButton(SDL_CONTROLLER_BUTTON_A, false);
    run(10);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<1>(seen[1]), int(Qt::Key_Return));
    EXPECT_EQ(std::get<0>(seen[1]), KeyEventKind::up);

    // Stick Y is SDL's value / 32767, positive down: half travel does nothing.
    seen.clear();
    setAxis(SDL_CONTROLLER_AXIS_LEFTY, 16383);
    run(10);
    EXPECT_TRUE(seen.empty());
    EXPECT_NEAR(events.back().value, 0.5, 0.001);
    // 16712 / 32767 is about 0.51 and 26214 / 32767 about 0.8. Both lie on the same side, so
    // together they give one Key_Down; the jump to -0.8 gives one Key_Up.
    setAxis(SDL_CONTROLLER_AXIS_LEFTY, 16712);
    run(10);
    setAxis(SDL_CONTROLLER_AXIS_LEFTY, 26214);
    setAxis(SDL_CONTROLLER_AXIS_LEFTY, -26214);
    run(10);
    std::vector<int> keys;
    for (const auto &[kind, key, at] : seen) {
        if (kind == KeyEventKind::down)
            keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Up}));
    setAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);

    // A trigger is a button, pressed past half travel.
    // (A raw trigger axis may run over the whole range or over its upper
    // half, so the values below are under half travel in either mapping.)
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    // Going to rest may give no event, so a fixed wait replaces setAxis. Whatever did arrive is
    // then dropped.
    QTest::qWait(200);
    events.clear();
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -5000);
    QTest::qWait(200);
    EXPECT_TRUE(events.empty()) << "below half travel gives nothing";
    // 20000 is past half in either mapping: about 0.81 over the whole range, 0.61 over the upper
    // half.
    setAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, GamepadEvent::Kind::button);
    EXPECT_EQ(events[0].button, GamepadButton::leftTrigger);
    EXPECT_TRUE(events[0].pressed);
}

// SDL is opened when the gamepads are first asked for: a library that cannot
// be opened fails the list with the loader's reason, and stays failed.
TEST(SdlGamepadSourceLoading, AMissingLibraryFailsTheListWithTheLoadersReason)
{
    SdlGamepadSource source(nullptr, "libzorvan-no-such-sdl.so.0");
    // The second attempt shows that the failure is kept and reported again with the same reason.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::exception_ptr error = test::failureOf(source.listGamepads());
        ASSERT_TRUE(error);
        QString message;
        visitError<StateError>(error, [&](const StateError &e) { message = e.message(); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("SDL game controllers unavailable: "))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("libzorvan-no-such-sdl.so.0"))) << message.toStdString();
    }
    EXPECT_TRUE(source.failure().contains(QStringLiteral("libzorvan-no-such-sdl.so.0")));
}

} // namespace
} // namespace zorvan
