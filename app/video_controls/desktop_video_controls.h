#pragma once

#include "app/keys/key_event.h"
#include "app/media/items/media_chapter.h"
#include "app/media/items/media_item.h"
#include "app/media/playback/live_tv_support.h"
#include "app/mpv/player_types.h"
#include "app/services/playback/scrub_frames.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/settings/base_shared_preferences_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"
#include "app/video_controls/widgets/content_strip.h"
#include "app/video_controls/widgets/timeline_bars.h"
#include "app/video_controls/widgets/volume_control.h"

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
class PlaybackStateProvider;
class Player;
class SettingsService;
class PlayerChromeController;
class TrackChapterControlsState;
class VazeDerazOruveredState;
class VideoVolumeController;

// Seek callbacks over whatever player `player` holds at the time of the call:
// its state's position and duration (zero without a player), `onSeek` committing.
DebouncedSeekAccumulator::Callbacks playerSeekCallbacks(Player *const &player,
                                                        std::function<void(PlayerDuration)> onSeek,
                                                        std::function<void()> onChanged,
                                                        std::function<void()> onBurstAbandoned = {});

struct DesktopVideoControlsInputs;
class TimelineSliderState;
// Hands a timeline's drag to the layout's inputs of the moment (scrub start,
// each seek, the final seek, scrub end); the connections live with `context`.
QList<QMetaObject::Connection>
connectTimelineSliderCallbacks(QObject *context, TimelineSliderState *slider,
                               std::function<const DesktopVideoControlsInputs *()> inputs);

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
    ScrubFrameLookup getThumbnailData;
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
    // The play queue the content strip lists; none: no queue.
    PlaybackStateProvider *playbackState = nullptr;
    // Where the content strip reads "hide_spoilers"; none before the settings are ready.
    SettingsService *settings = nullptr;
    std::function<void()> cancelAutoHide;
    std::function<void()> startAutoHide;
    std::function<void(bool)> onContentStripVisibilityChanged;
    PlayerChromeController *chromeController = nullptr;
    std::function<QCoro::Task<void>(PlayerDuration)> seekPlayback;
    std::function<void(PlayerDuration)> onSeekApplied;
};

