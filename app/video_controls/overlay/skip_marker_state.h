#pragma once

#include "app/media/playback/playback_markers.h"
#include "app/mpv/player_types.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace zorvan {

class FocusNode;
class VazeDerazOruveredState;

// The skip button of the on-screen controls and the auto-skip behind it:
// which marker (intro, credits) holds the playhead, the button's look and
// visibility, the auto-skip countdown, the 7 s dismiss timer and the skip
// itself. It belongs to the controls' state, which tells it of the position,
// the first frame and the chrome, and whose rebuilds it shows. UI thread only.
class SkipMarkerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per player controls, made by them")
    Q_PROPERTY(bool buttonVisible READ isButtonVisible NOTIFY buttonVisibleChanged)
    Q_PROPERTY(QString label READ label NOTIFY lookChanged)
    Q_PROPERTY(int icon READ icon NOTIFY lookChanged)
    Q_PROPERTY(bool countingDown READ countingDown NOTIFY lookChanged)
    Q_PROPERTY(double autoSkipProgress READ autoSkipProgress NOTIFY autoSkipProgressChanged)
    Q_PROPERTY(QQuickItem *focusItem READ focusItem NOTIFY focusChanged)
    Q_PROPERTY(bool focused READ isFocused NOTIFY focusChanged)

public:
    explicit SkipMarkerState(VazeDerazOruveredState &controls);
    ~SkipMarkerState() override;

    // The button's focus node, an item under `parent` that the view places
    // where the button is drawn; dispose() stops the timers and drops it.
    void mount(QQuickItem *parent);
    void dispose();
    // Emits the signal of each section whose values changed (the controls' rebuild).
    void notify() { m_sections.notify(); }

    // ---- the markers of the item ----
    const QList<MediaMarker> &markers() const { return m_markers; }
    bool markersLoaded() const { return m_markersLoaded; }
    // Inside a rebuild of the controls.
    void setMarkers(QList<MediaMarker> markers);
    void clearMarkers();

    // ---- which marker is current ----
    void syncForPosition(PlayerDuration position);
    void syncForCurrentPosition();
    void clear();
    const std::optional<MediaMarker> &currentMarker() const { return m_currentMarker; }
    // The chrome went: a button waiting out neither its countdown nor its
    // 7 s goes with it (and comes back with the chrome). Inside a rebuild.
    void chromeHidden(bool buttonKeepsItsTime);
    // Whether the countdown or the dismiss timer runs (read before the chrome goes).
    bool keepsItsTime() const { return m_autoSkipTimer.isActive() || m_dismissTimer.isActive(); }

    // ---- auto-skip and the dismiss timer ----
    // A user's input stops a countdown; the dismiss timer then starts.
    bool cancelAutoSkipFromUserInteraction();
    double autoSkipProgress() const { return m_autoSkipProgress; }
    bool isAutoSkipCountingDown() const { return m_autoSkipTimer.isActive(); }
    bool skipButtonDismissed() const { return m_dismissed; }
    bool isDismissTimerRunning() const { return m_dismissTimer.isActive(); }

    // ---- the button ----
    bool isButtonVisible() const;
    QString label() const;
    int icon() const;
    bool countingDown() const;
    bool isFocused() const;
    QQuickItem *focusItem() const { return m_focusItem; }
    FocusNode *focusNode() const { return m_focusNode; }
    // Focuses the button while a marker is current; false when none is.
    bool focusIfCurrent();
    // The button's press, and its Down key (to the desktop layout's play/pause).
    Q_INVOKABLE void press() { activate(); }
    Q_INVOKABLE void navigateDown();
    void activate();
    // Skips the current marker (the shortcut, the end of a countdown).
    void performAutoSkip(bool skipAutoPlayCountdown = false);
    void releaseFocusToSurface();

Q_SIGNALS:
    void buttonVisibleChanged();
    void lookChanged();
    void autoSkipProgressChanged();
    void focusChanged();

private:
    struct AutoSkipSettings
    {
        bool intro = false;
        bool credits = false;
        qint64 delaySeconds = 0;
    };
    AutoSkipSettings autoSkipSettings() const;
    void update(const std::optional<MediaMarker> &marker);
    bool shouldAutoSkip(const MediaMarker &marker) const;
    bool shouldShowAutoSkip() const;
    void startAutoSkipTimer(const MediaMarker &marker);
    void cancelAutoSkipTimer();
    void startDismissTimer();
    QCoro::Task<void> skip(bool skipAutoPlayCountdown);
    void installKeys();
    PlayerDuration duration() const;

    QVariantList buttonVisibleSection() const { return {isButtonVisible()}; }
    QVariantList lookSection() const { return {label(), icon(), countingDown()}; }
    QVariantList autoSkipProgressSection() const { return {m_autoSkipProgress}; }
    QVariantList focusSection() const { return {sectionPointer(m_focusItem), isFocused()}; }

    // Declared first, so it goes last.
    NotifySections<SkipMarkerState> m_sections{
            *this,
            {{&SkipMarkerState::buttonVisibleSection, &SkipMarkerState::buttonVisibleChanged},
             {&SkipMarkerState::lookSection, &SkipMarkerState::lookChanged},
             {&SkipMarkerState::autoSkipProgressSection, &SkipMarkerState::autoSkipProgressChanged},
             {&SkipMarkerState::focusSection, &SkipMarkerState::focusChanged}}};
    VazeDerazOruveredState &m_controls;
    QList<MediaMarker> m_markers;
    bool m_markersLoaded = false;
    std::optional<MediaMarker> m_currentMarker;
    ClockTimer m_autoSkipTimer;
    double m_autoSkipProgress = 0.0;
    int m_autoSkipTicks = 0;
    bool m_dismissed = false;
    ClockTimer m_dismissTimer;
    QQuickItem *m_focusItem = nullptr;
    QPointer<FocusNode> m_focusNode;
    bool m_keysInstalled = false;
};

} // namespace zorvan
