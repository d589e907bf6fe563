#pragma once

#include "app/iptv/core/guide/guide_category.h"
#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/store/engine/iptv_refresh_streams.h"
#include "app/iptv/ui/home/iptv_home_rows.h"
#include "app/utils/async/life_guard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class IptvController;
class IptvService;
class NowPlaying;

// What the IPTV home asks of the application: the pages it opens and the
// player. A recording one in tests.
class IptvHomeEnvironment
{
public:
    virtual ~IptvHomeEnvironment() = default;
    virtual void openSearch(IptvService &service) = 0;
    virtual void openGuide(const Playlist &playlist, const GuideCategory &category) = 0;
    // Opens the player on `channel`; channel up and down walk `channels`.
    virtual void openPlayer(const Channel &channel, IptvService &service, QList<Channel> channels) = 0;
    virtual void openAddPlaylist() = 0;
    virtual void openLiveTvSettings() = 0;
};

// The landing page of one IPTV playlist: the channels watched last, up to
// five channels with what is on now (the favourites, else the recents) and
// the playlist's categories, or, while the playlist has no channels, its
// set-up view. Follows the engine's lists while it is shown; made from QML
// with `controller` and `playlistId` set (it starts when complete), or from
// C++ followed by `start()`. UI thread only.
class IptvHomeScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The IptvController (a QObject here, as QML hands it over).
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY playlistChanged)
    // An item of the page: where pages and the player are opened from.
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY contextChanged)

    Q_PROPERTY(QString playlistName READ playlistName NOTIFY playlistChanged)
    // The playlist has no channels yet: the set-up view instead of the sections.
    Q_PROPERTY(bool setup READ setup NOTIFY playlistChanged)
    // The set-up view's error line.
    Q_PROPERTY(QString setupError READ setupError NOTIFY playlistChanged)
    Q_PROPERTY(bool serviceReady READ serviceReady NOTIFY serviceChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    // The refresh toast's progress: none in the set-up view, which shows it itself.
    Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY progressChanged)
    // The playlist's refresh states, for the toast; null until the engine is known.
    Q_PROPERTY(zorvan::IptvRefreshProgressStream *progressStream READ progressStream NOTIFY serviceChanged)
    Q_PROPERTY(bool showContinueWatching READ showContinueWatching NOTIFY sectionsChanged)
    Q_PROPERTY(bool showGuide READ showGuide NOTIFY sectionsChanged)
    Q_PROPERTY(zorvan::IptvHomeChannelModel *continueWatching READ continueWatching CONSTANT)
    Q_PROPERTY(zorvan::IptvHomeChannelModel *guideRows READ guideRows CONSTANT)
    Q_PROPERTY(zorvan::IptvCategoryTileModel *categoryTiles READ categoryTiles CONSTANT)
    Q_PROPERTY(bool desktop READ desktop NOTIFY controllerChanged)

