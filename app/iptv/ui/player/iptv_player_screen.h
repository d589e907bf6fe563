#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/ui/player/iptv_channel_list_model.h"
#include "app/iptv/ui/player/iptv_player_environment.h"
#include "app/iptv/ui/player/iptv_player_keys.h"
#include "app/iptv/ui/player/iptv_player_layout.h"
#include "app/iptv/ui/player/iptv_programme_panel.h"
#include "app/iptv/ui/player/iptv_timeshift_bar_state.h"
#include "app/iptv/ui/player/orientation_pin.h"
#include "app/keys/key_event.h"
#include "app/services/playback/video_volume_controller.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class FocusNode;
class NowPlaying;
class OrientationPolicy;

// The state of the page one IPTV channel plays on: which layout shows, the
// overlay and its auto-hide, the programme panel, the channel list and the
// desktop's keys, clicks and wheel. Only a view: the playback session owns
// the player and the playback, which go on while the page is rebuilt. The
// page's root item fills it, so its width picks the layout. UI thread only.
class IptvPlayerScreenState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/i18n/translations.h")
    // The texts to say it in; none: the base table.
    Q_PROPERTY(zorvan::i18n::Translations *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(
            zorvan::IptvPlayerEnvironment *environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY environmentChanged)
    Q_PROPERTY(zorvan::IptvPlayerLayouts::Layout layout READ layout NOTIFY layoutChanged)
    Q_PROPERTY(bool overlayVisible READ overlayVisible NOTIFY overlayVisibleChanged)
    // The playback.
    Q_PROPERTY(Status status READ status NOTIFY playbackChanged)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY playbackChanged)
    Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY channelChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelChanged)
    Q_PROPERTY(QString channelLogoUrl READ channelLogoUrl NOTIFY channelChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY playbackChanged)
    Q_PROPERTY(QString reconnectingText READ reconnectingText NOTIFY playbackChanged)
    Q_PROPERTY(QStringList badges READ badges NOTIFY streamChanged)
    Q_PROPERTY(bool captions READ captions NOTIFY streamChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY playbackChanged)
    // The programme panel and the now/next block.
    Q_PROPERTY(zorvan::IptvProgrammePanel *programme READ programme CONSTANT)
    Q_PROPERTY(zorvan::IptvChannelListModel *channels READ channels CONSTANT)
    Q_PROPERTY(zorvan::IptvTimeshiftBarState *timeshiftBar READ timeshiftBar CONSTANT)
    Q_PROPERTY(zorvan::VideoVolumeController *volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool channelSheetOpen READ channelSheetOpen NOTIFY channelSheetOpenChanged)
    Q_PROPERTY(bool canFullscreen READ canFullscreen NOTIFY environmentChanged)

