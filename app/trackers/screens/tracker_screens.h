#pragma once

#include "app/media/items/media_hub.h"
#include "app/trackers/core/tracker_service.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class AppTrackers;
class LibrariesProvider;
class Route;
class SeerrAccountProvider;
class SettingsService;
class TrackersProvider;
class UrlLauncher;

// What the tracker settings screens read and call. The providers are the
// profile session's and may go with it; the others outlive the screens.
struct TrackerScreensEnvironment
{
    QPointer<TrackersProvider> trackers;
    QPointer<SeerrAccountProvider> seerr;
    // The trackers whose switches the account screens flip; may be null.
    AppTrackers *appTrackers = nullptr;
    // The settings once the store is open; null before.
    std::function<std::shared_ptr<SettingsService>()> settings;
    QPointer<LibrariesProvider> libraries;
    // The libraries the filter lists; the libraries provider's when unset.
    std::function<QList<MediaLibrary>()> libraryList;
    // Opens sign-in pages in the browser; may be null (nothing opens).
    UrlLauncher *launcher = nullptr;
    std::function<const i18n::Translations &()> texts;

    // What the connect launcher shows and asks, when set (tests); else the
    // window's snack bars, its input mode and the sign-in dialogs of the
    // widgets (by file, with their properties).
    std::function<void(const QString &message)> showSnackBar;
    std::function<bool()> isKeyboardMode;
    std::function<Route *(const QString &file, const QVariantMap &properties)> showDialog;
};
using TrackerScreensEnvironmentPtr = std::shared_ptr<TrackerScreensEnvironment>;

// Pushes the page qrc:/Zorvan/trackers/screens/<file> with `state` as
// its "screen" on the navigator nearest to `from`; the page owns the state.
// Null (and a warning, the state deleted) when it cannot be shown.
Route *pushTrackerPage(QQuickItem *from, const QString &file, QObject *state);

// Opens the account screen of a connected tracker: TraktSettingsScreen for
// Trakt, TrackerSettingsScreen of its configuration for the others.
void openTrackerSettingsScreen(QQuickItem *from, const TrackerScreensEnvironmentPtr &environment,
                               TrackerService service);

} // namespace zorvan
