#pragma once

#include "app/connection/jellyfin_connection.h"
#include "app/connection/profile_connection.h"
#include "app/profiles/profile.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zorvan {

class AppContext;
class AppDatabase;
class ConnectionRegistry;
class ProfileConnectionRegistry;
class ProfileRegistry;
class StorageService;

// What storing a new Jellyfin or Emby connection uses.
struct ConnectionPersistence
{
    AppDatabase &database;
    ProfileRegistry &profiles;
    ConnectionRegistry &connections;
    ProfileConnectionRegistry &links;
    StorageService &storage;
    // Makes the profile active (the identity mutations' activation); false
    // when it could not be activated.
    std::function<QCoro::Task<bool>(Profile)> activate;
    // Reloads the active profile provider from storage.
    std::function<QCoro::Task<void>()> reloadProfiles;
};

// The context's services for `persistAndBindConnection`.
QCoro::Task<ConnectionPersistence> connectionPersistenceOf(AppContext &context);

// Stores `connection` and its link `binding` (and, on a first run,
// `firstRunProfile`) in one transaction: all rows or none. With a first-run
// profile it is then activated; when that fails every row, the profile's
// last use and the active profile id are put back as they were before the
// call, the profiles are reloaded, and the activation's error is rethrown
// (StateError "The first-run profile could not be activated" when the
// activation answered false). Without a first-run profile the active profile
// never changes.
QCoro::Task<void> persistAndBindConnection(const ConnectionPersistence &services, ProfileConnection binding,
                                           JellyfinConnection connection,
                                           std::optional<LocalProfile> firstRunProfile = std::nullopt);
// The same over the context's services.
QCoro::Task<void> persistAndBindConnection(AppContext &context, ProfileConnection binding,
                                           JellyfinConnection connection,
                                           std::optional<LocalProfile> firstRunProfile = std::nullopt);

} // namespace zorvan
