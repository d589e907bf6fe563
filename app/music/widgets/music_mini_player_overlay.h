#pragma once

#include "app/media/items/media_item.h"
#include "app/music/services/music_playback_service.h"
#include "app/utils/base_notifier.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

class FrameScheduler;
class MiniPlayerInsetController;
class MusicUiRouteObserver;
class OpenSheetCount;

// Where the mini player's card sits in the overlay and how wide it is.
struct MiniPlayerPlacement
{
    double left = 0; // from the left edge; none on wide layouts (see right)
    double right = 0;
    double bottom = 0; // from the bottom edge
    double width = 0; // 0: spans between left and right
    bool operator==(const MiniPlayerPlacement &) const = default;
};

// Wide layouts: 380 wide at the bottom right, 16 from both edges. Others span
// the width with 12 on both sides and sit 12 above the bottom inset: the bar's
// height unless it is suspended, or the view's safe-area padding when that is
// not above 0.
MiniPlayerPlacement miniPlayerPlacement(bool wide, double navBarInset, bool navBarSuspended, double safeAreaBottom);
// The height the player takes at the bottom: 64 + 32 on wide layouts, + 24
// otherwise; 0 while it is not visible.
double miniPlayerReportedHeight(bool visible, bool wide);

// The music mini player over the profile screens (MusicMiniPlayerOverlay.qml):
// it follows the service's current track, hides under the now-playing screen
// and the video player (the route observer), behind open sheets (keeping its
// space) and after a swipe, and reports the height it takes to the inset
// controller after the frame. In TV mode it shows nothing and reports nothing.
// The service, the inset controller and the route observer may be absent.
// UI thread only.
class MusicMiniPlayerOverlayState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/music/widgets/mini_player_inset_controller.h")
    Q_MOC_INCLUDE("app/widgets/sheets/overlay_sheet.h")
    Q_PROPERTY(zorvan::MusicPlaybackService *service READ service WRITE setService NOTIFY inputsChanged)
    Q_PROPERTY(zorvan::MiniPlayerInsetController *insetController READ insetController WRITE setInsetController NOTIFY
                       inputsChanged)
    Q_PROPERTY(
            zorvan::MusicUiRouteObserver *routeObserver READ routeObserver WRITE setRouteObserver NOTIFY inputsChanged)
    Q_PROPERTY(zorvan::OpenSheetCount *openSheetCount READ openSheetCount WRITE setOpenSheetCount NOTIFY inputsChanged)
    Q_PROPERTY(bool tvMode READ tvMode WRITE setTvMode NOTIFY inputsChanged)
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY inputsChanged)
    Q_PROPERTY(double safeAreaBottom READ safeAreaBottom WRITE setSafeAreaBottom NOTIFY inputsChanged)
    // The card's facts.
    Q_PROPERTY(bool cardVisible READ cardVisible NOTIFY presentationChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY presentationChanged)
    Q_PROPERTY(double reportedHeight READ reportedHeight NOTIFY presentationChanged)
    Q_PROPERTY(double cardLeft READ cardLeft NOTIFY presentationChanged)
    Q_PROPERTY(double cardRight READ cardRight NOTIFY presentationChanged)
    Q_PROPERTY(double cardBottom READ cardBottom NOTIFY presentationChanged)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY presentationChanged)
    Q_PROPERTY(QString trackKey READ trackKey NOTIFY trackChanged)
    Q_PROPERTY(QString title READ title NOTIFY trackChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY trackChanged)
    Q_PROPERTY(QString thumbPath READ thumbPath NOTIFY trackChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY trackChanged)

