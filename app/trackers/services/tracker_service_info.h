#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/services/settings/preference_keys.h"
#include "app/trackers/core/tracker_service.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zorvan {

namespace i18n {
class Translations;
}

class AppTrackers;
class Tracker;
class TrackersProvider;

// One of the four trackers that share the generic account screen (MyAnimeList,
// AniList, Simkl, MDBList; Trakt has a screen of its own). Made afresh at
// each read; the functions take the provider and the trackers they act on.
struct TrackerConfig
{
    TrackerService service = TrackerService::mal;
    QString label;
    std::function<bool(const TrackersProvider &)> isConnected;
    std::function<std::optional<QString>(const TrackersProvider &)> usernameOf;
    // The service tracker's enabled switch.
    std::function<void(AppTrackers &, bool)> setEnabled;
    std::function<QCoro::Task<void>(TrackersProvider &)> disconnect;

    // The switch "enable_<service name>_scrobble", default on.
    BoolPref scrobblePref() const;

    static TrackerConfig mal(const i18n::Translations &texts);
    static TrackerConfig anilist(const i18n::Translations &texts);
    static TrackerConfig simkl(const i18n::Translations &texts);
    static TrackerConfig mdblist(const i18n::Translations &texts);
    // The configuration of `service`; none for Trakt.
    static std::optional<TrackerConfig> forService(TrackerService service, const i18n::Translations &texts);
};

// A tracker as the settings screens, the Services tile and the rating sheet
// show it. The connect and the account screen of a row are the screens'
// own (their per-service table).
struct TrackerServiceInfo
{
    TrackerService service = TrackerService::trakt;
    QString label;
    // Whose logo the row shows.
    CatalogSourceId catalogSourceId = CatalogSourceId::trakt;
    // The service's tracker, as the rating sheet's source; null without one.
    Tracker *ratingSource = nullptr;
    std::function<bool(const TrackersProvider &)> isConnected;
    std::function<std::optional<QString>(const TrackersProvider &)> usernameOf;

    // A row of one of the four shared configurations.
    static TrackerServiceInfo shared(const TrackerConfig &config, CatalogSourceId catalogSourceId,
                                     Tracker *ratingSource);

    // The five trackers in display order: Trakt, MyAnimeList, AniList, Simkl,
    // MDBList. `trackers` may be null (no rating sources).
    static std::vector<TrackerServiceInfo> all(const i18n::Translations &texts, AppTrackers *trackers = nullptr);
};

// The display name of a tracker: "Trakt", "MyAnimeList", "AniList", "Simkl", "MDBList".
QString trackerServiceLabel(const i18n::Translations &texts, TrackerService service);

} // namespace zorvan
