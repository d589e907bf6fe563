#pragma once

#include "app/media/live_tv_support.h"
#include "app/media/media_chapter.h"
#include "app/media/media_item.h"
#include "app/mpv/player_types.h"
#include "app/services/base_shared_preferences_service.h"
#include "app/services/seek_accumulators.h"
#include "app/utils/base_notifier.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class FocusNode;
class FrameScheduler;
class Player;
class PlayerChromeController;
class VazeDerazOruveredState;
class VideoVolumeController;

// Seek callbacks over whatever player `player` holds at the time of the call:
// its state's position and duration (zero without a player), `onSeek` committing.
DebouncedSeekAccumulator::Callbacks playerSeekCallbacks(Player *const &player,
                                                        std::function<void(PlayerDuration)> onSeek,
                                                        std::function<void()> onChanged,
                                                        std::function<void()> onBurstAbandoned = {});

// What the controls give the desktop layout on every build; a callback is
// empty where the controls have none.
struct DesktopVideoControlsInputs
{
    Player *player = nullptr;
    VideoVolumeController *volumeController = nullptr;
    std::optional<MediaItem> metadata;
    std::function<void()> onNext;
    std::function<void()> onPrevious;
    std::function<void()> onPlayPause;
    QList<MediaChapter> chapters;
    bool chaptersLoaded = false;
    bool showChapterMarkers = true;
    int seekTimeSmall = 10;
    std::function<void()> onPreviousChapter;
    std::function<void()> onNextChapter;
    std::function<void()> onSeekBackward;
    std::function<void()> onSeekForward;
    std::function<void(PlayerDuration)> onTimelineSeek;
    std::function<void(PlayerDuration)> onTimelineSeekEnd;
    std::function<void()> onScrubStart;
    std::function<void()> onScrubEnd;
    // Restarts the chrome's auto-hide for the playback state.
    std::function<void()> onUserActivity;
    std::function<void()> onHideFromKeyboard;
    // The user may control playback (watch together); a live channel plays.
    bool canControl = true;
    bool isLive = false;
    std::function<void()> onBack;
    ObservableValue<bool> *hasFirstFrame = nullptr;
    std::function<std::optional<QByteArray>(PlayerDuration)> getThumbnailData;
    std::optional<CaptureBuffer> captureBuffer;
    bool isAtLiveEdge = false;
    double streamStartEpoch = 0;
    std::function<void(qint64)> onLiveSeek;
    std::function<void(int)> liveSeekBy;
    std::function<void()> onGoToLive;
    bool directionalNavigationEnabled = false;
    std::optional<QString> serverId;
    bool showQueue = false;
    std::function<void(const MediaItem &)> onQueueItemSelected;
    std::function<void()> cancelAutoHide;
    std::function<void()> startAutoHide;
    std::function<void(bool)> onContentStripVisibilityChanged;
    PlayerChromeController *chromeController = nullptr;
    std::function<QCoro::Task<void>(PlayerDuration)> seekPlayback;
    std::function<void(PlayerDuration)> onSeekApplied;
};

// The desktop and TV layout of the player's chrome (DesktopVideoControls.qml):
// a top bar and a bottom panel whose play/pause button the controls focus,
// the content strip that replaces the panel, and the keyboard seek of its
// timeline. It lives while the controls layer is mounted; `host` is the
// controls, which reach it for play/pause focus, the strip and the pending
// seek. UI thread only.
class DesktopVideoControlsState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/widgets/video_controls/vaze_deraz_oruvered_state.h")
    Q_PROPERTY(zorvan::VazeDerazOruveredState *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QQuickItem *playPauseButton READ playPauseButton WRITE setPlayPauseButton NOTIFY hostChanged)
    Q_PROPERTY(bool contentStripVisible READ contentStripVisible NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool canControl READ canControl NOTIFY changed)
    Q_PROPERTY(bool hasFirstFrame READ hasFirstFrame NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    explicit DesktopVideoControlsState(QQuickItem *parent = nullptr);
    ~DesktopVideoControlsState() override;

    VazeDerazOruveredState *host() const { return m_host; }
    void setHost(VazeDerazOruveredState *host);
    QQuickItem *playPauseButton() const { return m_playPauseButton; }
    void setPlayPauseButton(QQuickItem *button);

    // New inputs: a new player re-attaches the timeline seek to its jumps, a
    // new chrome controller moves the listener.
    void setInputs(DesktopVideoControlsInputs inputs);
    const DesktopVideoControlsInputs &inputs() const { return m_inputs; }

    bool contentStripVisible() const { return m_contentStripVisible; }
    bool playing() const;
    bool canControl() const { return m_inputs.canControl; }
    bool hasFirstFrame() const;
    QString title() const;
    DebouncedSeekAccumulator *timelineSeek() const { return m_timelineSeek.get(); }

    Q_INVOKABLE void requestPlayPauseFocus();
    // Closes an open strip without moving the focus.
    Q_INVOKABLE void hideContentStrip();
    // Closes an open strip as Up from it does.
    Q_INVOKABLE void dismissContentStrip();
    Q_INVOKABLE void onContentStripNavigateUp();
    // Opens the strip (directional navigation with something to show).
    Q_INVOKABLE void showContentStrip();
    // Drops the timeline's pending keyboard seek.
    Q_INVOKABLE void abandonPendingSeek();
    // The bottom-row element that last had the focus.
    Q_INVOKABLE void rememberRowFocus(QQuickItem *item);
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void back();
    Q_INVOKABLE void userActivity();

Q_SIGNALS:
    void hostChanged();
    void changed();

private:
    void onChromeControllerChanged();
    void attachChrome(PlayerChromeController *chrome);
    void attachPlayer(Player *player);
    FrameScheduler *frames() const;
    void afterFrame(std::function<void()> work);
    bool hasStripContent() const;
    void setContentStripOpen(bool open);

    DesktopVideoControlsInputs m_inputs;
    QPointer<VazeDerazOruveredState> m_host;
    QPointer<QQuickItem> m_playPauseButton;
    QPointer<QQuickItem> m_lastRowFocus;
    bool m_contentStripVisible = false;
    std::unique_ptr<DebouncedSeekAccumulator> m_timelineSeek;
    QMetaObject::Connection m_chromeConnection;
    QMetaObject::Connection m_firstFrameConnection;
    NotifierSubscription m_playingSubscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zorvan
