#pragma once

#include "app/utils/errors.h"

#include <QString>

#include <exception>

namespace zorvan {

namespace i18n {
class Translations;
}

// Why an anime list keeps an entry off the watchlist: the anime is on the
// user's list under a status an add would overwrite.
enum class WatchlistRefusalReason { watching, completed, paused, dropped, rewatching, listed };

// The reason for a list status word of MyAnimeList ("watching", "completed",
// "on_hold", "dropped") or AniList ("CURRENT", "COMPLETED", "PAUSED",
// "DROPPED", "REPEATING"); any other word is `listed`.
WatchlistRefusalReason watchlistRefusalReasonOf(const QString &status);

// An add to the watchlist that the service's list refuses. The message is
// "<service word>: already on your list as <status>" for the log; the user
// sees watchlistChangeFailureText.
class WatchlistRefusedError : public StateError
{
public:
    // `serviceWord` prefixes the message ("MAL"), `serviceName` is the name the
    // user knows ("MyAnimeList").
    WatchlistRefusedError(const QString &serviceWord, const QString &serviceName, const QString &status);
    ZORVAN_ERROR_KIND(WatchlistRefusedError)

    const QString &serviceName() const { return m_serviceName; }
    const QString &status() const { return m_status; }
    WatchlistRefusalReason reason() const { return watchlistRefusalReasonOf(m_status); }

private:
    QString m_serviceName;
    QString m_status;
};

// What the user is told of a failed watchlist change: why the list refused it,
// or "Couldn't update watchlist" for any other failure.
QString watchlistChangeFailureText(const i18n::Translations &texts, const std::exception_ptr &failure);

} // namespace zorvan
