#pragma once

#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <set>

namespace zorvan {

// Reasons that keep the player's chrome on screen.
enum class PlayerChromeHold {
    contentStrip, // the content strip is open
    scrub, // the timeline is being dragged
    promptInteraction, // a playback prompt has the focus or the pointer
    pip, // picture-in-picture is active
};

// Whether the player's chrome (the controls over the video) is shown: the
// auto-hide timer, the holds that keep it up, the first-frame gate and the
// throttle of pointer activity. One per player screen, which makes and
// disposes it; the controls and the layouts listen to `changed`. Timers run
// on the app clock. UI thread only.
//
// Auto-hide: a timer of `hideDelay` starts only while the first frame is
// shown and nothing holds the chrome; while playing (`startAutoHide`) it
// hides only if still playing with a first frame, while paused
// (`startPausedAutoHide`) only when visible. Every start cancels the timer
// before it.
class PlayerChromeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player screen")
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(bool controlsPresent READ controlsPresent NOTIFY controlsPresentChanged)
    Q_PROPERTY(bool contentStripVisible READ contentStripVisible NOTIFY contentStripVisibleChanged)

public:
    static constexpr qint64 defaultHideDelayMs = 3000;
    static constexpr qint64 pointerThrottleMs = 120;

    // `visible`: the initial visibility (the player screen passes true except on a TV).
    explicit PlayerChromeController(bool visible, QObject *parent = nullptr);
    ~PlayerChromeController() override;

    bool controlsVisible() const { return m_controlsVisible; }
    // Shown or still fading out; cleared only by markControlsHidden.
    bool controlsPresent() const { return m_controlsPresent; }
    bool contentStripVisible() const { return m_contentStripVisible; }
    bool isPlaying() const { return m_isPlaying; }
    bool hasFirstFrame() const { return m_hasFirstFrame; }
    qint64 hideDelayMs() const { return m_hideDelayMs; }
    bool hasPendingAutoHide() const { return m_autoHideTimer.isActive(); }
    bool isHeld(PlayerChromeHold reason) const { return m_holds.contains(reason); }
    bool hasHolds() const { return !m_holds.empty(); }

    struct ShowOptions
    {
        bool focusPlayPause = false;
        bool restartAutoHide = true;
    };
    void show(ShowOptions options);
    Q_INVOKABLE void show() { show(ShowOptions{}); }
    // False when hidden already, or held and `ignoreHolds` is off. Closes an
    // open content strip (dropping its hold); other holds stay.
    bool hide(bool ignoreHolds = false);
    Q_INVOKABLE void toggle();
    void hold(PlayerChromeHold reason);
    struct ReleaseOptions
    {
        bool notify = true;
        bool restartAutoHide = true;
    };
    void release(PlayerChromeHold reason, ReleaseOptions options);
    void release(PlayerChromeHold reason) { release(reason, ReleaseOptions{}); }
    Q_INVOKABLE void setContentStripVisible(bool visible);
    Q_INVOKABLE void startAutoHide();
    void startPausedAutoHide();
    Q_INVOKABLE void cancelAutoHide();
    // Hidden: cancel; playing: startAutoHide; paused: startPausedAutoHide.
    void startAutoHideForCurrentPlaybackState();
    void configure(bool hasFirstFrame, qint64 hideDelayMs);
    void setPlaying(bool playing);
    void setHasFirstFrame(bool hasFirstFrame);
    // At most once per 120 ms while visible: shows without restarting, then
    // restarts the auto-hide for the playback state. Whether it acted.
    Q_INVOKABLE bool recordPointerActivity();
    // Hides ignoring holds, unless picture-in-picture holds the chrome.
    Q_INVOKABLE void hideForPointerExit();
    // The fade-out ended: no longer present unless visible again.
    Q_INVOKABLE void markControlsHidden();
    // The pending play/pause focus request, cleared.
    bool takePlayPauseFocus();
    void dispose();

Q_SIGNALS:
    // Every change of the chrome, then the signal of each property that differs.
    void changed();
    void controlsVisibleChanged();
    void controlsPresentChanged();
    void contentStripVisibleChanged();

private:
    void notify();
    QVariantList controlsVisibleSection() const { return {m_controlsVisible}; }
    QVariantList controlsPresentSection() const { return {m_controlsPresent}; }
    QVariantList contentStripVisibleSection() const { return {m_contentStripVisible}; }

    // Declared first, so it goes last.
    NotifySections<PlayerChromeController> m_sections{
            *this,
            {{&PlayerChromeController::controlsVisibleSection, &PlayerChromeController::controlsVisibleChanged},
             {&PlayerChromeController::controlsPresentSection, &PlayerChromeController::controlsPresentChanged},
             {&PlayerChromeController::contentStripVisibleSection,
              &PlayerChromeController::contentStripVisibleChanged}}};

    bool m_controlsVisible;
    bool m_controlsPresent;
    bool m_contentStripVisible = false;
    bool m_isPlaying = false;
    bool m_hasFirstFrame = true;
    qint64 m_hideDelayMs = defaultHideDelayMs;
    ClockTimer m_autoHideTimer;
    bool m_pendingPlayPauseFocus = false;
    std::set<PlayerChromeHold> m_holds;
    qint64 m_pointerClockStartMs;
    qint64 m_lastPointerActivityMs = -1000;
    bool m_disposed = false;
};

} // namespace zorvan