// What both layouts give a live timeline bar and the content strip from their
// inputs; each layout adds its own (the clock format, the strip's focus).
void configureLiveTimelineBar(LiveTimelineBarState &bar, const DesktopVideoControlsInputs &inputs, QObject *texts);
ContentStripInputs contentStripInputsOf(const DesktopVideoControlsInputs &inputs);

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
    Q_MOC_INCLUDE("app/video_controls/overlay/vaze_deraz_oruvered_state.h")
    Q_MOC_INCLUDE("app/video_controls/track_chapter_controls.h")
    Q_PROPERTY(zorvan::VazeDerazOruveredState *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QQuickItem *playPauseButton READ playPauseButton WRITE setPlayPauseButton NOTIFY playPauseButtonChanged)
    Q_PROPERTY(bool contentStripVisible READ contentStripVisible NOTIFY contentStripVisibleChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool canControl READ canControl NOTIFY canControlChanged)
    Q_PROPERTY(bool hasFirstFrame READ hasFirstFrame NOTIFY firstFrameChanged)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    // The top bar, the transport row and the timeline
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(bool use24Hour READ use24Hour WRITE setUse24Hour NOTIFY use24HourChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY headerChanged)
    Q_PROPERTY(QString headerDetail READ headerDetail NOTIFY headerChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY liveChanged)
    Q_PROPERTY(bool showLiveBadge READ showLiveBadge NOTIFY liveChanged)
    Q_PROPERTY(bool showSkipButtons READ showSkipButtons NOTIFY layoutChanged)
    Q_PROPERTY(bool showGoToLive READ showGoToLive NOTIFY liveChanged)
    // 0: none, 1: the on-demand bar, 2: the live bar.
    Q_PROPERTY(int timelineKind READ timelineKind NOTIFY layoutChanged)
    Q_PROPERTY(bool hasChapters READ hasChapters NOTIFY navigationChanged)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY navigationChanged)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY navigationChanged)
    Q_PROPERTY(bool tvMode READ tvMode NOTIFY layoutChanged)
    Q_PROPERTY(bool showStripHint READ showStripHint NOTIFY layoutChanged)
    Q_PROPERTY(int seekTimeSmall READ seekTimeSmall NOTIFY skipChanged)
    Q_PROPERTY(int skipBackIcon READ skipBackIcon NOTIFY skipChanged)
    Q_PROPERTY(int skipForwardIcon READ skipForwardIcon NOTIFY skipChanged)
    Q_PROPERTY(QString previousChapterTooltip READ previousChapterTooltip NOTIFY positionChanged)
    Q_PROPERTY(QString nextChapterTooltip READ nextChapterTooltip NOTIFY positionChanged)
    Q_PROPERTY(QString endTimeLabel READ endTimeLabel NOTIFY positionChanged)
    Q_PROPERTY(
            zorvan::VideoTimelineBarState *timelineBar READ timelineBar WRITE setTimelineBar NOTIFY timelineBarChanged)
    Q_PROPERTY(zorvan::LiveTimelineBarState *liveTimelineBar READ liveTimelineBar WRITE setLiveTimelineBar NOTIFY
                       hostChanged)
    Q_PROPERTY(
            zorvan::ContentStripState *contentStrip READ contentStrip WRITE setContentStrip NOTIFY contentStripChanged)
    Q_PROPERTY(zorvan::VolumeControlState *volumeControl READ volumeControl WRITE setVolumeControl NOTIFY
                       volumeControlChanged)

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

    // ---- the top bar, the transport row and the timeline ----
    // Indices of the transport buttons in focus order (go to live last).
    enum TransportButton {
        previousItem = 0,
        previousChapter,
        skipBack,
        playPauseButtonIndex,
        skipForward,
        nextChapter,
        nextItem,
        goToLive,
        transportButtonCount
    };
    Q_ENUM(TransportButton)
    static constexpr qint64 keyRepeatPreviewMs = 400;

    QObject *texts() const;
    void setTexts(QObject *texts);
    bool use24Hour() const { return m_use24Hour; }
    void setUse24Hour(bool value);
    QString headerTitle() const;
    QString headerDetail() const;
    bool isLive() const { return m_inputs.isLive; }
    bool showLiveBadge() const;
    bool showSkipButtons() const;
    bool showGoToLive() const;
    int timelineKind() const;
    bool hasChapters() const { return !m_inputs.chapters.isEmpty(); }
    bool hasPrevious() const { return static_cast<bool>(m_inputs.onPrevious); }
    bool hasNext() const { return static_cast<bool>(m_inputs.onNext); }
    bool tvMode() const;
    bool showStripHint() const { return m_inputs.directionalNavigationEnabled && hasStripContent(); }
    int seekTimeSmall() const { return m_inputs.seekTimeSmall; }
    int skipBackIcon() const;
    int skipForwardIcon() const;
    QString previousChapterTooltip() const;
    QString nextChapterTooltip() const;
    // "Ends at 21:40"; empty with less than a second left.
    QString endTimeLabel() const;
    VideoTimelineBarState *timelineBar() const { return m_timelineBar; }
    void setTimelineBar(VideoTimelineBarState *bar);
    LiveTimelineBarState *liveTimelineBar() const { return m_liveTimelineBar; }
    void setLiveTimelineBar(LiveTimelineBarState *bar);
    ContentStripState *contentStrip() const { return m_contentStrip; }
    void setContentStrip(ContentStripState *strip);
    VolumeControlState *volumeControl() const { return m_volumeControl; }
    void setVolumeControl(VolumeControlState *control);

    // The row's focus targets as QML builds them (a wrapper item each; none
    // where the element is not built): the transport buttons by index, the
    // timeline, the volume control and the track buttons' row, whose keys
    // leave it for the volume (Left on its first button), the timeline (Up)
    // and the content strip (Down).
    Q_INVOKABLE void registerTransportButton(int index, QQuickItem *wrapper);
    Q_INVOKABLE void registerTimeline(QQuickItem *wrapper);
    Q_INVOKABLE void registerVolume(QQuickItem *wrapper);
    Q_INVOKABLE void registerTrackControls(zorvan::TrackChapterControlsState *row);
    // The top bar's watch-together pill: Up from the timeline reaches it while
    // it shows (else Up hides the controls), Down from it returns to the timeline.
    Q_INVOKABLE void registerSessionIndicator(QQuickItem *wrapper);
    Q_INVOKABLE void transportAction(int index);
    // Focus of any element of the bottom panel changed (the focus handler):
    // gained, the row's memory of its focused element; lost, the pending
    // keyboard seek commits.
    Q_INVOKABLE void elementFocusChanged(bool focused);
    // Focus entered or left the row.
    Q_INVOKABLE void rowFocusChanged(bool hasFocus);
    // Left on the first track button.
    Q_INVOKABLE void navigateFromTrackToVolume();
    Q_INVOKABLE void focusTimeline();
    // The live bar's release or step.
    Q_INVOKABLE void liveSeek(qint64 epochSeconds);

    KeyResult handleTimelineKey(const AppKeyEvent &event);
    KeyResult handleButtonKey(int index, const AppKeyEvent &event);
    KeyResult handleVolumeKey(const AppKeyEvent &event);
    bool showKeyRepeatPreview() const { return m_showKeyRepeatPreview; }
    QQuickItem *lastRowFocus() const { return m_lastRowFocus; }

