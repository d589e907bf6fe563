/*
 * Turns a tracker service into the values the screens display: a label, a logo source, a rating
 * source and callbacks for the connection state and user name. The four shared services go through
 * configFor and are then copied into rows by TrackerServiceInfo::shared, while the Trakt row is
 * written out in full. Nothing is cached here: labels come from the translations passed to each
 * call, and the callbacks ask the provider when they are called.
 */
#include "app/trackers/services/tracker_service_info.h"

#include "app/i18n/translations.h"
#include "app/services/settings/settings_keys.h"
#include "app/trackers/services/app_trackers.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

namespace {

// The callbacks capture the enum value alone, by value, so the result keeps no reference to the
// translations or to a provider.
TrackerConfig configFor(TrackerService service, QString label)
{
    TrackerConfig config;
    config.service = service;
    config.label = std::move(label);
    config.isConnected = [service](const TrackersProvider &trackers) { return trackers.isConnected(service); };
    config.usernameOf = [service](const TrackersProvider &trackers) { return trackers.usernameOf(service); };
    // This callback returns nothing, so its task goes to runDetached with a text for a failure and
    // the caller cannot await it; disconnect hands its task back instead.
    config.setEnabled = [service](AppTrackers &trackers, bool enabled) {
        runDetached(trackers.byService(service).setEnabled(enabled),
                    QStringLiteral("Trackers: switching a tracker failed"));
    };
    config.disconnect = [service](TrackersProvider &trackers) { return trackers.disconnect(service); };
    return config;
}

} // namespace

BoolPref TrackerConfig::scrobblePref() const
{
    return SettingsCatalogue::scrobblePref(service);
}

TrackerConfig TrackerConfig::mal(const i18n::Translations &texts)
{
    return configFor(TrackerService::mal, texts.services()->names()->mal());
}

TrackerConfig TrackerConfig::anilist(const i18n::Translations &texts)
{
    return configFor(TrackerService::anilist, texts.services()->names()->anilist());
}

TrackerConfig TrackerConfig::simkl(const i18n::Translations &texts)
{
    return configFor(TrackerService::simkl, texts.services()->names()->simkl());
}

TrackerConfig TrackerConfig::mdblist(const i18n::Translations &texts)
{
    return configFor(TrackerService::mdblist, texts.services()->names()->mdblist());
}

// The switch has no default, so a compiler can warn about an enumerator added without a case. The
// last return covers a value outside the enumerators.
std::optional<TrackerConfig> TrackerConfig::forService(TrackerService service, const i18n::Translations &texts)
{
    switch (service) {
    case TrackerService::mal:
        return mal(texts);
    case TrackerService::anilist:
        return anilist(texts);
    case TrackerService::simkl:
        return simkl(texts);
    case TrackerService::mdblist:
        return mdblist(texts);
    case TrackerService::trakt:
        return std::nullopt;
    }
    return std::nullopt;
}

// The initialisers are positional and must stay in the field order of TrackerServiceInfo. Label
// and callbacks are copied, so a temporary config will do, as in all().
TrackerServiceInfo TrackerServiceInfo::shared(const TrackerConfig &config, CatalogSourceId catalogSourceId,
                                              Tracker *ratingSource)
{
    return TrackerServiceInfo{config.service, config.label,       catalogSourceId,
                              ratingSource,   config.isConnected, config.usernameOf};
}

std::vector<TrackerServiceInfo> TrackerServiceInfo::all(const i18n::Translations &texts, AppTrackers *trackers)
{
    // The row borrows this pointer; it does not own the tracker.
    auto sourceOf = [trackers](TrackerService service) -> Tracker * {
        return trackers ? &trackers->byService(service) : nullptr;
    };
    std::vector<TrackerServiceInfo> rows;
    // forService has no configuration for Trakt, so there is nothing for shared() to copy and the
    // fields are filled by hand.
    rows.push_back(TrackerServiceInfo{
            TrackerService::trakt,
            texts.trakt()->title(),
            CatalogSourceId::trakt,
            sourceOf(TrackerService::trakt),
            [](const TrackersProvider &provider) { return provider.isConnected(TrackerService::trakt); },
            [](const TrackersProvider &provider) { return provider.usernameOf(TrackerService::trakt); },
    });
    rows.push_back(shared(TrackerConfig::mal(texts), CatalogSourceId::mal, sourceOf(TrackerService::mal)));
    rows.push_back(shared(TrackerConfig::anilist(texts), CatalogSourceId::anilist, sourceOf(TrackerService::anilist)));
    rows.push_back(shared(TrackerConfig::simkl(texts), CatalogSourceId::simkl, sourceOf(TrackerService::simkl)));
    rows.push_back(shared(TrackerConfig::mdblist(texts), CatalogSourceId::mdblist, sourceOf(TrackerService::mdblist)));
    return rows;
}

// Takes its texts from the same places as the configurations and the Trakt row, so a changed
// source must be changed there too.
QString trackerServiceLabel(const i18n::Translations &texts, TrackerService service)
{
    switch (service) {
    case TrackerService::trakt:
        return texts.trakt()->title();
    case TrackerService::mal:
        return texts.services()->names()->mal();
    case TrackerService::anilist:
        return texts.services()->names()->anilist();
    case TrackerService::simkl:
        return texts.services()->names()->simkl();
    case TrackerService::mdblist:
        return texts.services()->names()->mdblist();
    }
    return {};
}

} // namespace zorvan
