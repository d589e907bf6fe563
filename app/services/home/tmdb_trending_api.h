#pragma once

#include "app/services/home/tmdb_config.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QList>
#include <QUrlQuery>

#include <memory>

namespace zorvan {

class HttpStreamClient;

// One answer of the TMDB API: its status and, for a 200, its decoded body.
struct TmdbAnswer
{
    int status = 0;
    JsonValue body;
};

inline constexpr qint64 kTmdbRequestTimeoutMs = 8'000;

// A GET of `path` on the API host with the key and `query`; gives up after
// 8 s. Throws on a time-out, a transport failure or a body that is not JSON.
QCoro::Task<TmdbAnswer> tmdbGet(HttpStreamClient &client, const TmdbConfig &config, QString path, QUrlQuery query);

// The weekly trending lists of TMDB.
class TmdbTrendingApi
{
public:
    TmdbTrendingApi(std::shared_ptr<HttpStreamClient> client, TmdbConfig config);
    virtual ~TmdbTrendingApi() = default;

    const TmdbConfig &config() const { return m_config; }
    // The TMDB ids of one page (1-based) of shows (`shows`) or movies; empty
    // for any status but 200, a body without a "results" list, or a failure.
    virtual QCoro::Task<QList<int>> trendingIds(int page, bool shows);

private:
    std::shared_ptr<HttpStreamClient> m_client;
    TmdbConfig m_config;
};

} // namespace zorvan
