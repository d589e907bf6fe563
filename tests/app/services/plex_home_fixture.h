/*
 * Tests get a full application context wired to a fake Plex account server, a temporary data
 * folder and a clock they move themselves. Construction points the context at the fake's hosts and
 * TLS settings, opens the database, and then takes the two registries that tests store accounts
 * and links through. Teardown runs the other way: pending work drains, the preferences are flushed
 * and the database is closed before the members go.
 */
#pragma once

#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/clock.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_plex_account_server.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvan::test {

// A context over a fresh data folder with its database open and the Plex
// account API faked on 127.0.0.1. Time is a ManualClock the test drives.
class PlexHomeFixture : public ::testing::Test
{
protected:
    PlexHomeFixture()
    {
        AppContextOptions options;
        options.plexAccount =
                PlexAccountClientOptions{.hosts = account.hosts(), .ssl = account.clientSslConfiguration()};
        context = std::make_unique<AppContext>(root.paths(), std::move(options));
        runTask(context->openDatabase(false));
        connections = &context->connectionRegistry();
        links = &context->profileConnectionRegistry();
    }
    // Events are drained before the flush so that late writes are included, and again after the
    // close for whatever it queued. The redaction values are shared by the whole process, so they
    // are cleared for the next test.
    ~PlexHomeFixture() override
    {
        drainEvents(20);
        if (auto store = context->preferences().openedStore())
            runTask(store->flush());
        runTask(context->database().close());
        drainEvents(20);
        LogRedactionManager::clearTrackedValues();
    }

    std::shared_ptr<StorageService> storage() { return runTask(context->preferences().storage()); }

    // A Plex account connection with `token` and the given stored servers.
    static PlexAccountConnection plexAccount(const QString &id, const QString &token,
                                             const QList<PlexServer> &servers = {})
    {
        PlexAccountConnection account;
        account.id = id;
        account.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
        account.accountToken = token;
        account.clientIdentifier = QStringLiteral("client-1");
        account.accountLabel = QStringLiteral("label of ") + id;
        account.servers = servers;
        return account;
    }
    void store(const PlexAccountConnection &account) { runTask(connections->upsert(Connection(account))); }

    // Members are destroyed in reverse order: the context goes first, while the fake server, the
    // folder and the clock it was built over still exist.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    TempDataRoot root;
    FakePlexAccountServer account;
    std::unique_ptr<AppContext> context;
    // Owned by the context and set once its database is open.
    ConnectionRegistry *connections = nullptr;
    ProfileConnectionRegistry *links = nullptr;
};

} // namespace zorvan::test
