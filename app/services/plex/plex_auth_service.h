#pragma once

#include "app/models/plex/plex_account_models.h"
#include "app/models/plex/plex_server.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/device_identity.h"
#include "app/utils/errors.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/http/plex_hosts.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n
class PreferenceServices;
class StorageService;
class HttpClientRegistry;

// Every server entry of an account's resources answer was malformed.
class ServerParsingException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(ServerParsingException)
};

struct PlexAuthServiceOptions
{
    PlexHosts hosts = PlexHosts::published();
    // The client the requests travel over; a new platform client when none.
    std::shared_ptr<HttpStreamClient> client;
};

// The client of the Plex account services: PIN sign-in, the signed-in user
// and their language profile, the account's servers, Plex Home users and the
// switch to a Home user. Each user of the service creates its own and
// disposes it when done. UI thread only.
class PlexAuthService
{
public:
    // Who this installation says it is.
    struct Identity
    {
        QString clientIdentifier;
        QString version;
        QString platformVersion;
        QString platform;
        std::optional<QString> deviceName;
    };

    PlexAuthService(Identity identity, const i18n::Translations &texts, PlexAuthServiceOptions options = {});
    ~PlexAuthService();
    PlexAuthService(const PlexAuthService &) = delete;
    PlexAuthService &operator=(const PlexAuthService &) = delete;

    // A ready service: the stored client identifier (made on first use), the
    // application and system versions and the device identity.
    static QCoro::Task<std::unique_ptr<PlexAuthService>> create(StorageService &storage,
                                                                DeviceIdentityService &deviceIdentity,
                                                                const i18n::Translations &texts,
                                                                PlexAuthServiceOptions options = {});

    // The new PIN's answer (at least "id" and "code").
    QCoro::Task<JsonValue> createPin();
    // The sign-in page where the user confirms the PIN code.
    QString getAuthUrl(const QString &pinCode) const;
    // The PIN's token, none while unclaimed. MediaServerAuthException when the
    // check is rejected, MediaServerPinExpiredException when the PIN is gone.
    QCoro::Task<std::optional<QString>> checkPin(qint64 pinId);
    // Checks the PIN with backoff for up to 120 s; none on time-out or once
    // `stop` is aborted or gone, which also ends a wait between two checks.
    // Unreachable servers count as "not yet".
    QCoro::Task<std::optional<QString>> pollPinUntilClaimed(qint64 pinId, QPointer<const AbortController> stop);
    QCoro::Task<JsonValue> getUserInfo(QString token);
    QCoro::Task<PlexUserProfile> getUserProfile(QString token);
    // The account's servers; malformed entries are dropped unless all are.
    QCoro::Task<QList<PlexServer>> fetchServers(QString token);
    QCoro::Task<PlexHome> getHomeUsers(QString token);
    // The Home user's token. A wrong PIN is an HTTP 403 MediaServerHttpException.
    QCoro::Task<QString> switchToUser(QString userUuid, QString token, std::optional<QString> pin = std::nullopt);
    void dispose();

    const Identity &identity() const { return m_identity; }

private:
    QMap<QString, QString> commonHeaders(const std::optional<QString> &token) const;
    QCoro::Task<MediaServerResponse> getClientsApi(QString path, QMap<QString, QString> headers);

    Identity m_identity;
    const i18n::Translations *m_texts;
    PlexHosts m_hosts;
    MediaServerHttpClient m_http;
};

// The Home users of the account, through a service made for the call.
QCoro::Task<QList<PlexHomeUser>> fetchPlexHomeUsers(StorageService &storage, DeviceIdentityService &deviceIdentity,
                                                    const i18n::Translations &texts, QString token,
                                                    PlexAuthServiceOptions options = {});

// Where a context's Plex account clients go and whom they trust.
struct PlexAccountClientOptions
{
    PlexHosts hosts = PlexHosts::published();
    // The certificates trusted; the system's when none (tests trust their own CA).
    std::optional<QSslConfiguration> ssl;
    // The registry each client's platform client joins (none: no exit drain reaches them).
    HttpClientRegistry *httpClients = nullptr;
};

// The maker of a context's Plex account clients: each is created over the
// stored client identifier, the device identity, the texts of the current
// locale, the context's hosts and an HTTP client of its own.
class PlexAccountClients
{
public:
    PlexAccountClients(PreferenceServices &preferences, DeviceIdentityService &deviceIdentity,
                       const i18n::LocaleSettings &locale, PlexAccountClientOptions options = {});
    ~PlexAccountClients();
    PlexAccountClients(const PlexAccountClients &) = delete;
    PlexAccountClients &operator=(const PlexAccountClients &) = delete;

    // Both fail with a StateError, touching nothing of the context, when the
    // clients go while they wait.
    QCoro::Task<std::unique_ptr<PlexAuthService>> create();
    // fetchPlexHomeUsers over a client made for the call.
    QCoro::Task<QList<PlexHomeUser>> fetchHomeUsers(QString token);
    // The hosts and trust every account client is made with.
    const PlexAccountClientOptions &options() const { return m_options; }

private:
    PreferenceServices *m_preferences;
    DeviceIdentityService *m_deviceIdentity;
    PlexAuthServiceOptions serviceOptions() const;

    const i18n::LocaleSettings *m_locale;
    PlexAccountClientOptions m_options;
    LifeGuard m_life;
};

// The "authToken" of a switch answer; FormatException when it is not a non-empty text.
QString parsePlexSwitchAuthToken(const JsonValue &body);

} // namespace zorvan
