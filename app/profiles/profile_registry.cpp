/*
 * Reads and writes the profiles table and keeps the last complete read in memory. listShared
 * answers from that snapshot while the table version is the same; otherwise it takes the rows
 * queued by prefetch, or queries now, and decodes them. Writes run inside runIdentityMutation and
 * do not touch the snapshot, because the version it is filed under tells a later read that it is
 * out of date. list and watchProfiles both build on listShared.
 */
#include "app/profiles/profile_registry.h"

#include "app/connection/connection_log.h"
#include "app/connection/identity_times.h"
#include "app/database/table_watch.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

using db::SqlValue;

// Catches everything, so one broken row costs that profile alone and not the whole list.
std::optional<Profile> decodeRow(const db::ProfileRow &row)
{
    try {
        Json config = parseJson(row.configJson);
        // Profile::fromRow would take a config that is not an object as having no PIN, so a locked
        // profile with a damaged config would open. Raising here leaves the row out instead.
        if (!config.is_object())
            throw TypeError(QStringLiteral("Profile config is not an object"));
        return Profile::fromRow(ProfileRow{.id = row.id,
                                           .kind = row.kind,
                                           .displayName = row.displayName,
                                           .avatarThumbUrl = row.avatarThumbUrl,
                                           .json = std::move(config),
                                           .sortOrder = row.sortOrder,
                                           .createdAt = identityTimeFromMs(row.createdAt),
                                           .lastUsedAt = identityTimeFromMs(row.lastUsedAt)});
    } catch (...) {
        appLogger(lcIdentity())
                .error(QStringLiteral("ProfileRegistry: failed to decode profile ") + row.id,
                       errorText(std::current_exception()));
    }
    return std::nullopt;
}

} // namespace

ProfileRegistry::ProfileRegistry(AppDatabaseAccess database) : m_database(std::move(database)) {}

QCoro::Task<std::vector<Profile>> ProfileRegistry::list()
{
    // The snapshot is shared and const, so the caller gets a copy it may change.
    const ProfilesSnapshot profiles = co_await listShared();
    co_return std::vector<Profile>(*profiles);
}

QCoro::Task<ProfileRegistry::ProfilesSnapshot> ProfileRegistry::listShared()
{
    // Taken before the first suspension: the registry may be gone by the time the rows arrive, and
    // m_kept may be written only if it is still there.
    const RegistryLifetime::Token alive = m_lifetime.token();
    AppDatabase &database = m_database();
    // Read before the query, so a change committed while the query runs leaves the result filed
    // under the older version and the next read asks again.
    const db::TableVersion version = database.tableVersion(database.profiles());
    if (const ProfilesSnapshot *kept = m_kept.at(version)) {
        // Copies the shared pointer before suspending, since another read may replace the kept
        // snapshot meanwhile and `kept` points into it.
        ProfilesSnapshot profiles = *kept;
        co_await NextTurn{};
        co_return profiles;
    }
    auto select = [this] { return selectLocal(); };
    const std::vector<db::ProfileRow> rows = co_await m_early.takeOr(version, select);
    std::vector<Profile> decoded;
    decoded.reserve(rows.size());
    for (const db::ProfileRow &row : rows)
        if (std::optional<Profile> profile = decodeRow(row))
            decoded.push_back(std::move(*profile));
    ProfilesSnapshot profiles = std::make_shared<const std::vector<Profile>>(std::move(decoded));
    // A row left out is read (and logged) again by the next read.
    if (alive.alive() && profiles->size() == rows.size())
        m_kept.keep(version, profiles);
    co_return profiles;
}

QCoro::Task<std::vector<db::ProfileRow>> ProfileRegistry::selectLocal()
{
    // Plex Home profiles come from the Home's users, never from rows.
    auto select = [](db::Connection &c) {
        const std::vector<SqlValue> params{db::sqlText(profileKindId(ProfileKind::local))};
        return db::selectRows<db::ProfileRow>(
                c, {.where = "kind = ?", .params = params, .orderBy = "sort_order ASC, created_at ASC"});
    };
    return m_database().run(select);
}

void ProfileRegistry::prefetch()
{
    AppDatabase &database = m_database();
    const db::TableVersion version = database.tableVersion(database.profiles());
    // With a snapshot of this version at hand, listShared would not use the queued rows, so no
    // query is started.
    if (!m_kept.at(version))
        m_early.queue(version, selectLocal());
}

