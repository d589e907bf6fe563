/*
 * Builds movie and episode requests and turns them into Trakt's scrobble and history bodies, a log
 * text and a hash. The two factories fill a variant, and the other methods branch on which
 * alternative it holds, asking asMovie() first and taking the episode otherwise. A request is a
 * plain value: copyWith() changes a copy and leaves the source as it was.
 */
#include "app/trackers/core/trakt/trakt_scrobble_request.h"

#include <QDateTime>
#include <QHashFunctions>

namespace zorvan {

namespace {

// QString::number() keeps six significant digits, so 33.333333 reads "33.3333"; toJson() writes
// the full double instead.
QString traktProgressText(const std::optional<double> &progress)
{
    return progress ? QString::number(*progress) : QStringLiteral("null");
}

} // namespace

TraktScrobbleRequest TraktScrobbleRequest::movie(TraktIds ids, std::optional<double> progress)
{
    return TraktScrobbleRequest(TraktScrobbleMovieRequest{std::move(ids), progress});
}

TraktScrobbleRequest TraktScrobbleRequest::episode(TraktIds showIds, int season, int number,
                                                   std::optional<double> progress)
{
    return TraktScrobbleRequest(TraktScrobbleEpisodeRequest{std::move(showIds), season, number, progress});
}

std::optional<double> TraktScrobbleRequest::progress() const
{
    return std::visit([](const auto &request) { return request.progress; }, m_value);
}

TraktScrobbleRequest TraktScrobbleRequest::copyWith(std::optional<double> progress) const
{
    TraktScrobbleRequest copy = *this;
    // Both alternatives have a progress field, so one generic visitor serves either. Passing
    // nullopt clears the progress rather than keeping the old one.
    std::visit([&](auto &request) { request.progress = progress; }, copy.m_value);
    return copy;
}

Json TraktScrobbleRequest::toJson() const
{
    Json body = Json::object();
    if (const TraktScrobbleMovieRequest *movie = asMovie()) {
        body["movie"] = Json{{"ids", movie->ids.toJson()}};
    } else {
        // The dereference holds because the variant has just two alternatives and the movie was
        // ruled out above.
        const TraktScrobbleEpisodeRequest &episode = *asEpisode();
        body["show"] = Json{{"ids", episode.showIds.toJson()}};
        body["episode"] = Json{{"season", episode.season}, {"number", episode.number}};
    }
    if (const std::optional<double> p = progress())
        body["progress"] = *p;
    return body;
}

// Progress is left out of this body even when the request has one.
Json TraktScrobbleRequest::toHistoryBody(const std::optional<QString> &watchedAt) const
{
    if (const TraktScrobbleMovieRequest *movie = asMovie()) {
        Json row = Json::object();
        if (watchedAt)
            row["watched_at"] = watchedAt->toStdString();
        row["ids"] = movie->ids.toJson();
        return Json{{"movies", Json::array({row})}};
    }
    const TraktScrobbleEpisodeRequest &episode = *asEpisode();
    Json row = Json::object();
    if (watchedAt)
        row["watched_at"] = watchedAt->toStdString();
    row["number"] = episode.number;
    // The episode is wrapped from the inside out in one-element lists: season 2, number 5 becomes
    // a show with one season numbered 2 that has one episode numbered 5.
    Json season = Json{{"number", episode.season}, {"episodes", Json::array({row})}};
    Json show = Json{{"ids", episode.showIds.toJson()}, {"seasons", Json::array({season})}};
    return Json{{"shows", Json::array({show})}};
}

QString TraktScrobbleRequest::toString() const
{
    if (const TraktScrobbleMovieRequest *movie = asMovie())
        return QStringLiteral("TraktScrobbleRequest.movie(ids: %1, progress: %2)")
                .arg(movie->ids.toString(), traktProgressText(movie->progress));
    const TraktScrobbleEpisodeRequest &episode = *asEpisode();
    return QStringLiteral("TraktScrobbleRequest.episode(showIds: %1, season: %2, number: %3, progress: %4)")
            .arg(episode.showIds.toString())
            .arg(episode.season)
            .arg(episode.number)
            .arg(traktProgressText(episode.progress));
}

size_t qHash(const TraktScrobbleRequest &request, size_t seed)
{
    const std::optional<double> progress = request.progress();
    // Hashing has_value() beside the value keeps an unset progress apart from a set 0.0.
    const size_t progressHash = qHashMulti(seed, progress.has_value(), progress.value_or(0.0));
    if (const TraktScrobbleMovieRequest *movie = request.asMovie())
        return qHashMulti(progressHash, 0, movie->ids);
    const TraktScrobbleEpisodeRequest &episode = *request.asEpisode();
    // The 1 here and the 0 for movies mark the alternative, so the kind of request counts in the
    // hash too.
    return qHashMulti(progressHash, 1, episode.showIds, episode.season, episode.number);
}

QString traktWatchedAtText(const QDateTime &time)
{
    // The conversion must come before formatting, as the "Z" is simply appended: 09:08 at +02:00
    // becomes 07:08 with "Z".
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace zorvan
