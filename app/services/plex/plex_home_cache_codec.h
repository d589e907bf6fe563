#pragma once

#include "app/models/plex/plex_account_models.h"
#include "app/utils/json.h"

#include <QList>
#include <QString>

#include <vector>

// The stored form of an account's Plex Home users: one preference text per
// Plex account connection ("plex_home_users_<connection id>"), a JSON array of
// the users' objects with their members in the fixed order of
// PlexHomeUser::toJson.

namespace zorvan {

// One object per user, in list order.
std::vector<Json> encodePlexHomeUsersCache(const QList<PlexHomeUser> &users);
// The stored text of those objects; equal texts mean equal users.
QString encodePlexHomeUsersCacheJson(const QList<PlexHomeUser> &users);
// The users of a stored text, read leniently; elements that are not objects are
// skipped. FormatException "Plex Home users cache is not a list" when the text
// is not a JSON array, JsonBodyError when it is not JSON at all.
QList<PlexHomeUser> decodePlexHomeUsersCache(const QString &text);

} // namespace zorvan
