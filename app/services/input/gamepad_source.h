#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace zorvan {

// Gamepad buttons and axes as a source reports them.
enum class GamepadButton {
    a,
    b,
    x,
    y,
    leftShoulder,
    rightShoulder,
    leftTrigger,
    rightTrigger,
    back,
    start,
    leftStick,
    rightStick,
    dpadUp,
    dpadDown,
    dpadLeft,
    dpadRight,
    guide,
};
// A stick value runs from -1 to 1; positive X is right, positive Y is down.
enum class GamepadAxis { leftStickX, leftStickY, rightStickX, rightStickY };

struct GamepadInfo
{
    int id = 0;
    // "Unknown" when the device gives none.
    QString name = QStringLiteral("Unknown");
    std::optional<int> vendorId;
    std::optional<int> productId;
};

struct GamepadEvent
{
    enum class Kind { connection, button, axis };
    Kind kind = Kind::button;
    GamepadInfo gamepad;
    bool connected = false;
    GamepadButton button = GamepadButton::a;
    bool pressed = false;
    GamepadAxis axis = GamepadAxis::leftStickX;
    double value = 0;

    static GamepadEvent connection(GamepadInfo info, bool connected)
    {
        return {.kind = Kind::connection, .gamepad = std::move(info), .connected = connected};
    }
    static GamepadEvent buttonEvent(GamepadButton button, bool pressed, int id = 0)
    {
        return {.kind = Kind::button, .gamepad = {.id = id}, .button = button, .pressed = pressed};
    }
    static GamepadEvent axisEvent(GamepadAxis axis, double value, int id = 0)
    {
        return {.kind = Kind::axis, .gamepad = {.id = id}, .axis = axis, .value = value};
    }
};

// Where gamepad input comes from: the connected pads, a stream of connection,
// button and axis events (emitted on the UI thread), and pausing and resuming
// that stream. The running application reads SDL's game controllers
// (SdlGamepadSource); tests drive a fake.
class GamepadSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual QCoro::Task<std::vector<GamepadInfo>> listGamepads() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;

Q_SIGNALS:
    void gamepadEvent(const zorvan::GamepadEvent &event);
    // The stream failed; it stays open.
    void streamError(const QString &message);
};

} // namespace zorvan
