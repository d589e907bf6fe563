/*
 * Forwards a screen's download reads and requests to a DownloadProvider pointer that may be null,
 * and gives the two progress structs their text form and hash. Without a provider, reads of its
 * state give none, false or an empty list, and resume and delete requests end without doing
 * anything. Queue requests test the connection first, then the engine, and reach the provider
 * last. In the other direction, the provider's changed signal goes through scheduleChange(), which
 * folds a burst into one notification in a later turn of the event loop.
 */
#include "app/downloads/services/download_provider_actions.h"

#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/download_sync_rules.h"
#include "app/i18n/formatters.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/text/decimal_text.h"
#include "app/utils/text/optional_text.h"

namespace zorvan {

QString DownloadProgress::speedFormatted() const
{
    return ByteFormatter::formatSpeed(speed);
}

QString DownloadProgress::toString() const
{
    // The multi-argument arg() fills the places in one pass, so a "%1" inside a key or an error
    // message is not replaced in turn. That overload takes strings, hence the QString::number()
    // calls.
    return QStringLiteral("DownloadProgress(globalKey: %1, status: %2, progress: %3, downloadedBytes: %4, "
                          "totalBytes: %5, speed: %6, errorMessage: %7, currentFile: %8, thumbPath: %9)")
            .arg(globalKey, enumText(status), QString::number(progress), QString::number(downloadedBytes),
                 QString::number(totalBytes), decimalText(speed), textOrNull(errorMessage), textOrNull(currentFile),
                 textOrNull(thumbPath));
}

// Must agree with the defaulted operator==: equal values have to give equal hashes, so a field
// added to the struct may be mixed in here, but nothing that equality ignores.
size_t qHash(const DownloadProgress &value, size_t seed)
{
    // -0.0 == 0.0, so both hash as 0.0.
    const double speed = value.speed == 0 ? 0.0 : value.speed;
    // An absent text adds a fixed constant, so two absent texts hash alike. The seed is left out
    // here because qHashMulti mixes it in below.
    const auto optionalHash = [](const std::optional<QString> &text) -> size_t {
        return text ? qHash(*text) : size_t(0x9e3779b9);
    };
    return qHashMulti(seed, QStringLiteral("DownloadProgress"), value.globalKey, int(value.status), value.progress,
                      value.downloadedBytes, value.totalBytes, speed, optionalHash(value.errorMessage),
                      optionalHash(value.currentFile), optionalHash(value.thumbPath));
}

QString DeletionProgress::toString() const
{
    return QStringLiteral("DeletionProgress(globalKey: %1, itemTitle: %2, currentItem: %3, totalItems: %4, "
                          "currentOperation: %5)")
            .arg(globalKey, itemTitle, QString::number(currentItem), QString::number(totalItems),
                 textOrNull(currentOperation));
}

size_t qHash(const DeletionProgress &value, size_t seed)
{
    // Absent texts share one constant, as in the hash of DownloadProgress.
    const size_t operation = value.currentOperation ? qHash(*value.currentOperation) : size_t(0x9e3779b9);
    return qHashMulti(seed, QStringLiteral("DeletionProgress"), value.globalKey, value.itemTitle, value.currentItem,
                      value.totalItems, operation);
}

DownloadProviderActions::DownloadProviderActions(DownloadProvider *provider) : m_provider(provider)
{
    if (m_provider)
        m_providerChanges = QObject::connect(m_provider, &DownloadProvider::changed, [this] { scheduleChange(); });
}

DownloadProviderActions::~DownloadProviderActions()
{
    // The connection has no context object, so it would not end with this object; the lambda holds
    // a bare this and must be cut off here. With a null provider the connection is empty and
    // disconnect() merely returns false.
    QObject::disconnect(m_providerChanges);
    // A turn already scheduled by scheduleChange() still runs later; ending the life makes its
    // token report false, and it returns before touching a member.
    m_life.end();
}

void DownloadProviderActions::scheduleChange()
{
    // One scheduled turn covers every change until it runs: three changes in a row set the flag
    // once and notify once.
    if (m_changePending)
        return;
    m_changePending = true;
    runInNextTurn([this, life = m_life.token()] {
        if (!life.alive())
            return;
        // Cleared before notifying, so a change that a listener causes schedules a further turn
        // instead of being swallowed.
        m_changePending = false;
        m_downloadChanges.notify(QString());
    });
}

QCoro::Task<QList<MediaItem>> DownloadProviderActions::getDownloadedEpisodesForShow(QString showId)
{
    if (!m_provider)
        co_return QList<MediaItem>();
    QList<MediaItem> episodes = co_await m_provider->getDownloadedEpisodesForShow(std::move(showId));
    co_return episodes;
}

std::optional<DownloadProgress> DownloadProviderActions::getProgress(const QString &globalKey) const
{
    return m_provider ? m_provider->progress().getProgress(globalKey) : std::nullopt;
}

bool DownloadProviderActions::isQueueing(const QString &globalKey) const
{
    return m_provider && m_provider->queueing().isQueueing(globalKey);
}

std::optional<QString> DownloadProviderActions::getArtworkLocalPath(const QString &serverId, const QString &path) const
{
    if (!m_provider)
        return std::nullopt;
    return m_provider->getArtworkLocalPath(serverId, path);
}

QString DownloadProviderActions::syncRuleKeyFor(const QString &serverId, const QString &itemId,
                                                const std::optional<QString> &profileId) const
{
    // The first profile present wins: the argument, then the one set on this object, then the
    // provider's. Presence counts, not content: an empty argument stops the search and gives the
    // plain key. With server "s1" and item "7", profile "p1" gives "p1|s1:7" and an empty profile
    // gives "s1:7".
    std::optional<QString> profile = profileId ? profileId : m_activeProfileId;
    if (!profile && m_provider)
        profile = m_provider->activeProfileId();
    const QString plain = serverId + QLatin1Char(':') + itemId;
    if (profile && !profile->isEmpty())
        return *profile + QLatin1Char('|') + plain;
    return plain;
}

bool DownloadProviderActions::hasSyncRule(const QString &ruleKey) const
{
    return m_provider && m_provider->syncRules().hasSyncRule(ruleKey);
}

std::optional<SyncRuleSummary> DownloadProviderActions::syncRule(const QString &ruleKey) const
{
    if (!m_provider)
        return std::nullopt;
    const std::optional<db::SyncRuleItem> rule = m_provider->syncRules().syncRule(ruleKey);
    if (!rule)
        return std::nullopt;
    return SyncRuleSummary{.enabled = rule->enabled, .episodeCount = int(rule->episodeCount)};
}

bool DownloadProviderActions::canQueueDownloads() const
{
    return m_provider && m_provider->engine();
}

void DownloadProviderActions::ensureQueueAllowed() const
{
    // The message comes from the provider, so without one there is no refusal here;
    // canQueueDownloads() then stops the request.
    if (m_provider && m_provider->connectivity().blocksDownloadsOnCellularNow())
        throw CellularDownloadBlockedException(m_provider->cellularBlockedText());
}

QCoro::Task<int> DownloadProviderActions::queueDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                        DownloadVersionConfig version, DownloadQueueOptions options)
{
    // Tested before the engine, so a blocked connection is reported as an exception even when no
    // engine runs, while a missing engine just gives 0. Thrown inside a coroutine, the exception
    // reaches the caller when it awaits the task.
    ensureQueueAllowed();
    if (!canQueueDownloads())
        co_return 0;
    const int queued =
            co_await m_provider->queueDownload(std::move(item), std::move(client), options, std::move(version));
    co_return queued;
}