public:
    static constexpr int guideChannelLimit = 5;

    explicit IptvHomeScreenState(QObject *parent = nullptr);
    ~IptvHomeScreenState() override;

    void setController(IptvController *controller);
    // Tests: the pages and the player go here instead of the application's.
    void setEnvironment(IptvHomeEnvironment *environment) { m_environment = environment; }
    void setPlaylistId(const QString &id);
    void setContext(QQuickItem *context);
    // Subscribes to the engine's lists; once.
    void start();
    // Cancels the subscriptions in the order they were opened, then the tracker.
    Q_INVOKABLE void dispose();

    QObject *controllerObject() const;
    void setControllerObject(QObject *controller);
    QString playlistId() const { return m_playlistId; }
    QQuickItem *context() const { return m_context; }
    const std::optional<Playlist> &playlist() const { return m_playlist; }
    QString playlistName() const { return m_playlist ? m_playlist->name : QString(); }
    bool setup() const { return !m_playlist || m_playlist->channelCount == 0; }
    QString setupError() const;
    bool serviceReady() const { return m_service != nullptr; }
    IptvService *service() const { return m_service; }
    bool refreshing() const { return m_progress.has_value(); }
    const std::optional<RefreshProgress> &progress() const { return m_progress; }
    QString progressText() const;
    bool toastVisible() const { return m_progress.has_value() && !setup(); }
    IptvRefreshProgressStream *progressStream() const { return m_progressStream; }
    bool showContinueWatching() const { return !m_recents.isEmpty(); }
    bool showGuide() const { return !guideChannels().isEmpty(); }
    bool desktop() const;
    IptvHomeChannelModel *continueWatching() const { return m_continueWatching; }
    IptvHomeChannelModel *guideRows() const { return m_guideRows; }
    IptvCategoryTileModel *categoryTiles() const { return m_categoryTiles; }
    NowPlaying *nowPlaying() const { return m_nowPlaying; }

    // The first five favourites, or without favourites the first five recents.
    QList<Channel> guideChannels() const;
    // What "view all" opens the guide on.
    GuideCategory guideCategory() const;

    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void openGuideAll();
    Q_INVOKABLE void openCategory(int row);
    void openGuide(const GuideCategory &category);
    // A continue-watching card: plays among the recents.
    Q_INVOKABLE void playRecent(int row);
    // A "TV Guide" row: plays among the guide channels.
    Q_INVOKABLE void playGuideRow(int row);
    void play(const Channel &channel, const QList<Channel> &channels);
    // The "More" sheet's choices: refresh the playlist now, add a playlist
    // (addPlaylist) or manage them (managePlaylists).
    Q_INVOKABLE void refreshNow();
    // The set-up view's buttons.
    Q_INVOKABLE void retry() { refreshNow(); }
    Q_INVOKABLE void managePlaylists();
    Q_INVOKABLE void addPlaylist();

    // The page's sizes for QML.
    Q_INVOKABLE double cardWidth(double pageWidth) const { return IptvHomeLayout::cardWidth(pageWidth); }
    Q_INVOKABLE double cardArtHeight(double pageWidth) const { return IptvHomeLayout::cardArtHeight(pageWidth); }
    Q_INVOKABLE int categoryColumns(double pageWidth) const { return IptvHomeLayout::categoryColumns(pageWidth); }
    Q_INVOKABLE double headerHeight(double topInset) const { return IptvHomeLayout::headerHeight(topInset); }
    Q_INVOKABLE double pageWidth(double availableWidth) const
    {
        return IptvHomeLayout::pageWidth(availableWidth, desktop());
    }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void controllerChanged();
    void contextChanged();
    void playlistChanged();
    void serviceChanged();
    void progressChanged();
    void sectionsChanged();

private:
    QCoro::Task<void> run();
    void subscribe();
    void followPlaylist();
    void takeRecents(const QList<Channel> &recents);
    void takeFavorites(const QList<Channel> &favorites);
    void takeFavoriteKeys(const QSet<ChannelKey> &keys);
    void takeProgress(const std::optional<RefreshProgress> &progress);
    // The row models again, and the tracker on the recents and guide channels.
    void rebuildChannels();
    IptvHomeEnvironment *environment();

    QPointer<IptvController> m_controller;
    IptvHomeEnvironment *m_environment = nullptr;
    std::unique_ptr<IptvHomeEnvironment> m_ownEnvironment;
    QPointer<QQuickItem> m_context;
    QString m_playlistId;
    std::optional<Playlist> m_playlist;
    IptvService *m_service = nullptr;
    NowPlaying *m_nowPlaying = nullptr;
    std::vector<std::unique_ptr<QObject>> m_subscriptions;
    IptvRefreshProgressStream *m_progressStream = nullptr;
    QList<Channel> m_recents;
    QList<Channel> m_favorites;
    QSet<ChannelKey> m_favoriteKeys;
    std::optional<RefreshProgress> m_progress;
    IptvHomeChannelModel *m_continueWatching;
    IptvHomeChannelModel *m_guideRows;
    IptvCategoryTileModel *m_categoryTiles;
    bool m_started = false;
    bool m_disposed = false;
    LifeGuard m_life;
};

} // namespace zorvan