public:
    static constexpr double cardHeight = 64;
    static constexpr double wideCardWidth = 380;

    explicit MusicMiniPlayerOverlayState(QQuickItem *parent = nullptr);
    ~MusicMiniPlayerOverlayState() override;

    // After-frame work; by default the frames of the window's focus manager.
    void setFrameScheduler(FrameScheduler *frames) { m_frames = frames; }

    MusicPlaybackService *service() const { return m_service; }
    void setService(MusicPlaybackService *service);
    MiniPlayerInsetController *insetController() const { return m_inset; }
    void setInsetController(MiniPlayerInsetController *controller);
    MusicUiRouteObserver *routeObserver() const { return m_observer; }
    void setRouteObserver(MusicUiRouteObserver *observer);
    OpenSheetCount *openSheetCount() const { return m_sheets; }
    void setOpenSheetCount(OpenSheetCount *count);
    bool tvMode() const { return m_tvMode; }
    void setTvMode(bool tv);
    bool wide() const { return m_wide; }
    void setWide(bool wide);
    double safeAreaBottom() const { return m_safeAreaBottom; }
    void setSafeAreaBottom(double padding);

    const std::optional<MediaItem> &lastTrack() const { return m_lastTrack; }
    bool isDismissed() const { return m_dismissed; }
    // A current track, not suppressed by the route, not dismissed.
    bool cardVisible() const;
    // Visible and no overlay sheet open.
    bool shown() const;
    double reportedHeight() const { return m_tvMode ? 0 : miniPlayerReportedHeight(cardVisible(), m_wide); }
    MiniPlayerPlacement placement() const;
    double cardLeft() const { return placement().left; }
    double cardRight() const { return placement().right; }
    double cardBottom() const { return placement().bottom; }
    double cardWidth() const { return placement().width; }
    QString trackKey() const { return m_lastTrack ? m_lastTrack->globalKey() : QString(); }
    QString title() const;
    QString artist() const;
    QString thumbPath() const;
    QString serverId() const;

    // A swipe or the stop button: the card leaves at once, then the music stops.
    Q_INVOKABLE void dismiss();
    // Select on the details or a tap on the card.
    Q_INVOKABLE void openNowPlaying() { Q_EMIT nowPlayingRequested(); }
    // A long Select, the menu key, a long press or a secondary click (null:
    // no pointer position).
    Q_INVOKABLE void openContextMenu(const QVariant &globalPoint) { Q_EMIT contextMenuRequested(globalPoint); }

Q_SIGNALS:
    void inputsChanged();
    void presentationChanged();
    void trackChanged();
    void nowPlayingRequested();
    void contextMenuRequested(const QVariant &globalPoint);

private:
    void followService();
    void refresh();
    void scheduleHeightReport();
    FrameScheduler *frames() const;

    QPointer<MusicPlaybackService> m_service;
    QPointer<MiniPlayerInsetController> m_inset;
    QPointer<MusicUiRouteObserver> m_observer;
    QPointer<OpenSheetCount> m_sheets;
    QMetaObject::Connection m_serviceConnection;
    QMetaObject::Connection m_observerConnection;
    QMetaObject::Connection m_sheetsConnection;
    QMetaObject::Connection m_insetConnection;
    FrameScheduler *m_frames = nullptr;
    bool m_tvMode = false;
    bool m_wide = true;
    double m_safeAreaBottom = 0;
    bool m_dismissed = false;
    std::optional<MediaItem> m_lastTrack;
    QString m_currentKey;
    bool m_hasCurrent = false;
    bool m_reportPending = false;
    // What the last notification showed, so only changes notify.
    struct Snapshot
    {
        bool visible = false;
        bool shown = false;
        double height = 0;
        MiniPlayerPlacement placement;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot m_snapshot;
};

// The card's progress fill and its play/pause button (MiniPlayerCard.qml):
// the fraction position / duration clamped to 0..1, 0 when the duration is
// unknown or 0, following the service's position stream (its `position`
// until the first event).
class MiniPlayerCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::MusicPlaybackService *service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY progressChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)

public:
    using QObject::QObject;

    MusicPlaybackService *service() const { return m_service; }
    void setService(MusicPlaybackService *service);
    double progress() const { return m_progress; }
    bool hasProgress() const { return m_progress > 0; }
    bool playing() const { return m_playing; }

    static double progressFraction(PlayerDuration position, std::optional<PlayerDuration> duration);

    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();

Q_SIGNALS:
    void serviceChanged();
    void progressChanged();
    void playingChanged();

private:
    void update(PlayerDuration position);
    void refreshPlaying();

    QPointer<MusicPlaybackService> m_service;
    NotifierSubscription m_positions;
    QMetaObject::Connection m_changed;
    double m_progress = 0;
    bool m_playing = false;
};

} // namespace zorvan
