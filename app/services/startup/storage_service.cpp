/*
 * Maps the application's stored state to string keys and turns each read, write or clear into
 * calls on one preference store. State that belongs to a profile gets the active profile's prefix
 * in front of its key, worked out anew for each call. Profile reads go through readScoped, which
 * can fall back to the older unscoped key and move its value into the profile. Writes and removals
 * are handed back as tasks; the bulk clears collect them in one vector and wait for them together.
 * At start, onInit registers the stored token for log redaction and then renames keys of an older
 * scope form.
 */
#include "app/services/startup/storage_service.h"

#include "app/profiles/profile_scope.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <QUuid>

#include <algorithm>

namespace zorvan {

namespace {

// These texts are the names under which values are already stored, so changing one leaves the old
// values unread. Those ending in an underscore are completed by an id or a library key; the others
// are whole keys.
const QString kClientIdentifier = QStringLiteral("client_identifier");
const QString kActiveProfile = QStringLiteral("active_app_profile_id");
const QString kServerEndpoint = QStringLiteral("server_endpoint_");
const QString kPlexHomeUsers = QStringLiteral("plex_home_users_");
const QString kProfileLastUsed = QStringLiteral("profile_last_used_");
const QString kPinFailureCount = QStringLiteral("profile_pin_failures_");
const QString kPinFailureTime = QStringLiteral("profile_pin_failed_at_");
const QString kServersList = QStringLiteral("servers_list");
const QString kPlexToken = QStringLiteral("plex_token");
const QString kCurrentUserUuid = QStringLiteral("current_user_uuid");
const QString kServerOrder = QStringLiteral("server_order");
const QString kSelectedLibrary = QStringLiteral("selected_library_key");
const QString kLibraryTab = QStringLiteral("library_tab_");
const QString kLibrarySort = QStringLiteral("library_sort_");
const QString kLibraryFilters = QStringLiteral("library_filters_");
// Without the closing underscore this is a key of its own: one filter set for all libraries, still
// read by getLibraryFilters when a library has none.
const QString kLegacyLibraryFilters = QStringLiteral("library_filters");
const QString kLibraryGrouping = QStringLiteral("library_grouping_");
const QString kLibraryOrder = QStringLiteral("library_order");
const QString kHiddenLibraries = QStringLiteral("hidden_libraries");
const QString kUserPrefix = QStringLiteral("user_");

// The per-library keys, each followed by a library global key.
const QStringList &perLibraryPrefixes()
{
    // The clearing methods find per-library keys through this list; a new per-library prefix has
    // to be added here or its values survive the clears.
    static const QStringList prefixes{kLibrarySort, kLibraryFilters, kLibraryGrouping, kLibraryTab};
    return prefixes;
}

// An empty id gives an empty prefix, which makes every key built from it the unscoped one.
QString userPrefixOf(const QString &profileId)
{
    return profileId.isEmpty() ? QString() : profileScopedPrefsKey(profileId, QString());
}

// The colon is part of the comparison so that one id cannot match a longer one: for server "ab",
// the key "ab:1" matches and "abc:1" does not.
bool belongsToServer(const QString &libraryKey, const QString &serverId)
{
    return libraryKey.startsWith(serverId + QLatin1Char(':'));
}

// Gives a JSON array as text, such as ["a:1","a:2"]; readList is its counterpart.
QString encodeList(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &item : list)
        array.push_back(item.toStdString());
    return QString::fromStdString(array.dump());
}

// A QSet has no fixed order, so sorting makes equal sets give equal stored text.
QStringList sortedList(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// Takes both arguments by value so they live in the coroutine while it is suspended. The caller
// gets the value only after the write has finished; a failed write reaches the caller instead of
// the value.
QCoro::Task<QString> storeThenReturn(QCoro::Task<void> write, QString value)
{
    co_await std::move(write);
    co_return value;
}

// Wraps a value already at hand in a task, so getOrCreateClientIdentifier can return the same type
// whether or not it has to write.
QCoro::Task<QString> ready(QString value)
{
    co_return value;
}

} // namespace

// The token is registered before the first suspension, so it is already known to the redactor
// while the migration runs.
QCoro::Task<void> StorageService::onInit()
{
    if (auto token = readText(kPlexToken))
        LogRedactionManager::registerToken(*token);
    co_await migratePlexHomeScopes();
}

// Renames keys whose scope is a whole Plex Home profile id to the scope of the home user's UUID
// alone. For example "user_plex-home-X_library_order" becomes "user_U_library_order", where U is
// the homeUserUuid parsed from "plex-home-X". Keys that don't parse stay as they are.
QCoro::Task<void> StorageService::migratePlexHomeScopes()
{
    auto store = storePtr();
    const QString marker = kUserPrefix + QStringLiteral("plex-home-");
    // Listed before the loop, since the loop itself adds and removes keys.
    const QStringList keys = store->keys();
    for (const QString &key : keys) {
        if (!key.startsWith(marker))
            continue;
        const QString rest = key.mid(kUserPrefix.size());
        const auto underscore = rest.indexOf(QLatin1Char('_'));
        // The scope ends at the first underscore after "user_". Without one there is no base key
        // to carry over.
        if (underscore <= 0)
            continue;
        const auto parts = parsePlexHomeProfileId(rest.left(underscore));
        if (!parts)
            continue;
        const auto value = store->get(key);
        if (!value)
            continue;
        const QString newKey = kUserPrefix + parts->homeUserUuid + QLatin1Char('_') + rest.mid(underscore + 1);
        // The new key is written before the old one goes, so a stop between the two leaves both
        // instead of neither, and the next start repeats the move.
        co_await store->set(newKey, *value);
        co_await store->remove(key);
    }
}

// Looks up a profile's value and falls back to the unscoped key. The reader and writer are member
// pointers so the same steps serve text, lists and sort objects. A value the reader can't decode
// counts as absent and so also leads to the fallback.
template <typename T>
std::optional<T> StorageService::readScoped(const QString &prefix, const QString &baseKey,
                                            std::optional<T> (StorageService::*reader)(const QString &),
                                            QCoro::Task<void> (StorageService::*writer)(const QString &, const T &),
                                            bool allowAdoption)
{
    auto value = (this->*reader)(prefix + baseKey);
    // With an empty prefix the read above was already the unscoped one, so there is nothing to
    // adopt.
    if (value || prefix.isEmpty() || !allowAdoption)
        return value;
    value = (this->*reader)(baseKey);
    if (value) {
        // The first profile to read a legacy unscoped value takes it over.
        runDetached((this->*writer)(prefix + baseKey, *value),
                    QStringLiteral("Could not adopt the unscoped preference \"%1\"").arg(baseKey));
        // Without this removal the next profile to read the key would adopt the same value as
        // well. Both changes run on by themselves; the value is returned without waiting for them.
        runDetached(removeKey(baseKey), QStringLiteral("Could not remove the adopted preference \"%1\"").arg(baseKey));
    }
    return value;
}

// Gives the inherited read the exact signature that readScoped expects of a reader.
std::optional<QString> StorageService::readText(const QString &key)
{
    return readNullableString(key);
}

QCoro::Task<void> StorageService::writeText(const QString &key, const QString &value)
{
    return writeString(key, value);
}

std::optional<QStringList> StorageService::readList(const QString &key)
{
    const auto text = readNullableString(key);
    if (!text)
        return std::nullopt;
    const std::optional<Json> decoded = tryParseJson(*text);
    // Text that is not JSON, or is JSON but not an array, is treated like a missing list.
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    QStringList list;
    // Items that are not strings are kept as their JSON text: [7,"a"] gives "7" and "a".
    for (const Json &item : *decoded)
        list.push_back(item.is_string() ? QString::fromStdString(item.get<std::string>())
                                        : QString::fromStdString(item.dump()));
    return list;
}

QCoro::Task<void> StorageService::writeList(const QString &key, const QStringList &value)
{
    return writeString(key, encodeList(value));
}

// Decodes with the flag that also accepts the older plain text; getLibraryFilters uses the same
// decoder without it.
std::optional<Json> StorageService::readSort(const QString &key)
{
    const auto text = readNullableString(key);
    if (!text)
        return std::nullopt;
    return decodeJsonStringToMap(*text, true);
}

QCoro::Task<void> StorageService::writeSort(const QString &key, const Json &value)
{
    return writeString(key, QString::fromStdString(value.dump()));
}

QCoro::Task<QString> StorageService::getOrCreateClientIdentifier()
{
    // An empty stored identifier counts as none and is replaced.
    if (auto stored = readText(kClientIdentifier); stored && !stored->isEmpty())
        return ready(*stored);
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return storeThenReturn(writeString(kClientIdentifier, created), created);
}

std::optional<QString> StorageService::getActiveProfileId()
{
    return readText(kActiveProfile);
}
QCoro::Task<void> StorageService::setActiveProfileId(const QString &profileId)
{
    return writeString(kActiveProfile, profileId);
}
QCoro::Task<void> StorageService::clearActiveProfileId()
{
    return removeKey(kActiveProfile);
}

// Reads the active profile from the store each time and keeps no copy, so a change of profile
// applies from the next call.
QString StorageService::activeUserPrefix()
{
    return userPrefixOf(getActiveProfileId().value_or(QString()));
}

std::optional<QString> StorageService::getServerEndpoint(const QString &serverId)
{
    return readText(kServerEndpoint + serverId);
}
QCoro::Task<void> StorageService::saveServerEndpoint(const QString &serverId, const QString &url)
{
    auto write = writeString(kServerEndpoint + serverId, url);
    // Done before the task is returned, so the address is registered while the caller still waits
    // for the write.
    LogRedactionManager::registerServerUrl(url);
    return write;
}
QCoro::Task<void> StorageService::clearServerEndpoint(const QString &serverId)
{
    return removeKey(kServerEndpoint + serverId);
}

// Hands out the stored text undecoded.
std::optional<QString> StorageService::getPlexHomeUsersCacheJson(const QString &accountConnectionId)
{
    return readText(kPlexHomeUsers + accountConnectionId);
}
QCoro::Task<void> StorageService::savePlexHomeUsersCache(const QString &accountConnectionId,
                                                         const std::vector<Json> &users)
{
    // Starting from an explicit array makes an empty user list store as "[]" and not as "null".
    Json array = Json::array();
    for (const Json &user : users)
        array.push_back(user);
    return writeString(kPlexHomeUsers + accountConnectionId, QString::fromStdString(array.dump()));
}
QCoro::Task<void> StorageService::clearPlexHomeUsersCache(const QString &accountConnectionId)
{
    return removeKey(kPlexHomeUsers + accountConnectionId);
}

std::optional<QDateTime> StorageService::getProfileLastUsed(const QString &profileId)
{
    const auto ms = readNullableInt(kProfileLastUsed + profileId);
    if (!ms)
        return std::nullopt;
    // The stored number is milliseconds since the epoch, so it names the same instant if the time
    // zone changes; only the display is local.
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}
QCoro::Task<void> StorageService::markProfileUsed(const QString &profileId, const QDateTime &when)
{
    return writeInt(kProfileLastUsed + profileId, when.toMSecsSinceEpoch());
}
QCoro::Task<void> StorageService::clearProfileLastUsed(const QString &profileId)
{
    return removeKey(kProfileLastUsed + profileId);
}

// A missing, zero or negative count reads as no failures, whatever time is stored.
PinFailures StorageService::getPinFailures(const QString &profileId)
{
    const qint64 count = readNullableInt(kPinFailureCount + profileId).value_or(0);
    if (count <= 0)
        return {};
    // The cap is applied before narrowing to int, so a stored 5000000000 reads as 1000 and doesn't
    // overflow. A missing time reads as 0.
    return PinFailures{.count = int(std::min<qint64>(count, 1000)),
                       .lastFailureMs = readNullableInt(kPinFailureTime + profileId).value_or(0)};
}
QCoro::Task<void> StorageService::savePinFailures(const QString &profileId, PinFailures failures)
{
    // Both are in the store before either write is awaited: a try made
    // meanwhile reads them together.
    QCoro::Task<void> time = writeInt(kPinFailureTime + profileId, failures.lastFailureMs);
    QCoro::Task<void> count = writeInt(kPinFailureCount + profileId, failures.count);
    co_await std::move(time);
    co_await std::move(count);
}
// Starts both removals before awaiting either, for the same reason as in savePinFailures.
QCoro::Task<void> StorageService::clearPinFailures(const QString &profileId)
{
    QCoro::Task<void> count = removeKey(kPinFailureCount + profileId);
    QCoro::Task<void> time = removeKey(kPinFailureTime + profileId);
    co_await std::move(count);
    co_await std::move(time);
}

std::optional<QString> StorageService::getSelectedLibraryKey()
{
    return readScoped<QString>(activeUserPrefix(), kSelectedLibrary, &StorageService::readText,
                               &StorageService::writeText);
}
QCoro::Task<void> StorageService::saveSelectedLibraryKey(const QString &libraryGlobalKey)
{
    // With no active profile this writes the unscoped key, which readScoped later passes to the
    // first profile that reads it.
    return writeString(activeUserPrefix() + kSelectedLibrary, libraryGlobalKey);
}

std::optional<QString> StorageService::getLibraryTab(const QString &libraryGlobalKey)
{
    // The false turns adoption off: a profile without a tab of its own gets none, and an unscoped
    // tab stays where it is.
    return readScoped<QString>(activeUserPrefix(), kLibraryTab + libraryGlobalKey, &StorageService::readText,
                               &StorageService::writeText, false);
}
QCoro::Task<void> StorageService::saveLibraryTab(const QString &libraryGlobalKey, const QString &tab)
{
    return writeString(activeUserPrefix() + kLibraryTab + libraryGlobalKey, tab);
}

// Unlike the tab, an unscoped sort is adopted by the reading profile.
std::optional<Json> StorageService::getLibrarySort(const QString &libraryGlobalKey)
{
    return readScoped<Json>(activeUserPrefix(), kLibrarySort + libraryGlobalKey, &StorageService::readSort,
                            &StorageService::writeSort);
}
QCoro::Task<void> StorageService::saveLibrarySort(const QString &libraryGlobalKey, const QString &sortKey,
                                                  bool descending)
{
    return writeSort(activeUserPrefix() + kLibrarySort + libraryGlobalKey,
                     Json{{"key", sortKey.toStdString()}, {"descending", descending}});
}

// Looks for the library's own filters first and then for the set shared by all libraries, each in
// the profile's scope before the unscoped one.
QMap<QString, QString> StorageService::getLibraryFilters(const QString &libraryGlobalKey)
{
    const QString prefix = activeUserPrefix();
    auto text = readScoped<QString>(prefix, kLibraryFilters + libraryGlobalKey, &StorageService::readText,
                                    &StorageService::writeText);
    // Adoption moves this set to the profile's own shared key, not to the library's key. It
    // therefore keeps serving each library of the profile that has not saved filters itself.
    if (!text)
        text = readScoped<QString>(prefix, kLegacyLibraryFilters, &StorageService::readText,
                                   &StorageService::writeText);
    QMap<QString, QString> filters;
    if (!text)
        return filters;
    const Json object = decodeJsonStringToMap(*text);
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Values that are not strings are kept as their JSON text, so {"year":1999} gives "1999".
        filters.insert(QString::fromStdString(it.key()),
                       it->is_string() ? QString::fromStdString(it->get<std::string>())
                                       : QString::fromStdString(it->dump()));
    }
    return filters;
}
QCoro::Task<void> StorageService::saveLibraryFilters(const QMap<QString, QString> &filters,
                                                     const QString &libraryGlobalKey)
{
    // An empty map is stored as "{}" and not removed. The library then has a text of its own,
    // which stops getLibraryFilters from falling back to the shared set.
    Json object = Json::object();
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return writeString(activeUserPrefix() + kLibraryFilters + libraryGlobalKey, QString::fromStdString(object.dump()));
}

