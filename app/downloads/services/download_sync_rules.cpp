/*
 * Keeps an in-memory mirror of one profile's sync rules in step with the database and turns rule
 * runs into queued downloads through the executor. Changes go to the database first and then into
 * the mirror, with listeners told afterwards where the change is visible. The profile, progress,
 * metadata and queueing come from the host, and a queue run ties work to the profile it began
 * under, so callbacks that arrive after a switch do nothing. Removing a list rule with its
 * downloads is a staged operation that excludes rule runs through a shared flag. Coroutines look
 * rules up again after a wait, because the mirror can be reloaded meanwhile.
 */
#include "app/downloads/services/download_sync_rules.h"

#include "app/downloads/services/sync_rules_log.h"
#include "app/i18n/translations.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/media/media_server_client.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger rulesLog()
{
    return appLogger(lcSyncRules());
}

const QString kRulesNeedProfile = QStringLiteral("Cannot create, update, or claim downloads without an active profile");

bool isListRuleTarget(const QString &type)
{
    return type == QStringLiteral("collection") || type == QStringLiteral("playlist");
}

// Builds the key without a profile prefix, as metadata and progress entries use it. A rule keyed
// "p1|s1:42" has the target key "s1:42", so the two kinds of key must not be mixed up.
QString ruleTargetKey(const db::SyncRuleItem &rule)
{
    return rule.serverId + QLatin1Char(':') + rule.ratingKey;
}

} // namespace

// The database access is copied out of services before services is moved into the executor.
// Members are initialised in declaration order, so m_database must stay declared ahead of
// m_executor in the class.
DownloadSyncRules::DownloadSyncRules(SyncRuleDownloadsHost &host, SyncRuleExecutorServices services)
    : m_host(host), m_database(services.database), m_executor(std::move(services))
{}

// The body runs before any member is destroyed, so m_life ends while the mirror and the executor
// still exist. Coroutines of this class hold tokens from it across their waits.
DownloadSyncRules::~DownloadSyncRules()
{
    m_life.end();
}

// Linear search by global key; -1 means the rule is not mirrored. The index holds good only until
// the mirror next changes, so it must not be kept across a co_await.
int DownloadSyncRules::indexOf(const QString &ruleKey) const
{
    for (int i = 0; i < m_rules.size(); ++i) {
        if (m_rules.at(i).globalKey == ruleKey)
            return i;
    }
    return -1;
}

// Returns a copy, so editing the result leaves the mirror alone. The update methods change the
// copy and hand it back through replaceMirrored.
std::optional<db::SyncRuleItem> DownloadSyncRules::syncRule(const QString &ruleKey) const
{
    const int at = indexOf(ruleKey);
    if (at < 0)
        return std::nullopt;
    return m_rules.at(at);
}

// Overwrites in place when the key is known, which keeps the rule's position in the list, and
// appends otherwise. This keeps a key from being mirrored twice when createSyncRule updates an
// existing rule.
void DownloadSyncRules::replaceMirrored(const db::SyncRuleItem &rule)
{
    const int at = indexOf(rule.globalKey);
    if (at >= 0)
        m_rules[at] = rule;
    else
        m_rules.append(rule);
}

// Treats a missing and an empty profile id alike and throws StateError for both. Callers run it
// before their first database write, so a refused change leaves nothing behind.
QString DownloadSyncRules::requireActiveProfileId() const
{
    const std::optional<QString> id = m_host.activeProfileId();
    if (!id || id->isEmpty())
        throw StateError(kRulesNeedProfile);
    return *id;
}

// Ownership is checked separately because a progress entry exists for a download on the device
// whichever profile holds it.
bool DownloadSyncRules::hasActiveOwnedDownload(const QString &key) const
{
    return m_host.ownsDownload(key) && isActiveSyncRuleDownload(m_host.progressEntry(key));
}

