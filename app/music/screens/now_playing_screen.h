#pragma once

#include "app/focus/focusable_wrapper.h"
#include "app/keys/key_event.h"
#include "app/media/items/media_item.h"
#include "app/media/playback/lyrics.h"
#include "app/music/models/music_play_context.h"
#include "app/music/services/music_playback_service.h"
#include "app/music/widgets/lyrics_view.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/notify_sections.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The source the playing-from line names: the track's album (with its year
// when known, joined by " · ") when there is no play context or it is an
// album or a track list, else the context's label; none when that name is
// missing or blank.
std::optional<QString> nowPlayingPlayingFromTitle(const MediaItem &track,
                                                  const std::optional<MusicPlayContext> &context);

// One choice of the sleep-timer sheet: "off", "15", "30", "60", "end_of_track".
struct NowPlayingSleepEntry
{
    QString id;
    QString label;
    quint32 icon = 0;
    bool checked = false;
    friend bool operator==(const NowPlayingSleepEntry &, const NowPlayingSleepEntry &) = default;
};

// The sheet's entries in their order, the one matching the service's timer checked.
QList<NowPlayingSleepEntry> nowPlayingSleepEntries(const MusicPlaybackService &service,
                                                   const i18n::Translations &texts);

// What the now-playing screen reads and asks of the application around it:
// the session's music service, the form factor, its route, snack bars, the
// sheets and menus it opens and the artist page. The application's is made
// over the screen's page; tests script it.
class NowPlayingScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The session's service; null without one. serviceChanged when another takes its place.
    virtual MusicPlaybackService *service() const = 0;
    virtual bool isTv() const = 0;
    virtual bool isDesktop() const = 0;
    virtual bool reducedEffects() const = 0;
    virtual bool isKeyboardMode() const = 0;
    // The page is still on its navigator.
    virtual bool isShown() const = 0;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual void afterNextFrame(std::function<void()> action) = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
    // The sleep-timer sheet over the screen; the chosen id, none when dismissed.
    virtual QCoro::Task<std::optional<QString>> showSleepTimerSheet(QList<NowPlayingSleepEntry> entries) = 0;
    virtual void showQueueSheet() = 0;
    // A media-server client exists for the server.
    virtual bool hasServerClient(const QString &serverId) const = 0;
    // Fetches the artist and pushes the artist page.
    virtual void openArtistById(const MediaItem &track, const QString &artistId) = 0;
    // The track's context menu centred on the overflow button `anchor`, with
    // the sleep-timer entry added.
    virtual void showTrackMenu(const MediaItem &track, QQuickItem *anchor, std::function<void()> onSleepTimer) = 0;
    virtual const i18n::Translations &texts() const = 0;

Q_SIGNALS:
    void serviceChanged();
};

// The lyrics requests of one screen's life: one per track (by global key),
// each resolving to the track's lyrics or to nothing (a failure too), owned
// by `owner`. Toggling the pane or the track coming back asks nothing again.
class NowPlayingLyricsCache
{
public:
    explicit NowPlayingLyricsCache(QObject &owner) : m_owner(owner) {}

    // The request of the track, started on a miss.
    LyricsRequest *requestFor(MusicPlaybackService &service, const MediaItem &track);
    LyricsRequest *find(const QString &globalKey) const { return m_requests.value(globalKey); }
    int size() const { return int(m_requests.size()); }
    void end() { m_life.end(); }

private:
    QCoro::Task<void> fetch(QPointer<MusicPlaybackService> service, MediaItem track,
                            Promise<std::optional<Lyrics>> result);

    QObject &m_owner;
    QHash<QString, QPointer<LyricsRequest>> m_requests;
    LifeGuard m_life;
};

// The now-playing screen's state (NowPlayingScreen.qml): which layout shows
// for the available size, what the track information, the playing-from line,
// the transport, shuffle, repeat, volume and the lyrics pane show, and every
// action of its controls. It follows the service's change notifications, its
// volume and its errors (each shown as a snack bar while the screen is up),
// and closes the screen once when the service has no track any more.
class NowPlayingScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its environment")
    Q_PROPERTY(zorvan::NowPlayingScreenState::Layout layout READ layout NOTIFY layoutChanged)
    Q_PROPERTY(QSizeF availableSize READ availableSize WRITE setAvailableSize NOTIFY availableSizeChanged)
    Q_PROPERTY(zorvan::MusicPlaybackService *service READ service NOTIFY serviceChanged)
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY trackChanged)
    Q_PROPERTY(QString trackKey READ trackKey NOTIFY trackChanged)
    Q_PROPERTY(QString title READ title NOTIFY trackChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY trackChanged)
    Q_PROPERTY(bool canOpenArtist READ canOpenArtist NOTIFY trackChanged)
    // "Playing from <source>", or empty when there is no line.
    Q_PROPERTY(QString playingFromText READ playingFromText NOTIFY trackChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY trackChanged)
    Q_PROPERTY(QString thumbPath READ thumbPath NOTIFY backgroundChanged)
    Q_PROPERTY(bool hasArtwork READ hasArtwork NOTIFY backgroundChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY statusChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY statusChanged)
    Q_PROPERTY(bool shuffled READ shuffled NOTIFY shuffledChanged)
    Q_PROPERTY(int repeatMode READ repeatModeValue NOTIFY repeatChanged)
    Q_PROPERTY(QString repeatTooltip READ repeatTooltip NOTIFY repeatChanged)
    Q_PROPERTY(int repeatIcon READ repeatIcon NOTIFY repeatChanged)
    Q_PROPERTY(bool showLyrics READ showLyrics NOTIFY lyricsChanged)
    // The current track's lyrics request while the pane is on (else null).
    Q_PROPERTY(zorvan::LyricsRequest *lyricsRequest READ lyricsRequest NOTIFY lyricsChanged)
    Q_PROPERTY(bool isTv READ isTv NOTIFY formChanged)
    Q_PROPERTY(bool isDesktop READ isDesktop NOTIFY formChanged)
    Q_PROPERTY(bool reducedEffects READ reducedEffects NOTIFY formChanged)
    // The blurred artwork behind everything, at this opacity; else the plain background colour.
    Q_PROPERTY(bool blurredBackground READ blurredBackground NOTIFY backgroundChanged)
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity NOTIFY backgroundChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(int volumeIcon READ volumeIcon NOTIFY volumeChanged)