std::optional<QString> StorageService::getLibraryGrouping(const QString &libraryGlobalKey)
{
    return readScoped<QString>(activeUserPrefix(), kLibraryGrouping + libraryGlobalKey, &StorageService::readText,
                               &StorageService::writeText);
}
QCoro::Task<void> StorageService::saveLibraryGrouping(const QString &libraryGlobalKey, const QString &grouping)
{
    return writeString(activeUserPrefix() + kLibraryGrouping + libraryGlobalKey, grouping);
}

// None means no usable order is stored; an order saved as an empty list comes back as an empty
// list.
std::optional<QStringList> StorageService::getLibraryOrder()
{
    return readScoped<QStringList>(activeUserPrefix(), kLibraryOrder, &StorageService::readList,
                                   &StorageService::writeList);
}
QCoro::Task<void> StorageService::saveLibraryOrder(const QStringList &libraryGlobalKeys)
{
    return writeList(activeUserPrefix() + kLibraryOrder, libraryGlobalKeys);
}

QSet<QString> StorageService::getHiddenLibraries()
{
    const auto list = readScoped<QStringList>(activeUserPrefix(), kHiddenLibraries, &StorageService::readList,
                                              &StorageService::writeList);
    // A missing or unreadable list means nothing is hidden.
    return list ? QSet<QString>(list->cbegin(), list->cend()) : QSet<QString>();
}
QCoro::Task<void> StorageService::saveHiddenLibraries(const QSet<QString> &libraryGlobalKeys)
{
    return writeList(activeUserPrefix() + kHiddenLibraries, sortedList(libraryGlobalKeys));
}

