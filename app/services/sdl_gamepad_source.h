#pragma once

#include "app/services/gamepad_source.h"

#include <QList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace zorvan {

// The game controllers SDL2 knows (its game-controller subsystem only, never
// video or audio), pumped on a thread of its own that starts with the first
// call. Events are handed to the UI thread in order; background events are on,
// so the gamepad service judges the window's focus itself. Axes are SDL's value
// / 32767 (Y down); the triggers are buttons, pressed past half travel. While
// paused, events are dropped. The source object lives on the UI thread.
class SdlGamepadSource final : public GamepadSource
{
    Q_OBJECT

public:
    explicit SdlGamepadSource(QObject *parent = nullptr);
    ~SdlGamepadSource() override;

    QCoro::Task<std::vector<GamepadInfo>> listGamepads() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;

    // Starts the thread without waiting for its set-up.
    void ensureStarted();
    // Why SDL could not be set up; empty when it was (or is not yet known).
    QString failure() const;

Q_SIGNALS:
    void ready();

private:
    struct Shared;
    void run();
    void post(GamepadEvent event);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    bool m_ready = false;
};

} // namespace zorvan
