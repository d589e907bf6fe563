/*
 * Stores a connection with its link to a profile and, on a first run, the profile itself, then
 * activates that profile. The row writes are collected first and run together in one transaction.
 * Activation happens after that transaction, so its failure cannot be rolled back by the database.
 * Instead the state read before the writes is used to undo them, and the original error is passed
 * on to the caller.
 */
#include "app/composition/context/connection_persistence.h"

#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/database/app_database.h"
#include "app/profiles/profile_registry.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/profiles/profile_activation.h"
#include "app/services/services_log.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger persistenceLog()
{
    return appLogger(lcProfiles());
}

// Runs `writes` in one transaction inside one identity mutation.
QCoro::Task<void> writeTogether(AppDatabase &database, std::vector<IdentityRowWrite> writes)
{
    // Runs the writes in list order on one connection, so a row that others refer to has to be
    // added before them.
    auto all = [writes = std::move(writes)](db::Connection &c) {
        for (const IdentityRowWrite &write : writes)
            write(c);
    };
    // Captures `all` and `database` by reference. Both remain valid because this coroutine stays
    // suspended, with its locals alive, until the mutation has finished.
    auto mutation = [&] { return database.transaction(all); };
    co_await database.runIdentityMutation(mutation);
}

// What the store held before a first run's writes, to put back.
struct EarlierState
{
    // No value means there was nothing before: the undo then clears the active marker, or removes
    // the connection, instead of restoring it.
    std::optional<QString> activeProfileId;
    std::optional<Connection> connection;
};

// Undoes a first run in four steps, each with its own handler. A step that fails is logged and the
// next still runs, so the caller can rethrow the activation error and not one from the cleanup.
QCoro::Task<void> compensateFailedActivation(const ConnectionPersistence &services, const ProfileConnection &binding,
                                             const JellyfinConnection &connection, const LocalProfile &profile,
                                             const EarlierState &earlier)
{
    try {
        std::vector<IdentityRowWrite> writes;
        // The link goes first because it names both the profile and the connection, the reverse of
        // the order in which they were stored.
        writes.push_back(ProfileConnectionRegistry::removeWrite(binding.profileId, binding.connectionId));
        writes.push_back(ProfileRegistry::removeWrite(profile.id));
        // A connection that existed before this call gets its former contents back. Deleting it
        // would lose data that the first run did not create.
        if (earlier.connection) {
            IdentityRowWrite restore = co_await services.connections.prepareUpsert(*earlier.connection);
            writes.push_back(std::move(restore));
        } else {
            writes.push_back(ConnectionRegistry::removeWrite(connection.id));
        }
        co_await writeTogether(services.database, std::move(writes));
    } catch (...) {
        persistenceLog().error(QStringLiteral("First-run relational compensation failed"),
                               errorText(std::current_exception()));
    }
    try {
        co_await services.storage.clearProfileLastUsed(profile.id);
    } catch (...) {
        persistenceLog().error(QStringLiteral("First-run recency compensation failed"),
                               errorText(std::current_exception()));
    }
    try {
        if (earlier.activeProfileId)
            co_await services.storage.setActiveProfileId(*earlier.activeProfileId);
        else
            co_await services.storage.clearActiveProfileId();
    } catch (...) {
        persistenceLog().error(QStringLiteral("First-run active marker compensation failed"),
                               errorText(std::current_exception()));
    }
    // Comes last so that the provider reads the rows and the active marker after they have been
    // put back.
    try {
        if (services.reloadProfiles)
            co_await services.reloadProfiles();
    } catch (...) {
        persistenceLog().error(QStringLiteral("First-run active profile reload failed"),
                               errorText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<void> persistAndBindConnection(const ConnectionPersistence &services, ProfileConnection binding,
                                           JellyfinConnection connection, std::optional<LocalProfile> firstRunProfile)
{
    // Has to be read before the writes: the upsert below may replace a stored connection with the
    // same id, and activation may change the active profile.
    EarlierState earlier;
    earlier.activeProfileId = services.storage.getActiveProfileId();
    earlier.connection = co_await services.connections.get(connection.id);

    // The order is profile, connection, link, so both ends of the link are written before it.
    std::vector<IdentityRowWrite> writes;
    if (firstRunProfile)
        writes.push_back(ProfileRegistry::upsertWrite(Profile(*firstRunProfile)));
    // Preparing an upsert may wait, while the writes themselves are plain calls inside the
    // transaction. The waiting is therefore done beforehand.
    IdentityRowWrite connectionWrite = co_await services.connections.prepareUpsert(Connection(connection));
    IdentityRowWrite linkWrite = co_await services.links.prepareUpsert(binding);
    writes.push_back(std::move(connectionWrite));
    writes.push_back(std::move(linkWrite));
    // An error here leaves the function directly. The compensation further down covers only
    // failures that come after this transaction.
    co_await writeTogether(services.database, std::move(writes));
    persistenceLog().debug(QStringLiteral("Stored connection ") + connection.kindId() + QLatin1Char('/') + connection.id
                           + QStringLiteral(" for ") + binding.profileId);
    // For an existing profile the work ends here; activation and its undo belong to the first run.
    if (!firstRunProfile)
        co_return;

    std::exception_ptr failure;
    try {
        bool activated = false;
        // A missing callback leaves `activated` false, so it counts as a failed activation just
        // like a callback that answers false.
        if (services.activate)
            activated = co_await services.activate(Profile(*firstRunProfile));
        if (!activated)
            throw StateError(QStringLiteral("The first-run profile could not be activated"));
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the error is kept and the
        // compensation is awaited after the block.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    co_await compensateFailedActivation(services, binding, connection, *firstRunProfile, earlier);
    std::rethrow_exception(failure);
}

QCoro::Task<ConnectionPersistence> connectionPersistenceOf(AppContext &context)
{
    const std::shared_ptr<StorageService> storage = co_await context.preferences().storage();
    // The two callbacks below hold plain pointers taken from the context, so the result must not
    // be used once the context is gone.
    IdentityMutations *mutations = &context.identityMutations();
    ActiveProfileProvider *provider = &context.activeProfileProvider();
    co_return ConnectionPersistence{
            .database = context.database(),
            .profiles = context.profileRegistry(),
            .connections = context.connectionRegistry(),
            .links = context.profileConnectionRegistry(),
            .storage = *storage,
            .activate = [mutations](Profile profile) { return mutations->activate(std::move(profile)); },
            .reloadProfiles = [provider] { return provider->reloadFromStorage(); },
    };
}

QCoro::Task<void> persistAndBindConnection(AppContext &context, ProfileConnection binding,
                                           JellyfinConnection connection, std::optional<LocalProfile> firstRunProfile)
{
    // Kept as a local because the overload called below takes it by reference and uses it across
    // its waits.
    const ConnectionPersistence services = co_await connectionPersistenceOf(context);
    co_await persistAndBindConnection(services, std::move(binding), std::move(connection), std::move(firstRunProfile));
}

} // namespace zorvan
