#pragma once

#include "app/database/app_database.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/servers/api_cache.h"
#include "app/utils/json.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/fake_jellyfin_server.h"
#include "tests/support/media_items.h"

#include <QUrlQuery>

#include <memory>

namespace zorvan::test {

// A response cache over a database in memory.
class InMemoryResponseCache : public ApiCache
{
public:
    InMemoryResponseCache() : ApiCache(std::make_shared<AppDatabase>(QStringLiteral(":memory:"))) {}
};

// The decoded value of a query parameter of a recorded request.
inline QString param(const RecordedRequest &request, const char *name)
{
    return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// The query parameters' names in the order sent.
inline QStringList namesOf(const RecordedRequest &request)
{
    QStringList names;
    for (const auto &[name, value] : request.query.queryItems())
        names.append(name);
    return names;
}

// A client of the signed-in user of a loopback Jellyfin or Emby server.
struct JellyfinClientFixture
{
    explicit JellyfinClientFixture(FakeJellyfinServer::Dialect dialect = FakeJellyfinServer::Dialect::jellyfin,
                                   PreferenceServices *preferences = nullptr)
        : server(FakeJellyfinServer::Options{.dialect = dialect})
    {
        const FakeJellyfinServer::Options &o = server.options();
        JellyfinConnectionFields fields;
        fields.id = o.serverId + QLatin1Char('/') + o.userId;
        fields.dialect = dialect == FakeJellyfinServer::Dialect::emby ? MediaBrowserDialect::emby
                                                                      : MediaBrowserDialect::jellyfin;
        fields.baseUrl = server.baseUrl();
        fields.baseUrls = {server.baseUrl()};
        fields.serverName = o.serverName;
        fields.serverMachineId = o.serverId;
        fields.userId = o.userId;
        fields.userName = o.userName;
        fields.accessToken = o.accessToken;
        fields.deviceId = QStringLiteral("dev");
        JellyfinClientEnvironment environment;
        environment.makeTransport = server.transportFactory();
        environment.preferences = preferences;
        environment.cache = [cache = cache] { return cache; };
        client = runTask(JellyfinClient::create(
                JellyfinConnection(fields), [] {}, environment));
    }

    // The token and addresses the client registered for log redaction go with the test.
    ~JellyfinClientFixture() { LogRedactionManager::clearTrackedValues(); }

    const QString &userId() const { return server.options().userId; }
    const QString &token() const { return server.options().accessToken; }

    // The requests the client sent, without the server's own probes.
    QList<RecordedRequest> sent() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : server.requests()) {
            if (r.path != u"/System/Info/Public")
                out.append(r);
        }
        return out;
    }

    static QString bodyText(const RecordedRequest &request) { return QString::fromUtf8(request.body); }
    static QString query(const RecordedRequest &request) { return request.query.toString(QUrl::FullyDecoded); }

    std::shared_ptr<ApiCache> cache = std::make_shared<InMemoryResponseCache>();
    FakeJellyfinServer server;
    std::shared_ptr<JellyfinClient> client;
};

} // namespace zorvan::test
