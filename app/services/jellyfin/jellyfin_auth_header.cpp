/*
 * Builds the MediaBrowser authorization value and checks device ids before they are used in it.
 * Client, device, version and token texts are stripped of control characters and trimmed, then
 * percent-encoded and put in quotes, so a quote inside a value cannot end it early.
 * requireJellyfinDeviceId refuses an unsuitable id instead of cleaning it.
 */
#include "app/services/jellyfin/jellyfin_auth_header.h"

#include "app/utils/device_identity.h"
#include "app/utils/errors.h"
#include "app/utils/http/url_utils.h"

#include <QStringList>

#ifndef ZORVAN_VERSION_TEXT
// Lets the code compile without a build-defined version; jellyfinClientVersion then returns "1.0".
#define ZORVAN_VERSION_TEXT ""
#endif

namespace zorvan {

namespace {

bool isControl(char16_t c)
{
    return c <= 0x1f || (c >= 0x7f && c <= 0x9f);
}

QString quoted(const char *name, const QString &value)
{
    // A device called Living Room gives Device="Living%20Room".
    return QString::fromLatin1(name) + QStringLiteral("=\"") + QString::fromLatin1(encodeUriComponent(value))
            + QLatin1Char('"');
}

} // namespace

QString jellyfinMeaningful(const QString &text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    // Controls are removed before trimming, so a space behind one is trimmed too: U+0001, space,
    // "TV" becomes "TV".
    for (const QChar c : text) {
        if (!isControl(c.unicode()))
            cleaned.append(c);
    }
    return cleaned.trimmed();
}

QString buildJellyfinAuthHeader(const QString &version, const QString &deviceId, const QString &deviceName,
                                const std::optional<QString> &accessToken)
{
    QString client = jellyfinMeaningful(QString::fromUtf16(kJellyfinClientName));
    if (client.isEmpty())
        client = QString::fromUtf16(kJellyfinClientName);
    const QString device = jellyfinMeaningful(deviceName);
    const QString id = jellyfinMeaningful(deviceId);
    const QString cleanVersion = jellyfinMeaningful(version);
    const QString token = jellyfinMeaningful(accessToken.value_or(QString()));

    QStringList parameters;
    parameters << quoted("Client", client);
    parameters << quoted("Device", device.isEmpty() ? client : device);
    if (!id.isEmpty())
        parameters << quoted("DeviceId", id);
    parameters << quoted("Version", cleanVersion.isEmpty() ? QStringLiteral("1.0") : cleanVersion);
    if (!token.isEmpty())
        parameters << quoted("Token", token);
    return QStringLiteral("MediaBrowser ") + parameters.join(QStringLiteral(", "));
}

QString requireJellyfinDeviceId(const QString &deviceId)
{
    const std::optional<QString> sanitized = sanitizeHeaderValue(deviceId);
    // Comparing with the sanitised text refuses an id that would otherwise be sent in altered
    // form, under which a server would see a different device.
    if (!sanitized || *sanitized != deviceId || deviceId.contains(QLatin1Char('"')))
        throw ArgumentError(QStringLiteral("must be a non-empty HTTP-safe value"), QStringLiteral("deviceId"),
                            deviceId);
    return deviceId;
}

QString jellyfinClientVersion()
{
    const QString version = QString::fromLatin1(ZORVAN_VERSION_TEXT).trimmed();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

} // namespace zorvan
