/*
 * Converts a Plex account connection to and from the JSON config kept for it, and builds the text
 * it is shown by. Writing puts the members under fixed keys and reading takes the same keys back,
 * so a key renamed on one side must be renamed on the other. Reading is strict about the three
 * texts but lenient about the profile and the servers, which fall away when they have the wrong
 * shape.
 */
#include "app/connection/plex_account_connection.h"

#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"

namespace zorvan {

namespace {

// The text under `key`: `fallback` when missing, TypeError when not a text.
QString textMember(const Json &json, const char *key, const QString &fallback = QString())
{
    const auto it = json.find(key);
    if (it == json.end())
        return fallback;
    // Only a missing key takes the fallback: a key that holds null or a number is present and
    // raises the error.
    if (!it->is_string())
        throw TypeError(QStringLiteral("Plex account config: \"%1\" is not a text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// The stored Home user and servers are read by their own readers, which read
// decoded bodies; the stored JSON is handed to them as one.
JsonValue decoded(const Json &json)
{
    return DecodedJson::parse(QByteArray::fromStdString(json.dump()));
}

} // namespace

QString PlexAccountConnection::displayName() const
{
    // An empty title counts as no title, so the text does not start with a bare separator. Title
    // "Ann" and label "Plex" give "Ann · Plex"; without the title it is just "Plex".
    if (activeProfile && !activeProfile->title.isEmpty())
        return activeProfile->title + QStringLiteral(" \u00b7 ") + accountLabel;
    return accountLabel;
}

PlexAccountConnection PlexAccountConnection::copyWith(QList<PlexServer> newServers) const
{
    PlexAccountConnection copy = *this;
    copy.servers = std::move(newServers);
    return copy;
}

Json PlexAccountConnection::toConfigJson() const
{
    Json list = Json::array();
    for (const PlexServer &server : servers)
        list.push_back(server.toJson());
    Json json = Json::object();
    json["accountToken"] = accountToken.toStdString();
    json["clientIdentifier"] = clientIdentifier.toStdString();
    json["accountLabel"] = accountLabel.toStdString();
    // Null stands for no profile; `fromConfigJson` accepts only an object here, so null comes back
    // as none.
    json["activeProfile"] = activeProfile ? activeProfile->toJson() : Json(nullptr);
    json["servers"] = std::move(list);
    return json;
}

PlexAccountConnection PlexAccountConnection::fromConfigJson(const QString &id, const QDateTime &createdAt,
                                                            const std::optional<QDateTime> &lastAuthenticatedAt,
                                                            const Json &json)
{
    if (!json.is_object())
        throw TypeError(QStringLiteral("Plex account config is not an object"));
    // The members not named here, the profile and the servers, start empty and are filled below
    // only from values of the right shape.
    PlexAccountConnection connection{.id = id,
                                     .createdAt = createdAt,
                                     .lastAuthenticatedAt = lastAuthenticatedAt,
                                     .accountToken = textMember(json, "accountToken"),
                                     .clientIdentifier = textMember(json, "clientIdentifier"),
                                     .accountLabel = textMember(json, "accountLabel", QStringLiteral("Plex"))};
    if (const auto it = json.find("activeProfile"); it != json.end() && it->is_object())
        connection.activeProfile = PlexHomeUser::fromJson(decoded(*it));
    if (const auto it = json.find("servers"); it != json.end() && it->is_array()) {
        connection.servers.reserve(qsizetype(it->size()));
        decoded(*it).forEachElement([&connection](const JsonValue &server) {
            if (server.isObject())
                connection.servers.append(PlexServer::fromJson(server));
        });
    }
    return connection;
}

} // namespace zorvan
