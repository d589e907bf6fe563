#pragma once

#include "app/media/media_backend.h"
#include "app/media/media_browser_dialect.h"
#include "app/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// The fields of a Jellyfin or Emby connection, each named by the caller.
struct JellyfinConnectionFields
{
    QString id; // "<server machine id>/<user id>": the user scope
    QDateTime createdAt;
    std::optional<QDateTime> lastAuthenticatedAt;
    MediaBrowserDialect dialect = MediaBrowserDialect::jellyfin;
    QString baseUrl;
    QStringList baseUrls;
    QString serverName;
    QString serverMachineId;
    QString userId;
    QString userName;
    QString accessToken;
    QString deviceId;
    bool isAdministrator = false;
    std::optional<QString> primaryImageTag;

    friend bool operator==(const JellyfinConnectionFields &, const JellyfinConnectionFields &) = default;
};

// What `copyWith` replaces; an absent field is kept.
struct JellyfinConnectionChanges
{
    std::optional<QString> baseUrl;
    std::optional<QStringList> baseUrls;
    std::optional<QString> serverName;
    std::optional<bool> isAdministrator;
    std::optional<QString> primaryImageTag;
    bool clearPrimaryImageTag = false;
};

// One user on one Jellyfin or Emby server. Built from fields, the base URLs
// are canonical: `baseUrl` first in `baseUrls` (when not empty), no repeats,
// no empty entries. Tokens are plain in memory; the connection registry
// protects them in the table.
struct JellyfinConnection : JellyfinConnectionFields
{
    JellyfinConnection() = default;
    explicit JellyfinConnection(JellyfinConnectionFields fields);

    // "<server machine id>/<user id>".
    static QString connectionId(const QString &serverMachineId, const QString &userId);

    MediaBackend backend() const { return backendOf(dialect); }
    // "jellyfin" or "emby": the `kind` column.
    QString kindId() const { return mediaBackendId(backend()); }
    QString displayLabel() const { return serverName; }
    // The text of the row's display-name column: "<userName> · <serverName>".
    QString displayName() const { return userName + QStringLiteral(" \u00b7 ") + serverName; }

    const JellyfinConnectionFields &fields() const { return *this; }
    JellyfinConnection copyWith(const JellyfinConnectionChanges &changes) const;

    // {"baseUrl", "baseUrls", "serverName", "serverMachineId", "userId",
    // "userName", "accessToken", "deviceId", "isAdministrator",
    // "primaryImageTag"} with the plain token.
    Json toConfigJson() const;
    // A connection from a config whose token is already revealed. Missing
    // texts read empty ("serverName" the dialect's product name), a missing
    // flag false; a value of the wrong type raises TypeError naming the key.
    static JellyfinConnection fromConfigJson(const QString &id, const QDateTime &createdAt,
                                             const std::optional<QDateTime> &lastAuthenticatedAt, const Json &json,
                                             MediaBrowserDialect dialect);

    // None for null; otherwise the value's text form trimmed, none when empty.
    static std::optional<QString> normalizePrimaryImageTag(const Json &value);
    // "PrimaryImageTag" of a user object, normalised.
    static std::optional<QString> readPrimaryImageTag(const Json &user);

    friend bool operator==(const JellyfinConnection &, const JellyfinConnection &) = default;
};

// `baseUrl` canonical and the list built from it and `baseUrls`: the canonical
// `baseUrl` first when not empty, then each canonical entry not seen yet.
QStringList canonicalBaseUrlList(const QString &baseUrl, const QStringList &baseUrls);

} // namespace zorvan