QSet<QString> StorageService::getHiddenLibrariesForProfile(const QString &profileId)
{
    // Only the active profile may adopt the unscoped list. Otherwise, merely looking at another
    // profile's hidden libraries would move the list to that profile.
    const bool isActive = getActiveProfileId() == profileId;
    const auto list = readScoped<QStringList>(userPrefixOf(profileId), kHiddenLibraries, &StorageService::readList,
                                              &StorageService::writeList, isActive);
    return list ? QSet<QString>(list->cbegin(), list->cend()) : QSet<QString>();
}
QCoro::Task<void> StorageService::saveHiddenLibrariesForProfile(const QString &profileId,
                                                                const QSet<QString> &libraryGlobalKeys)
{
    // Writes in the given profile's scope, whichever profile is active.
    return writeList(userPrefixOf(profileId) + kHiddenLibraries, sortedList(libraryGlobalKeys));
}

std::optional<QString> StorageService::getServersListJson()
{
    return readText(kServersList);
}
QCoro::Task<void> StorageService::clearServersList()
{
    return removeKey(kServersList);
}
std::optional<QString> StorageService::getPlexToken()
{
    return readText(kPlexToken);
}
QCoro::Task<void> StorageService::clearLegacyPlexToken()
{
    return removeKey(kPlexToken);
}
std::optional<QString> StorageService::getCurrentUserUUID()
{
    return readText(kCurrentUserUuid);
}
QCoro::Task<void> StorageService::clearCurrentUserUUID()
{
    return removeKey(kCurrentUserUuid);
}
QCoro::Task<void> StorageService::clearServerOrder()
{
    return removeKey(kServerOrder);
}

