#pragma once

#include "app/media/items/media_item.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

// One player setting that can be remembered per scope: its id in
// "scoped_player_pref_values", the setting that chooses its scope, the
// setting holding its global value, and how a stored value is read back
// (none when it is not acceptable).
template <typename T>
struct ScopedPlayerPref
{
    using Value = T;
    QString id;
    const EnumPref<PlayerSettingScope> *scopePref;
    const Pref<T> *globalPref;
    std::optional<T> (*decode)(const Json &stored);
};

// Resolves and writes the player settings the user can keep not at all, for
// everything, per library or per title (a show with its episodes, or a
// movie). Scoped values live in the one preference "scoped_player_pref_values":
// {id: {scopeKey: {"v": value, "t": msSinceEpoch}}}, at most 300 entries a
// setting. Nothing is cached: every call reads the store afresh.
class ScopedPlayerPrefs
{
public:
    static const ScopedPlayerPref<QString> shaderPreset;
    static const ScopedPlayerPref<qint64> boxFitMode;
    static const ScopedPlayerPref<qint64> subtitleSyncOffset;
    static const ScopedPlayerPref<qint64> audioSyncOffset;
    static const ScopedPlayerPref<double> playbackSpeed;

    static constexpr int kMaxEntriesPerSetting = 300;

    // The value that applies to `item` (which may be none): the one stored
    // under the item's scope key, else the global setting.
    template <typename T>
    static T resolve(SettingsService &settings, const ScopedPlayerPref<T> &pref, const std::optional<MediaItem> &item)
    {
        if (const auto stored = storedValue(settings, pref.id, pref.scopePref->readFrom(settings), item)) {
            if (auto decoded = pref.decode(*stored))
                return *decoded;
        }
        return pref.globalPref->readFrom(settings);
    }

    // Stores `value` for `item` at the setting's scope: nothing under scope
    // off, the global setting when the scope needs no key or the item lacks
    // what the key needs.
    template <typename T>
    static QCoro::Task<void> write(SettingsService &settings, const ScopedPlayerPref<T> &pref,
                                   std::optional<MediaItem> item, T value)
    {
        const PlayerSettingScope scope = pref.scopePref->readFrom(settings);
        if (scope == PlayerSettingScope::off)
            co_return;
        const std::optional<QString> key = scopeKeyFor(scope, item);
        if (!key) {
            co_await settings.write(*pref.globalPref, std::move(value));
            co_return;
        }
        Json whole = withEntry(settings, pref.id, *key, encode(value));
        co_await settings.write(SettingsService::scopedPlayerPrefValues, std::move(whole));
    }

    // "library:<serverId>:<libraryId>" or "title:<serverId>:<show or item id>";
    // none for scopes off and global, without an item, or when the item lacks
    // its library or a valid server id.
    static std::optional<QString> scopeKeyFor(PlayerSettingScope scope, const std::optional<MediaItem> &item);

private:
    static std::optional<Json> storedValue(SettingsService &settings, const QString &id, PlayerSettingScope scope,
                                           const std::optional<MediaItem> &item);
    // The whole preference with {"v": value, "t": now} under id and key, pruned.
    static Json withEntry(SettingsService &settings, const QString &id, const QString &key, Json value);
    static Json entriesFor(const Json &settings, const QString &id);
    static void prune(Json &entries);
    static qint64 timestampOf(const Json &entry);

    static Json encode(const QString &value) { return toStd(value); }
    static Json encode(qint64 value) { return value; }
    static Json encode(double value) { return value; }

    static std::optional<QString> decodeString(const Json &stored);
    static std::optional<qint64> decodeInt(const Json &stored);
    static std::optional<qint64> decodeBoxFit(const Json &stored);
    static std::optional<double> decodeSpeed(const Json &stored);
};

} // namespace zorvan