public:
    enum class Layout { tv, wide, portrait };
    Q_ENUM(Layout)
    static constexpr double volumeStep = 5;

    explicit NowPlayingScreenState(NowPlayingScreenEnvironment &environment, QObject *parent = nullptr);
    ~NowPlayingScreenState() override;

    Layout layout() const;
    QSizeF availableSize() const { return m_availableSize; }
    void setAvailableSize(QSizeF size);
    MusicPlaybackService *service() const { return m_service; }
    const std::optional<MediaItem> &track() const;
    bool hasTrack() const { return track().has_value(); }
    QString trackKey() const;
    QString title() const;
    QString artist() const;
    bool canOpenArtist() const;
    std::optional<QString> playingFromTitle() const;
    QString playingFromText() const;
    QString serverId() const;
    QString thumbPath() const;
    bool hasArtwork() const { return !thumbPath().isEmpty(); }
    MusicPlaybackStatus status() const;
    bool isPlaying() const { return status() == MusicPlaybackStatus::playing; }
    bool isLoading() const { return status() == MusicPlaybackStatus::loading; }
    bool shuffled() const;
    MusicRepeatMode repeatMode() const;
    int repeatModeValue() const { return int(repeatMode()); }
    QString repeatTooltip() const;
    int repeatIcon() const;
    bool showLyrics() const { return m_showLyrics; }
    LyricsRequest *lyricsRequest() const;
    int lyricsRequests() const { return m_lyrics.size(); }
    bool isTv() const { return m_env.isTv(); }
    bool isDesktop() const { return m_env.isDesktop(); }
    bool reducedEffects() const { return m_env.reducedEffects(); }
    bool blurredBackground() const { return hasArtwork() && !reducedEffects(); }
    double backgroundOpacity() const { return isTv() ? 0.22 : 0.30; }
    double volume() const;
    int volumeIcon() const;

    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void toggleShuffle();
    // off → all → one → off.
    Q_INVOKABLE void cycleRepeat();
    Q_INVOKABLE void toggleLyrics();
    Q_INVOKABLE void showQueue();
    Q_INVOKABLE void openArtist();
    Q_INVOKABLE void showOverflowMenu(QQuickItem *anchor);
    Q_INVOKABLE void showSleepTimerSheet();
    // The volume slider: dragging previews, the release and each key step persist.
    Q_INVOKABLE void dragVolume(double value);
    Q_INVOKABLE void releaseVolume(double value);
    Q_INVOKABLE void stepVolume(int direction);
    Q_INVOKABLE void close();
    // Off TV the content's focus holder binds Space (repeats too) to play/pause.
    KeyResult handleSpaceKey(const AppKeyEvent &event);
    Q_INVOKABLE void attachSpaceHolder(zorvan::FocusableWrapperState *holder);
    // The sheet's answer: "off", "end_of_track" or a number of minutes; anything else is ignored.
    void applySleepTimerChoice(const QString &id);

Q_SIGNALS:
    void availableSizeChanged();
    void layoutChanged();
    void trackChanged();
    void backgroundChanged();
    void statusChanged();
    void shuffledChanged();
    void repeatChanged();
    void lyricsChanged();
    void formChanged();
    void volumeChanged();
    void serviceChanged();
    void lyricsPaneFocusRequested();

private:
    void follow();
    // Re-reads the service; the sections whose values changed notify.
    void rebuild();
    QVariantList layoutSection() const { return {QVariant::fromValue(layout())}; }
    QVariantList trackSection() const;
    QVariantList backgroundSection() const;
    QVariantList statusSection() const { return {isPlaying(), isLoading()}; }
    QVariantList shuffledSection() const { return {shuffled()}; }
    QVariantList repeatSection() const { return {repeatModeValue(), repeatTooltip(), repeatIcon()}; }
    QVariantList lyricsSection() const { return {m_showLyrics, sectionPointer(lyricsRequest())}; }
    QVariantList formSection() const { return {isTv(), isDesktop(), reducedEffects()}; }
    void ensureLyrics();
    QCoro::Task<void> runSleepTimerSheet();
    void setVolume(double value, bool persist);

    NowPlayingScreenEnvironment &m_env;
    QPointer<MusicPlaybackService> m_service;
    QMetaObject::Connection m_serviceConnection;
    NotifierSubscription m_errors;
    NotifierSubscription m_volumes;
    QSizeF m_availableSize;
    NowPlayingLyricsCache m_lyrics{*this};
    bool m_showLyrics = false;
    bool m_closeScheduled = false;
    LifeGuard m_life;
    NotifySections<NowPlayingScreenState> m_sections;
};

// On a TV the TV layout; else wide when the available width is at least 800
// and larger than the height; else portrait.
NowPlayingScreenState::Layout chooseNowPlayingLayout(bool isTv, QSizeF available);

} // namespace zorvan
