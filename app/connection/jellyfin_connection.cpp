/*
 * Turns a stored configuration into a Jellyfin or Emby connection record and back. Reading and
 * copyWith both end in the constructor, which brings the addresses into canonical form, so records
 * built either way follow the same address rules. Missing members get defaults, while most members
 * of the wrong type raise a TypeError that ends the reading.
 */
#include "app/connection/jellyfin_connection.h"

#include "app/utils/errors.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/json_utils.h"

#include <QSet>

namespace zorvan {

namespace {

// The message names the key and the expected type but not the value, so an access token of the
// wrong type is not repeated in it.
[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw TypeError(QStringLiteral("Jellyfin connection config: \"%1\" is not %2")
                            .arg(QLatin1String(key), QLatin1String(expected)));
}

std::optional<QString> optionalConfigText(const Json &json, const char *key)
{
    const Json *value = findMember(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "a text");
    return QString::fromStdString(value->get<std::string>());
}

// A missing member reads as an empty text; one of another type still throws.
QString text(const Json &json, const char *key)
{
    return optionalConfigText(json, key).value_or(QString());
}

} // namespace

// The main address comes first and the others follow in their order. Duplicates are found after
// canonicalising, so two spellings of one address count once: main A with the list B, A, B gives
// A, B. Addresses whose canonical form is empty are dropped.
QStringList canonicalBaseUrlList(const QString &baseUrl, const QStringList &baseUrls)
{
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString &raw) {
        const QString url = canonicalizeBaseUrl(raw);
        if (url.isEmpty() || seen.contains(url))
            return;
        seen.insert(url);
        out << url;
    };
    add(baseUrl);
    for (const QString &url : baseUrls)
        add(url);
    return out;
}

JellyfinConnection::JellyfinConnection(JellyfinConnectionFields f) : JellyfinConnectionFields(std::move(f))
{
    // Both lines canonicalise the address as it was given, so the list starts with baseUrl unless
    // that comes out empty.
    baseUrls = canonicalBaseUrlList(baseUrl, baseUrls);
    baseUrl = canonicalizeBaseUrl(baseUrl);
}

// The same user on the same server gets the same id again: server "abc" and user "42" give
// "abc/42".
QString JellyfinConnection::connectionId(const QString &serverMachineId, const QString &userId)
{
    return serverMachineId + QLatin1Char('/') + userId;
}

// Unset changes keep the present value. A new baseUrl alone does not drop the old one: with the
// list A, B and a change to C, the constructor makes it C, A, B.
JellyfinConnection JellyfinConnection::copyWith(const JellyfinConnectionChanges &changes) const
{
    JellyfinConnectionFields next = fields();
    if (changes.baseUrl)
        next.baseUrl = *changes.baseUrl;
    if (changes.baseUrls)
        next.baseUrls = *changes.baseUrls;
    if (changes.serverName)
        next.serverName = *changes.serverName;
    if (changes.isAdministrator)
        next.isAdministrator = *changes.isAdministrator;
    if (changes.primaryImageTag)
        next.primaryImageTag = changes.primaryImageTag;
    // An empty optional above means "no change", so removing the tag takes a flag of its own. It
    // is applied last and wins over a new tag.
    if (changes.clearPrimaryImageTag)
        next.primaryImageTag.reset();
    return JellyfinConnection(std::move(next));
}

// The access token is written plain here; the registry has the vault protect it before storing.
// The id, the times and the dialect are left out, and fromConfigJson takes them as arguments.
Json JellyfinConnection::toConfigJson() const
{
    Json urls = Json::array();
    for (const QString &url : baseUrls)
        urls.push_back(url.toStdString());
    Json json = Json::object();
    json["baseUrl"] = baseUrl.toStdString();
    json["baseUrls"] = std::move(urls);
    json["serverName"] = serverName.toStdString();
    json["serverMachineId"] = serverMachineId.toStdString();
    json["userId"] = userId.toStdString();
    json["userName"] = userName.toStdString();
    json["accessToken"] = accessToken.toStdString();
    json["deviceId"] = deviceId.toStdString();
    json["isAdministrator"] = isAdministrator;
    json["primaryImageTag"] = primaryImageTag ? Json(primaryImageTag->toStdString()) : Json(nullptr);
    return json;
}

JellyfinConnection JellyfinConnection::fromConfigJson(const QString &id, const QDateTime &createdAt,
                                                      const std::optional<QDateTime> &lastAuthenticatedAt,
                                                      const Json &json, MediaBrowserDialect dialect)
{
    if (!json.is_object())
        throw TypeError(QStringLiteral("Jellyfin connection config is not an object"));
    QStringList urls;
    // Lenient, unlike the text members: a value that is not an array is ignored, and entries that
    // are not texts are skipped.
    if (const Json *list = findMember(json, "baseUrls"); list && list->is_array()) {
        for (const Json &url : *list)
            if (url.is_string())
                urls << QString::fromStdString(url.get<std::string>());
    }
    QString baseUrl = text(json, "baseUrl");
    // Without a main address the first listed one takes its place: the list B, C gives B.
    if (baseUrl.isEmpty() && !urls.isEmpty())
        baseUrl = urls.first();
    bool isAdministrator = false;
    if (const Json *flag = findMember(json, "isAdministrator")) {
        if (!flag->is_boolean())
            wrongType("isAdministrator", "a boolean");
        isAdministrator = flag->get<bool>();
    }
    // Stands in only for a missing serverName; a stored empty name stays empty.
    const QString productName =
            dialect == MediaBrowserDialect::emby ? QStringLiteral("Emby") : QStringLiteral("Jellyfin");
    const Json *tag = findMember(json, "primaryImageTag");
    return JellyfinConnection({.id = id,
                               .createdAt = createdAt,
                               .lastAuthenticatedAt = lastAuthenticatedAt,
                               .dialect = dialect,
                               .baseUrl = baseUrl,
                               .baseUrls = urls,
                               .serverName = optionalConfigText(json, "serverName").value_or(productName),
                               .serverMachineId = text(json, "serverMachineId"),
                               .userId = text(json, "userId"),
                               .userName = text(json, "userName"),
                               .accessToken = text(json, "accessToken"),
                               .deviceId = text(json, "deviceId"),
                               .isAdministrator = isAdministrator,
                               .primaryImageTag = tag ? normalizePrimaryImageTag(*tag) : std::nullopt});
}

// Null and blank values both mean no image, so a tag that is present is never empty. " ab "
// becomes "ab", and a value that is not a text is judged by its text form.
std::optional<QString> JellyfinConnection::normalizePrimaryImageTag(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    const QString tag = json_utils::textForm(value).trimmed();
    if (tag.isEmpty())
        return std::nullopt;
    return tag;
}

std::optional<QString> JellyfinConnection::readPrimaryImageTag(const Json &user)
{
    if (!user.is_object())
        return std::nullopt;
    // Spelled with a capital P in the user object, unlike the key in the stored configuration.
    const Json *tag = findMember(user, "PrimaryImageTag");
    return tag ? normalizePrimaryImageTag(*tag) : std::nullopt;
}

} // namespace zorvan
