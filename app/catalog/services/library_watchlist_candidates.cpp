/*
 * Finds the ids under which each source knows a library item, and adds or removes one such entry.
 * resolveWatchlistCandidates() produces the candidates, and mutateWatchlistMembership() consumes
 * one per call. The change pins its source, takes the entry's key from the guard and returns it on
 * every way out, so a second request for that entry meanwhile is refused rather than queued.
 */
#include "app/catalog/services/library_watchlist_candidates.h"

#include "app/catalog/services/catalog_log.h"
#include "app/catalog/services/catalog_source.h"
#include "app/media/media_server_client.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <exception>
#include <utility>

namespace zorvan {

bool WatchlistMutationGuard::tryBegin(const QString &key)
{
    if (m_running.contains(key))
        return false;
    m_running.insert(key);
    return true;
}

void WatchlistMutationGuard::end(const QString &key)
{
    // Does not check who took the key, so only a caller whose tryBegin() returned true may call
    // this.
    m_running.remove(key);
}

QString watchlistMutationKey(CatalogSourceId source, MediaKind kind, const CatalogItemIds &ids)
{
    // Entries without a canonical key share one key per source and kind, such as trakt/movie/, so
    // only one of them changes at a time.
    return enumName(source) + QLatin1Char('/') + enumName(kind) + QLatin1Char('/')
            + ids.canonicalKey().value_or(QString());
}

QCoro::Task<QList<WatchlistCandidate>> resolveWatchlistCandidates(std::shared_ptr<MediaServerClient> client,
                                                                  MediaItem item,
                                                                  QList<std::shared_ptr<CatalogSource>> sources)
{
    QList<WatchlistCandidate> candidates;
    if (sources.isEmpty() || !client)
        co_return candidates;
    const ExternalIds externalIds = co_await client->fetchExternalIds(item.id());
    if (!externalIds.hasAny())
        co_return candidates;
    // The by-value list keeps the sources alive across the waits; the candidates built below hold
    // them only weakly.
    for (const std::shared_ptr<CatalogSource> &source : std::as_const(sources)) {
        if (!source)
            continue;
        std::optional<CatalogItemIds> ids;
        try {
            ids = co_await source->resolveItemIds(item.kind(), externalIds);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            appLogger(lcCatalog())
                    .debug(QStringLiteral("Watchlist external-id resolution failed for ") + enumName(source->id()),
                           errorText(error));
            continue;
        }
        if (ids)
            candidates.append(WatchlistCandidate{.ids = std::move(*ids), .source = source});
    }
    co_return candidates;
}

namespace {

// Gives the key back when the change ends, however it ends.
class RunningChange
{
public:
    RunningChange(WatchlistMutationGuard &guard, QString key) : m_guard(guard), m_key(std::move(key)) {}
    ~RunningChange() { m_guard.end(m_key); }
    RunningChange(const RunningChange &) = delete;
    RunningChange &operator=(const RunningChange &) = delete;

private:
    WatchlistMutationGuard &m_guard;
    QString m_key;
};

} // namespace

QCoro::Task<bool> mutateWatchlistMembership(WatchlistMutationGuard &inFlight, MediaKind kind,
                                            WatchlistCandidate candidate, bool add)
{
    // Held for the whole change, so a provider that lets the source go
    // meanwhile does not end it under the call.
    const std::shared_ptr<CatalogSource> source = candidate.lockedSource();
    if (!source)
        throw StateError(QStringLiteral("The watchlist source is gone"));
    // Built before the ids are moved into the call below.
    const QString key = watchlistMutationKey(source->id(), kind, candidate.ids);
    if (!inFlight.tryBegin(key))
        co_return false;
    // Made only after tryBegin() succeeded: a refused call must not give back the key of the
    // running change. No wait lies between the two, so no other call can slip in.
    const RunningChange running(inFlight, key);
    if (add)
        co_await source->addToWatchlist(kind, std::move(candidate.ids));
    else
        co_await source->removeFromWatchlist(kind, std::move(candidate.ids));
    co_return true;
}

} // namespace zorvan
