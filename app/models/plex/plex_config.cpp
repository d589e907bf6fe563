#include "app/models/plex/plex_config.h"

#include <QCoreApplication>

namespace zorvan {

QString applicationVersionText()
{
    return QCoreApplication::applicationVersion();
}

QCoro::Task<PlexConfig> PlexConfig::create(DeviceIdentityService &identity, QString baseUrl, QString clientIdentifier,
                                           std::optional<QString> languageCode, QString token)
{
    const DeviceIdentity resolved = co_await identity.resolve();
    co_return fromIdentity(resolved, std::move(baseUrl), std::move(clientIdentifier), std::move(languageCode),
                           std::move(token));
}

PlexConfig PlexConfig::fromIdentity(const DeviceIdentity &identity, QString baseUrl, QString clientIdentifier,
                                    std::optional<QString> languageCode, QString token)
{
    PlexConfig config;
    config.baseUrl = std::move(baseUrl);
    config.token = std::move(token);
    config.clientIdentifier = std::move(clientIdentifier);
    config.version = applicationVersionText();
    config.platform = identity.platform;
    config.device = sanitizeHeaderValue(identity.device);
    config.deviceName = sanitizeHeaderValue(identity.deviceName);
    config.languageCode = std::move(languageCode);
    return config;
}

PlexConfig PlexConfig::copyWith(const Changes &changes) const
{
    PlexConfig copy = *this;
    if (changes.baseUrl)
        copy.baseUrl = *changes.baseUrl;
    if (changes.languageCode)
        copy.languageCode = *changes.languageCode;
    if (changes.token)
        copy.token = *changes.token;
    return copy;
}

PlexHeaderList PlexConfig::headers() const
{
    PlexHeaderList out{
            {QStringLiteral("X-Plex-Client-Identifier"), clientIdentifier},
            {QStringLiteral("X-Plex-Product"), product},
            {QStringLiteral("X-Plex-Version"), version},
            {QStringLiteral("X-Plex-Platform"), platform},
            {QStringLiteral("X-Plex-Client-Profile-Name"), QStringLiteral("Generic")},
    };
    if (device)
        out.append({QStringLiteral("X-Plex-Device"), *device});
    if (deviceName)
        out.append({QStringLiteral("X-Plex-Device-Name"), *deviceName});
    out.append({QStringLiteral("Accept"), QStringLiteral("application/json")});
    out.append({QStringLiteral("Accept-Charset"), QStringLiteral("utf-8")});
    const QString language = languageCode.value_or(QString()).trimmed();
    if (!language.isEmpty()) {
        out.append({QStringLiteral("Accept-Language"), language});
        out.append({QStringLiteral("X-Plex-Language"), language});
    }
    out.append({QStringLiteral("X-Plex-Token"), token});
    return out;
}

} // namespace zorvan
