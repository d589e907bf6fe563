#pragma once

#include "app/profiles/profile_pin.h"
#include "app/services/settings/base_shared_preferences_service.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

// The application's non-setting state in the preference store: the client
// identifier, the active profile, server endpoints, cached Plex Home users,
// profile use times and the libraries browser's per-library view state, kept
// apart per profile by the "user_<scope>_" prefix. Reads are synchronous and
// answer none when nothing usable is stored; writes complete when the store
// has the value. PreferenceServices builds the instance of a context. UI
// thread only.
class StorageService : public BaseSharedPreferencesService
{
public:
    QCoro::Task<QString> getOrCreateClientIdentifier();

    std::optional<QString> getActiveProfileId();
    QCoro::Task<void> setActiveProfileId(const QString &profileId);
    QCoro::Task<void> clearActiveProfileId();
    // "user_<scope>_" of the active profile, or "" with no active profile.
    QString activeUserPrefix();

    std::optional<QString> getServerEndpoint(const QString &serverId);
    // Also registers the address with the log redactor.
    QCoro::Task<void> saveServerEndpoint(const QString &serverId, const QString &url);
    QCoro::Task<void> clearServerEndpoint(const QString &serverId);

    std::optional<QString> getPlexHomeUsersCacheJson(const QString &accountConnectionId);
    QCoro::Task<void> savePlexHomeUsersCache(const QString &accountConnectionId, const std::vector<Json> &users);
    QCoro::Task<void> clearPlexHomeUsersCache(const QString &accountConnectionId);

    std::optional<QDateTime> getProfileLastUsed(const QString &profileId);
    QCoro::Task<void> markProfileUsed(const QString &profileId, const QDateTime &when);
    QCoro::Task<void> clearProfileLastUsed(const QString &profileId);

    // The wrong tries of a local profile's PIN since its last right one.
    PinFailures getPinFailures(const QString &profileId);
    QCoro::Task<void> savePinFailures(const QString &profileId, PinFailures failures);
    QCoro::Task<void> clearPinFailures(const QString &profileId);

    std::optional<QString> getSelectedLibraryKey();
    QCoro::Task<void> saveSelectedLibraryKey(const QString &libraryGlobalKey);
    std::optional<QString> getLibraryTab(const QString &libraryGlobalKey);
    QCoro::Task<void> saveLibraryTab(const QString &libraryGlobalKey, const QString &tab);
    // {"key": sort key, "descending": bool}; an older plain text reads as that key, ascending.
    std::optional<Json> getLibrarySort(const QString &libraryGlobalKey);
    QCoro::Task<void> saveLibrarySort(const QString &libraryGlobalKey, const QString &sortKey, bool descending);
    QMap<QString, QString> getLibraryFilters(const QString &libraryGlobalKey);
    QCoro::Task<void> saveLibraryFilters(const QMap<QString, QString> &filters, const QString &libraryGlobalKey);
    std::optional<QString> getLibraryGrouping(const QString &libraryGlobalKey);
    QCoro::Task<void> saveLibraryGrouping(const QString &libraryGlobalKey, const QString &grouping);
    std::optional<QStringList> getLibraryOrder();
    QCoro::Task<void> saveLibraryOrder(const QStringList &libraryGlobalKeys);
    QSet<QString> getHiddenLibraries();
    QCoro::Task<void> saveHiddenLibraries(const QSet<QString> &libraryGlobalKeys);
    QSet<QString> getHiddenLibrariesForProfile(const QString &profileId);
    QCoro::Task<void> saveHiddenLibrariesForProfile(const QString &profileId, const QSet<QString> &libraryGlobalKeys);

    // Keys of the older single-account layout.
    std::optional<QString> getServersListJson();
    QCoro::Task<void> clearServersList();
    std::optional<QString> getPlexToken();
    QCoro::Task<void> clearLegacyPlexToken();
    std::optional<QString> getCurrentUserUUID();
    QCoro::Task<void> clearCurrentUserUUID();
    QCoro::Task<void> clearServerOrder();

    // One server's library state in the profile's scope, and in the unscoped
    // keys when includeUnscoped is set.
    QCoro::Task<void> clearLibraryPreferencesForServer(const QString &serverId, bool includeUnscoped,
                                                       const QString &profileId);
    QCoro::Task<void> clearLibraryPreferencesForServerEverywhere(const QString &serverId);
    QCoro::Task<void> clearUserScopedPreferencesForProfile(const QString &profileId);
    QCoro::Task<void> clearAllUserScopedPreferences();
    QCoro::Task<void> clearAllProfileLastUsed();
    QCoro::Task<void> clearAllPlexHomeUsersCache();
    QCoro::Task<void> clearLibraryPreferences();
    QCoro::Task<void> clearMultiServerData();
    QCoro::Task<void> clearCredentials();
    QCoro::Task<void> clearUserData();

protected:
    StorageService() = default;
    QCoro::Task<void> onInit() override;

private:
    template <typename T>
    std::optional<T> readScoped(const QString &prefix, const QString &baseKey,
                                std::optional<T> (StorageService::*reader)(const QString &),
                                QCoro::Task<void> (StorageService::*writer)(const QString &, const T &),
                                bool allowAdoption = true);
    std::optional<QString> readText(const QString &key);
    QCoro::Task<void> writeText(const QString &key, const QString &value);
    std::optional<QStringList> readList(const QString &key);
    QCoro::Task<void> writeList(const QString &key, const QStringList &value);
    std::optional<Json> readSort(const QString &key);
    QCoro::Task<void> writeSort(const QString &key, const Json &value);

    // Starts removing every key of the cache that `matches` selects.
    template <typename Predicate>
    void removeMatching(std::vector<QCoro::Task<void>> &tasks, Predicate matches);
    QCoro::Task<void> removeKeysStartingWith(const QString &prefix);
    void filterServerFromList(std::vector<QCoro::Task<void>> &tasks, const QString &key, const QString &serverId);
    void removeSelectedLibraryOfServer(std::vector<QCoro::Task<void>> &tasks, const QString &key,
                                       const QString &serverId);
    void clearServerInScope(std::vector<QCoro::Task<void>> &tasks, const QString &prefix, const QString &serverId);
    QCoro::Task<void> migratePlexHomeScopes();
};

} // namespace zorvan
