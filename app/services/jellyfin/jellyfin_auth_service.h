#pragma once

#include "app/connection/jellyfin_connection.h"
#include "app/services/jellyfin/jellyfin_endpoint_discovery.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/http/streamed_http_client.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

struct JellyfinQuickConnectInitiation
{
    QString code; // shown to the user
    QString secret; // names the pending request
};

// Signs one user in to one Jellyfin or Emby server, by password or (Jellyfin
// only) Quick Connect, and fronts the endpoint race of the add-server screen.
// One service per sign-in attempt; every request runs on its own short-lived
// HTTP client with an 8 second time-out. Failures meant for the user carry
// the translated text; nothing is stored here. UI thread only.
class JellyfinConnectionAuthService
{
public:
    struct Options
    {
        MediaBrowserDialect dialect = MediaBrowserDialect::jellyfin;
        // The application version; "1.0" when blank.
        QString version;
        // The device identity's name; "Zorvan" when blank.
        QString deviceName;
        // Makes the transport of each request; the platform's when empty.
        std::function<std::shared_ptr<HttpStreamClient>()> makeTransport;
    };

    JellyfinConnectionAuthService(Options options, const i18n::Translations &texts);

    MediaBrowserDialect dialect() const { return m_options.dialect; }

    // The discovery's race without an expected server or preferred URL.
    QCoro::Task<JellyfinEndpointRaceResult>
    raceEndpoints(QStringList candidates, QList<QStringList> baseUrlValidationGroups, QStringList baseUrlsToPersist);
    // False for Emby (nothing sent) and on any failure or unexpected answer.
    QCoro::Task<bool> isQuickConnectEnabled(QString baseUrl);
    QCoro::Task<JellyfinQuickConnectInitiation> initiateQuickConnect(QString baseUrl, QString deviceId);
    // Polls until the request is approved, then exchanges the secret for a
    // session; none when it expired (300 s), was withdrawn (404) or `stop` was
    // aborted or is gone (which also ends a wait between two polls).
    QCoro::Task<std::optional<JellyfinConnection>> authenticateByQuickConnect(QString baseUrl, QStringList baseUrls,
                                                                              QString deviceId, QString secret,
                                                                              JellyfinServerInfo serverInfo,
                                                                              QPointer<const AbortController> stop);
    QCoro::Task<JellyfinConnection> authenticateByName(QString baseUrl, QStringList baseUrls, QString deviceId,
                                                       QString password, JellyfinServerInfo serverInfo,
                                                       QString userName);

    static constexpr qint64 requestTimeoutMs = 8'000;
    static constexpr qint64 quickConnectWindowMs = 300'000;

private:
    QString authorization(const QString &deviceId) const;
    void requireQuickConnect() const;

    Options m_options;
    const i18n::Translations *m_texts;
    JellyfinEndpointDiscovery m_discovery;
};

} // namespace zorvan