// With profile "p1", server "s1" and item "42" the key is "p1|s1:42". The active profile is used
// only when no profileId is passed: one that is passed but empty gives the bare "s1:42" even while
// a profile is active.
QString DownloadSyncRules::syncRuleKeyFor(const QString &serverId, const QString &ratingKey,
                                          const std::optional<QString> &profileId) const
{
    const QString itemKey = serverId + QLatin1Char(':') + ratingKey;
    const std::optional<QString> profile = profileId ? profileId : m_host.activeProfileId();
    if (!profile || profile->isEmpty())
        return itemKey;
    return *profile + QLatin1Char('|') + itemKey;
}

// The item's own key comes first, then its parents in event order with duplicates dropped. These
// are candidate keys: whether a rule exists under them is not checked here. Without a profile the
// list is empty.
QStringList DownloadSyncRules::syncRuleKeysForWatchEvent(const WatchStateEvent &event) const
{
    const std::optional<QString> profile = m_host.activeProfileId();
    if (!profile || profile->isEmpty())
        return {};
    QStringList keys{syncRuleKeyFor(event.serverId, event.itemId, profile)};
    for (const QString &parent : event.parents) {
        const QString key = syncRuleKeyFor(event.serverId, parent, profile);
        if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
}

std::optional<QString> DownloadSyncRules::syncRuleTitle(const QString &ruleKey) const
{
    const std::optional<db::SyncRuleItem> rule = syncRule(ruleKey);
    if (!rule)
        return std::nullopt;
    // Metadata under the rule's own key wins if it has a title. Otherwise the target key is tried,
    // which is where createSyncRule stores the item.
    std::optional<MediaItem> item = m_host.metadataFor(ruleKey);
    if (!item || !item->title())
        item = m_host.metadataFor(ruleTargetKey(*rule));
    if (item && item->title())
        return *item->title();
    return QString();
}

// Without a profile the mirror is emptied. A failure is logged and not passed on, and the mirror
// then keeps what it held before, since it is assigned only after both database calls succeed.
QCoro::Task<void> DownloadSyncRules::loadSyncRules(std::function<bool()> isCurrent)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> profile = m_host.activeProfileId();
    if (!profile || profile->isEmpty()) {
        m_rules.clear();
        co_return;
    }
    // Compares against the profile captured at the start, and is asked again after each wait. The
    // profile alone cannot reveal a switch from A to B and back to A, which is what the optional
    // isCurrent is for.
    const auto stillCurrent = [&] { return m_host.activeProfileId() == profile && (!isCurrent || isCurrent()); };
    try {
        // Adoption has to finish before the read below, or the adopted rules would be absent from
        // the mirror until the next load.
        co_await life.guard(m_database().adoptLegacySyncRulesForProfile(*profile));
        if (!stillCurrent())
            co_return;
        const std::vector<db::SyncRuleItem> rules = co_await life.guard(m_database().getSyncRules(*profile));
        if (!stillCurrent())
            co_return;
        m_rules = QList<db::SyncRuleItem>(rules.begin(), rules.end());
    } catch (...) {
        rulesLog().warning(QStringLiteral("Failed to load sync rules"), errorText(std::current_exception()));
    }
}