QCoro::Task<int> DownloadProviderActions::queueMissingEpisodes(MediaItem item,
                                                               std::shared_ptr<MediaServerClient> client,
                                                               DownloadVersionConfig version)
{
    // A wrong kind is a caller's mistake and is reported first, whatever the state of the provider
    // or the connection.
    if (!item.isShow() && !item.isSeason())
        throw ArgumentError(QStringLiteral("queueMissingEpisodes only supports shows/seasons"));
    ensureQueueAllowed();
    if (!canQueueDownloads())
        co_return 0;
    const int queued =
            co_await m_provider->queueMissingEpisodes(std::move(item), std::move(client), std::move(version));
    co_return queued;
}

QCoro::Task<void> DownloadProviderActions::resumeDownload(QString globalKey, std::shared_ptr<MediaServerClient> client)
{
    if (m_provider)
        co_await m_provider->resumeDownload(std::move(globalKey), std::move(client));
}

QCoro::Task<void> DownloadProviderActions::deleteDownload(QString globalKey)
{
    if (m_provider)
        co_await m_provider->deleteDownload(std::move(globalKey));
}

std::optional<DeletionProgress> DownloadProviderActions::getDeletionProgress(const QString &globalKey) const
{
    return m_provider ? m_provider->progress().deletionProgress(globalKey) : std::nullopt;
}

QCoro::Task<void> DownloadProviderActions::deleteSyncRule(QString ruleKey)
{
    if (m_provider)
        co_await m_provider->syncRules().deleteSyncRule(std::move(ruleKey));
}

} // namespace zorvan
