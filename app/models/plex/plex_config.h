#pragma once

#include "app/utils/device_identity.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace zorvan {

// Request headers in the order they are sent.
using PlexHeaderList = QList<std::pair<QString, QString>>;

// The request settings of one Plex server client: endpoint, token, the
// installation's identity and the display language. A plain value.
struct PlexConfig
{
    QString baseUrl;
    QString token; // may be empty, always sent
    QString clientIdentifier;
    QString product = QStringLiteral("Zorvan");
    QString version;
    QString platform;
    std::optional<QString> device;
    std::optional<QString> deviceName;
    std::optional<QString> languageCode;

    // The identity fields from the device identity (device and name sanitised
    // for headers), the version from the application's own.
    static QCoro::Task<PlexConfig> create(DeviceIdentityService &identity, QString baseUrl, QString clientIdentifier,
                                          std::optional<QString> languageCode, QString token);
    static PlexConfig fromIdentity(const DeviceIdentity &identity, QString baseUrl, QString clientIdentifier,
                                   std::optional<QString> languageCode, QString token);

    // A field not given keeps its value, so a language code cannot be cleared here.
    struct Changes
    {
        std::optional<QString> baseUrl;
        std::optional<QString> languageCode;
        std::optional<QString> token;
    };
    PlexConfig copyWith(const Changes &changes = {}) const;

    // The header set of every request to the server, built from the fields.
    PlexHeaderList headers() const;

    friend bool operator==(const PlexConfig &, const PlexConfig &) = default;
};

// The application's version text.
QString applicationVersionText();

} // namespace zorvan