// The predicate gets the full stored key, including a profile prefix. The removals are added to
// `tasks`, which the caller must await to learn that they are done.
template <typename Predicate>
void StorageService::removeMatching(std::vector<QCoro::Task<void>> &tasks, Predicate matches)
{
    const QStringList keys = store().keys(); // a snapshot: removals do not disturb it
    for (const QString &key : keys) {
        if (matches(key))
            tasks.push_back(removeKey(key));
    }
}

// The prefix must not be empty, since every key starts with the empty string. The lambda is used
// only during this call, so it can capture by reference although the returned task lives on.
QCoro::Task<void> StorageService::removeKeysStartingWith(const QString &prefix)
{
    std::vector<QCoro::Task<void>> tasks;
    removeMatching(tasks, [&](const QString &key) { return key.startsWith(prefix); });
    return awaitAll(std::move(tasks));
}

// Drops one server's libraries from a stored list and keeps the order of the rest:
// ["a:1","b:2","a:3"] without server "a" becomes ["b:2"].
void StorageService::filterServerFromList(std::vector<QCoro::Task<void>> &tasks, const QString &key,
                                          const QString &serverId)
{
    const auto list = readList(key);
    if (!list)
        return;
    QStringList kept;
    for (const QString &item : *list) {
        if (!belongsToServer(item, serverId))
            kept.push_back(item);
    }
    // Nothing belonged to the server, so the stored text is left untouched.
    if (kept.size() == list->size())
        return;
    // A list that ends up empty is removed, so later reads find no list instead of an empty one.
    tasks.push_back(kept.isEmpty() ? removeKey(key) : writeList(key, kept));
}

