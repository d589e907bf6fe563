/*
 * Stands in for gamepad hardware: tests emit button and axis events through the same signal a real
 * source uses, and read how often it was paused or resumed.
 */
#pragma once

#include "app/services/input/gamepad_source.h"

namespace zorvan::test {

// A gamepad the test presses by hand; it counts pauses and resumes.
class FakeGamepadSource final : public GamepadSource
{
public:
    QCoro::Task<std::vector<GamepadInfo>> listGamepads() override
    {
        co_return std::vector<GamepadInfo>{{.id = 3, .name = QStringLiteral("Pad")}};
    }
    QCoro::Task<> pause() override
    {
        ++pauses;
        co_return;
    }
    QCoro::Task<> resume() override
    {
        ++resumes;
        co_return;
    }
    void button(GamepadButton b, bool pressed) { Q_EMIT gamepadEvent(GamepadEvent::buttonEvent(b, pressed)); }
    // A full press is two events, down and then up; use button() alone to keep it held.
    void press(GamepadButton b)
    {
        button(b, true);
        button(b, false);
    }
    void axis(GamepadAxis a, double value) { Q_EMIT gamepadEvent(GamepadEvent::axisEvent(a, value)); }
    int pauses = 0;
    int resumes = 0;
};

} // namespace zorvan::test
