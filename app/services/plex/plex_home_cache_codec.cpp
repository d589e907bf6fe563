/*
 * Turns lists of Home users into JSON objects or one compact array text, and reads such a text
 * back by parsing it, requiring a list and converting its object elements.
 */
#include "app/services/plex/plex_home_cache_codec.h"

#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"

namespace zorvan {

std::vector<Json> encodePlexHomeUsersCache(const QList<PlexHomeUser> &users)
{
    std::vector<Json> encoded;
    encoded.reserve(std::size_t(users.size()));
    for (const PlexHomeUser &user : users)
        encoded.push_back(user.toJson());
    return encoded;
}

QString encodePlexHomeUsersCacheJson(const QList<PlexHomeUser> &users)
{
    // Starts as an array, not a null value, so that no users give "[]", which
    // decodePlexHomeUsersCache reads back as an empty list instead of refusing it.
    Json array = Json::array();
    for (Json &user : encodePlexHomeUsersCache(users))
        array.push_back(std::move(user));
    return QString::fromStdString(array.dump());
}

QList<PlexHomeUser> decodePlexHomeUsersCache(const QString &text)
{
    const JsonValue decoded = DecodedJson::parse(text.toUtf8());
    if (!decoded.isList())
        throw FormatException(QStringLiteral("Plex Home users cache is not a list"));
    QList<PlexHomeUser> users;
    decoded.forEachElement([&users](const JsonValue &element) {
        if (element.isObject())
            users.append(PlexHomeUser::fromJson(element));
    });
    return users;
}

} // namespace zorvan
