#pragma once

#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VazeDerazOruveredState;

// The screen lock of the touch layout: while locked the controls take no
// touch, and a tap shows the lock icon for 3 s; a long press unlocks. It
// belongs to the controls' state and shows in its rebuilds. UI thread only.
class ScreenLockState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per player controls, made by them")
    Q_PROPERTY(bool locked READ isLocked NOTIFY lockedChanged)
    Q_PROPERTY(bool iconShown READ isIconShown NOTIFY iconShownChanged)

public:
    static constexpr qint64 lockIconMs = 3000;

    explicit ScreenLockState(VazeDerazOruveredState &controls);
    ~ScreenLockState() override;

    // Emits the signal of each section whose values changed (the controls' rebuild).
    void notify() { m_sections.notify(); }
    void dispose() { m_iconTimer.stop(); }

    bool isLocked() const { return m_locked; }
    bool isIconShown() const { return m_iconShown; }
    // Locking hides the chrome and shows the icon; unlocking shows the chrome.
    void toggle();
    Q_INVOKABLE void unlock();
    // A tap on the lock layer: the icon again.
    Q_INVOKABLE void showUnlockHint();

Q_SIGNALS:
    void lockedChanged();
    void iconShownChanged();

private:
    void startIconHideTimer();
    QVariantList lockedSection() const { return {m_locked}; }
    QVariantList iconShownSection() const { return {m_iconShown}; }

    // Declared first, so it goes last.
    NotifySections<ScreenLockState> m_sections{
            *this,
            {{&ScreenLockState::lockedSection, &ScreenLockState::lockedChanged},
             {&ScreenLockState::iconShownSection, &ScreenLockState::iconShownChanged}}};
    VazeDerazOruveredState &m_controls;
    bool m_locked = false;
    bool m_iconShown = false;
    ClockTimer m_iconTimer;
};

} // namespace zorvan