// Both names are parsed before anything is written, so an unknown target or filter throws
// ArgumentError and leaves database, metadata and mirror as they were.
QCoro::Task<void> DownloadSyncRules::createSyncRule(SyncRuleCreation creation)
{
    const LifeGuard::Token life = m_life.token();
    const QString profile = requireActiveProfileId();
    const QString ruleKey = syncRuleKeyFor(creation.serverId, creation.ratingKey, profile);
    const std::optional<SyncRuleTarget> target = enumFromName<SyncRuleTarget>(creation.targetType);
    if (!target)
        throw ArgumentError(QStringLiteral("Unknown sync rule target"), QStringLiteral("targetType"),
                            creation.targetType);
    const std::optional<SyncRuleFilter> filter = enumFromName<SyncRuleFilter>(creation.downloadFilter);
    if (!filter)
        throw ArgumentError(QStringLiteral("Unknown download filter"), QStringLiteral("downloadFilter"),
                            creation.downloadFilter);
    const SyncRuleRequest request{.globalKey = ruleKey,
                                  .profileId = profile,
                                  .serverId = ServerId(creation.serverId),
                                  .ratingKey = creation.ratingKey,
                                  .targetType = *target,
                                  .episodeCount = creation.episodeCount,
                                  .mediaIndex = creation.mediaIndex,
                                  .downloadFilter = *filter,
                                  .includeSpecials = creation.includeSpecials};
    co_await life.guard(m_database().insertSyncRule(request));

    // An item with no server id, or one of blanks alone, takes the id from the request. An id that
    // is already present is kept.
    MediaItem item = creation.item;
    if (!item.serverId() || item.serverId()->trimmed().isEmpty())
        item = item.copyWith({.serverId = creation.serverId});
    // Stored before listeners are notified, so a listener that asks syncRuleTitle at once can
    // already find the item.
    m_host.storeMetadata(creation.serverId + QLatin1Char(':') + creation.ratingKey, item);

    // The row is read back instead of being built from the request, so the mirror holds what the
    // database holds. If the row is gone by then, nothing is mirrored and nobody is notified.
    const std::optional<db::SyncRuleItem> stored = co_await life.guard(m_database().getSyncRule(ruleKey));
    if (stored) {
        replaceMirrored(*stored);
        m_host.notifyListeners();
    }
    rulesLog().info(QStringLiteral("Created sync rule: %1 (%2, filter=%3, keep %4, includeSpecials=%5)")
                            .arg(ruleKey, creation.targetType, creation.downloadFilter)
                            .arg(creation.episodeCount)
                            .arg(creation.includeSpecials ? QStringLiteral("true") : QStringLiteral("false")));
}

// The database is written first: if that throws, mirror and listeners stay untouched. The rule is
// looked up after the wait because a reload may have replaced or emptied the mirror; if it is no
// longer there, the new count lives in the database alone and no notification goes out.
QCoro::Task<void> DownloadSyncRules::updateSyncRuleCount(QString ruleKey, int count)
{
    const LifeGuard::Token life = m_life.token();
    requireActiveProfileId();
    co_await life.guard(m_database().updateSyncRuleCount(ruleKey, count));
    if (std::optional<db::SyncRuleItem> rule = syncRule(ruleKey)) {
        rule->episodeCount = count;
        replaceMirrored(*rule);
        m_host.notifyListeners();
    }
    rulesLog().info(QStringLiteral("Updated sync rule %1: keep %2").arg(ruleKey).arg(count));
}

QCoro::Task<void> DownloadSyncRules::updateSyncRuleFilter(QString ruleKey, QString filter)
{
    const LifeGuard::Token life = m_life.token();
    requireActiveProfileId();
    // The database call takes the parsed enum while the mirrored rule keeps the name as text, so
    // the name must be known to be valid before either is changed.
    const std::optional<SyncRuleFilter> value = enumFromName<SyncRuleFilter>(filter);
    if (!value)
        throw ArgumentError(QStringLiteral("Unknown download filter"), QStringLiteral("filter"), filter);
    co_await life.guard(m_database().updateSyncRuleFilter(ruleKey, *value));
    if (std::optional<db::SyncRuleItem> rule = syncRule(ruleKey)) {
        rule->downloadFilter = filter;
        replaceMirrored(*rule);
        m_host.notifyListeners();
    }
    rulesLog().info(QStringLiteral("Updated sync rule %1: filter=%2").arg(ruleKey, filter));
}

