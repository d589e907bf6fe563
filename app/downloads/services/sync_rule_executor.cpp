/*
 * Turns a profile's stored sync rules into queued and linked downloads. A run passes its gates
 * (already running, offline, cellular, cool-down), loads the rules and hands them one by one to
 * executeRule, which finds the server client and the rule's item and then branches into the
 * episode or the list path. Both paths resolve leaves from the server, drop those watched locally
 * where the rule asks for unwatched ones, link what is already held and offer the rest to the
 * queue callback. m_running is the shared lock: it is set without a suspension after its last
 * check, and each later exit has to clear it. Member coroutines take a token of m_life and wrap
 * their awaits in it.
 */
#include "app/downloads/services/sync_rule_executor.h"

#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/sync_rules_log.h"
#include "app/media/items/episode_collection.h"
#include "app/media/media_server_client.h"
#include "app/services/playback/media_list_playback_launcher.h"
#include "app/services/plex/plex_play_queue_launcher.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <map>
#include <set>

namespace zorvan {

namespace {

// The targetType values a stored rule can carry. executeRule picks the path by them, and any other
// value is logged and skipped.
const QString kRuleShow = QStringLiteral("show");
const QString kRuleSeason = QStringLiteral("season");
const QString kRuleCollection = QStringLiteral("collection");
const QString kRulePlaylist = QStringLiteral("playlist");

AppLogger executorLog()
{
    return appLogger(lcSyncRules());
}

// Builds the key under which the snapshots, the links and the watch actions are looked up: server
// `s1` and item `42` give `s1:42`. A different format here would make held downloads look missing,
// and they would be queued again.
QString ruleLeafKey(const QString &serverId, const QString &itemId)
{
    return serverId + QLatin1Char(':') + itemId;
}

// A key that is absent from the snapshot counts as not held, the same as a download in an inactive
// status.
bool isActiveRuleDownloadIn(const DownloadProgressSnapshot &downloads, const QString &key)
{
    const auto it = downloads.constFind(key);
    return it != downloads.cend() && isActiveSyncRuleDownload(*it);
}

// The item with the rule's server id when it has none.
MediaItem onRuleServer(const MediaItem &item, const QString &serverId)
{
    // An id made of blanks counts as missing too, so the queue callback gets an item with a usable
    // server id.
    if (item.serverId() && !item.serverId()->trimmed().isEmpty())
        return item;
    return item.copyWith({.serverId = serverId});
}

QString ruleLeafTitle(const MediaItem &item)
{
    return item.title().value_or(item.id());
}

} // namespace

bool isActiveSyncRuleDownload(const std::optional<DownloadProgress> &progress)
{
    if (!progress)
        return false;
    switch (progress->status) {
    case DownloadStatus::completed:
    case DownloadStatus::downloading:
    case DownloadStatus::queued:
    case DownloadStatus::paused:
        return true;
    // Any other status leaves the leaf open, so the next run of a rule that wants it offers it to
    // the queue again.
    default:
        return false;
    }
}

std::shared_ptr<MediaServerClient> MultiServerSyncRuleServers::getClient(const QString &serverId) const
{
    return m_servers.getClient(serverId);
}

bool MultiServerSyncRuleServers::isServerOnline(const QString &serverId) const
{
    return m_servers.isServerOnline(serverId);
}

SyncRuleExecutor::SyncRuleExecutor(SyncRuleExecutorServices services) : m_services(std::move(services)) {}

SyncRuleExecutor::~SyncRuleExecutor()
{
    // Ended while the other members still exist, because suspended coroutines hold tokens of
    // m_life and would use those members once resumed.
    m_life.end();
}

SpecialsOrdering SyncRuleExecutor::specialsOrdering() const
{
    return m_services.specialsOrdering ? m_services.specialsOrdering() : SpecialsOrdering::respectServer;
}

bool SyncRuleExecutor::blocksOnCellular(const QStringList &kinds) const
{
    // An unset callback blocks nothing. The check comes first because calling an empty
    // std::function throws.
    return m_services.blocksOnCellular && m_services.blocksOnCellular(kinds);
}

// Turns a failing check into an empty list instead of an error, so it cannot end a run by itself.
// The empty list then goes to blocksOnCellular like any other, and for the cool-down it counts as
// neither Wi-Fi nor Ethernet, so the longer wait applies.
QCoro::Task<QStringList> SyncRuleExecutor::readConnectivity()
{
    const LifeGuard::Token life = m_life.token();
    if (!m_services.connectivity)
        co_return QStringList();
    try {
        QStringList kinds = co_await life.guard(m_services.connectivity());
        co_return kinds;
    } catch (...) {
        executorLog().debug(QStringLiteral("Connectivity check failed"), errorText(std::current_exception()));
        co_return QStringList();
    }
}

// Takes the inputs by value so that this coroutine's frame owns the snapshots and callbacks across
// suspensions. executeRule and the two path methods borrow them by reference, which holds as long
// as they are awaited from here.
QCoro::Task<QList<SyncRuleResult>> SyncRuleExecutor::executeSyncRules(SyncRuleRunInputs inputs, bool force)
{
    const LifeGuard::Token life = m_life.token();
    if (m_running) {
        executorLog().debug(QStringLiteral("Sync rule execution already in progress, skipping"));
        co_return {};
    }
    if (inputs.offline) {
        executorLog().debug(QStringLiteral("Skipping sync rules — offline"));
        co_return {};
    }
    const QStringList kinds = co_await life.guard(readConnectivity());
    // Applies to forced runs as well; `force` lifts the cool-down and nothing else.
    if (blocksOnCellular(kinds)) {
        executorLog().debug(QStringLiteral("Skipping sync rules — cellular download blocked"));
        co_return {};
    }
    // A profile without an entry has not finished a run since this object was created, so it does
    // not wait.
    if (!force && m_lastRunMs.contains(inputs.profileId)) {
        const bool hasWifi = kinds.contains(connectivity::wifi) || kinds.contains(connectivity::ethernet);
        const qint64 cooldown = hasWifi ? wifiCooldownMs : otherCooldownMs;
        // Example: the last run ended 45 minutes ago, so elapsed is 2,700,000. On Wi-Fi that
        // exceeds 1,800,000 and the run goes on; on mobile it is below 10,800,000 and the run is
        // skipped, logged as 45m < 180m.
        const qint64 elapsed = appClock().nowMs() - m_lastRunMs.value(inputs.profileId);
        if (elapsed < cooldown) {
            executorLog().debug(QStringLiteral("Sync rules cooldown active (%1m < %2m, hasWifi=%3) — skipping")
                                        .arg(elapsed / 60'000)
                                        .arg(cooldown / 60'000)
                                        .arg(hasWifi ? QStringLiteral("true") : QStringLiteral("false")));
            co_return {};
        }
    }
    // A second request that arrives while the connection was read is skipped.
    if (m_running) {
        executorLog().debug(QStringLiteral("Sync rule execution already in progress, skipping"));
        co_return {};
    }
    // Nothing suspends between the check above and this line, so on the one UI thread no other
    // request can slip in. From here on each way out must reset the flag, or later requests would
    // all be skipped.
    m_running = true;
    std::vector<db::SyncRuleItem> rules;
    try {
        rules = co_await life.guard(m_services.database().getSyncRules(inputs.profileId));
    } catch (...) {
        // A failure to load the rules reaches the caller, unlike the failure of a single rule
        // below. No run time is noted, so the next request is not held back by the cool-down.
        m_running = false;
        throw;
    }
    if (rules.empty()) {
        // No run time is noted here either, so a first rule added shortly afterwards does not have
        // to wait.
        m_running = false;
        co_return {};
    }
    executorLog().info(QStringLiteral("Executing %1 sync rules").arg(rules.size()));
    QList<SyncRuleResult> results;
    for (const db::SyncRuleItem &rule : rules) {
        if (!rule.enabled)
            continue;
        // The try sits inside the loop so that one failing rule is logged and the following ones
        // still run.
        try {
            const std::optional<SyncRuleResult> result = co_await life.guard(executeRule(inputs, rule));
            // A rule that ran but queued nothing leaves no result, so an empty list can mean a
            // skipped run as well as one with nothing to do.
            if (result && result->queuedCount > 0)
                results.append(*result);
        } catch (...) {
            executorLog().warning(QStringLiteral("Failed to execute sync rule %1: %2")
                                          .arg(rule.globalKey, errorText(std::current_exception())));
        }
    }
    // Noted once the loop is through, even when rules failed or their server was offline. Those
    // rules too wait for the cool-down unless the next run is forced.
    m_lastRunMs.insert(inputs.profileId, appClock().nowMs());
    m_running = false;
    co_return results;
}

// Neither reads nor writes m_lastRunMs, so running one rule does not delay the next run of all
// rules.
QCoro::Task<std::optional<SyncRuleResult>> SyncRuleExecutor::executeSingleRule(SyncRuleRunInputs inputs,
                                                                               QString ruleKey)
{
    const LifeGuard::Token life = m_life.token();
    if (m_running) {
        executorLog().debug(QStringLiteral("Sync rule execution already in progress, skipping single-rule run for ")
                            + ruleKey);
        co_return std::nullopt;
    }
    if (inputs.offline) {
        executorLog().debug(QStringLiteral("Skipping single sync rule %1 — offline").arg(ruleKey));
        co_return std::nullopt;
    }
    const QStringList kinds = co_await life.guard(readConnectivity());
    if (blocksOnCellular(kinds)) {
        executorLog().debug(QStringLiteral("Skipping single sync rule %1 — cellular download blocked").arg(ruleKey));
        co_return std::nullopt;
    }
    std::optional<db::SyncRuleItem> rule;
    try {
        rule = co_await life.guard(m_services.database().getSyncRule(ruleKey));
    } catch (...) {
        // A database error ends in an empty result here, whereas executeSyncRules passes it on.
        executorLog().warning(QStringLiteral("Failed to execute single sync rule %1: %2")
                                      .arg(ruleKey, errorText(std::current_exception())));
        co_return std::nullopt;
    }
    // m_running is tested again because both awaits above gave other requests the chance to start.
    // The profile must match because the snapshots in `inputs` belong to that profile; another
    // profile's rule would be measured against the wrong downloads.
    if (!rule || !rule->enabled || rule->profileId != inputs.profileId || m_running)
        co_return std::nullopt;
    m_running = true;
    try {
        std::optional<SyncRuleResult> result = co_await life.guard(executeRule(inputs, *rule));
        m_running = false;
        co_return result;
    } catch (...) {
        // The caller gets the same empty result as for a skipped rule; the log is what tells the
        // two apart.
        executorLog().warning(QStringLiteral("Failed to execute single sync rule %1: %2")
                                      .arg(ruleKey, errorText(std::current_exception())));
        m_running = false;
        co_return std::nullopt;
    }
}

// Prepares what both kinds of rule need, namely the client, the item and the cache scope, and then
// branches on the target type. An empty result means the rule was skipped or had nothing to do.
QCoro::Task<std::optional<SyncRuleResult>> SyncRuleExecutor::executeRule(const SyncRuleRunInputs &inputs,
                                                                         db::SyncRuleItem rule)
{
    const LifeGuard::Token life = m_life.token();
    std::shared_ptr<MediaServerClient> client;
    if (inputs.servers)
        client = inputs.servers->getClient(rule.serverId);
    // Without servers the client stays null and the left side decides, so inputs.servers is not
    // dereferenced when it is null.
    if (!client || !inputs.servers->isServerOnline(rule.serverId)) {
        executorLog().debug(
                QStringLiteral("Skipping sync rule %1 — server offline or unavailable").arg(rule.globalKey));
        co_return std::nullopt;
    }
    // The rule's item, as the downloads state knows it (kept under its own
    // key) or else fetched for its title.
    std::optional<MediaItem> target;
    if (const auto byRule = inputs.metadata.constFind(rule.globalKey); byRule != inputs.metadata.cend())
        target = *byRule;
    else if (const auto byItem = inputs.metadata.constFind(ruleLeafKey(rule.serverId, rule.ratingKey));
             byItem != inputs.metadata.cend())
        target = *byItem;
    // An item without a title is fetched as well. A failed or empty fetch is not fatal: the target
    // keeps what the snapshot gave, possibly nothing, and the result may then carry no title.
    if (!target || !target->title()) {
        try {
            std::optional<MediaItem> fetched = co_await life.guard(client->fetchItem(rule.ratingKey));
            if (fetched)
                target = std::move(fetched);
        } catch (...) {
            executorLog().debug(QStringLiteral("Sync rule %1: title fetch failed").arg(rule.globalKey),
                                errorText(std::current_exception()));
        }
    }
    // The scope is passed on just when the client's cache id differs from the rule's server id.
    // For a rule on `s1`, a cache id `s1-a` becomes the scope, while `s1` or an empty id gives
    // none. It later tells the database which scope to look up watch actions in.
    const QString scoped = cacheServerId(*client);
    std::optional<QString> clientScope;
    if (!scoped.isEmpty() && scoped != rule.serverId)
        clientScope = scoped;

    if (rule.targetType == kRuleShow || rule.targetType == kRuleSeason) {
        std::optional<SyncRuleResult> result =
                co_await life.guard(executeEpisodeRule(inputs, rule, client, target, clientScope));
        co_return result;
    }
    if (rule.targetType == kRuleCollection || rule.targetType == kRulePlaylist) {
        std::optional<SyncRuleResult> result =
                co_await life.guard(executeListRule(inputs, rule, client, target, clientScope));
        co_return result;
    }
    // Such a rule is not marked as completed, in contrast to one that ran and found nothing to do.
    executorLog().warning(QStringLiteral("Sync rule %1: unknown targetType %2").arg(rule.globalKey, rule.targetType));
    co_return std::nullopt;
}

// Tops up a show or season rule: collects unwatched episodes, links the held ones and queues
// candidates until the count is reached.
QCoro::Task<std::optional<SyncRuleResult>>
SyncRuleExecutor::executeEpisodeRule(const SyncRuleRunInputs &inputs, db::SyncRuleItem rule,
                                     std::shared_ptr<MediaServerClient> client, std::optional<MediaItem> target,
                                     std::optional<QString> clientScope)
{
    const LifeGuard::Token life = m_life.token();
    // A season rule takes specials whatever its flag says; a show rule follows includeSpecials.
    const bool specials = rule.targetType == kRuleSeason || rule.includeSpecials;
    QList<MediaItem> found;
    const EpisodeFilter filter{.unwatchedOnly = true, .includeSpecials = specials};
    // Fills `found` by reference. The filter works on the watched state the items carry; the next
    // step also removes those that a locally stored action marks as watched.
    co_await life.guard(collectEpisodes(*client, rule.ratingKey, target, specialsOrdering(), found, filter));
    const QList<MediaItem> candidates =
            co_await life.guard(excludeLocallyWatched(clientScope, found, inputs.profileId, rule.serverId));
    if (candidates.isEmpty()) {
        executorLog().debug(QStringLiteral("Sync rule %1: no unwatched episodes available").arg(rule.globalKey));
        // Having nothing to download still counts as a completed execution.
        co_await life.guard(completeRuleExecution(rule.globalKey));
        co_return std::nullopt;
    }
    // Counts held downloads among the unwatched candidates, not all downloads of the show. Once a
    // held episode is watched it drops out of the count, and the next run queues another in its
    // place.
    int held = 0;
    for (const MediaItem &episode : candidates) {
        const QString key = ruleLeafKey(rule.serverId, episode.id());
        if (isActiveRuleDownloadIn(inputs.ownedDownloads, key)) {
            // Each held candidate is linked, even beyond the rule's count, because this loop has
            // no limit.
            co_await life.guard(inputs.link(rule, key));
            ++held;
        }
    }
    // A count below 1 means all candidates. With 8 candidates and 3 held, a count of 5 gives a
    // deficit of 2, and a count of 0 gives 8 - 3 = 5. A count above the number of candidates is
    // harmless, since the queue loop ends with the list.
    const int target_ = rule.episodeCount >= 1 ? int(rule.episodeCount) : int(candidates.size());
    const int deficit = target_ - held;
    if (deficit <= 0) {
        executorLog().debug(QStringLiteral("Sync rule %1: no deficit (%2/%3 already have)")
                                    .arg(rule.globalKey)
                                    .arg(held)
                                    .arg(target_));
        co_await life.guard(completeRuleExecution(rule.globalKey));
        co_return std::nullopt;
    }
    int queued = 0;
    for (const MediaItem &episode : candidates) {
        // `queued` grows just on success, so an episode the callback turns down does not use up
        // the deficit and the next candidate is tried.
        if (queued >= deficit)
            break;
        const QString key = ruleLeafKey(rule.serverId, episode.id());
        if (isActiveRuleDownloadIn(inputs.ownedDownloads, key))
            continue;
        const MediaItem leaf = onRuleServer(episode, rule.serverId);
        const bool added = co_await life.guard(inputs.queue(leaf, client, int(rule.mediaIndex)));
        // Linked even when the callback answers false. The snapshot does not show what an earlier
        // rule of the same run queued, so the same leaf can be offered twice; this ties it to the
        // second rule too.
        co_await life.guard(inputs.link(rule, key));
        if (added) {
            executorLog().info(QStringLiteral("Sync rule %1: queued %2").arg(rule.globalKey, ruleLeafTitle(leaf)));
            ++queued;
        }
    }
    co_await life.guard(completeRuleExecution(rule.globalKey));
    executorLog().info(QStringLiteral("Sync rule %1: queued %2 episodes (had %3/%4)")
                               .arg(rule.globalKey)
                               .arg(queued)
                               .arg(held)
                               .arg(target_));
    // The count may be 0 here, when the callback turned down each candidate; executeSyncRules
    // leaves such a result out.
    co_return SyncRuleResult{.title = target ? target->title() : std::nullopt, .queuedCount = queued};
}

// Works without a count or deficit: each candidate that is not held is offered to the queue.
QCoro::Task<std::optional<SyncRuleResult>> SyncRuleExecutor::executeListRule(const SyncRuleRunInputs &inputs,
                                                                             db::SyncRuleItem rule,
                                                                             std::shared_ptr<MediaServerClient> client,
                                                                             std::optional<MediaItem> target,
                                                                             std::optional<QString> clientScope)
{
    const LifeGuard::Token life = m_life.token();
    ListItems items;
    try {
        items = co_await life.guard(resolveListRuleItems(rule, client, target, clientScope, inputs.profileId));
    } catch (...) {
        executorLog().warning(QStringLiteral("Sync rule %1: failed to fetch list items: %2")
                                      .arg(rule.globalKey, errorText(std::current_exception())));
        // Leaves before the completion mark, so a list that could not be fetched does not pass for
        // an executed rule.
        co_return std::nullopt;
    }
    // Goes through the whole membership rather than the candidates, so a held member that has been
    // watched keeps its link under the `unwatched` filter.
    for (const MediaItem &member : items.membership) {
        const QString key = ruleLeafKey(rule.serverId, member.id());
        if (isActiveRuleDownloadIn(inputs.ownedDownloads, key))
            co_await life.guard(inputs.link(rule, key));
    }
    int queued = 0;
    for (const MediaItem &candidate : items.candidates) {
        const QString key = ruleLeafKey(rule.serverId, candidate.id());
        if (isActiveRuleDownloadIn(inputs.ownedDownloads, key))
            continue;
        const MediaItem leaf = onRuleServer(candidate, rule.serverId);
        // List rules pass media index 0, while the episode path passes the rule's own mediaIndex.
        const bool added = co_await life.guard(inputs.queue(leaf, client, 0));
        co_await life.guard(inputs.link(rule, key));
        if (added) {
            executorLog().info(QStringLiteral("Sync rule %1: queued %2").arg(rule.globalKey, ruleLeafTitle(leaf)));
            ++queued;
        }
    }
    // An empty list gets here too: both loops do nothing, the rule is completed and the result
    // says 0 queued.
    co_await life.guard(completeRuleExecution(rule.globalKey));
    executorLog().info(QStringLiteral("Sync rule %1: queued %2 items from %3 candidates")
                               .arg(rule.globalKey)
                               .arg(queued)
                               .arg(items.candidates.size()));
    co_return SyncRuleResult{.title = target ? target->title() : std::nullopt, .queuedCount = queued};
}

// Expands a collection or playlist into its leaves, once as full membership for linking and once
// as candidates for queueing. Errors are left to the callers, which both catch them.
QCoro::Task<SyncRuleExecutor::ListItems>
SyncRuleExecutor::resolveListRuleItems(db::SyncRuleItem rule, std::shared_ptr<MediaServerClient> client,
                                       std::optional<MediaItem> target, std::optional<QString> clientScope,
                                       QString profileId)
{
    const LifeGuard::Token life = m_life.token();
    QList<MediaItem> entries;
    if (rule.targetType == kRuleCollection) {
        // The library fields are wanted for collections alone. An unknown item yields empty
        // strings, and the fetch is still made.
        const QString libraryId = target ? target->libraryId().value_or(QString()) : QString();
        const QString libraryTitle = target ? target->libraryTitle().value_or(QString()) : QString();
        entries = co_await life.guard(fetchAllCollectionItemsPaged(client, rule.ratingKey, libraryId, libraryTitle));
    } else {
        entries = co_await life.guard(fetchAllPlaylistItems(client, rule.ratingKey));
    }
    ListItems items;
    if (entries.isEmpty())
        co_return items;
    const SpecialsOrdering ordering = specialsOrdering();
    // The entries are walked with the last argument false for all leaves and, for the `unwatched`
    // filter, a second time with true. Keeping the lists apart lets watched members stay linked
    // without being queued.
    co_await life.guard(collectListLeaves(*client, entries, ordering, items.membership, false));
    if (rule.downloadFilter == QStringLiteral("unwatched")) {
        QList<MediaItem> unwatched;
        co_await life.guard(collectListLeaves(*client, entries, ordering, unwatched, true));
        items.candidates = co_await life.guard(excludeLocallyWatched(clientScope, unwatched, profileId, rule.serverId));
    } else {
        // Any filter value other than `unwatched` makes all members candidates, watched or not.
        items.candidates = items.membership;
    }
    co_return items;
}

// Drops the items whose latest local action means watched and keeps the order of the others. It
// can just narrow the list: an item already filtered out by its own watched state does not come
// back through a local action.
QCoro::Task<QList<MediaItem>> SyncRuleExecutor::excludeLocallyWatched(std::optional<QString> clientScope,
                                                                      QList<MediaItem> items, QString profileId,
                                                                      QString serverId)
{
    const LifeGuard::Token life = m_life.token();
    if (items.isEmpty())
        co_return items;
    std::set<QString> keys;
    // The keys all share the one scope of the rule's client; an empty scope is entered too, so
    // each key has an entry.
    std::map<QString, std::optional<QString>> scopes;
    for (const MediaItem &item : items) {
        const QString key = ruleLeafKey(serverId, item.id());
        keys.insert(key);
        scopes[key] = clientScope;
    }
    const std::map<QString, db::OfflineWatchProgressItem> latest =
            co_await life.guard(m_services.database().getLatestWatchActionsForKeys(keys, scopes, profileId));
    // Without local actions the list goes back unchanged.
    if (latest.empty())
        co_return items;
    QList<MediaItem> kept;
    for (const MediaItem &item : items) {
        const auto it = latest.find(ruleLeafKey(serverId, item.id()));
        if (it != latest.end()) {
            const db::OfflineWatchProgressItem &action = it->second;
            // Progress counts as watched just when it is flagged so. Of items 1, 2 and 3 with a
            // `watched` action, an unflagged `progress` and no action, items 2 and 3 are kept.
            if (action.actionType == QStringLiteral("watched")
                || (action.actionType == QStringLiteral("progress") && action.shouldMarkWatched))
                continue;
        }
        kept.append(item);
    }
    co_return kept;
}

// Creates links and queues nothing, so it has no cellular check and no cool-down. False stands for
// a skipped request as well as for a failure.
QCoro::Task<bool> SyncRuleExecutor::backfillListRuleDownloadLinks(SyncRuleRunInputs inputs, db::SyncRuleItem rule)
{
    const LifeGuard::Token life = m_life.token();
    if (m_running || (rule.targetType != kRuleCollection && rule.targetType != kRulePlaylist) || !inputs.servers)
        co_return false;
    const std::shared_ptr<MediaServerClient> client = inputs.servers->getClient(rule.serverId);
    if (!client || !inputs.servers->isServerOnline(rule.serverId))
        co_return false;
    // Holds the same lock as a run, again without a suspension since the check. A run requested
    // meanwhile is skipped, not postponed.
    m_running = true;
    try {
        // Thrown inside the try so that a bad id takes the same way out as other errors: logged,
        // lock released, false returned.
        if (!ServerId::isValid(rule.serverId))
            throw ArgumentError(QStringLiteral("ServerId cannot be empty or blank"), QStringLiteral("serverId"),
                                rule.serverId);
        std::optional<MediaItem> target;
        // Looks under the item's key and fetches nothing when it is absent; the item just supplies
        // the library fields for a collection.
        if (const auto it = inputs.metadata.constFind(ruleLeafKey(rule.serverId, rule.ratingKey));
            it != inputs.metadata.cend())
            target = *it;
        const QString scoped = cacheServerId(*client);
        std::optional<QString> clientScope;
        if (!scoped.isEmpty() && scoped != rule.serverId)
            clientScope = scoped;
        const ListItems items =
                co_await life.guard(resolveListRuleItems(rule, client, target, clientScope, rule.profileId));
        for (const MediaItem &member : items.membership) {
            const QString key = ruleLeafKey(rule.serverId, member.id());
            if (isActiveRuleDownloadIn(inputs.ownedDownloads, key))
                co_await life.guard(inputs.link(rule, key));
        }
        co_await life.guard(completeRuleExecution(rule.globalKey));
        m_running = false;
        co_return true;
    } catch (...) {
        // Links made before the failure stay in place; nothing is rolled back here.
        executorLog().warning(QStringLiteral("Failed to backfill sync rule %1").arg(rule.globalKey),
                              errorText(std::current_exception()));
        m_running = false;
        co_return false;
    }
}

// The last database step of a successful path. If it throws, the rule counts as failed for its
// caller, although downloads already queued and linked remain.
QCoro::Task<void> SyncRuleExecutor::completeRuleExecution(QString ruleKey)
{
    const LifeGuard::Token life = m_life.token();
    co_await life.guard(m_services.database().completeSyncRuleExecution(ruleKey));
}

} // namespace zorvan
