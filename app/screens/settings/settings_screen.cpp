#include "app/screens/settings/settings_screen.h"

#include "app/i18n/translations.h"
#include "app/screens/settings/trackers/services_settings_screen.h"
#include "app/services/seerr/seerr_account_provider.h"
#include "app/services/trackers/tracker_service_info.h"
#include "app/services/trackers/trackers_provider.h"

namespace zorvan {

SettingsScreenState::SettingsScreenState(TrackerScreensEnvironmentPtr environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    if (TrackersProvider *trackers = m_environment->trackers.data())
        connect(trackers, &DisposableChangeNotifier::changed, this, &SettingsScreenState::reload);
    if (SeerrAccountProvider *seerr = m_environment->seerr.data())
        connect(seerr, &DisposableChangeNotifier::changed, this, &SettingsScreenState::reload);
    m_servicesSubtitle =
            servicesSubtitleFor(m_environment->texts(), m_environment->trackers.data(), m_environment->seerr.data());
}

QString SettingsScreenState::servicesSubtitleFor(const i18n::Translations &texts, const TrackersProvider *trackers,
                                                 const SeerrAccountProvider *seerr)
{
    QStringList connected;
    if (trackers) {
        for (const TrackerServiceInfo &info : TrackerServiceInfo::all(texts)) {
            if (info.isConnected(*trackers))
                connected.append(info.label);
        }
    }
    if (seerr && seerr->isSignedIn())
        connected.append(texts.services()->names()->seerr());
    if (connected.isEmpty())
        return texts.settings()->servicesDescription();
    return connected.join(QStringLiteral(" · "));
}

void SettingsScreenState::reload()
{
    const QString subtitle =
            servicesSubtitleFor(m_environment->texts(), m_environment->trackers.data(), m_environment->seerr.data());
    if (subtitle == m_servicesSubtitle)
        return;
    m_servicesSubtitle = subtitle;
    Q_EMIT servicesSubtitleChanged();
}

void SettingsScreenState::openServices()
{
    if (!m_view)
        return;
    pushTrackerPage(m_view, QStringLiteral("ServicesSettingsScreen.qml"), new ServicesSettingsScreen(m_environment));
}

} // namespace zorvan
