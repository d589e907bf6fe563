/*
 * Works out which files a delete would remove by racing a probe against a time limit. The probe
 * first needs the complete file set of the item itself, then, for an episode with a known season,
 * that of each sibling in turn, and compares the sets. Missing knowledge about one of them ends
 * the probe as unverified instead of giving a partial answer. Errors are carried out of the probe
 * as values, and a shared flag tells a probe that lost the race to stop.
 */
#include "app/media/delete_impact.h"

#include "app/media/media_log.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/logging/app_logger.h"

#include <exception>

namespace zorvan {

namespace {

// The limit covers the whole probe, including all sibling requests, not each request.
constexpr qint64 kProbeTimeoutMs = 10'000;

// Shared between the probe and its time-out: a probe that lost the race stops
// at its next check.
struct ProbeCancellation
{
    bool cancelled = false;
};

// Exactly one of the two is present.
struct FilesOrReason
{
    std::optional<QSet<QString>> files;
    std::optional<DeleteImpactUnverifiedReason> reason;
};

DeleteImpact unverified(DeleteImpactUnverifiedReason reason)
{
    DeleteImpact impact;
    impact.scope = DeleteImpactScope::unverified;
    impact.unverifiedReason = reason;
    return impact;
}

// One file and no shared items is exclusive. Two files, or one file that a sibling also uses, is
// broad.
DeleteImpact verified(QSet<QString> files, QList<MediaItem> shared)
{
    DeleteImpact impact;
    // The scope has to be worked out before the moves below, which take the contents of both
    // arguments.
    impact.scope = files.size() > 1 || !shared.isEmpty() ? DeleteImpactScope::broad : DeleteImpactScope::exclusive;
    impact.files = std::move(files);
    impact.sharedItems = std::move(shared);
    return impact;
}

QList<MediaVersion> versionsOf(const MediaItem &item)
{
    // An item without version data counts as having no versions, for which completePartFiles gives
    // no set.
    return item.mediaVersions().value_or(QList<MediaVersion>());
}

QCoro::Task<FilesOrReason> completeFilesFor(std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    // Paths the item already carries spare a request; only an incomplete item is fetched, and only
    // once.
    if (std::optional<QSet<QString>> own = completePartFiles(versionsOf(item)))
        co_return FilesOrReason{.files = std::move(own), .reason = std::nullopt};
    std::optional<MediaItem> fetched;
    try {
        fetched = co_await client->fetchItem(item.id());
    } catch (...) {
        appLogger(lcMedia()).warning(QStringLiteral("Delete impact: failed to resolve files for item ") + item.id(),
                                     errorText(std::current_exception()));
        co_return FilesOrReason{.files = std::nullopt, .reason = DeleteImpactUnverifiedReason::probeFailed};
    }
    if (!fetched)
        co_return FilesOrReason{.files = std::nullopt, .reason = DeleteImpactUnverifiedReason::probeFailed};
    // An item that was fetched but still lacks a path ends as noFileInfo, while a failed or empty
    // fetch ends as probeFailed.
    if (std::optional<QSet<QString>> files = completePartFiles(versionsOf(*fetched)))
        co_return FilesOrReason{.files = std::move(files), .reason = std::nullopt};
    co_return FilesOrReason{.files = std::nullopt, .reason = DeleteImpactUnverifiedReason::noFileInfo};
}

QCoro::Task<DeleteImpact> resolve(std::shared_ptr<MediaServerClient> client, MediaItem item,
                                  std::shared_ptr<ProbeCancellation> cancellation)
{
    const FilesOrReason own = co_await completeFilesFor(client, item);
    // The time-out may have struck during the wait above, so the flag is read again after it.
    if (cancellation->cancelled)
        co_return DeleteImpact::fallback();
    if (!own.files)
        co_return unverified(*own.reason);
    const std::optional<QString> &seasonId = item.parentId();
    if (!item.isEpisode() || !seasonId)
        co_return verified(*own.files, {});

    // An error raised here is not caught in this function; guardedResolve turns it into an
    // outcome.
    const QList<MediaItem> children = co_await client->fetchChildren(*seasonId, MediaKind::season);
    QList<MediaItem> shared;
    for (const MediaItem &sibling : children) {
        // The item's files always overlap themselves, so without this skip an episode found in its
        // season's list would count as shared.
        if (sibling.id() == item.id())
            continue;
        if (cancellation->cancelled)
            co_return DeleteImpact::fallback();
        const FilesOrReason theirs = co_await completeFilesFor(client, sibling);
        // One sibling with unknown files makes the whole verdict unverified, even if an earlier
        // one already overlapped.
        if (!theirs.files)
            co_return unverified(*theirs.reason);
        // If episodes 1 and 2 both name the file /tv/e1-e2.mkv, deleting episode 1 lists episode 2
        // as shared and the verdict is broad.
        if (theirs.files->intersects(*own.files))
            shared.append(sibling);
    }
    co_return verified(*own.files, std::move(shared));
}

// The probe's verdict, or the error it raised: only the time-out itself
// leaves the race as an exception.
struct ProbeOutcome
{
    DeleteImpact impact;
    std::exception_ptr error;
};

QCoro::Task<ProbeOutcome> guardedResolve(std::shared_ptr<MediaServerClient> client, MediaItem item,
                                         std::shared_ptr<ProbeCancellation> cancellation)
{
    try {
        DeleteImpact impact = co_await resolve(client, item, cancellation);
        co_return ProbeOutcome{.impact = std::move(impact), .error = nullptr};
    } catch (...) {
        co_return ProbeOutcome{.impact = DeleteImpact::fallback(), .error = std::current_exception()};
    }
}

QString probeTarget(const MediaItem &item)
{
    return mediaBackendId(item.backend()) + QStringLiteral(" item ") + item.id();
}

} // namespace

DeleteImpact DeleteImpact::fallback()
{
    return unverified(DeleteImpactUnverifiedReason::probeFailed);
}

std::optional<QSet<QString>> completePartFiles(const QList<MediaVersion> &versions)
{
    QSet<QString> files;
    bool sawPart = false;
    for (const MediaVersion &version : versions) {
        for (const MediaPart &part : version.parts) {
            // A single part without a path voids the whole set. Of two parts with only one path
            // known, a set of one file would otherwise pass for an exclusive delete.
            if (!part.file || part.file->isEmpty())
                return std::nullopt;
            sawPart = true;
            files.insert(*part.file);
        }
    }
    // Versions may exist without parts; an empty set would wrongly read as a complete answer.
    if (!sawPart)
        return std::nullopt;
    return files;
}

QCoro::Task<DeleteImpact> resolveDeleteImpact(std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    auto cancellation = std::make_shared<ProbeCancellation>();
    ProbeOutcome outcome;
    try {
        QCoro::Task<ProbeOutcome> probe = guardedResolve(client, item, cancellation);
        outcome = co_await namedTimeout(std::move(probe), kProbeTimeoutMs, QStringLiteral("Delete impact probe"));
    } catch (...) {
        // The probe may still be waiting on a request; the flag makes it end at its next check
        // instead of asking for more siblings.
        cancellation->cancelled = true;
        appLogger(lcMedia()).warning(QStringLiteral("Delete impact probe timed out for ") + probeTarget(item));
        co_return DeleteImpact::fallback();
    }
    if (outcome.error) {
        cancellation->cancelled = true;
        appLogger(lcMedia()).warning(QStringLiteral("Delete impact probe failed for ") + probeTarget(item),
                                     errorText(outcome.error));
        co_return DeleteImpact::fallback();
    }
    // A member is not moved implicitly on return, so the move is spelled out to avoid copying the
    // files and items.
    co_return std::move(outcome.impact);
}

} // namespace zorvan
