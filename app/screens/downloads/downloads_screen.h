#pragma once

#include "app/media/items/media_item.h"
#include "app/mixins/screen_state.h"
#include "app/services/downloads/download_provider_actions.h"
#include "app/widgets/bars/tab_navigation_mixin.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>

namespace zorvan {

class DownloadTreeView;
class DownloadedMediaGridState;
class DownloadedMusicListState;
class FocusNode;
class GamepadService;
class MediaCardEnvironment;
class MediaServerClient;
class PreferenceServices;
namespace i18n {
class Translations;
}

// Which downloaded items a grid tab shows.
ZORVAN_ENUM(DownloadType, tvShows, movies)

// A play request of the downloaded music: the album's downloaded tracks in
// play order, the one to start at, and the album's title.
struct DownloadedTracksPlayRequest
{
    QList<MediaItem> tracks;
    int startIndex = 0;
    QString albumTitle;
};

// What the downloads screen reads and asks of the application: the active
// profile's downloads and their metadata (DownloadProvider), the controls,
// the server clients, the settings, dialogs, focus moves and pages. It emits
// `downloadsChanged` whenever the downloads state notifies and
// `serversChanged` when the registered servers change. UI thread only.
class DownloadsScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const i18n::Translations &texts() const = 0;
    virtual PreferenceServices &preferences() = 0;
    virtual MediaCardEnvironment &cards() = 0;

    // The downloads the active profile owns, in the provider's order.
    virtual QList<DownloadProgress> downloads() const = 0;
    // The items of the downloads and their parents, watch state applied.
    virtual QHash<QString, MediaItem> metadata() const = 0;
    virtual QList<MediaItem> downloadedShows() const = 0;
    virtual QList<MediaItem> downloadedMovies() const = 0;
    virtual QList<MediaItem> downloadedAlbums() const = 0;
    virtual QList<MediaItem> downloadedTracksForAlbum(const QString &albumId) const = 0;
    // The local file of an item's downloaded artwork; none when not stored.
    virtual std::optional<QString> artworkLocalPath(const QString &serverId, const QString &path) const = 0;

    // The client registered for the server id; null when none is.
    virtual std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const = 0;
    virtual QCoro::Task<void> pauseDownload(QString key) = 0;
    virtual QCoro::Task<void> resumeDownload(QString key, std::shared_ptr<MediaServerClient> client) = 0;
    virtual QCoro::Task<void> retryDownload(QString key, std::shared_ptr<MediaServerClient> client) = 0;
    virtual QCoro::Task<void> cancelDownload(QString key) = 0;
    virtual QCoro::Task<void> deleteDownload(QString key) = 0;

    // The deletion dialog; true only when the user confirms.
    virtual QCoro::Task<bool> confirmDeletion(QString title, QString message) = 0;
    virtual QCoro::Task<void> playTracks(DownloadedTracksPlayRequest request) = 0;
    // Whether the sync rules page can be opened from here.
    virtual bool canOpenSyncRules() const { return true; }
    virtual void openSyncRules() = 0;

    // Desktop and TV layouts put the tab chips in the app bar.
    virtual bool usesSideNavigation() const = 0;
    virtual bool isTv() const = 0;
    virtual void focusSidebar() = 0;
    virtual GamepadService *gamepad() const { return nullptr; }
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;

Q_SIGNALS:
    void downloadsChanged();
    void serversChanged();
};

