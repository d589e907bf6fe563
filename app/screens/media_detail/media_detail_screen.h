#pragma once

#include "app/keys/key_event.h"
#include "app/media/items/media_item.h"
#include "app/mixins/screen_state.h"
#include "app/navigation/media_detail_navigation.h"
#include "app/screens/media_detail/action_buttons/media_detail_action_bar.h"
#include "app/screens/media_detail/action_buttons/media_detail_download_action.h"
#include "app/screens/media_detail/media_detail_environment.h"
#include "app/screens/media_detail/media_detail_episodes.h"
#include "app/screens/media_detail/media_detail_item.h"
#include "app/screens/media_detail/media_detail_watchlist.h"
#include "app/widgets/media_parts/server_bound_media.h"

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

struct DeletionEvent;
struct WatchStateEvent;

// The inputs of the detail screen, as its route was opened.
using MediaDetailScreen = MediaDetailRouteArgs;

// The state of the media detail screen: the route, the environment and the
// screen's lifecycle, over one part per concern, each read by the page as a
// constant property: the item and its optional sections (`item`), seasons and
// episode paging (`episodeList`), the action bar (`actionBar`) and the
// download action (`downloadAction`). The screen follows the watch-state and
// deletion events of what it shows and hands them to its parts. One object
// for every layout; the page (MediaDetailScreen.qml and the layouts inside
// it) binds to its parts. UI thread only.
class MediaDetailScreenState : public QObject, public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the detail route")
    Q_PROPERTY(zorvan::MediaDetailItem *item READ item CONSTANT)
    Q_PROPERTY(zorvan::MediaDetailEpisodes *episodeList READ episodeList CONSTANT)
    Q_PROPERTY(zorvan::MediaDetailActionBar *actionBar READ actionBar CONSTANT)
    Q_PROPERTY(zorvan::MediaDetailDownloadAction *downloadAction READ downloadAction CONSTANT)
    Q_PROPERTY(zorvan::MediaDetailWatchlist *watchlist READ watchlist CONSTANT)
    Q_PROPERTY(bool isOffline READ isOffline CONSTANT)

public:
    MediaDetailScreenState(MediaDetailScreen screen, std::shared_ptr<MediaDetailScreenEnvironment> environment,
                           QObject *parent = nullptr);
    ~MediaDetailScreenState() override;

    const MediaDetailScreen &screen() const { return m_screen; }
    MediaDetailScreenEnvironment &environment() const { return *m_env; }
    // The environment shared, for work that goes on after the screen closes.
    std::shared_ptr<MediaDetailScreenEnvironment> sharedEnvironment() const { return m_env; }

    MediaDetailItem *item() const { return m_item; }
    MediaDetailEpisodes *episodeList() const { return m_episodes; }
    MediaDetailActionBar *actionBar() const { return m_actionBar; }
    MediaDetailDownloadAction *downloadAction() const { return m_downloadAction; }
    MediaDetailWatchlist *watchlist() const { return m_watchlist; }

    // The shown item (the full metadata once loaded).
    MediaItem metadata() const { return m_item->metadata(); }
    bool isOffline() const { return m_screen.isOffline; }
    // With the newest watch state the store knows.
    MediaItem fresh(const MediaItem &item) const;
    QList<MediaItem> freshAll(const QList<MediaItem> &items) const;
    std::shared_ptr<MediaServerClient> getServerBoundMediaClient() const
    {
        return m_serverBound.getServerBoundMediaClient();
    }
    std::optional<QString> serverBoundServerId() const { return m_serverBound.serverBoundServerId(); }
    std::shared_ptr<MediaServerClient> clientForServer(const std::optional<QString> &serverId) const;
    // The shown item's server id; none when it has none or it is empty.
    std::optional<QString> screenServerId() const;
    void startDetached(QCoro::Task<void> task, const char *what) const;

    // The screen closes with "changed" once a watch state changed on it.
    bool hasChanges() const { return m_hasChanges; }
    void markChanged() { m_hasChanges = true; }
    bool suppressBackAfterChildPop() const { return m_suppressBackAfterChildPop; }
    // A route pushed above this screen was popped: the back key that closed
    // it is swallowed for two frames (`afterFrames` runs the clearing step).
    void didPopNext(const std::function<void(std::function<void()>)> &afterTwoFrames);
    // Leaves the screen with its changed flag.
    Q_INVOKABLE void goBack();
    // A back key of the press that closed a route above this screen: taken
    // (down, repeat and up), the up ending the suppression. False for any
    // other key.
    bool consumeBackAfterChildPop(const AppKeyEvent &event);

    // A part changed: it notifies, and so does each part that reads it (the
    // action bar reads the item, the episodes and the download action).
    void itemChanged();
    void episodesChanged();
    void downloadsChanged();
    void watchlistChanged();

protected:
    void initState() override;
    void dispose() override;

private:
    class Events;

    // The watch state of what the screen shows changed: every part redraws.
    void everythingChanged();
    std::optional<QSet<QString>> watchedIds() const;
    std::optional<QSet<QString>> watchedGlobalKeys() const;
    void onWatchStateChanged(const WatchStateEvent &event);
    void onDeletionEvent(const DeletionEvent &event);

    MediaDetailScreen m_screen;
    std::shared_ptr<MediaDetailScreenEnvironment> m_env;
    ServerBoundMediaMixin m_serverBound;
    MediaDetailItem *m_item = nullptr;
    MediaDetailEpisodes *m_episodes = nullptr;
    MediaDetailActionBar *m_actionBar = nullptr;
    MediaDetailDownloadAction *m_downloadAction = nullptr;
    MediaDetailWatchlist *m_watchlist = nullptr;
    std::unique_ptr<Events> m_events;
    bool m_hasChanges = false;
    bool m_suppressBackAfterChildPop = false;
};

} // namespace zorvan
