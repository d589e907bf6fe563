#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace zorvan {

class Player;
class PreferenceServices;

// The video player's volume in percent, within 0 and the "max_volume"
// setting (100 while the settings are not ready): previews, commits, steps
// and mute, applied to the player and stored in the "volume" setting (the
// preferred volume: mute stores the volume it leaves, not 0).
//
// Writes to the player go one at a time: a newer request replaces the one
// waiting, a request for the volume in flight joins it (keeping the wish to
// store it), and the setting is written after the player took the volume,
// only when nothing newer waits. The player's own volume reports update the
// value while no write is under way. A failed write brings back the last
// volume the player took. After dispose() nothing acts. UI thread only.
class VideoVolumeController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(double maxVolume READ maxVolume NOTIFY valueChanged)

public:
    VideoVolumeController(Player &player, PreferenceServices &preferences, double startVolume,
                          QObject *parent = nullptr);
    ~VideoVolumeController() override;

    Player &player() const { return m_player; }
    double value() const { return m_value; }
    double maxVolume() const;

    // Shows and applies `volume` (clamped) without storing it: a slider being dragged.
    Q_INVOKABLE void preview(double volume);
    // Applies and stores `volume` (clamped): a slider released.
    Q_INVOKABLE void commit(double volume);
    // Adds `delta` volume points, clamped, applied and stored; a non-finite delta does nothing.
    Q_INVOKABLE void adjust(double delta);
    // Above 0: to 0, storing the volume it leaves; else back to the stored
    // volume (100 when it is not a positive number), clamped.
    Q_INVOKABLE void toggleMute();
    void dispose();
    // A write to the player is under way or waiting.
    bool isWriting() const { return m_inFlight.has_value() || m_waiting.has_value(); }

Q_SIGNALS:
    void valueChanged();

private:
    struct Request
    {
        double volume;
        // What the setting gets once the player took the volume; none: nothing stored.
        std::optional<double> store;
    };

    void apply(double volume, std::optional<double> store);
    void start(Request request);
    QCoro::Task<void> write(Request request);
    void setValue(double value);
    double clamp(double volume) const;

    Player &m_player;
    PreferenceServices &m_preferences;
    double m_value;
    double m_preferredVolume;
    double m_lastApplied;
    std::optional<Request> m_inFlight;
    std::optional<Request> m_waiting;
    NotifierSubscription m_observation;
    bool m_disposed = false;
    LifeGuard m_life;
};

} // namespace zorvan
