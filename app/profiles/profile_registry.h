#pragma once

#include "app/connection/identity_row_write.h"
#include "app/connection/registry_lifetime.h"
#include "app/database/app_database.h"
#include "app/database/early_read.h"
#include "app/profiles/profile.h"
#include "app/utils/base_notifier.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace zorvan {

// The only reader and writer of the profiles table. It reads back local
// profiles only: Plex Home profiles are built from the Home's users, and a
// row of kind "plex_home" (written when one is given) is never returned. A
// row that cannot be decoded is logged and left out. The profiles of a whole
// read are kept until the table changes; a read answered from them still
// answers in a later turn. Created once with the context; UI thread only.
class ProfileRegistry
{
public:
    using ProfilesListener = std::function<void(const std::vector<Profile> &)>;
    // The profiles of one whole read, shared by every reader of that version.
    using ProfilesSnapshot = std::shared_ptr<const std::vector<Profile>>;

    explicit ProfileRegistry(AppDatabaseAccess database);
    ProfileRegistry(const ProfileRegistry &) = delete;
    ProfileRegistry &operator=(const ProfileRegistry &) = delete;

    // The local profiles by sort order, then creation time.
    QCoro::Task<std::vector<Profile>> list();
    // The same profiles without a copy, for a reader that only looks at them.
    QCoro::Task<ProfilesSnapshot> listShared();
    // Queues the query of `list()` now, for the next `list()`: it decodes
    // those rows when no change committed in between, so a caller with other
    // work first has the query run meanwhile.
    void prefetch();
    // Inserts the row or replaces every column of the row with that id.
    QCoro::Task<void> upsert(Profile profile);
    // Sets the row's last use to `at` (now when not given).
    QCoro::Task<void> markUsed(QString profileId, std::optional<QDateTime> at = std::nullopt);
    QCoro::Task<void> remove(QString profileId);
    QCoro::Task<void> clear();
    // Deletes every row of kind "plex_home" (left by earlier versions) and
    // returns how many.
    QCoro::Task<int> dropAllPlexHomeRows();

    // The writes of `upsert` and `remove`, for a caller that runs them in its
    // own transaction inside one identity mutation (nothing is logged).
    static IdentityRowWrite upsertWrite(const Profile &profile);
    static IdentityRowWrite removeWrite(QString profileId);

    // `listener` gets `list()` now and again after every committed change of
    // the table, until the subscription ends.
    [[nodiscard]] NotifierSubscription watchProfiles(ProfilesListener listener);

private:
    QCoro::Task<std::vector<db::ProfileRow>> selectLocal();

    AppDatabaseAccess m_database;
    RegistryLifetime m_lifetime;
    // The last whole read in which every row decoded.
    db::TableSnapshot<ProfilesSnapshot> m_kept;
    db::EarlyRead<std::vector<db::ProfileRow>> m_early;
};

} // namespace zorvan