// Forgets the selection only when it lies on this server; a library selected on another server
// stays selected.
void StorageService::removeSelectedLibraryOfServer(std::vector<QCoro::Task<void>> &tasks, const QString &key,
                                                   const QString &serverId)
{
    const auto selected = readText(key);
    if (selected && belongsToServer(*selected, serverId))
        tasks.push_back(removeKey(key));
}

// Clears one server's state under a single prefix; an empty prefix addresses the unscoped keys.
// Lists are filtered because they mix servers, while per-library keys belong to one server and are
// removed whole.
void StorageService::clearServerInScope(std::vector<QCoro::Task<void>> &tasks, const QString &prefix,
                                        const QString &serverId)
{
    filterServerFromList(tasks, prefix + kLibraryOrder, serverId);
    filterServerFromList(tasks, prefix + kHiddenLibraries, serverId);
    removeSelectedLibraryOfServer(tasks, prefix + kSelectedLibrary, serverId);
    removeMatching(tasks, [&](const QString &key) {
        for (const QString &perLibrary : perLibraryPrefixes()) {
            const QString start = prefix + perLibrary;
            // With prefix "user_x_", the key "user_x_library_sort_a:1" leaves "a:1" after the
            // start, which belongs to server "a".
            if (key.startsWith(start) && belongsToServer(key.mid(start.size()), serverId))
                return true;
        }
        return false;
    });
}

