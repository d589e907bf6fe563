#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace zorvan {

class Player;
class PreferenceServices;

// The single owner of one video player's volume, on the player's scale (100
// normal), always within 0 and the "max_volume" setting read at the time (100
// while the settings are not ready). The slider, mute, volume keys and the
// companion remote go through it: `value` shows the wanted volume at once, a
// background writer applies it to the player with at most one write in
// flight, and the "volume" setting is written only with a final change
// (commit, step, mute), after the player took it and when nothing newer
// waits. Requests meeting a running write replace each other in one waiting
// slot. Volume reports of the player itself are followed while no write runs.
// A failed player write brings back the last volume the player took (and the
// last stored preferred volume) unless a newer request waits. After dispose()
// nothing acts. UI thread only.
class VideoVolumeController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    // `initialVolume` is the volume the player starts with; the preferred
    // volume starts as the stored "volume" setting.
    VideoVolumeController(Player &player, PreferenceServices &preferences, double initialVolume,
                          QObject *parent = nullptr);
    ~VideoVolumeController() override;

    Player &player() const { return m_player; }
    double value() const { return m_volume; }
    // The maximum volume setting, read at each call: the top of the range.
    double maxVolume() const;

    // Shows and applies `volume` (clamped) without storing it: a slider being dragged.
    Q_INVOKABLE void preview(double volume);
    // Applies and stores `volume` (clamped): a slider released.
    Q_INVOKABLE void commit(double volume);
    // Adds `delta` to the shown volume, clamped, applied and stored.
    Q_INVOKABLE void adjust(double delta);
    // Above 0: to 0, keeping the volume it leaves as the preferred and stored
    // one; else back to the preferred volume (100 when it is not above 0), clamped.
    Q_INVOKABLE void toggleMute();
    void dispose();
    // The background writer is running.
    bool isWriting() const { return m_draining; }
    // Completes once the writer has gone idle or the controller is disposed.
    SharedFuture<void> whenIdle() const;

Q_SIGNALS:
    void valueChanged();

private:
    struct Transition
    {
        double volume;
        // Stored in the setting once applied; none for previews.
        std::optional<double> persistVolume;
        bool operator==(const Transition &) const = default;
    };

    void schedule(std::optional<double> persist, double target);
    QCoro::Task<void> drain();
    void finishDraining();
    void setDesiredVolume(double volume);
    void handlePlayerVolume(double reported);
    double clamp(double volume) const;

    Player &m_player;
    PreferenceServices &m_preferences;
    double m_volume;
    double m_appliedVolume;
    double m_preferredVolume;
    double m_persistedVolume;
    std::optional<Transition> m_pendingTransition;
    std::optional<Transition> m_activeTransition;
    std::optional<Promise<void>> m_idleCompleter;
    bool m_draining = false;
    bool m_disposed = false;
    NotifierSubscription m_volumeSubscription;
    LifeGuard m_life;
};

} // namespace zorvan
