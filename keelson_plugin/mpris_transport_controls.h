#pragma once

#include "keelson_plugin/transport_controls.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace keelson {

class ArtworkCache;
class MprisTransportControls;

inline const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString kMprisServiceName = QStringLiteral("org.mpris.MediaPlayer2.zorvan");
inline const QString kMprisPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The bus counts microseconds, the system side 100-nanosecond ticks.
inline constexpr qlonglong kTicksPerMicrosecond = 10;
// The latest position the bus may ask for or read: the most microseconds
// whose tick count still fits the system side's 64-bit integer.
inline constexpr qlonglong kMaxMicroseconds = std::numeric_limits<Ticks>::max() / kTicksPerMicrosecond;

// org.mpris.MediaPlayer2: who the player is. Nothing to raise or quit.
class MprisRootAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Zorvan"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player over the controls' state; the calls become
// presses and position requests.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
public:
    MprisPlayerAdaptor(QObject *parent, MprisTransportControls *controls)
        : QDBusAbstractAdaptor(parent), m_controls(controls)
    {}

    QString playbackStatus() const;
    double rate() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }
    // The play queue as the application last told it; a client's write
    // becomes a request to the application (which changes the queue and
    // tells it back). A loop status other than "None", "Track" and
    // "Playlist", or a volume that is no number, is no request.
    QString loopStatus() const;
    void setLoopStatus(const QString &status);
    bool shuffle() const;
    void setShuffle(bool shuffle);
    double volume() const;
    void setVolume(double volume);

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position);
    void OpenUri(const QString &) {}

private:
    MprisTransportControls *m_controls;
};

// The transport controls as an MPRIS 2 player on the session bus, over the
// plug-in's own bus connection. The controls' enabled state owns the bus name.
// Positions and lengths on the bus are microseconds.
class MprisTransportControls final : public TransportControls
{
public:
    explicit MprisTransportControls(QString artworkFolder);
    ~MprisTransportControls() override;

    CallResult enterThread() override { return {}; }
    void leaveThread() override {}
    CallResult createMediaPlayer() override;
    void closeMediaPlayer() override;
    CallResult takeSystemControls() override;
    void releaseSystemControls() override;
    CallResult disableCommandManager() override { return {}; }

    CallResult setButtonEnabled(ControlButton button, bool enabled) override;
    CallResult setEnabled(bool enabled) override;
    CallResult setPlaybackStatus(PlaybackStatus status) override;
    CallResult setPlaybackRate(double rate) override;
    CallResult updateTimelineProperties(const TimelineProperties &timeline) override;
    CallResult setQueueInfo(const QueueInfo &info) override;

    CallResult setDisplayTypeMusic() override { return {}; }
    CallResult setAppMediaId(const QString &) override { return {}; }
    CallResult setTitle(const QString &title) override;
    CallResult setArtist(const QString &artist) override;
    CallResult setAlbumTitle(const QString &album) override;
    CallResult setAlbumArtist(const QString &albumArtist) override;
    CallResult setThumbnail(const QUrl &artwork) override;
    CallResult updateDisplay() override;
    CallResult clearAll() override;

    CallResult addButtonPressed(ButtonPressedHandler handler, qint64 *token) override;
    CallResult removeButtonPressed(qint64 token) override;
    CallResult addPlaybackPositionChangeRequested(PositionChangeRequestedHandler handler, qint64 *token) override;
    CallResult removePlaybackPositionChangeRequested(qint64 token) override;
    CallResult addQueueChangeRequested(QueueChangeRequestedHandler handler, qint64 *token) override;
    CallResult removeQueueChangeRequested(qint64 token) override;

    // What the player adaptor reads and calls.
    PlaybackStatus status() const { return m_status; }
    double rate() const { return m_rate > 0 && std::isfinite(m_rate) ? m_rate : 1.0; }
    QVariantMap metadata() const;
    qlonglong positionMicroseconds() const;
    qlonglong lengthMicroseconds() const { return m_length; }
    bool isButtonEnabled(ControlButton button) const;
    QDBusObjectPath trackId() const;
    // A button of the controls pressed, when it is enabled.
    void pressIfEnabled(ControlButton button);
    // A request for this absolute position, within the track.
    void requestPosition(qlonglong microseconds);
    const QueueInfo &queueInfo() const { return m_queue; }
    // A change of the queue asked for by a client of the bus.
    void requestQueueChange(const QueueChangeRequest &request);

private:
    struct Display
    {
        QString title;
        QString artist;
        QString album;
        QString albumArtist;
        QString artUrl;
    };

    // Sends PropertiesChanged with what differs from what was last sent.
    void publish();
    // Takes the position reached so far as the new starting point.
    void rebasePosition(qlonglong microseconds);
    void showArtwork(const QString &fileUrl);

    std::optional<QDBusConnection> m_bus;
    QString m_connectionName;
    std::unique_ptr<QObject> m_object;
    QString m_ownedName;
    QString m_artworkFolder;
    std::unique_ptr<ArtworkCache> m_artwork;

    PlaybackStatus m_status = PlaybackStatus::closed;
    double m_rate = 0.0;
    std::map<ControlButton, bool> m_buttons;
    Display m_staged;
    Display m_shown;
    quint64 m_trackNumber = 0;
    qlonglong m_length = 0;
    qlonglong m_positionBase = 0;
    QElapsedTimer m_sinceBase;
    QVariantMap m_published;
    QueueInfo m_queue;

    qint64 m_nextToken = 1;
    std::map<qint64, ButtonPressedHandler> m_buttonHandlers;
    std::map<qint64, PositionChangeRequestedHandler> m_positionHandlers;
    std::map<qint64, QueueChangeRequestedHandler> m_queueHandlers;
};

} // namespace keelson
