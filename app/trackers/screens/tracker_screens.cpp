/*
 * Opens tracker pages by pairing a QML file with a newly made state object and handing both to the
 * shared settings page push, under the trackers' log category.
 */
#include "app/trackers/screens/tracker_screens.h"

#include "app/navigation/navigator.h"
#include "app/navigation/settings_page.h"
#include "app/trackers/screens/tracker_settings_screen.h"
#include "app/trackers/services/tracker_service_info.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/logging/app_logger.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace zorvan {

Route *pushTrackerPage(QQuickItem *from, const QString &file, QObject *state)
{
    return pushSettingsPage(from, QStringLiteral("qrc:/Zorvan/trackers/screens/"), file, state, lcTrackers(),
                            QStringLiteral("Trackers"));
}

void openTrackerSettingsScreen(QQuickItem *from, const TrackerScreensEnvironmentPtr &environment,
                               TrackerService service)
{
    // The account screen of each service.
    if (service == TrackerService::trakt) {
        // Trakt leaves before the configuration lookup, as its screen needs none. The state has no
        // parent here because the page takes it over.
        pushTrackerPage(from, QStringLiteral("TrackerAccountScreen.qml"), new TraktSettingsScreen(environment));
        return;
    }
    // A service without a configuration opens nothing, and no state is created for it.
    std::optional<TrackerConfig> config = TrackerConfig::forService(service, environment->texts());
    if (!config)
        return;
    pushTrackerPage(from, QStringLiteral("TrackerAccountScreen.qml"),
                    new TrackerSettingsScreen(environment, std::move(*config)));
}

} // namespace zorvan
