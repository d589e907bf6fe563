/*
 * Gathers what the context holds for registering a Plex account by token and hands it to the
 * overload that does the work.
 */
#include "app/composition/context/plex_account_registration.h"

#include "app/composition/context/app_context.h"
#include "app/services/startup/storage_service.h"

namespace zorvan {

QCoro::Task<PlexAccountRegistration> registerPlexAccountFromToken(AppContext &context, QString token)
{
    // Kept in a local because the call below takes *storage, so the service must stay owned until
    // that await ends.
    const std::shared_ptr<StorageService> storage = co_await context.preferences().storage();
    PlexAccountClients *clients = &context.plexAccountClients();
    PlexAuthServiceMaker makeClient = [clients] { return clients->create(); };
    co_return co_await registerPlexAccountFromToken(context.connectionRegistry(), context.plexHomeService(),
                                                    context.profileConnectionRegistry(), *storage,
                                                    std::move(makeClient), std::move(token));
}

} // namespace zorvan
