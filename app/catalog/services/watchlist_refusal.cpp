/*
 * Turns a list status into a refusal reason, and a failed watchlist change into the sentence the
 * user reads. WatchlistRefusedError keeps the raw status word, and its reason is worked out from
 * that word on each request. The text function rethrows the stored exception to learn its type,
 * then picks the text for the reason.
 */
#include "app/catalog/services/watchlist_refusal.h"

#include "app/i18n/translations.h"

namespace zorvan {

WatchlistRefusalReason watchlistRefusalReasonOf(const QString &status)
{
    // Lower-casing lets one comparison serve both services' spellings: "CURRENT" becomes "current"
    // and gives `watching`, just as "watching" does.
    const QString word = status.toLower();
    if (word == QLatin1String("watching") || word == QLatin1String("current"))
        return WatchlistRefusalReason::watching;
    if (word == QLatin1String("completed"))
        return WatchlistRefusalReason::completed;
    if (word == QLatin1String("on_hold") || word == QLatin1String("paused"))
        return WatchlistRefusalReason::paused;
    if (word == QLatin1String("dropped"))
        return WatchlistRefusalReason::dropped;
    if (word == QLatin1String("repeating"))
        return WatchlistRefusalReason::rewatching;
    return WatchlistRefusalReason::listed;
}

WatchlistRefusedError::WatchlistRefusedError(const QString &serviceWord, const QString &serviceName,
                                             const QString &status)
    : StateError(QStringLiteral("%1: already on your list as %2").arg(serviceWord, status)),
      m_serviceName(serviceName),
      m_status(status)
{}

QString watchlistChangeFailureText(const i18n::Translations &texts, const std::exception_ptr &failure)
{
    const auto *t = texts.explore();
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so a null failure passes over
        // the handlers and gets the general text after them.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const WatchlistRefusedError &refused) {
        const auto service = refused.serviceName();
        // Without a default case the compiler can warn when a new reason has no text here.
        switch (refused.reason()) {
        case WatchlistRefusalReason::watching:
            return t->watchlistRefusedWatching({.service = service});
        case WatchlistRefusalReason::completed:
            return t->watchlistRefusedCompleted({.service = service});
        case WatchlistRefusalReason::paused:
            return t->watchlistRefusedPaused({.service = service});
        case WatchlistRefusalReason::dropped:
            return t->watchlistRefusedDropped({.service = service});
        case WatchlistRefusalReason::rewatching:
            return t->watchlistRefusedRewatching({.service = service});
        case WatchlistRefusalReason::listed:
            return t->watchlistRefusedListed({.service = service});
        }
    } catch (...) {
        return t->watchlistUpdateFailed();
    }
    return t->watchlistUpdateFailed();
}

} // namespace zorvan