QCoro::Task<void> DownloadSyncRules::setSyncRuleEnabled(QString ruleKey, bool enabled)
{
    const LifeGuard::Token life = m_life.token();
    requireActiveProfileId();
    co_await life.guard(m_database().updateSyncRuleEnabled(ruleKey, enabled));
    if (std::optional<db::SyncRuleItem> rule = syncRule(ruleKey)) {
        rule->enabled = enabled;
        replaceMirrored(*rule);
        m_host.notifyListeners();
    }
    rulesLog().info(QStringLiteral("%1 sync rule: %2")
                            .arg(enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"), ruleKey));
}

// Unlike the other changes this asks for no active profile.
QCoro::Task<void> DownloadSyncRules::markSyncRuleDownloadLinksInitialized(QString ruleKey)
{
    const LifeGuard::Token life = m_life.token();
    co_await life.guard(m_database().markSyncRuleDownloadLinksInitialized(ruleKey));
    if (std::optional<db::SyncRuleItem> rule = syncRule(ruleKey)) {
        rule->downloadLinksInitialized = true;
        replaceMirrored(*rule);
    }
}

QCoro::Task<void> DownloadSyncRules::deleteSyncRule(QString ruleKey)
{
    const LifeGuard::Token life = m_life.token();
    requireActiveProfileId();
    // The record is needed for its server id and rating key, from which the metadata key is made.
    // A rule missing from the mirror is therefore read from the database before it is deleted.
    std::optional<db::SyncRuleItem> rule = syncRule(ruleKey);
    if (!rule)
        rule = co_await life.guard(m_database().getSyncRule(ruleKey));
    co_await life.guard(deleteSyncRuleRecord(ruleKey, rule));
    m_host.notifyListeners();
}

// Sends no notification itself; both callers do so once their whole operation is over. Without a
// record the rule key stands in for the item key.
QCoro::Task<void> DownloadSyncRules::deleteSyncRuleRecord(QString ruleKey, std::optional<db::SyncRuleItem> rule)
{
    const LifeGuard::Token life = m_life.token();
    const QString itemKey = rule ? ruleTargetKey(*rule) : ruleKey;
    co_await life.guard(m_database().deleteSyncRule(ruleKey));
    const int at = indexOf(ruleKey);
    if (at >= 0)
        m_rules.removeAt(at);
    // A download under the same key, whichever profile owns it, still needs this metadata, so it
    // is removed only when no progress entry exists.
    if (!m_host.progressEntry(itemKey))
        m_host.removeMetadata(itemKey);
    rulesLog().info(QStringLiteral("Deleted sync rule: ") + ruleKey);
}

// Serves as the link callback of a rule run, so its conditions are checked at the moment of
// linking. It returns quietly when the run is stale, the rule is being cleaned up, or the download
// is not an active one of this profile.
QCoro::Task<void> DownloadSyncRules::associateSyncRuleDownload(db::SyncRuleItem rule, QString downloadKey,
                                                               std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run)
{
    const LifeGuard::Token life = m_life.token();
    if (!run || !m_host.isQueueRunCurrent(*run) || m_cleanupKeys.contains(rule.globalKey)
        || !hasActiveOwnedDownload(downloadKey))
        co_return;
    // Links through the mirrored rule, not the copy the run started with, so a rule deleted during
    // the run gains no new links.
    const std::optional<db::SyncRuleItem> mirrored = syncRule(rule.globalKey);
    if (!mirrored)
        co_return;
    co_await life.guard(m_database().associateSyncRuleDownload(*mirrored, downloadKey));
}

// A missing or stale run answers false, the same as a leaf that was not queued, so the executor
// gets no error when the profile changes midway.
QCoro::Task<bool> DownloadSyncRules::queueRuleLeaf(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                   int mediaIndex, std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run)
{
    const LifeGuard::Token life = m_life.token();
    if (!run || !m_host.isQueueRunCurrent(*run))
        co_return false;
    const bool queued =
            co_await life.guard(m_host.queueSingleDownload(std::move(item), std::move(client), mediaIndex, run));
    co_return queued;
}

// Differs from associateSyncRuleDownload in not requiring the rule to be mirrored and not looking
// at m_cleanupKeys. The backfill works on rows read straight from the database and is itself part
// of a cleanup.
QCoro::Task<void> DownloadSyncRules::linkForBackfill(db::SyncRuleItem rule, QString downloadKey,
                                                     std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run)
{
    const LifeGuard::Token life = m_life.token();
    if (!run || !m_host.isQueueRunCurrent(*run) || !hasActiveOwnedDownload(downloadKey))
        co_return;
    co_await life.guard(m_database().associateSyncRuleDownload(std::move(rule), std::move(downloadKey)));
}

// Both callbacks capture the run, so each later link or queue request is tested against the
// profile the run began under. The servers are passed on as a pointer, so the caller must keep
// them alive until the executor has finished.
SyncRuleRunInputs DownloadSyncRules::runInputs(std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run,
                                               const SyncRuleServers &servers)
{
    SyncRuleRunInputs inputs;
    inputs.link = [this, run](db::SyncRuleItem rule, QString key) {
        return associateSyncRuleDownload(std::move(rule), std::move(key), run);
    };
    inputs.queue = [this, run](MediaItem item, std::shared_ptr<MediaServerClient> client, int mediaIndex) {
        return queueRuleLeaf(std::move(item), std::move(client), mediaIndex, run);
    };
    inputs.ownedDownloads = m_host.ownedDownloads();
    inputs.metadata = m_host.metadataSnapshot();
    inputs.profileId = m_host.activeProfileId().value_or(QString());
    inputs.offline = m_host.isOffline();
    inputs.servers = &servers;
    return inputs;
}

QCoro::Task<QStringList> DownloadSyncRules::executeSyncRules(const SyncRuleServers &servers, bool force)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> profile = m_host.activeProfileId();
    // Checked before beginQueueRun, which fails without a profile. A cleanup in progress also
    // turns the run away, since new links would upset the set of downloads being deleted.
    if (m_cleanupRunning || !profile || profile->isEmpty() || m_rules.isEmpty())
        co_return QStringList();
    const std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run = m_host.beginQueueRun();
    SyncRuleRunInputs inputs = runInputs(run, servers);
    const QList<SyncRuleResult> results = co_await life.guard(m_executor.executeSyncRules(std::move(inputs), force));
    QStringList lines;
    for (const SyncRuleResult &result : results) {
        // Rules that queued nothing are left out. A result titled "Dune" with queuedCount 3
        // becomes "Dune (3)", and one without a title uses the translated word for unknown.
        if (result.queuedCount <= 0)
            continue;
        const QString title = result.title.value_or(m_host.texts().common()->unknown());
        lines.append(QStringLiteral("%1 (%2)").arg(title).arg(result.queuedCount));
    }
    co_return lines;
}

QCoro::Task<QStringList> DownloadSyncRules::executeSyncRules(MultiServerManager &servers, bool force)
{
    const LifeGuard::Token life = m_life.token();
    // The view lives in this coroutine's frame and the inner run keeps a pointer to it. The inner
    // task is therefore awaited here; returning it directly would destroy the view while the run
    // still uses it.
    const MultiServerSyncRuleServers view(servers);
    QStringList lines = co_await life.guard(executeSyncRules(static_cast<const SyncRuleServers &>(view), force));
    co_return lines;
}

QCoro::Task<std::optional<SyncRuleResult>> DownloadSyncRules::executeSyncRuleFor(QString ruleKey,
                                                                                 const SyncRuleServers &servers)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> profile = m_host.activeProfileId();
    if (m_cleanupRunning || !profile || profile->isEmpty() || !hasSyncRule(ruleKey))
        co_return std::nullopt;
    const std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run = m_host.beginQueueRun();
    SyncRuleRunInputs inputs = runInputs(run, servers);
    std::optional<SyncRuleResult> result =
            co_await life.guard(m_executor.executeSingleRule(std::move(inputs), std::move(ruleKey)));
    co_return result;
}

