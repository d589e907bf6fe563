#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace zorvan {

class Player;
class PreferenceServices;

// The video player's volume in percent, within 0 and the "max_volume"
// setting (100 while the settings are not ready): steps and mute, applied to
// the player and stored in the "volume" setting. After dispose() nothing
// acts. UI thread only.
class VideoVolumeController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    VideoVolumeController(Player &player, PreferenceServices &preferences, double startVolume,
                          QObject *parent = nullptr);
    ~VideoVolumeController() override;

    Player &player() const { return m_player; }
    double value() const { return m_value; }
    double maxVolume() const;

    // Adds `delta` volume points, clamped; a non-finite delta does nothing.
    void adjust(double delta);
    // Above 0: to 0, remembering the volume; else back to the remembered
    // volume (100 when it is not a positive number), clamped.
    void toggleMute();
    void dispose();

Q_SIGNALS:
    void valueChanged();

private:
    void apply(double volume);

    Player &m_player;
    PreferenceServices &m_preferences;
    double m_value;
    double m_preferredVolume;
    bool m_disposed = false;
};

} // namespace zorvan