// The screen behind the main screen's downloads tab: four tabs (Manage, TV
// Shows, Movies, Music) as chips, the sync-rules action, the focus paths
// between chips, action, tab contents and the side rail, and the gamepad's
// tab switching. It owns the tab contents' states. DownloadsScreen.qml draws
// it. UI thread only.
class DownloadsScreenState : public QObject, public MountedSetStateMixin<ScreenState>, public TabNavigationMixin
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(QStringList tabLabels READ tabLabels CONSTANT)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY tabChanged)
    Q_PROPERTY(bool usesSideNavigation READ usesSideNavigation CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString syncRulesTooltip READ syncRulesTooltip CONSTANT)
    Q_PROPERTY(bool showsSyncRulesAction READ showsSyncRulesAction CONSTANT)
    // The tab chips hold the focus: the contents take none by themselves.
    Q_PROPERTY(bool tabBarFocused READ tabBarFocused NOTIFY tabBarFocusedChanged)
    // Any download of the profile downloading or queued (the warning banner's flag).
    Q_PROPERTY(bool hasActiveDownloads READ hasActiveDownloads NOTIFY hasActiveDownloadsChanged)
    Q_PROPERTY(zorvan::DownloadTreeView *tree READ tree CONSTANT)
    Q_PROPERTY(zorvan::DownloadedMediaGridState *showsGrid READ showsGrid CONSTANT)
    Q_PROPERTY(zorvan::DownloadedMediaGridState *moviesGrid READ moviesGrid CONSTANT)
    Q_PROPERTY(zorvan::DownloadedMusicListState *music READ music CONSTANT)

public:
    static constexpr int manageTab = 0;
    static constexpr int musicTab = 3;

    explicit DownloadsScreenState(DownloadsScreenEnvironment &environment, QObject *parent = nullptr);
    ~DownloadsScreenState() override;

    QStringList tabLabels() const;
    int currentTab() const { return currentTabIndex(); }
    bool usesSideNavigation() const;
    QString title() const;
    QString syncRulesTooltip() const;
    bool showsSyncRulesAction() const { return m_environment.canOpenSyncRules(); }
    bool tabBarFocused() const { return isTabBarFocused; }
    bool hasActiveDownloads() const { return m_hasActiveDownloads; }
    DownloadTreeView *tree() const { return m_tree; }
    DownloadedMediaGridState *showsGrid() const { return m_showsGrid; }
    DownloadedMediaGridState *moviesGrid() const { return m_moviesGrid; }
    DownloadedMusicListState *music() const { return m_music; }

    // The download operations of the Manage tab.
    void pause(const QString &key);
    // Resume and retry go through the client registered for the key's
    // server (the whole key when it does not parse); nothing without one.
    void resume(const QString &key);
    void retry(const QString &key);
    void cancel(const QString &key);
    void remove(const QString &key);

    // The main screen shows the tab: focus goes to the current tab's chip.
    Q_INVOKABLE void focusActiveTabIfReady();
    // Into the current tab: its first item takes focus after the next frame.
    Q_INVOKABLE void focusCurrentTab();
    Q_INVOKABLE void focusTabBar();
    // The view's chips: index and node ("tab_chip_queue", ...).
    Q_INVOKABLE void attachTabChip(int index, QQuickItem *chip);
    // A chip's key or click: "select", "left", "right", "up", "down" or "back".
    Q_INVOKABLE void chipAction(int index, const QString &action);
    // The sync-rules action's key or click: "select", "left", "down" or "back".
    Q_INVOKABLE void syncRulesAction(const QString &action);
    Q_INVOKABLE void selectTab(int index) { chipAction(index, QStringLiteral("select")); }

Q_SIGNALS:
    void tabChanged();
    void tabBarFocusedChanged();
    void hasActiveDownloadsChanged();
    // The view focuses the app bar's first action.
    void appBarFocusRequested();

protected:
    void initState() override;
    void dispose() override;
    void markNeedsBuild() override;
    QList<FocusNode *> tabChipFocusNodes() const override;
    void onTabChanged() override;
    void onTabBarBack() override;

private:
    void reload();
    void afterFrame(std::function<void()> fn);
    void withClient(const QString &key, const std::function<QCoro::Task<void>(std::shared_ptr<MediaServerClient>)> &run);
    void updateContentsFocus();

    DownloadsScreenEnvironment &m_environment;
    std::array<QPointer<FocusNode>, 4> m_chipNodes;
    DownloadTreeView *m_tree = nullptr;
    DownloadedMediaGridState *m_showsGrid = nullptr;
    DownloadedMediaGridState *m_moviesGrid = nullptr;
    DownloadedMusicListState *m_music = nullptr;
    bool m_hasActiveDownloads = false;
    bool m_lastTabBarFocused = false;
};

} // namespace zorvan