Q_SIGNALS:
    void hostChanged();
    void playPauseButtonChanged();
    void timelineBarChanged();
    void liveTimelineBarChanged();
    void contentStripChanged();
    void volumeControlChanged();
    void textsChanged();
    void use24HourChanged();
    void contentStripVisibleChanged();
    void playingChanged();
    void canControlChanged();
    void firstFrameChanged();
    void headerChanged();
    void liveChanged();
    void layoutChanged();
    void navigationChanged();
    void skipChanged();
    // The position, duration or rate moved (the end time and chapter tooltips).
    void positionChanged();

private:
    // After a change: the sections whose values differ notify.
    void notifySections() { m_sections.notify(); }
    QVariantList contentStripVisibleSection() const { return {m_contentStripVisible}; }
    QVariantList playingSection() const { return {playing()}; }
    QVariantList canControlSection() const { return {canControl()}; }
    QVariantList firstFrameSection() const { return {hasFirstFrame()}; }
    QVariantList headerSection() const { return {title(), headerTitle(), headerDetail()}; }
    QVariantList liveSection() const { return {isLive(), showLiveBadge(), showGoToLive()}; }
    QVariantList layoutSection() const { return {showSkipButtons(), timelineKind(), tvMode(), showStripHint()}; }
    QVariantList navigationSection() const { return {hasChapters(), hasPrevious(), hasNext()}; }
    QVariantList skipSection() const { return {seekTimeSmall(), skipBackIcon(), skipForwardIcon()}; }
    void onChromeControllerChanged();
    void attachChrome(PlayerChromeController *chrome);
    void attachPlayer(Player *player);
    FrameScheduler *frames() const;
    void afterFrame(std::function<void()> work);
    bool hasStripContent() const;
    void setContentStripOpen(bool open);

    // Declared first, so it goes last.
    NotifySections<DesktopVideoControlsState> m_sections{
            *this,
            {{&DesktopVideoControlsState::contentStripVisibleSection,
              &DesktopVideoControlsState::contentStripVisibleChanged},
             {&DesktopVideoControlsState::playingSection, &DesktopVideoControlsState::playingChanged},
             {&DesktopVideoControlsState::canControlSection, &DesktopVideoControlsState::canControlChanged},
             {&DesktopVideoControlsState::firstFrameSection, &DesktopVideoControlsState::firstFrameChanged},
             {&DesktopVideoControlsState::headerSection, &DesktopVideoControlsState::headerChanged},
             {&DesktopVideoControlsState::liveSection, &DesktopVideoControlsState::liveChanged},
             {&DesktopVideoControlsState::layoutSection, &DesktopVideoControlsState::layoutChanged},
             {&DesktopVideoControlsState::navigationSection, &DesktopVideoControlsState::navigationChanged},
             {&DesktopVideoControlsState::skipSection, &DesktopVideoControlsState::skipChanged}}};
    DesktopVideoControlsInputs m_inputs;
    QPointer<VazeDerazOruveredState> m_host;
    QPointer<QQuickItem> m_playPauseButton;
    QPointer<QQuickItem> m_lastRowFocus;
    bool m_contentStripVisible = false;
    std::unique_ptr<DebouncedSeekAccumulator> m_timelineSeek;
    QMetaObject::Connection m_chromeConnection;
    QMetaObject::Connection m_firstFrameConnection;
    NotifierSubscription m_playingSubscription;
    LifeGuard m_life;

    // The top bar, the transport row and the timeline
    void configureTimelines();
    void flushAndResetKeySeek();
    void resetKeySeek();
    void triggerKeyRepeatPreview();
    bool isBuilt(QQuickItem *item) const;
    bool focusItem(QQuickItem *item);
    QQuickItem *previousButton(int index) const;
    QQuickItem *nextButton(int index) const;
    KeyResult handleRowArrows(const AppKeyEvent &event, QQuickItem *previous, QQuickItem *next);
    // The first of the track buttons; null without the row.
    QQuickItem *firstTrackControl() const;
    QPointer<QObject> m_texts;
    bool m_use24Hour = false;
    QPointer<VideoTimelineBarState> m_timelineBar;
    QList<QMetaObject::Connection> m_sliderConnections;
    QPointer<LiveTimelineBarState> m_liveTimelineBar;
    QPointer<VolumeControlState> m_volumeControl;
    QPointer<ContentStripState> m_contentStrip;
    QPointer<QQuickItem> m_buttons[transportButtonCount];
    QPointer<QQuickItem> m_timelineItem;
    QPointer<QQuickItem> m_volumeItem;
    QPointer<QQuickItem> m_sessionIndicatorItem;
    QPointer<TrackChapterControlsState> m_trackControls;
    std::optional<int> m_lastSeekKey;
    int m_repeatCount = 0;
    bool m_showKeyRepeatPreview = false;
    ClockTimer m_keyRepeatPreviewTimer;
    NotifierSubscription m_positionSubscription;
    NotifierSubscription m_durationSubscription;
    NotifierSubscription m_rateSubscription;
};

} // namespace zorvan
