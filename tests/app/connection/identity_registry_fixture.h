#pragma once

#include "app/composition/context/app_context.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvan::test {

// The context's vault, counting the reveals a registry asks of it (one per
// link token, one per connection configuration).
class CountingVault : public TokenVault
{
public:
    explicit CountingVault(TokenVault &inner) : m_inner(inner) {}
    bool holdsProtectedForm(const QString &text) const override { return m_inner.holdsProtectedForm(text); }
    QCoro::Task<QString> protect(QString text) override { return m_inner.protect(std::move(text)); }
    QCoro::Task<std::optional<QString>> reveal(QString text) override
    {
        ++reveals;
        return m_inner.reveal(std::move(text));
    }
    QCoro::Task<Json> protectConnectionConfig(QString kind, Json config) override
    {
        return m_inner.protectConnectionConfig(std::move(kind), std::move(config));
    }
    QCoro::Task<RevealedConnectionConfig> revealConnectionConfig(QString kind, Json config) override
    {
        ++reveals;
        return m_inner.revealConnectionConfig(std::move(kind), std::move(config));
    }

    int reveals = 0;

private:
    TokenVault &m_inner;
};

// A context over a fresh data folder with its database open: the identity
// registries as the application has them, over a temporary database.
class IdentityRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLoggerLevel(true); // the registries' debug lines are looked at
        MemoryLogOutput::clearLogs();
        runTask(context->openDatabase(false));
    }
    void TearDown() override
    {
        runTask(context->database().close());
        LogRedactionManager::clearTrackedValues();
    }

    AppDatabase &database() { return context->database(); }
    ConnectionRegistry &connections() { return context->connectionRegistry(); }
    ProfileRegistry &profiles() { return context->profileRegistry(); }
    ProfileConnectionRegistry &links() { return context->profileConnectionRegistry(); }
    CredentialVault &vault() { return context->credentialVault(); }
    // How a second registry over the same database reaches it.
    AppDatabaseAccess databaseAccess()
    {
        return [this]() -> AppDatabase & { return context->database(); };
    }

    void exec(const std::string &sql, std::vector<db::SqlValue> params = {})
    {
        runTask(database().run([sql, params](db::Connection &c) { c.execute(sql, params); }));
    }
    QString text(const std::string &sql)
    {
        return runTask(database().run([sql](db::Connection &c) {
            const db::SqlValue value = c.scalar(sql);
            return db::isSqlNull(value) ? QString() : db::sqlValueToString(value);
        }));
    }
    qint64 number(const std::string &sql)
    {
        return runTask(database().run([sql](db::Connection &c) { return c.scalarInt(sql); }));
    }
    // Counts the committed writes of a table from now on.
    std::shared_ptr<int> countChanges(const QString &table)
    {
        drainEvents(20); // notices of earlier writes are not counted
        auto count = std::make_shared<int>(0);
        m_changeCounters.push_back(database().tableChanges().listenTo(table, [count] { ++*count; }));
        return count;
    }
    static bool logged(const QString &message)
    {
        const auto logs = MemoryLogOutput::getLogs();
        return std::any_of(logs.begin(), logs.end(), [&](const LogEntry &e) { return e.message == message; });
    }

    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
    TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());

private:
    std::vector<NotifierSubscription> m_changeCounters;
};

} // namespace zorvan::test