// The row is filled in now and captured by value, so the returned write can run after the profile
// is gone. A conflict on id turns the insert into an update.
IdentityRowWrite ProfileRegistry::upsertWrite(const Profile &profile)
{
    db::ProfilesCompanion row;
    row.id = profile.id();
    row.kind = profileKindId(profile.kind());
    row.displayName = profile.displayName();
    row.avatarThumbUrl = profile.avatarThumbUrl();
    row.configJson = QString::fromStdString(profile.toConfigJson().dump());
    row.sortOrder = profile.sortOrder();
    row.createdAt = profile.createdAt().toMSecsSinceEpoch();
    row.lastUsedAt = identityTimeToMs(profile.lastUsedAt());
    return [row](db::Connection &c) {
        db::insert(c, row, {.mode = db::InsertMode::onConflictUpdate, .conflictTarget = {"id"}});
    };
}

IdentityRowWrite ProfileRegistry::removeWrite(QString profileId)
{
    return [profileId](db::Connection &c) {
        db::deleteWhere(c, db::ProfileRow::table(), "id = ?", std::vector<SqlValue>{db::sqlText(profileId)});
    };
}

QCoro::Task<void> ProfileRegistry::upsert(Profile profile)
{
    AppDatabase &database = m_database();
    // Captures by reference, which holds because the coroutine frame keeps `profile`, taken by
    // value, until the awaited mutation ends. A write that throws skips the log line below.
    auto mutation = [&] { return database.run(upsertWrite(profile)); };
    co_await database.runIdentityMutation(mutation);
    appLogger(lcIdentity())
            .debug(QStringLiteral("ProfileRegistry: upserted ") + profileKindId(profile.kind()) + QLatin1Char('/')
                   + profile.id());
}

QCoro::Task<void> ProfileRegistry::markUsed(QString profileId, std::optional<QDateTime> at)
{
    // Fixed before the mutation starts, so a wait for its turn does not shift the recorded time.
    // The update creates no row: an unknown id changes nothing.
    const qint64 when = at ? at->toMSecsSinceEpoch() : appClock().nowMs();
    AppDatabase &database = m_database();
    auto mutation = [&] {
        return database.run([&](db::Connection &c) {
            c.execute("UPDATE profiles SET last_used_at = ? WHERE id = ?", {when, db::sqlText(profileId)});
        });
    };
    co_await database.runIdentityMutation(mutation);
}

QCoro::Task<void> ProfileRegistry::remove(QString profileId)
{
    AppDatabase &database = m_database();
    auto mutation = [&] { return database.run(removeWrite(profileId)); };
    co_await database.runIdentityMutation(mutation);
    appLogger(lcIdentity()).debug(QStringLiteral("ProfileRegistry: removed ") + profileId);
}

QCoro::Task<void> ProfileRegistry::clear()
{
    AppDatabase &database = m_database();
    // A WHERE keeps the delete row by row, so the change is reported.
    auto mutation = [&] {
        return database.run([](db::Connection &c) { db::deleteWhere(c, db::ProfileRow::table(), "1"); });
    };
    co_await database.runIdentityMutation(mutation);
}

// Matches on the stored kind, so local rows stay; the count from deleteWhere passes through the
// mutation to the caller.
QCoro::Task<int> ProfileRegistry::dropAllPlexHomeRows()
{
    AppDatabase &database = m_database();
    auto mutation = [&] {
        return database.run([](db::Connection &c) {
            return db::deleteWhere(c, db::ProfileRow::table(), "kind = ?",
                                   std::vector<SqlValue>{db::sqlText(profileKindId(ProfileKind::plexHome))});
        });
    };
    co_return co_await database.runIdentityMutation(mutation);
}

NotifierSubscription ProfileRegistry::watchProfiles(ProfilesListener listener)
{
    AppDatabase &database = m_database();
    // Loading through listShared lets several watchers share one decoded snapshot. The listener
    // receives a reference into it and must copy whatever it wants to keep after the call. The
    // load goes through `this`, so the registry has to exist while the subscription reads.
    auto load = [this] { return listShared(); };
    auto deliver = [listener = std::move(listener)](const ProfilesSnapshot &profiles) { listener(*profiles); };
    return db::TableWatch<ProfilesSnapshot>::start(
            database.tableChanges(), {QString::fromStdString(database.profiles().name())}, std::move(load),
            std::move(deliver), QStringLiteral("ProfileRegistry: reading the profiles failed"));
}

} // namespace zorvan
