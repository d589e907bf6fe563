#pragma once

#include "app/services/platform/window_manager.h"

namespace zorvan::test {

// A window manager without a window: full-screen events on demand, the
// always-on-top state as a flag, and the always-on-top calls counted.
class FakeWindowManager final : public WindowManager
{
public:
    QCoro::Task<void> ensureInitialized() override { co_return; }
    QCoro::Task<void> hide() override { co_return; }
    QCoro::Task<void> setPreventClose(bool) override { co_return; }
    bool isPreventClose() const override { return false; }
    QCoro::Task<void> close() override { co_return; }
    QCoro::Task<bool> isAlwaysOnTop() override { co_return bool(alwaysOnTop); }
    QCoro::Task<void> setAlwaysOnTop(bool onTop) override
    {
        ++alwaysOnTopWrites;
        alwaysOnTop = onTop;
        co_return;
    }
    void enter() { Q_EMIT enteredFullScreen(); }
    void leave() { Q_EMIT leftFullScreen(); }

    bool alwaysOnTop = false;
    int alwaysOnTopWrites = 0;
};

} // namespace zorvan::test