QCoro::Task<void> StorageService::clearLibraryPreferencesForServer(const QString &serverId, bool includeUnscoped,
                                                                   const QString &profileId)
{
    QStringList prefixes{userPrefixOf(profileId)};
    // An empty profileId already gives the empty prefix, so this check keeps the unscoped keys
    // from being cleared twice.
    if (includeUnscoped && !prefixes.contains(QString()))
        prefixes.push_back(QString());
    std::vector<QCoro::Task<void>> tasks;
    for (const QString &prefix : prefixes)
        clearServerInScope(tasks, prefix, serverId);
    return awaitAll(std::move(tasks));
}

// Covers the unscoped keys and those of every profile. It recognises scoped keys by their form, so
// it needs no list of profiles and also reaches state left by profiles that are gone.
QCoro::Task<void> StorageService::clearLibraryPreferencesForServerEverywhere(const QString &serverId)
{
    std::vector<QCoro::Task<void>> tasks;
    clearServerInScope(tasks, QString(), serverId);
    const QStringList keys = store().keys();
    // Matches by the end of the key, because the scope in the middle is not known:
    // "user_x_library_order" ends with "_library_order".
    auto isScopedOf = [](const QString &key, const QString &base) {
        return key.startsWith(kUserPrefix) && key.endsWith(QLatin1Char('_') + base);
    };
    for (const QString &key : keys) {
        if (isScopedOf(key, kLibraryOrder) || isScopedOf(key, kHiddenLibraries))
            filterServerFromList(tasks, key, serverId);
        else if (isScopedOf(key, kSelectedLibrary))
            removeSelectedLibraryOfServer(tasks, key, serverId);
    }
    removeMatching(tasks, [&](const QString &key) {
        if (!key.startsWith(kUserPrefix))
            return false; // the unscoped keys were handled above
        for (const QString &perLibrary : perLibraryPrefixes()) {
            // Finds where the per-library part starts behind a scope of unknown length. In
            // "user_x_library_sort_a:1" it is at 6; adding 1 for the underscore and 13 for
            // "library_sort_" gives 20, where "a:1" begins.
            const auto at = key.lastIndexOf(QLatin1Char('_') + perLibrary);
            if (at >= 0 && belongsToServer(key.mid(at + 1 + perLibrary.size()), serverId))
                return true;
        }
        return false;
    });
    return awaitAll(std::move(tasks));
}