QCoro::Task<std::optional<SyncRuleResult>> DownloadSyncRules::executeSyncRuleFor(QString ruleKey,
                                                                                 MultiServerManager &servers)
{
    const LifeGuard::Token life = m_life.token();
    const MultiServerSyncRuleServers view(servers);
    std::optional<SyncRuleResult> result =
            co_await life.guard(executeSyncRuleFor(std::move(ruleKey), static_cast<const SyncRuleServers &>(view)));
    co_return result;
}

QCoro::Task<void> DownloadSyncRules::deleteSyncRuleAndDownloads(QString ruleKey, MultiServerManager &servers)
{
    const LifeGuard::Token life = m_life.token();
    const MultiServerSyncRuleServers view(servers);
    co_await life.guard(deleteSyncRuleAndDownloads(std::move(ruleKey), static_cast<const SyncRuleServers &>(view)));
}

// Refuses to start beside another cleanup or an executor run. A failure is held back until the
// shared state is reset, then rethrown, so the flag cannot stay set and block later runs.
QCoro::Task<void> DownloadSyncRules::deleteSyncRuleAndDownloads(QString ruleKey, const SyncRuleServers &servers)
{
    const LifeGuard::Token life = m_life.token();
    requireActiveProfileId();
    if (m_cleanupRunning || m_executor.isRunning())
        throw SyncRuleCleanupBusyException();
    bool pastDisable = false;
    std::exception_ptr failure;
    try {
        co_await life.guard(runCleanup(ruleKey, servers, &pastDisable));
    } catch (...) {
        failure = std::current_exception();
    }
    m_cleanupKeys.remove(ruleKey);
    m_cleanupRunning = false;
    // Once the rule has been disabled, listeners must hear of it even if a later step failed,
    // because the mirror has already changed. A failure before that point changed nothing about
    // the enabled state and is reported by the exception alone.
    if (!failure || pastDisable)
        m_host.notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
}

