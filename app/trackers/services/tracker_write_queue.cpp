/*
 * Keeps tracker writes that are waiting for a replay as one JSON text per profile in the
 * preference store. Adding, invalidating and replaying run as jobs under a shared lock: a job
 * loads the whole list, edits it and saves it back. Beside the stored text, memory holds the known
 * coalesce keys, parsed and serialised copies, writes that could not be persisted, and markers of
 * direct writes that went through. A flush first moves the unpersisted writes back into the store,
 * then offers the list to the caller's replay function and saves what is kept. One flush runs at a
 * time; further calls join it or wait for it.
 */
#include "app/trackers/services/tracker_write_queue.h"

#include "app/media/items/external_ids.h"
#include "app/profiles/profile_scope.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <cmath>
#include <limits>

namespace zorvan {

namespace {

AppLogger queueLog()
{
    return appLogger(lcTrackers());
}

[[noreturn]] void queueMistyped(const char *what, const char *key, const char *expected)
{
    throw TypeError(QStringLiteral("%1: \"%2\" must be %3")
                            .arg(QLatin1String(what), QLatin1String(key), QLatin1String(expected)));
}

// A JSON number truncated toward zero; none when it is not a number an int holds.
std::optional<int> queueTruncatedInt(const Json &value)
{
    // Unsigned numbers must be taken first, because is_number_integer holds for them too. Read as
    // int64, 18446744073709551615 would turn into -1 and pass the range check below.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(n);
    }
    if (value.is_number_float()) {
        // The fraction goes before the range check, so 3.9 gives 3, -3.9 gives -3 and 2147483647.5
        // still fits. NaN, infinities and larger values have to be refused here, since casting
        // them to int is undefined behaviour.
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || d < double(std::numeric_limits<int>::min())
            || d > double(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(d);
    }
    return std::nullopt;
}

int queueRequiredInt(const Json &object, const char *what, const char *key)
{
    const Json *value = findMember(object, key);
    if (!value)
        queueMistyped(what, key, "a number");
    const std::optional<int> n = queueTruncatedInt(*value);
    if (!n)
        queueMistyped(what, key, "a number within the range of an int");
    return *n;
}

// A missing key is the one case that gives none. A value that is there but does not fit an int
// throws, so a damaged number is not mistaken for an absent one.
std::optional<int> queueOptionalInt(const Json &object, const char *what, const char *key)
{
    if (!findMember(object, key))
        return std::nullopt;
    return queueRequiredInt(object, what, key);
}

QString queueRequiredText(const Json &object, const char *what, const char *key)
{
    const Json *value = findMember(object, key);
    if (!value || !value->is_string())
        queueMistyped(what, key, "a string");
    return fromStd(value->get<std::string>());
}

QString compactJsonText(const Json &json)
{
    return fromStd(json.dump());
}

// The text a stored value stands for: a text as it is, any other value in its
// JSON form (which then does not read as a queue).
QString storedText(const PrefValue &value)
{
    if (const QString *text = std::get_if<QString>(&value))
        return *text;
    return compactJsonText(prefValueToJson(value));
}

// All or nothing: one element that cannot be read makes the whole text fail, and loadUnlocked then
// archives the text instead of keeping the readable part.
QList<TrackerWriteQueueItem> parseQueueText(const QString &text)
{
    const Json json = parseJson(text);
    if (!json.is_array())
        throw TypeError(QStringLiteral("Tracker write queue: the stored payload is not a JSON array"));
    QList<TrackerWriteQueueItem> items;
    items.reserve(qsizetype(json.size()));
    for (const Json &element : json) {
        if (!element.is_object())
            throw TypeError(QStringLiteral("Tracker write queue: an element is not a JSON object"));
        items.append(TrackerWriteQueueItem::fromJson(element));
    }
    return items;
}

// An entry of the older Trakt-only queue as a write; none for an entry whose
// ids name no row (AniDB alone).
std::optional<TrackerWriteQueueItem> legacyTraktItem(const Json &entry)
{
    static constexpr const char *what = "Legacy Trakt write";
    const Json *ids = findMember(entry, "ids");
    if (!ids || !ids->is_object())
        queueMistyped(what, "ids", "an object");
    const ExternalIds external = ExternalIds::fromJson(*ids);
    const QString ratingKey = queueRequiredText(entry, what, "ratingKey");
    std::optional<QString> libraryKey;
    if (const Json *library = findMember(entry, "libraryGlobalKey"); library && !library->is_null()) {
        if (!library->is_string())
            queueMistyped(what, "libraryGlobalKey", "a string or null");
        libraryKey = fromStd(library->get<std::string>());
    }
    const Json *kind = findMember(entry, "kind");
    // A kind other than the text "movie", or none at all, makes the entry an episode, which must
    // then have both season and number or the conversion throws.
    const bool isMovie = kind && kind->is_string() && kind->get<std::string>() == "movie";
    TrackerContext ctx;
    if (isMovie) {
        ctx = TrackerContext::movie(std::nullopt, external, libraryKey, ratingKey);
    } else {
        const int season = queueRequiredInt(entry, what, "season");
        const int number = queueRequiredInt(entry, what, "number");
        ctx = TrackerContext::episode(std::nullopt, number, external, libraryKey, ratingKey, season);
    }
    const Json *op = findMember(entry, "op");
    // Only the text "add" makes a watched write; any other op, or a missing one, makes an
    // unwatched write.
    const bool watched = op && op->is_string() && op->get<std::string>() == "add";
    const QString watchedAtIso = queueRequiredText(entry, what, "watchedAtIso");
    const int attempts = queueOptionalInt(entry, what, "attempts").value_or(0);

    // The key comes from the same function that serves current items, so a converted entry and a
    // newer queued write of the same row meet under one key during the merge.
    const std::optional<QString> key =
            trackerItemCoalesceKey(TrackerService::trakt, ctx, trackerExternalRowIdentity(external));
    if (!key)
        return std::nullopt;
    // The progressClaim stays unset, so covers() lets any applied write of the same row drop this
    // item.
    TrackerWriteQueueItem item;
    item.service = TrackerService::trakt;
    item.watched = watched;
    item.ctx = std::move(ctx);
    item.coalesceKey = *key;
    item.watchedAtIso = watchedAtIso;
    item.attempts = attempts;
    return item;
}

QCoro::Task<void> replayPause()
{
    co_await sleepFor(TrackerWriteQueue::kReplayPauseMs);
}

// Ends normally even when the flush failed. It runs detached after a failed run, where nobody
// awaits it, so the log is where this failure shows.
QCoro::Task<void> logFollowUpFailure(SharedFuture<void> flush)
{
    try {
        co_await flush;
    } catch (...) {
        queueLog().warning(QStringLiteral("Tracker write queue: follow-up flush failed"),
                           errorText(std::current_exception()));
    }
}

} // namespace

// ---- Items and keys ------------------------------------------------------------

std::optional<QDateTime> TrackerWriteQueueItem::watchedAt() const
{
    // Text that is no ISO time gives none instead of an error, while the item keeps the text as it
    // was stored. A time of 12:00 with the offset +02:00 comes back as 10:00 UTC; without an
    // offset the text is read as local time.
    const QDateTime at = QDateTime::fromString(watchedAtIso, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at.toUTC();
}

Json TrackerWriteQueueItem::toJson() const
{
    Json json = Json::object();
    json["service"] = toStd(enumName(service));
    json["watched"] = watched;
    json["ctx"] = ctx.toJson();
    json["coalesceKey"] = toStd(coalesceKey);
    // Left out when there is no claim, which fromJson reads back as none. Writing null in its
    // place would not be the same thing, as none and 0 behave differently in covers().
    if (progressClaim)
        json["progressClaim"] = *progressClaim;
    json["watchedAtIso"] = toStd(watchedAtIso);
    json["attempts"] = attempts;
    return json;
}

// The strict counterpart of toJson: progressClaim and attempts may be missing, every other member
// must be there with the right type. Any throw from here makes the caller treat the complete
// stored queue as unreadable.
TrackerWriteQueueItem TrackerWriteQueueItem::fromJson(const Json &json)
{
    static constexpr const char *what = "TrackerWriteQueueItem";
    if (!json.is_object())
        throw TypeError(QStringLiteral("TrackerWriteQueueItem: not a JSON object"));
    TrackerWriteQueueItem item;

    const Json *service = findMember(json, "service");
    std::optional<TrackerService> parsed;
    if (service && service->is_string())
        parsed = trackerServiceFromName(fromStd(service->get<std::string>()));
    // Covers a missing service, one that is not a text and a name that matches no service. The
    // error carries the offending value, in JSON form unless it is a text, and "null" when the
    // member is missing.
    if (!parsed) {
        QString value = QStringLiteral("null");
        if (service)
            value = service->is_string() ? fromStd(service->get<std::string>()) : compactJsonText(*service);
        throw ArgumentError(QStringLiteral("Unknown TrackerService: %1").arg(value), QStringLiteral("service"), value);
    }
    item.service = *parsed;

    const Json *watched = findMember(json, "watched");
    if (!watched || !watched->is_boolean())
        queueMistyped(what, "watched", "a boolean");
    item.watched = watched->get<bool>();

    const Json *ctx = findMember(json, "ctx");
    if (!ctx || !ctx->is_object())
        queueMistyped(what, "ctx", "an object");
    item.ctx = TrackerContext::fromJson(*ctx);

    item.coalesceKey = queueRequiredText(json, what, "coalesceKey");
    item.progressClaim = queueOptionalInt(json, what, "progressClaim");
    item.watchedAtIso = queueRequiredText(json, what, "watchedAtIso");
    item.attempts = queueOptionalInt(json, what, "attempts").value_or(0);
    return item;
}

// Without a row identity there is no key, and the write cannot be tied to a row. Season 2, episode
// 5 and identity X give "<service>|s2e5|X"; an unknown season gives "<service>|snulle5|X", a row
// of its own. The format is stored with the items, so changing it would keep new writes from
// matching those already queued.
std::optional<QString> trackerItemCoalesceKey(TrackerService service, const TrackerContext &ctx,
                                              const std::optional<QString> &rowIdentity)
{
    if (!rowIdentity)
        return std::nullopt;
    if (ctx.isMovie)
        return QStringLiteral("%1|movie|%2").arg(enumName(service), *rowIdentity);
    const auto number = [](const std::optional<int> &n) { return n ? QString::number(*n) : QStringLiteral("null"); };
    return QStringLiteral("%1|s%2e%3|%4")
            .arg(enumName(service), number(ctx.season), number(ctx.episodeNumber), *rowIdentity);
}

// Entry 42 gives "<service>|series|42". Neither season nor episode is part of it, so writes for
// different episodes of one entry share a key, and their progressClaim decides which of them goes
// further.
QString trackerSeriesCoalesceKey(TrackerService service, qint64 seriesEntryId)
{
    return QStringLiteral("%1|series|%2").arg(enumName(service)).arg(seriesEntryId);
}

// ---- The queue -------------------------------------------------------------------

TrackerWriteQueue::TrackerWriteQueue(PreferenceServices &preferences) : m_preferences(&preferences) {}

TrackerWriteQueue::~TrackerWriteQueue()
{
    m_life.end();
}

QString TrackerWriteQueue::markerKey(const QString &profileId, const QString &coalesceKey)
{
    return profileId + QLatin1Char('|') + coalesceKey;
}

QCoro::Task<std::shared_ptr<PreferenceStore>> TrackerWriteQueue::store()
{
    co_return co_await m_preferences->sharedCache();
}

QCoro::Task<QList<TrackerWriteQueueItem>> TrackerWriteQueue::load(QString profileId)
{
    return loadUnlocked(std::move(profileId));
}

QCoro::Task<QList<TrackerWriteQueueItem>> TrackerWriteQueue::loadUnlocked(QString profileId)
{
    // Must come before the read below, because the migration may write converted entries into the
    // very key that is read there.
    co_await m_life.guard(migrateLegacyTraktQueue(profileId));
    const std::shared_ptr<PreferenceStore> prefs = co_await m_life.guard(store());
    const QString key = profileScopedPrefsKey(profileId, queueKey());
    const std::optional<PrefValue> raw = prefs->get(key);
    if (!raw) {
        // An empty set says that the profile is known to have nothing queued. That differs from
        // having no set at all, which makes invalidate go to the store to find out.
        m_pendingKeys.insert(profileId, {});
        m_stored.remove(profileId);
        co_return QList<TrackerWriteQueueItem>();
    }
    const QString text = storedText(*raw);

    QList<TrackerWriteQueueItem> items;
    const auto cached = m_stored.constFind(profileId);
    // The parsed items are reused only while the stored text equals the text they came from, so a
    // value changed by other means is parsed again.
    if (cached != m_stored.cend() && std::holds_alternative<QString>(*raw) && cached->text == text) {
        items = cached->items;
    } else {
        // C++ does not allow co_await inside a catch handler. The exception is therefore kept and
        // dealt with after the block, where the archiving can be awaited; the other functions here
        // that hold a failure this way follow the same pattern.
        std::exception_ptr failure;
        try {
            if (!std::holds_alternative<QString>(*raw))
                throw TypeError(QStringLiteral("Tracker write queue: the stored payload is not a text"));
            items = parseQueueText(text);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            queueLog().error(QStringLiteral("Tracker write queue parse failed, discarding"), errorText(failure));
            // From here on the profile counts as having an empty queue. The unreadable payload
            // moves to the corrupt key, where it takes the place of an earlier one.
            m_pendingKeys.insert(profileId, {});
            m_stored.remove(profileId);
            // Both changes go into one write of the store file.
            auto archiving = prefs->setString(profileScopedPrefsKey(profileId, corruptKey()), text);
            auto removing = prefs->remove(key);
            co_await m_life.guard(std::move(archiving));
            co_await m_life.guard(std::move(removing));
            co_return QList<TrackerWriteQueueItem>();
        }
        m_stored.insert(profileId, StoredQueue{text, items});
    }

    QSet<QString> keys;
    keys.reserve(items.size());
    for (const TrackerWriteQueueItem &item : items)
        keys.insert(item.coalesceKey);
    m_pendingKeys.insert(profileId, std::move(keys));
    co_return items;
}

// Replaces the profile's whole list, so callers must pass every item that is to stay. A failure is
// passed on to the caller; enqueueLocked answers it by buffering its item.
QCoro::Task<void> TrackerWriteQueue::save(QString profileId, QList<TrackerWriteQueueItem> items)
{
    QSet<QString> keys;
    keys.reserve(items.size());
    for (const TrackerWriteQueueItem &item : items)
        keys.insert(item.coalesceKey);
    // Done before the first await. An invalidate arriving while the save is under way must find a
    // key that is being added, or it would return early and leave the covered write queued.
    m_pendingKeys.insert(profileId, std::move(keys));
    m_stored.remove(profileId);

    const std::shared_ptr<PreferenceStore> prefs = co_await m_life.guard(store());
    const QString key = profileScopedPrefsKey(profileId, queueKey());
    // An empty queue is stored as no value at all rather than as "[]", which loadUnlocked answers
    // without parsing.
    if (items.isEmpty()) {
        co_await m_life.guard(prefs->remove(key));
        co_return;
    }
    QString text = serialise(profileId, items);
    // A batch of one: when the file cannot be written the store keeps its old
    // value, so what it holds is what the file holds.
    StoreEntries entries;
    entries.emplace_back(key, PrefValue(text));
    co_await m_life.guard(prefs->setAll(std::move(entries)));
    // The parsed copy is put back only after the write succeeded, so after a failure the next load
    // parses what the store really holds.
    m_stored.insert(profileId, StoredQueue{std::move(text), std::move(items)});
}

// Reuses the JSON text of items unchanged since the previous call. With 50 items known from an
// earlier save and one appended, one text is made and 50 are copied. Only the items passed in
// enter the new map, so texts of removed items do not pile up.
QString TrackerWriteQueue::serialise(const QString &profileId, const QList<TrackerWriteQueueItem> &items)
{
    const QHash<QString, ItemText> previous = m_itemTexts.take(profileId);
    QHash<QString, ItemText> next;
    next.reserve(items.size());
    QStringList texts;
    texts.reserve(items.size());
    for (const TrackerWriteQueueItem &item : items) {
        const auto known = previous.constFind(item.coalesceKey);
        // The key alone is not enough for reuse: a newer write of the same row has the same key
        // but other contents, so the items themselves must be equal too.
        QString text = known != previous.cend() && known->item == item ? known->text : compactJsonText(item.toJson());
        texts.append(text);
        next.insert(item.coalesceKey, ItemText{item, std::move(text)});
    }
    m_itemTexts.insert(profileId, std::move(next));
    // What the JSON writer gives for the array of these objects.
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QCoro::Task<void> TrackerWriteQueue::enqueue(QString profileId, TrackerWriteQueueItem item)
{
    auto job = [this, profileId, item]() { return enqueueLocked(profileId, item); };
    co_await m_life.guard(locked(job));
}

// Keeps one write per row, the newest, and puts it at the end of the list. A failure of loading or
// saving is not passed on; the item goes to the memory buffer instead and the next flush tries to
// store it.
QCoro::Task<void> TrackerWriteQueue::enqueueLocked(QString profileId, TrackerWriteQueueItem item)
{
    std::exception_ptr failure;
    try {
        QList<TrackerWriteQueueItem> items = co_await m_life.guard(loadUnlocked(profileId));
        if (item.progressClaim) {
            // With a queued claim of 7, a new claim of 5 is dropped, while 7 or 9 replaces the
            // queued one. A queued write without a claim counts as -1 and so gives way to any
            // claim from 0 up; a new write without a claim skips this test and replaces what is
            // there.
            for (const TrackerWriteQueueItem &queued : std::as_const(items)) {
                if (queued.coalesceKey == item.coalesceKey && queued.progressClaim.value_or(-1) > *item.progressClaim)
                    co_return; // the queued write already claims more
            }
        }
        items.removeIf([&](const TrackerWriteQueueItem &queued) { return queued.coalesceKey == item.coalesceKey; });
        // Appended as a copy, because the item is still needed for the buffer if the save below
        // fails.
        items.append(item);
        co_await m_life.guard(save(profileId, std::move(items)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        queueLog().error(QStringLiteral("Tracker write queue: persist failed for %1 %2, buffering in memory")
                                 .arg(enumName(item.service), item.ctx.ratingKey),
                         errorText(failure));
        buffer(profileId, std::move(item));
    }
}

// Writes of the same row are not merged here. They stay in order of arrival, and when recovery
// enqueues them in that order enqueueLocked picks the one to keep. At the limit the oldest write
// is given up for the new one.
void TrackerWriteQueue::buffer(const QString &profileId, TrackerWriteQueueItem item)
{
    std::deque<TrackerWriteQueueItem> &buffered = m_memoryFallback[profileId];
    if (int(buffered.size()) >= kMemoryBufferLimit) {
        queueLog().warning(QStringLiteral("Tracker write queue: in-memory buffer full, dropping %1")
                                   .arg(enumName(buffered.front().service)));
        buffered.pop_front();
    }
    buffered.push_back(std::move(item));
}

void TrackerWriteQueue::dropCoveredBuffered(const QString &profileId, const QString &coalesceKey,
                                            std::optional<int> appliedProgress)
{
    const auto it = m_memoryFallback.find(profileId);
    if (it == m_memoryFallback.end())
        return;
    const auto before = it->size();
    std::erase_if(*it, [&](const TrackerWriteQueueItem &item) {
        return item.coalesceKey == coalesceKey && covers(appliedProgress, item);
    });
    if (it->size() != before)
        queueLog().debug(QStringLiteral("Tracker write queue: dropped superseded %1").arg(coalesceKey));
    if (it->empty())
        m_memoryFallback.erase(it);
}

QCoro::Task<void> TrackerWriteQueue::invalidate(QString profileId, QString coalesceKey,
                                                std::optional<int> appliedProgress)
{
    // A buffered write the applied one covers must not come back later.
    dropCoveredBuffered(profileId, coalesceKey, appliedProgress);
    // Saves taking the lock and reading the store after a direct write whose row is known to have
    // nothing queued. A profile that has not been loaded yet has no entry here and takes the full
    // path.
    const auto pending = m_pendingKeys.constFind(profileId);
    if (pending != m_pendingKeys.cend() && !pending->contains(coalesceKey))
        co_return;
    auto job = [this, profileId, coalesceKey, appliedProgress]() {
        return invalidateLocked(profileId, coalesceKey, appliedProgress);
    };
    co_await m_life.guard(locked(job));
}

QCoro::Task<void> TrackerWriteQueue::invalidateLocked(QString profileId, QString coalesceKey,
                                                      std::optional<int> appliedProgress)
{
    // What was buffered while this call waited for the lock.
    dropCoveredBuffered(profileId, coalesceKey, appliedProgress);
    QList<TrackerWriteQueueItem> items = co_await m_life.guard(loadUnlocked(profileId));
    const qsizetype removed = items.removeIf([&](const TrackerWriteQueueItem &item) {
        return item.coalesceKey == coalesceKey && covers(appliedProgress, item);
    });
    // The write may have been replayed or replaced while this job waited for the lock; with
    // nothing to remove, the store is not written.
    if (removed == 0)
        co_return;
    queueLog().debug(QStringLiteral("Tracker write queue: dropped superseded %1").arg(coalesceKey));
    co_await m_life.guard(save(profileId, std::move(items)));
}

// Progress 12 covers queued claims of 9 and 12 but not 13, which would still move the list
// forward. When either side has no number there is nothing to compare, and the applied write
// covers the queued one.
bool TrackerWriteQueue::covers(std::optional<int> appliedProgress, const TrackerWriteQueueItem &item)
{
    if (!appliedProgress || !item.progressClaim)
        return true;
    return *appliedProgress >= *item.progressClaim;
}

// Marks the row as written until clearDirectWrite gets the returned token. A second write of the
// row replaces the marker, so the latest token and progress count.
qint64 TrackerWriteQueue::noteDirectWrite(const QString &profileId, const QString &coalesceKey,
                                          std::optional<int> appliedProgress)
{
    const qint64 token = ++m_directWriteSequence;
    m_appliedWrites.insert(markerKey(profileId, coalesceKey), AppliedWrite{token, appliedProgress});
    return token;
}

void TrackerWriteQueue::clearDirectWrite(const QString &profileId, const QString &coalesceKey, qint64 token)
{
    // The token guards a newer marker: if writes 4 and 5 hit the same row, clearing 4 finds
    // sequence 5 and leaves it in place.
    const auto it = m_appliedWrites.find(markerKey(profileId, coalesceKey));
    if (it != m_appliedWrites.end() && it->sequence == token)
        m_appliedWrites.erase(it);
}

// Answers from the markers in memory alone, without looking at the stored queue. A row without a
// marker is not superseded.
bool TrackerWriteQueue::isSuperseded(const QString &profileId, const TrackerWriteQueueItem &item) const
{
    const auto it = m_appliedWrites.constFind(markerKey(profileId, item.coalesceKey));
    if (it == m_appliedWrites.cend())
        return false;
    return covers(it->appliedProgress, item);
}

// ---- Legacy migration ------------------------------------------------------------

QCoro::Task<void> TrackerWriteQueue::migrateLegacyTraktQueue(QString profileId)
{
    // A profile enters this set once there is nothing left to migrate: no legacy value, an
    // unreadable one, or a finished conversion. When persisting fails it stays out, so the next
    // load tries again.
    if (m_migratedProfiles.contains(profileId))
        co_return;
    const std::shared_ptr<PreferenceStore> prefs = co_await m_life.guard(store());
    const QString legacyKey = profileScopedPrefsKey(profileId, legacyTraktKey());
    const std::optional<PrefValue> legacy = prefs->get(legacyKey);
    if (!legacy) {
        m_migratedProfiles.insert(profileId);
        co_return;
    }

    QList<TrackerWriteQueueItem> converted;
    std::exception_ptr unreadable;
    try {
        if (!std::holds_alternative<QString>(*legacy))
            throw TypeError(QStringLiteral("Legacy Trakt queue: the stored value is not a text"));
        const Json json = parseJson(std::get<QString>(*legacy));
        if (!json.is_array())
            throw TypeError(QStringLiteral("Legacy Trakt queue: not a JSON array"));
        for (const Json &entry : json) {
            if (!entry.is_object())
                throw TypeError(QStringLiteral("Legacy Trakt queue: an entry is not a JSON object"));
            if (std::optional<TrackerWriteQueueItem> item = legacyTraktItem(entry))
                converted.append(std::move(*item));
        }
    } catch (...) {
        unreadable = std::current_exception();
    }
    if (unreadable) {
        queueLog().error(QStringLiteral("Tracker write queue: legacy Trakt queue unreadable, discarding"),
                         errorText(unreadable));
        // Noted before the removal is awaited, so that if the removal fails, later loads still go
        // on to read the current queue.
        m_migratedProfiles.insert(profileId);
        co_await m_life.guard(prefs->remove(legacyKey));
        co_return;
    }

    std::exception_ptr failure;
    try {
        if (!converted.isEmpty()) {
            const QString key = profileScopedPrefsKey(profileId, queueKey());
            StoreEntries entries;
            // Existing elements are carried over as raw JSON and not turned into items, so the
            // migration passes on unchanged even an element that fromJson would refuse.
            Json existing = Json::array();
            if (const std::optional<PrefValue> stored = prefs->get(key)) {
                const QString text = storedText(*stored);
                std::optional<Json> parsed;
                if (std::holds_alternative<QString>(*stored))
                    parsed = tryParseJson(text);
                if (parsed && parsed->is_array()) {
                    existing = std::move(*parsed);
                } else {
                    queueLog().error(
                            QStringLiteral("Tracker write queue: unreadable payload during migration, archiving"));
                    // The archived text travels in the same batch as the new queue value, so the
                    // unreadable payload is not replaced without being archived along with it.
                    entries.emplace_back(profileScopedPrefsKey(profileId, corruptKey()), PrefValue(text));
                }
            }
            QSet<QString> convertedKeys;
            for (const TrackerWriteQueueItem &item : std::as_const(converted))
                convertedKeys.insert(item.coalesceKey);
            Json merged = Json::array();
            // Where both queues have a write with the same coalesceKey, the converted one wins.
            // Elements without a readable key cannot be matched and are kept.
            for (Json &element : existing) {
                bool replaced = false;
                if (element.is_object()) {
                    const Json *key = findMember(element, "coalesceKey");
                    replaced = key && key->is_string() && convertedKeys.contains(fromStd(key->get<std::string>()));
                }
                if (!replaced)
                    merged.push_back(std::move(element));
            }
            for (const TrackerWriteQueueItem &item : std::as_const(converted))
                merged.push_back(item.toJson());
            entries.emplace_back(key, PrefValue(compactJsonText(merged)));
            m_stored.remove(profileId);
            co_await m_life.guard(prefs->setAll(std::move(entries)));
        }
        // The legacy value goes only after the merged queue is written. If this step fails, the
        // next attempt converts the entries again, and they replace their earlier copies by key
        // instead of doubling them.
        co_await m_life.guard(prefs->remove(legacyKey));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        queueLog().error(QStringLiteral("Tracker write queue: legacy Trakt migration could not be persisted, keeping "
                                        "it for the next attempt"),
                         errorText(failure));
        co_return;
    }
    m_migratedProfiles.insert(profileId);
    queueLog().info(QStringLiteral("Tracker write queue: migrated %1 legacy Trakt writes").arg(converted.size()));
}

// ---- Flush -------------------------------------------------------------------------

SharedFuture<void> TrackerWriteQueue::flush(QString profileId, Replay replay)
{
    // The run belongs to one profile, though the in-flight state is shared by all. A call for the
    // same profile joins the run and its own replay function goes unused; a call for another
    // profile waits its turn.
    if (!m_flushInFlight) {
        Promise<void> done;
        // Set before the run starts, since the coroutine executes at once up to its first
        // suspension and clears these members when it ends.
        m_flushInFlight = done.future();
        m_flushProfileId = profileId;
        runDetached(runFlushLoop(std::move(profileId), std::move(replay), done),
                    QStringLiteral("Tracker write queue: flush run failed"));
        // Taken from the local promise, because a run that has already ended has reset
        // m_flushInFlight.
        return done.future();
    }
    if (m_flushProfileId == profileId) {
        // The current pass may have loaded its list before the newest write was queued. The flag
        // makes runFlushLoop do another pass, and the shared future completes only after that.
        m_flushAgain = true;
        return *m_flushInFlight;
    }
    return share(flushAfter(*m_flushInFlight, std::move(profileId), std::move(replay)));
}

QCoro::Task<void> TrackerWriteQueue::flushAfter(SharedFuture<void> running, QString profileId, Replay replay)
{
    // The running run's failure is this call's failure.
    co_await running;
    if (!m_life.token().alive())
        co_return;
    // Goes through flush again instead of starting a run directly: another waiting call may have
    // started one first, and this call then joins it or waits once more.
    co_await flush(std::move(profileId), std::move(replay));
}

QCoro::Task<void> TrackerWriteQueue::runFlushLoop(QString profileId, Replay replay, Promise<void> done)
{
    // Lives as long as the whole run, so a service deferred in one pass is not asked again in the
    // passes that follow.
    QSet<TrackerService> deferred;
    for (;;) {
        // Cleared before the pass, so a request that arrives during it is still seen afterwards.
        m_flushAgain = false;
        std::exception_ptr failure;
        try {
            co_await m_life.guard(flushOnce(profileId, replay, deferred));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The run is taken off the members before anything else, so the follow-up flush starts
            // a new run instead of joining this failed one. Callers that joined get the failure,
            // but the pass they asked for still takes place.
            m_flushInFlight.reset();
            m_flushProfileId.reset();
            if (m_flushAgain)
                runDetached(logFollowUpFailure(flush(profileId, replay)),
                            QStringLiteral("Tracker write queue: follow-up flush failed"));
            done.setException(failure);
            co_return;
        }
        if (!m_flushAgain) {
            // Cleared before the promise completes: a waiter that resumes and calls flush must
            // find no run in flight, or it would join one that has ended.
            m_flushInFlight.reset();
            m_flushProfileId.reset();
            done.setValue();
            co_return;
        }
    }
}

QCoro::Task<void> TrackerWriteQueue::flushOnce(QString profileId, const Replay &replay, QSet<TrackerService> &deferred)
{
    // Stays outside the job below because enqueue takes the lock itself.
    co_await m_life.guard(recoverInMemoryFallback(profileId));
    // The job copies what it captures, so it gets a pointer; services added by the pass must reach
    // the set that runFlushLoop keeps.
    QSet<TrackerService> *deferredServices = &deferred;
    auto job = [this, profileId, replay, deferredServices]() {
        return passLocked(profileId, replay, deferredServices);
    };
    co_await m_life.guard(locked(job));
}

QCoro::Task<void> TrackerWriteQueue::recoverInMemoryFallback(QString profileId)
{
    const auto it = m_memoryFallback.find(profileId);
    if (it == m_memoryFallback.end())
        co_return;
    // The buffer is emptied before the first await, since enqueue puts an item back into it when
    // storing fails again. Such an item lands in a fresh buffer and waits for the next recovery,
    // and the loop here does not run over a container that changes.
    std::deque<TrackerWriteQueueItem> buffered = std::move(*it);
    m_memoryFallback.erase(it);
    for (TrackerWriteQueueItem &item : buffered) {
        // A newer direct write of the row went through meanwhile.
        if (isSuperseded(profileId, item)) {
            queueLog().debug(QStringLiteral("Tracker write queue: dropped superseded %1").arg(item.coalesceKey));
            continue;
        }
        co_await m_life.guard(enqueue(profileId, std::move(item)));
    }
}

// Runs under the lock from load to save, replays and pauses included. Enqueue and invalidate jobs
// wait meanwhile, so the save at the end cannot overwrite a change made after the load.
QCoro::Task<void> TrackerWriteQueue::passLocked(QString profileId, Replay replay, QSet<TrackerService> *deferred)
{
    const QList<TrackerWriteQueueItem> items = co_await m_life.guard(loadUnlocked(profileId));
    if (items.isEmpty())
        co_return;
    QList<TrackerWriteQueueItem> kept;
    kept.reserve(items.size());
    for (const TrackerWriteQueueItem &item : items) {
        // Tested before the replay: a write that keeps failing is dropped by the pass that finds
        // its count at the limit, without being sent once more.
        if (item.attempts >= kMaxAttempts) {
            queueLog().warning(QStringLiteral("Tracker write queue: dropping %1 %2 after %3 attempts")
                                       .arg(enumName(item.service), item.ctx.ratingKey)
                                       .arg(item.attempts));
            continue;
        }
        if (deferred->contains(item.service)) {
            kept.append(item);
            continue;
        }
        const TrackerWriteDisposition disposition = co_await m_life.guard(replay(item));
        // Only failed costs an attempt. If the list is A1, B1, A2 and A1 gives deferredService, A2
        // is kept without being asked while B1 is still replayed; skipped keeps just the one item
        // and does not affect others of its service.
        switch (disposition) {
        case TrackerWriteDisposition::done:
            co_await m_life.guard(replayPause());
            break;
        case TrackerWriteDisposition::failed: {
            TrackerWriteQueueItem retried = item;
            ++retried.attempts;
            kept.append(std::move(retried));
            co_await m_life.guard(replayPause());
            break;
        }
        case TrackerWriteDisposition::deferredService:
            kept.append(item);
            deferred->insert(item.service);
            break;
        case TrackerWriteDisposition::skipped:
            kept.append(item);
            break;
        }
    }
    // Written once, after the last item, with kept writes in their old order. An exception from a
    // replay leaves the loop earlier, and the stored list then stays as it was before the pass.
    co_await m_life.guard(save(profileId, std::move(kept)));
}

} // namespace zorvan
