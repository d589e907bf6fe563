/*
 * Keeps a profile's rooms as one JSON list in the settings, which is read whole, changed in memory
 * and written back whole. The list mixes relays, so the public methods turn the endpoint into a
 * scope and match rooms by it. Loading and saving both sort, so a changing method may append or
 * edit a room in place and leave the order to the save.
 */
#include "app/watch_together/services/recent_rooms_service.h"

#include "app/services/settings/settings_service.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/watch_together_log.h"

#include <QCryptographicHash>

#include <algorithm>

namespace zorvan {

namespace {

// Rooms with equal times keep the order they had in the list.
void sortNewestFirst(QList<RecentRoom> &rooms)
{
    std::stable_sort(rooms.begin(), rooms.end(),
                     [](const RecentRoom &a, const RecentRoom &b) { return a.lastUsed > b.lastUsed; });
}

// Every stored room of the profile, of all relays, newest first. An element
// that cannot be read is left out (and logged) rather than losing the list:
// the next write then keeps every readable room.
QList<RecentRoom> loadRecentRooms(SettingsService *settings, const QString &profileId)
{
    if (!settings)
        return {};
    const std::optional<QString> stored = settings->read(SettingsCatalogue::recentRoomsForProfile(profileId));
    if (!stored)
        return {};
    // Text that does not parse counts as no rooms, so the next added room is saved as a list of
    // one in its place.
    JsonValue list;
    try {
        list = DecodedJson::parse(stored->toUtf8());
    } catch (const JsonBodyError &error) {
        appLogger(lcWatchTogether())
                .warning(QStringLiteral("WatchTogether: Recent rooms are unreadable"), error.toString());
        return {};
    }
    if (!list.isList()) {
        appLogger(lcWatchTogether()).warning(QStringLiteral("WatchTogether: Recent rooms are not a list"));
        return {};
    }
    QList<RecentRoom> rooms;
    qsizetype index = 0;
    list.forEachElement([&](const JsonValue &element) {
        try {
            rooms.append(RecentRoom::fromJson(element));
        } catch (const Error &error) {
            appLogger(lcWatchTogether())
                    .warning(QStringLiteral("WatchTogether: Skipping unreadable recent room %1").arg(index),
                             error.toString());
        }
        // Counts skipped elements too, so the logged number is the position in the stored list,
        // from 0.
        ++index;
    });
    sortNewestFirst(rooms);
    return rooms;
}

// The id and the list are taken by value, since a coroutine's reference parameters may dangle once
// it suspends.
QCoro::Task<void> saveRecentRooms(SettingsService *settings, QString profileId, QList<RecentRoom> rooms)
{
    // Must come before the cut, which drops from the end: with 21 rooms, the one used longest ago
    // goes. The limit covers all relays together, so adding a room on one relay can push out a
    // room of another.
    sortNewestFirst(rooms);
    if (rooms.size() > RecentRoomsService::maxRooms)
        rooms.resize(RecentRoomsService::maxRooms);
    if (!settings)
        co_return;
    Json list = Json::array();
    for (const RecentRoom &room : std::as_const(rooms))
        list.push_back(room.toJson());
    const NullableStringPref pref = SettingsCatalogue::recentRoomsForProfile(profileId);
    co_await settings->write(pref, std::optional<QString>(fromStd(list.dump())));
}

// Both parts are compared because the same code can be listed under two relays.
bool isRoom(const RecentRoom &room, const QString &code, const QString &scope)
{
    return room.relayScope == scope && room.code == code;
}

} // namespace

// Stored rooms carry this hex text and are found by exact comparison, so a change to the hash or
// to the canonical URL would leave the rooms already stored unmatched.
QString RecentRoomsService::scopeFor(const WatchTogetherRelayEndpoint &endpoint)
{
    return QString::fromLatin1(
            QCryptographicHash::hash(endpoint.canonicalBaseUrl().toUtf8(), QCryptographicHash::Sha256).toHex());
}

QList<RecentRoom> RecentRoomsService::getRecentRooms(SettingsService *settings,
                                                     const WatchTogetherRelayEndpoint &endpoint,
                                                     const QString &profileId)
{
    const QString scope = scopeFor(endpoint);
    QList<RecentRoom> rooms = loadRecentRooms(settings, profileId);
    // Filters only the loaded copy; the other relays' rooms stay in the settings, and the order is
    // kept.
    rooms.removeIf([&](const RecentRoom &room) { return room.relayScope != scope; });
    return rooms;
}

QCoro::Task<void> RecentRoomsService::addOrUpdateRoom(SettingsService *settings, QString code,
                                                      std::optional<ControlMode> controlMode,
                                                      WatchTogetherRelayEndpoint endpoint, QString profileId,
                                                      Clock &clock)
{
    const QString scope = scopeFor(endpoint);
    QList<RecentRoom> rooms = loadRecentRooms(settings, profileId);
    // Being the latest time, this is what brings the room to the front when the save sorts, and
    // what keeps it clear of the cut.
    const QDateTime now = clock.now().toLocalTime();
    const auto found =
            std::find_if(rooms.begin(), rooms.end(), [&](const RecentRoom &room) { return isRoom(room, code, scope); });
    if (found == rooms.end()) {
        rooms.append(RecentRoom{.code = code, .relayScope = scope, .lastUsed = now, .controlMode = controlMode});
    } else {
        *found = found->copyWith(found->name, false, now, controlMode);
    }
    co_await saveRecentRooms(settings, profileId, std::move(rooms));
}

QCoro::Task<void> RecentRoomsService::renameRoom(SettingsService *settings, QString code, std::optional<QString> name,
                                                 WatchTogetherRelayEndpoint endpoint, QString profileId)
{
    const QString scope = scopeFor(endpoint);
    QList<RecentRoom> rooms = loadRecentRooms(settings, profileId);
    const auto found =
            std::find_if(rooms.begin(), rooms.end(), [&](const RecentRoom &room) { return isRoom(room, code, scope); });
    if (found == rooms.end())
        co_return;
    // An absent optional alone would not say whether to keep or clear the name, so the wish to
    // clear goes along as a flag of its own.
    const bool clearName = !name.has_value();
    *found = found->copyWith(name, clearName);
    co_await saveRecentRooms(settings, profileId, std::move(rooms));
}

QCoro::Task<void> RecentRoomsService::removeRoom(SettingsService *settings, QString code,
                                                 WatchTogetherRelayEndpoint endpoint, QString profileId)
{
    const QString scope = scopeFor(endpoint);
    QList<RecentRoom> rooms = loadRecentRooms(settings, profileId);
    // Every match is removed, while adding and renaming touch the first one only. The list is
    // saved even when nothing matched.
    rooms.removeIf([&](const RecentRoom &room) { return isRoom(room, code, scope); });
    co_await saveRecentRooms(settings, profileId, std::move(rooms));
}

} // namespace zorvan