// The order is: complete the links, disable the rule, work out which downloads it alone holds,
// delete them, then delete the rule. If a deletion fails, the rule remains, disabled, and the
// cleanup can be requested again. The caller owns pastDisable and resets the running flag.
QCoro::Task<void> DownloadSyncRules::runCleanup(QString ruleKey, const SyncRuleServers &servers, bool *pastDisable)
{
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run = m_host.beginQueueRun();
    const QString profile = requireActiveProfileId();
    // Set before the first co_await here, so that rule runs and cleanups requested during the
    // waits below are refused.
    m_cleanupRunning = true;
    const std::optional<db::SyncRuleItem> rule = co_await life.guard(m_database().getSyncRule(ruleKey));
    // A rule that is gone or belongs to another profile ends the cleanup without an error and
    // without deleting anything.
    if (!rule || rule->profileId != profile)
        co_return;
    if (!isListRuleTarget(rule->targetType))
        throw ArgumentError(QStringLiteral("Only collection/playlist rules support cleanup"),
                            QStringLiteral("targetType"), rule->targetType);
    // Other rules of the same server are completed too. If a second rule held a download but had
    // no link to it yet, that download would look exclusive to this rule and be deleted.
    co_await life.guard(backfillUninitializedRuleLinksForServer(*rule, servers, run));
    if (!m_host.isQueueRunCurrent(*run))
        throw SyncRuleCleanupBusyException();
    // Read again because the backfill may have changed the row since the first read. Without
    // complete links the exclusive set cannot be relied on, so the cleanup stops before anything
    // is disabled or deleted.
    std::optional<db::SyncRuleItem> current = co_await life.guard(m_database().getSyncRule(ruleKey));
    if (!current || !current->downloadLinksInitialized)
        throw SyncRuleCleanupUnavailableException();

    // From here associateSyncRuleDownload rejects this rule, so its links cannot grow between
    // reading the keys and deleting the downloads.
    m_cleanupKeys.insert(ruleKey);
    co_await life.guard(m_database().updateSyncRuleEnabled(ruleKey, false));
    if (std::optional<db::SyncRuleItem> mirrored = syncRule(ruleKey)) {
        mirrored->enabled = false;
        mirrored->downloadLinksInitialized = true;
        replaceMirrored(*mirrored);
    }
    *pastDisable = true;

    const std::vector<QString> keys = co_await life.guard(m_database().getExclusiveSyncRuleDownloadKeys(*current));
    m_host.beginBulkDeletion();
    try {
        for (const QString &key : keys) {
            // Checked before each deletion because deleteDownloadQuietly acts for the active
            // profile; after a switch it would act for a different one. Downloads deleted up to
            // that point stay deleted.
            if (!m_host.isQueueRunCurrent(*run))
                throw SyncRuleCleanupBusyException();
            // Ownership and metadata are read before the deletion, which may remove both. The
            // event is published only for a download that was owned and whose item is known.
            const bool owned = m_host.ownsDownload(key);
            const std::optional<MediaItem> item = m_host.metadataFor(key);
            co_await life.guard(m_host.deleteDownloadQuietly(key));
            if (owned && item)
                m_host.publishDownloadDeleted(*item);
        }
    } catch (...) {
        // Balances beginBulkDeletion on the failure path too; otherwise deletion progress would
        // remain silenced after the cleanup.
        m_host.endBulkDeletion();
        throw;
    }
    m_host.endBulkDeletion();
    co_await life.guard(deleteSyncRuleRecord(ruleKey, current));
    rulesLog().info(QStringLiteral("Deleted sync rule and %1 associated downloads: %2").arg(keys.size()).arg(ruleKey));
}

