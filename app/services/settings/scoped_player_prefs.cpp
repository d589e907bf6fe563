/*
 * Keeps player settings that can differ per library or per title inside one JSON preference.
 * scopeKeyFor turns a scope and an item into an entry key; storedValue looks that key up when a
 * value is resolved, and withEntry builds the new whole preference when one is written. Stored
 * JSON may have the wrong shape: such an entry reads as absent, and the decode functions give none
 * for a wrong type, so resolve falls back to the global setting. A write also prunes the entries
 * of its setting to the newest 300.
 */
#include "app/services/settings/scoped_player_prefs.h"

#include "app/media/events/global_key_utils.h"
#include "app/media/items/server_id.h"
#include "app/utils/clock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvan {

using C = SettingsCatalogue;

const ScopedPlayerPref<QString> ScopedPlayerPrefs::shaderPreset{QStringLiteral("shader_preset"), &C::shaderPresetScope,
                                                                &C::globalShaderPreset,
                                                                &ScopedPlayerPrefs::decodeString};
const ScopedPlayerPref<qint64> ScopedPlayerPrefs::boxFitMode{QStringLiteral("box_fit_mode"), &C::boxFitScope,
                                                             &C::defaultBoxFitMode, &ScopedPlayerPrefs::decodeBoxFit};
// Subtitle and audio offsets share one scope setting, so changing that scope affects both, while
// their values stay under separate ids.
const ScopedPlayerPref<qint64> ScopedPlayerPrefs::subtitleSyncOffset{QStringLiteral("subtitle_sync_offset"),
                                                                     &C::syncOffsetScope, &C::subtitleSyncOffset,
                                                                     &ScopedPlayerPrefs::decodeInt};
const ScopedPlayerPref<qint64> ScopedPlayerPrefs::audioSyncOffset{
        QStringLiteral("audio_sync_offset"), &C::syncOffsetScope, &C::audioSyncOffset, &ScopedPlayerPrefs::decodeInt};
const ScopedPlayerPref<double> ScopedPlayerPrefs::playbackSpeed{QStringLiteral("playback_speed"),
                                                                &C::playbackSpeedScope, &C::defaultPlaybackSpeed,
                                                                &ScopedPlayerPrefs::decodeSpeed};

std::optional<QString> ScopedPlayerPrefs::scopeKeyFor(PlayerSettingScope scope, const std::optional<MediaItem> &item)
{
    if (!item)
        return std::nullopt;
    switch (scope) {
    case PlayerSettingScope::off:
    case PlayerSettingScope::global:
        return std::nullopt;
    case PlayerSettingScope::library: {
        const auto server = ServerId::tryParse(item->serverId());
        const auto library = item->libraryId();
        // Without a library id there is no key, so a write goes to the global setting instead of
        // an entry shared by unrelated items.
        if (!server || !library || library->isEmpty())
            return std::nullopt;
        return QStringLiteral("library:") + buildGlobalKey(server->value(), *library);
    }
    case PlayerSettingScope::title: {
        const auto server = ServerId::tryParse(item->serverId());
        if (!server)
            return std::nullopt;
        const auto show = item->grandparentId();
        // An episode is stored under its show: episode "e5" with grandparent "s1" gets
        // "title:<serverId>:s1", as do the show's other episodes. A movie, having no grandparent,
        // uses its own id.
        const QString titleId = show && !show->isEmpty() ? *show : item->id();
        return QStringLiteral("title:") + buildGlobalKey(server->value(), titleId);
    }
    }
    return std::nullopt;
}

std::optional<Json> ScopedPlayerPrefs::storedValue(SettingsService &settings, const QString &id,
                                                   PlayerSettingScope scope, const std::optional<MediaItem> &item)
{
    const std::optional<QString> key = scopeKeyFor(scope, item);
    if (!key)
        return std::nullopt;
    const Json entries = entriesFor(C::scopedPlayerPrefValues.readFrom(settings), id);
    const auto entry = entries.find(toStd(*key));
    if (entry == entries.end() || !entry->is_object())
        return std::nullopt;
    const auto value = entry->find("v");
    if (value == entry->end())
        return std::nullopt;
    return *value;
}

Json ScopedPlayerPrefs::withEntry(SettingsService &settings, const QString &id, const QString &key, Json value)
{
    // The whole preference is read and later written back, so the entries of the other settings
    // must be carried along unchanged.
    Json whole = C::scopedPlayerPrefValues.readFrom(settings);
    if (!whole.is_object())
        whole = Json::object();
    Json entries = entriesFor(whole, id);
    // Writing an existing key replaces its time as well, which makes the entry count as recent
    // when pruning.
    entries[toStd(key)] = Json{{"v", std::move(value)}, {"t", appClock().nowMs()}};
    prune(entries);
    whole[toStd(id)] = std::move(entries);
    return whole;
}

Json ScopedPlayerPrefs::entriesFor(const Json &settings, const QString &id)
{
    if (!settings.is_object())
        return Json::object();
    const auto entries = settings.find(toStd(id));
    if (entries == settings.end() || !entries->is_object())
        return Json::object();
    return *entries;
}

void ScopedPlayerPrefs::prune(Json &entries)
{
    if (entries.size() <= std::size_t(kMaxEntriesPerSetting))
        return;
    std::vector<std::pair<std::string, Json>> sorted;
    sorted.reserve(entries.size());
    // The values are moved out of entries, which must not be read again until it is replaced at
    // the end.
    for (auto &[key, entry] : entries.items())
        sorted.emplace_back(key, std::move(entry));
    // Newest first, so the cut below drops the oldest: with 301 entries the one with the smallest
    // time goes. Entries without a usable time count as 0 and sort behind dated ones.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return timestampOf(a.second) > timestampOf(b.second); });
    sorted.resize(kMaxEntriesPerSetting);
    Json kept = Json::object();
    for (auto &[key, entry] : sorted)
        kept[key] = std::move(entry);
    entries = std::move(kept);
}

qint64 ScopedPlayerPrefs::timestampOf(const Json &entry)
{
    if (!entry.is_object())
        return 0;
    const auto t = entry.find("t");
    if (t == entry.end() || !t->is_number_integer())
        return 0;
    return t->get<qint64>();
}

std::optional<QString> ScopedPlayerPrefs::decodeString(const Json &stored)
{
    if (!stored.is_string())
        return std::nullopt;
    return fromStd(stored.get<std::string>());
}

std::optional<qint64> ScopedPlayerPrefs::decodeInt(const Json &stored)
{
    if (!stored.is_number_integer())
        return std::nullopt;
    // An unsigned number above the signed maximum, such as 9223372036854775808, would turn
    // negative when read as qint64.
    if (stored.is_number_unsigned() && stored.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return stored.get<qint64>();
}

std::optional<qint64> ScopedPlayerPrefs::decodeBoxFit(const Json &stored)
{
    const auto value = decodeInt(stored);
    if (!value)
        return std::nullopt;
    // An integer out of range is pulled in, not refused: 7 becomes 2 and -1 becomes 0.
    return std::clamp<qint64>(*value, 0, 2);
}

std::optional<double> ScopedPlayerPrefs::decodeSpeed(const Json &stored)
{
    if (!stored.is_number())
        return std::nullopt;
    const double value = stored.get<double>();
    // NaN has to be refused before the clamp, since its comparisons are false and it would pass
    // through unchanged.
    if (!std::isfinite(value))
        return std::nullopt;
    // A stored 0.1 gives 0.25 and a stored 20 gives 8.0.
    return std::clamp(value, 0.25, 8.0);
}

} // namespace zorvan
