#pragma once

#include "app/services/input/gamepad_source.h"
#include "app/utils/async/life_guard.h"

#include <QList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace zorvan {

// The game controllers SDL2 knows (its game-controller subsystem only, never
// video or audio), pumped on a thread of its own that starts with the first
// call; that thread opens SDL's shared object, so a run loads SDL (and what
// it links) only once the gamepads are first asked for. Events are handed to the UI thread in order; background events
// are on, so the gamepad service judges the window's focus itself. Axes are SDL's value / 32767 (Y down); the triggers
// are buttons, pressed past half travel. While paused, events are dropped. The source object lives on the UI thread.
class SdlGamepadSource final : public GamepadSource
{
    Q_OBJECT

public:
    // SDL's shared object, as the dynamic loader finds it.
    static constexpr const char *kLibraryFile = "libSDL2-2.0.so.0";

    explicit SdlGamepadSource(QObject *parent = nullptr, const char *libraryFile = kLibraryFile);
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
    const char *m_libraryFile;
    std::thread m_thread;
    bool m_ready = false;
    LifeGuard m_life;
};

} // namespace zorvan