// Completes the links of rules not yet initialised for the same profile and server. Show and
// season rules are resolved from the database, whereas list rules go through the executor with the
// servers at hand. It throws on the first rule it cannot complete, and rules finished before that
// keep their links.
QCoro::Task<void>
DownloadSyncRules::backfillUninitializedRuleLinksForServer(db::SyncRuleItem rule, const SyncRuleServers &servers,
                                                           std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run)
{
    const LifeGuard::Token life = m_life.token();
    const std::vector<db::SyncRuleItem> read =
            co_await life.guard(m_database().getUninitializedSyncRulesForServer(rule.profileId, rule.serverId));
    for (const db::SyncRuleItem &candidate : read) {
        // Disabled rules are skipped, except the one being cleaned up: its own links are needed
        // whether or not it is enabled.
        if (!candidate.enabled && candidate.globalKey != rule.globalKey)
            continue;
        if (!m_host.isQueueRunCurrent(*run))
            throw SyncRuleCleanupBusyException();
        if (candidate.targetType == QStringLiteral("show") || candidate.targetType == QStringLiteral("season")) {
            if (!ServerId::isValid(candidate.serverId))
                throw ArgumentError(QStringLiteral("ServerId cannot be empty or blank"), QStringLiteral("serverId"),
                                    candidate.serverId);
            const std::vector<QString> keys =
                    co_await life.guard(m_database().getOwnedDownloadKeysForAncestorRule(candidate));
            for (const QString &key : keys)
                co_await life.guard(m_database().associateSyncRuleDownload(candidate, key));
            // Marked only after all keys are linked. If a link fails partway, the rule still
            // counts as uninitialised and the next backfill takes it up again.
            co_await life.guard(m_database().markSyncRuleDownloadLinksInitialized(candidate.globalKey));
        } else if (isListRuleTarget(candidate.targetType)) {
            // No queue callback is set, as this pass links downloads that already exist. The
            // profile comes from the rule itself.
            SyncRuleRunInputs inputs;
            inputs.link = [this, run](db::SyncRuleItem linked, QString key) {
                return linkForBackfill(std::move(linked), std::move(key), run);
            };
            inputs.ownedDownloads = m_host.ownedDownloads();
            inputs.metadata = m_host.metadataSnapshot();
            inputs.profileId = candidate.profileId;
            inputs.servers = &servers;
            const bool complete =
                    co_await life.guard(m_executor.backfillListRuleDownloadLinks(std::move(inputs), candidate));
            if (!complete)
                throw SyncRuleCleanupUnavailableException();
        } else {
            throw SyncRuleCleanupUnavailableException();
        }
        // Brings the mirror in line for either kind of rule. Candidates come from the database, so
        // one that is not mirrored is simply passed over.
        if (std::optional<db::SyncRuleItem> mirrored = syncRule(candidate.globalKey)) {
            mirrored->downloadLinksInitialized = true;
            replaceMirrored(*mirrored);
        }
    }
}

} // namespace zorvan