QCoro::Task<void> StorageService::clearUserScopedPreferencesForProfile(const QString &profileId)
{
    const QString prefix = userPrefixOf(profileId);
    // An empty prefix would select the whole store for removal, so a call without a profile
    // removes nothing.
    return prefix.isEmpty() ? awaitAll({}) : removeKeysStartingWith(prefix);
}

QCoro::Task<void> StorageService::clearAllUserScopedPreferences()
{
    // None of the other keys named above starts with "user_"; "current_user_uuid" only contains
    // it, so it stays.
    return removeKeysStartingWith(kUserPrefix);
}

QCoro::Task<void> StorageService::clearAllProfileLastUsed()
{
    // Leaves the PIN failure keys alone, which also start with "profile_" but go on differently.
    return removeKeysStartingWith(kProfileLastUsed);
}

QCoro::Task<void> StorageService::clearAllPlexHomeUsersCache()
{
    return removeKeysStartingWith(kPlexHomeUsers);
}

// Clears the library state of the active profile and of the unscoped keys; other profiles keep
// theirs. The unscoped keys have to go too, or readScoped would bring their values back into the
// profile at the next read.
QCoro::Task<void> StorageService::clearLibraryPreferences()
{
    QStringList prefixes{activeUserPrefix()};
    if (!prefixes.first().isEmpty())
        prefixes.push_back(QString());
    std::vector<QCoro::Task<void>> tasks;
    for (const QString &prefix : prefixes) {
        // These are whole keys. The shared filter key needs its own entry, as "library_filters"
        // does not start with the per-library prefix "library_filters_".
        for (const QString &base : {kLegacyLibraryFilters, kLibraryOrder, kHiddenLibraries, kSelectedLibrary})
            tasks.push_back(removeKey(prefix + base));
        removeMatching(tasks, [&](const QString &key) {
            // The prefix is compared from the start of the key, so the pass with the empty prefix
            // does not touch any "user_" key.
            return std::any_of(perLibraryPrefixes().cbegin(), perLibraryPrefixes().cend(),
                               [&](const QString &perLibrary) { return key.startsWith(prefix + perLibrary); });
        });
    }
    return awaitAll(std::move(tasks));
}

QCoro::Task<void> StorageService::clearMultiServerData()
{
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(removeKey(kServersList));
    tasks.push_back(removeKey(kServerOrder));
    // There is one endpoint key per server, so they are found by prefix and not by a list of
    // servers.
    removeMatching(tasks, [](const QString &key) { return key.startsWith(kServerEndpoint); });
    return awaitAll(std::move(tasks));
}

QCoro::Task<void> StorageService::clearCredentials()
{
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(removeKey(kPlexToken));
    // After this, getOrCreateClientIdentifier makes a new identifier the next time it is asked.
    tasks.push_back(removeKey(kClientIdentifier));
    tasks.push_back(removeKey(kCurrentUserUuid));
    tasks.push_back(clearMultiServerData());
    co_await awaitAll(std::move(tasks));
    // Comes after the wait, so the redactor still knows the values while their removal is under
    // way.
    LogRedactionManager::clearTrackedValues();
}

// Leaves the active profile id, profile use times, PIN failures, cached home users and other
// profiles' library state in the store. Since clearCredentials keeps the active profile id,
// clearLibraryPreferences still finds the right prefix after it.
QCoro::Task<void> StorageService::clearUserData()
{
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(clearCredentials());
    tasks.push_back(clearLibraryPreferences());
    return awaitAll(std::move(tasks));
}

} // namespace zorvan
