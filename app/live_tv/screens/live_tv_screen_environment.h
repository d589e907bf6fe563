#pragma once

#include "app/media/items/server_id.h"
#include "app/media/playback/live_tv_support.h"
#include "app/services/plex/plex_client/parts/live_tv.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace zorvan {

class AppLifecycleObserver;
class BrowseNavigation;
class GamepadService;
class LiveTvActionsEnvironment;
class MediaCardEnvironment;
class MediaServerClient;
class RecordingActionsHost;
struct LiveTvShowScheduleRequest;
namespace i18n {
class Translations;
}

// The discovery hubs of one Plex server ("What's On").
class LiveTvHubsSource
{
public:
    virtual ~LiveTvHubsSource() = default;
    virtual QCoro::Task<QList<LiveTvHubResult>> getLiveTvHubs() = 0;
};

// What the live TV screen and its tabs read and ask of the application: the
// live TV entries of the connected servers and their clients, the settings,
// the side rail, frames and snack bars, and what the airing cards need. The
// main screen's live TV tab gives one over the context; tests give their own.
// UI thread only.
class LiveTvScreenEnvironment
{
public:
    virtual ~LiveTvScreenEnvironment() = default;

    virtual const i18n::Translations &texts() const = 0;
    // The live TV entries in the provider's order: one per DVR of a Plex
    // server, one per other server that offers live TV.
    virtual QList<LiveTvServerInfo> liveTvServers() const = 0;
    // The connected server's client; null when it is not connected.
    virtual std::shared_ptr<MediaServerClient> clientForServer(const ServerId &serverId) const = 0;
    // The hubs of a connected Plex server; null for any other server.
    virtual std::shared_ptr<LiveTvHubsSource> plexHubsForServer(const ServerId &serverId) const = 0;
    // The setting "live_tv_default_favorites".
    virtual bool defaultFavoritesOnly() const = 0;

    // TV and the other side-rail layouts put the tab chips in the app bar.
    virtual bool usesSideNavigation() const = 0;
    virtual void focusSidebar() = 0;
    virtual GamepadService *gamepad() const { return nullptr; }
    // The application's foreground state for the tabs' refresh ticks; none
    // counts as always in the foreground.
    virtual AppLifecycleObserver *appLifecycle() const { return nullptr; }
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
    virtual void showSnackBar(const QString &text) = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;

    // The clock style of the times the tabs show.
    virtual bool use24HourClock() const { return true; }
    // TV mode: Select held on an airing opens its details.
    virtual bool tvMode() const { return false; }

    // Tuning and the details sheet of an airing.
    virtual LiveTvActionsEnvironment &actions() = 0;
    // The dialogs, sheets and snack bars of the recording actions.
    virtual RecordingActionsHost &recordingActions() = 0;
    // What the hub rows' cards read; null in tests without cards.
    virtual MediaCardEnvironment *cards() const { return nullptr; }
    virtual BrowseNavigation *browseNavigation() const { return nullptr; }
    // Opens a show's coming airings as a page over the screen.
    virtual void openShowSchedule(LiveTvShowScheduleRequest request) = 0;
};

} // namespace zorvan
