/*
 * Sets up an AppContext on a temporary data root for tests that need stored profiles, connections
 * and the links between them. The constructor opens the database, so the helpers can write at once
 * through the context's registries, and runTask() finishes each write before the helper returns. A
 * profile, its linked connection and the saved active id are written by separate helpers, and none
 * of these calls the provider.
 */
#pragma once

#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/profiles/profile_registry.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/fake_jellyfin_server.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvan::test {

// A context over a fresh data folder with its database open, and shorthands
// for storing identities.
class IdentityFixture : public ::testing::Test
{
protected:
    // The computer name is a fixed text, so results do not depend on the machine that runs the
    // tests.
    IdentityFixture()
        : m_context(std::make_unique<AppContext>(
                m_root.paths(), AppContextOptions{.computerNameReader = [] { return QString("Den PC"); }}))
    {
        runTask(m_context->openDatabase(false));
    }
    // Clients and the vault register tokens and addresses with the process-wide redaction.
    void TearDown() override { LogRedactionManager::clearTrackedValues(); }

    AppContext &context() { return *m_context; }
    ActiveProfileProvider &provider() { return m_context->activeProfileProvider(); }
    std::shared_ptr<StorageService> storage() { return runTask(m_context->preferences().storage()); }

    static QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

    // The display name is the id without its first six characters: local-ann gives ann, and an id
    // of six characters or fewer gives an empty name. Every profile made here gets the same
    // creation time, so pass a sort order where the order matters.
    LocalProfile addLocalProfile(const QString &id, std::optional<QDateTime> lastUsedAt = std::nullopt,
                                 qint64 sortOrder = 0)
    {
        LocalProfile profile{.id = id, .displayName = id.mid(6), .sortOrder = sortOrder, .createdAt = at(1'000)};
        profile.lastUsedAt = lastUsedAt;
        runTask(m_context->profileRegistry().upsert(Profile(profile)));
        return profile;
    }

    // The user is fixed, so the connection id varies with serverId alone; two connections made for
    // one server share an id even if their addresses differ.
    static JellyfinConnection jellyfinConnection(const QString &serverId, const QString &baseUrl,
                                                 QDateTime createdAt = at(1'700'000'000),
                                                 std::optional<QString> imageTag = std::nullopt)
    {
        JellyfinConnectionFields fields;
        fields.id = JellyfinConnection::connectionId(serverId, QStringLiteral("user-1"));
        fields.createdAt = std::move(createdAt);
        fields.baseUrl = baseUrl;
        fields.baseUrls = {baseUrl};
        fields.serverName = serverId;
        fields.serverMachineId = serverId;
        fields.userId = QStringLiteral("user-1");
        fields.userName = QStringLiteral("alice");
        fields.accessToken = QStringLiteral("tok-1");
        fields.deviceId = QStringLiteral("dev-1");
        fields.primaryImageTag = std::move(imageTag);
        return JellyfinConnection(fields);
    }
    static JellyfinConnection connectionTo(const FakeJellyfinServer &server)
    {
        return jellyfinConnection(server.options().serverId, server.baseUrl());
    }

    void storeConnection(const Connection &connection) { runTask(m_context->connectionRegistry().upsert(connection)); }
    // The connection is stored before the row that names it by id. Without a userToken the link
    // holds none, and then hasToken() is false.
    void link(const QString &profileId, const Connection &connection, std::optional<QString> userToken = std::nullopt,
              QString userIdentifier = {})
    {
        storeConnection(connection);
        const ProfileConnection row{.profileId = profileId,
                                    .connectionId = connection.id(),
                                    .userToken = std::move(userToken),
                                    .userIdentifier = std::move(userIdentifier)};
        runTask(m_context->profileConnectionRegistry().upsert(row));
    }
    void storeActiveId(const QString &profileId) { runTask(storage()->setActiveProfileId(profileId)); }

private:
    // Must stay above m_context: it is built first because the context takes its paths, and it is
    // destroyed last, after the context is gone.
    TempDataRoot m_root;
    std::unique_ptr<AppContext> m_context;
};

} // namespace zorvan::test
