/*
 * Carries out the catalogue's multi-step work on stored settings: start-up clean-up, the reset,
 * tracker filtering and edits of the preset and player lists. The coroutines that write hold a
 * shared pointer to the SettingsService they belong to, so that it outlives their suspensions. A
 * list edit reads the whole list, changes that copy and writes it back.
 */
#include "app/services/settings/settings_keys.h"

#include "app/services/artwork/image_cache_service.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/watch_together_relay_endpoint.h"

namespace zorvan {

SettingsService &SettingsCatalogue::self()
{
    // Valid only while the catalogue is the base part of a SettingsService; on a catalogue
    // standing alone the cast would be undefined behaviour.
    return static_cast<SettingsService &>(*this);
}

QCoro::Task<void> SettingsCatalogue::onInit(SettingsService &service)
{
    auto keep = std::static_pointer_cast<SettingsService>(service.shared_from_this());
    co_await service.removeKey(QStringLiteral("watch_together_recent_rooms"));

    const QString relayKey = customRelayUrl.key();
    const auto stored = readTolerantString(service.storePtr(), relayKey);
    if (!stored)
        co_return;
    // Text that does not parse is removed, and a parsable address in another spelling is rewritten
    // in its canonical form.
    const auto endpoint = WatchTogetherRelayEndpoint::tryParseCustom(*stored);
    if (!endpoint)
        co_await service.removeKey(relayKey);
    else if (endpoint->canonicalBaseUrl() != *stored)
        co_await service.writeString(relayKey, endpoint->canonicalBaseUrl());
}

QCoro::Task<void> SettingsCatalogue::resetAllSettings()
{
    auto keep = std::static_pointer_cast<SettingsService>(self().shared_from_this());
    std::vector<QCoro::Task<void>> removals;
    for (const auto &pref : resettablePrefs())
        removals.push_back(keep->removeKey(pref->key()));
    // The buffer size reset marker stays: without it the next read would
    // throw away a buffer size the user sets after the reset.
    for (const QString &legacy :
         {EpisodePosterModePref<EpisodePosterMode>::legacyKey(), MpvConfigTextPref::legacyKey()})
        removals.push_back(keep->removeKey(legacy));
    co_await awaitAll(std::move(removals));
    // Has to follow the awaited removals, or a refresh could pick up a value whose removal is
    // still pending.
    keep->refreshActiveListenables();
}

bool SettingsCatalogue::isLibraryAllowedForTracker(TrackerService tracker, const std::optional<QString> &libraryId)
{
    const QStringList ids = self().read(trackerFilterIdsPref(tracker));
    const auto mode = self().read(trackerFilterModePref(tracker));
    // With ids {"3"} a whitelist allows library "3" alone; an empty whitelist allows nothing, and
    // neither does one asked about an unknown library.
    if (mode == TrackerLibraryFilterMode::whitelist)
        return libraryId && ids.contains(*libraryId);
    // An unknown library cannot be checked against a blacklist, so it passes only while that list
    // is empty.
    if (!libraryId)
        return ids.isEmpty();
    return !ids.contains(*libraryId);
}

QCoro::Task<void> SettingsCatalogue::clearImageCache(PlexImageCacheManager &images)
{
    images.clear();
    co_return;
}

QCoro::Task<void> SettingsCatalogue::saveMpvPreset(QString name, QString text)
{
    auto keep = std::static_pointer_cast<SettingsService>(self().shared_from_this());
    auto presets = keep->read(mpvPresets);
    // Saving under an existing name replaces that preset and moves it to the end.
    std::erase_if(presets, [&](const MpvPreset &p) { return p.name == name; });
    presets.push_back({name, text, appClock().now().toLocalTime()});
    co_await keep->write(mpvPresets, std::move(presets));
}

QCoro::Task<void> SettingsCatalogue::deleteMpvPreset(QString name)
{
    auto keep = std::static_pointer_cast<SettingsService>(self().shared_from_this());
    auto presets = keep->read(mpvPresets);
    std::erase_if(presets, [&](const MpvPreset &p) { return p.name == name; });
    co_await keep->write(mpvPresets, std::move(presets));
}

QCoro::Task<void> SettingsCatalogue::removeCustomExternalPlayer(QString id)
{
    auto keep = std::static_pointer_cast<SettingsService>(self().shared_from_this());
    auto players = keep->read(customExternalPlayers);
    std::erase_if(players, [&](const ExternalPlayer &p) { return p.id == id; });
    co_await keep->write(customExternalPlayers, std::move(players));
    // Read after the list write, so a selection changed during that suspension is the one
    // compared.
    if (keep->read(selectedExternalPlayer).id == id)
        co_await keep->write(selectedExternalPlayer, KnownPlayers::systemDefault());
}

} // namespace zorvan
