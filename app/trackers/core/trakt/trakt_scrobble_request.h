#pragma once

#include "app/trackers/core/trakt/trakt_ids.h"
#include "app/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace zorvan {

struct TraktScrobbleMovieRequest
{
    TraktIds ids;
    std::optional<double> progress;
    friend bool operator==(const TraktScrobbleMovieRequest &, const TraktScrobbleMovieRequest &) = default;
};

struct TraktScrobbleEpisodeRequest
{
    TraktIds showIds; // the series'
    int season = 0;
    int number = 0; // the episode's number in its season
    std::optional<double> progress;
    friend bool operator==(const TraktScrobbleEpisodeRequest &, const TraktScrobbleEpisodeRequest &) = default;
};

// What a scrobble or a history row names: a movie, or an episode of a show.
// A value, compared and hashed over all its fields.
class TraktScrobbleRequest
{
public:
    static TraktScrobbleRequest movie(TraktIds ids, std::optional<double> progress = std::nullopt);
    static TraktScrobbleRequest episode(TraktIds showIds, int season, int number,
                                        std::optional<double> progress = std::nullopt);

    bool isMovie() const { return std::holds_alternative<TraktScrobbleMovieRequest>(m_value); }
    const TraktScrobbleMovieRequest *asMovie() const { return std::get_if<TraktScrobbleMovieRequest>(&m_value); }
    const TraktScrobbleEpisodeRequest *asEpisode() const { return std::get_if<TraktScrobbleEpisodeRequest>(&m_value); }
    std::optional<double> progress() const;

    // The same request with `progress`.
    TraktScrobbleRequest copyWith(std::optional<double> progress) const;

    // The scrobble body, "progress" last and only when set:
    //   {"movie": {"ids": …}, "progress": p}
    //   {"show": {"ids": …}, "episode": {"season": s, "number": n}, "progress": p}
    Json toJson() const;
    // The history body, "watched_at" only when given:
    //   {"movies": [{"watched_at": t, "ids": …}]}
    //   {"shows": [{"ids": …, "seasons": [{"number": s, "episodes": [{"watched_at": t, "number": n}]}]}]}
    Json toHistoryBody(const std::optional<QString> &watchedAt = std::nullopt) const;

    // "TraktScrobbleRequest.movie(ids: …, progress: …)" or
    // "TraktScrobbleRequest.episode(showIds: …, season: …, number: …, progress: …)".
    QString toString() const;

    friend bool operator==(const TraktScrobbleRequest &, const TraktScrobbleRequest &) = default;

private:
    explicit TraktScrobbleRequest(std::variant<TraktScrobbleMovieRequest, TraktScrobbleEpisodeRequest> value)
        : m_value(std::move(value))
    {}
    std::variant<TraktScrobbleMovieRequest, TraktScrobbleEpisodeRequest> m_value;
};

size_t qHash(const TraktScrobbleRequest &request, size_t seed = 0);

// A history row's time: UTC, ISO 8601 with milliseconds and a trailing "Z"
// ("2024-05-06T07:08:09.123Z").
QString traktWatchedAtText(const QDateTime &time);

} // namespace zorvan