public:
    enum class Status { idle, loading, playing, reconnecting, failed };
    Q_ENUM(Status)

    static constexpr qint64 desktopHideMs = 3000;
    static constexpr qint64 handheldHideMs = 5000;
    static constexpr qint64 programmeRefreshMs = 60'000;
    static constexpr qint64 doubleClickMs = 300;

    explicit IptvPlayerScreenState(QQuickItem *parent = nullptr);
    ~IptvPlayerScreenState() override;

    IptvPlayerEnvironment *environment() const { return m_env; }
    // Set once, before the page completes.
    void setEnvironment(IptvPlayerEnvironment *environment);
    bool desktop() const { return m_desktop; }
    void setDesktop(bool desktop);
    // Counts the open player in handheld mode; none on the desktop.
    void setOrientationPolicy(OrientationPolicy *policy) { m_orientationPolicy = policy; }
    // The clock of the timing lines: the platform's 24-hour setting unless set.
    i18n::Translations *texts() const;
    void setTexts(i18n::Translations *texts);
    // The texts shown: the ones set, else the base table.
    const i18n::Translations &shownTexts() const;
    bool use24Hour() const { return m_use24Hour; }
    void setUse24Hour(bool on) { m_use24Hour = on; }

    IptvPlayerLayout layout() const { return m_layout; }
    bool overlayVisible() const { return m_overlayVisible; }
    Status status() const;
    bool hasChannel() const { return m_playback.channel.has_value(); }
    QString channelTitle() const;
    QString channelName() const;
    QString channelLogoUrl() const;
    // The failed panel's message.
    QString failureText() const;
    QString reconnectingText() const;
    QStringList badges() const { return m_playback.badges; }
    bool captions() const { return m_playback.captions; }
    bool paused() const { return m_playback.paused; }
    IptvProgrammePanel *programme() { return &m_programme; }
    IptvChannelListModel *channels() const { return m_channels; }
    IptvTimeshiftBarState *timeshiftBar() const { return m_timeshiftBar; }
    VideoVolumeController *volume() const;
    bool channelSheetOpen() const { return m_channelSheetOpen; }
    bool canFullscreen() const { return !m_env || m_env->canFullscreen(); }

    // The video box and panel sizes of the layouts.
    Q_INVOKABLE double uprightVideoWidth(double usableWidth, double screenHeight) const;
    Q_INVOKABLE double uprightPanelMaxHeight(double underVideoHeight) const;
    Q_INVOKABLE double sideBySideVideoWidth(double columnWidth, double columnHeight) const;

    // The page's video element shows the session's player.
    Q_INVOKABLE void attachVideo(QObject *videoState);

    // The operations of the overlay and the keys.
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void skip(double seconds);
    Q_INVOKABLE void goLive();
    Q_INVOKABLE void scrubTo(double behind);
    Q_INVOKABLE void setScrubbing(bool active);
    Q_INVOKABLE void toggleCaptions();
    Q_INVOKABLE void setFullscreen(bool on);
    Q_INVOKABLE void toggleFullscreen();
    Q_INVOKABLE void showChannelSheet();
    // The sheet closed, with the chosen row or −1.
    Q_INVOKABLE void channelSheetClosed(int row);
    Q_INVOKABLE void tuneRow(int row);
    void tune(const Channel &channel);
    Q_INVOKABLE void tuneNeighbour(int delta);
    Q_INVOKABLE void showControls();
    Q_INVOKABLE void toggleOverlay();
    Q_INVOKABLE void retry();
    // The Back buttons: leaves full screen when the player owns it, then closes.
    Q_INVOKABLE void close();
    // A tap on the video that no control took.
    Q_INVOKABLE void videoTapped();
    // A wheel step over the video, in logical pixels (positive: down).
    Q_INVOKABLE void wheel(double dy);

    // Whether a back request may leave the page: not while the window is full
    // screen and the player owns that full screen, which it leaves instead.
    Q_INVOKABLE bool allowBack();

    // The desktop's key handler of the node "iptv-player-keys".
    KeyResult handleKey(const AppKeyEvent &event);
    FocusNode *keyNode() const { return m_keyNode; }

    // Handheld: the orientation changed; landscape shows the full-screen layout.
    void setLandscape(bool landscape);

Q_SIGNALS:
    void textsChanged();
    void environmentChanged();
    void layoutChanged();
    void overlayVisibleChanged();
    void playbackChanged();
    void channelChanged();
    void streamChanged();
    void volumeChanged();
    void channelSheetOpenChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void start();
    void dispose();
    void onState();
    // Tells the playback's three sections.
    void notifyPlayback();
    void track();
    void loadProgrammes(bool force = false);
    QCoro::Task<void> fetchProgrammes(ChannelKey key, qint64 fromMs, qint64 toMs);
    QCoro::Task<void> startVolume();
    QCoro::Task<void> loadBindings();
    void scheduleHide();
    void hideTimerFired();
    void setOverlayVisible(bool visible);
    void updateLayout();
    void perform(IptvKeyAction action);
    void handBackOrientation();
    // Gives the page's key node the focus once the page is in its window.
    void takeKeyFocus();
    NowPlaying &nowPlaying();

    QPointer<IptvPlayerEnvironment> m_env;
    bool m_desktop = true;
    bool m_started = false;
    bool m_disposed = false;
    IptvPlayerPlayback m_playback;
    IptvPlayerLayout m_layout = IptvPlayerLayout::upright;
    bool m_overlayVisible = true;
    bool m_scrubbing = false;
    bool m_channelSheetOpen = false;
    IptvProgrammePanel m_programme{*this};
    std::optional<ChannelKey> m_loadedChannel;
    QList<Channel> m_trackedChannels;
    bool m_tracking = false;
    bool m_use24Hour = false;
    QPointer<i18n::Translations> m_texts;
    std::optional<qint64> m_firstClickMs;
    IptvShortcutLookup m_shortcuts;
    ClockTimer m_refresh;
    ClockTimer m_hide;
    IptvChannelListModel *m_channels = nullptr;
    IptvTimeshiftBarState *m_timeshiftBar = nullptr;
    NowPlaying *m_nowPlaying = nullptr;
    FocusNode *m_keyNode = nullptr;
    // Handheld.
    OrientationPolicy *m_orientationPolicy = nullptr;
    OrientationPin m_orientationPin;
    std::optional<bool> m_fullscreenOverride;
    bool m_landscape = false;
    bool m_orientationHandedBack = false;
    LifeGuard m_life;
};

} // namespace zorvan
