// MdblistClient's catalog calls: search, the watchlist pages and the
// watchlist changes. Each goes through the client's request frame.

#include "app/trackers/services/mdblist/mdblist_client.h"

#include <utility>

namespace zorvan {

namespace {

constexpr int kMdblistSearchLimit = 30;

// The answer when it is an object; else an empty object, so the readers see
// no entries and no pagination.
JsonValue mdblistObjectOrEmpty(const std::optional<JsonValue> &answer)
{
    if (answer && answer->isObject())
        return *answer;
    return DecodedJson::parse("{}");
}

} // namespace

QCoro::Task<JsonValue> MdblistClient::searchCatalog(QString query)
{
    const QueryParameters parameters{{QStringLiteral("query"), std::move(query)},
                                     {QStringLiteral("limit"), QString::number(kMdblistSearchLimit)}};
    const std::optional<JsonValue> answer =
            co_await _request("GET", QStringLiteral("/search/any"), std::nullopt, parameters);
    co_return mdblistObjectOrEmpty(answer);
}

QCoro::Task<JsonValue> MdblistClient::getWatchlist(int limit, int offset)
{
    QueryParameters parameters{{QStringLiteral("limit"), QString::number(limit)}};
    if (offset > 0)
        parameters.append({QStringLiteral("offset"), QString::number(offset)});
    parameters.append({QStringLiteral("append_to_response"), QStringLiteral("genres,poster,description")});
    const std::optional<JsonValue> answer =
            co_await _request("GET", QStringLiteral("/watchlist/items"), std::nullopt, parameters);
    co_return mdblistObjectOrEmpty(answer);
}

QCoro::Task<JsonValue> MdblistClient::addToWatchlist(Json body)
{
    const std::optional<JsonValue> answer =
            co_await _request("POST", QStringLiteral("/watchlist/items/add"), std::move(body));
    co_return answer.value_or(JsonValue());
}

QCoro::Task<JsonValue> MdblistClient::removeFromWatchlist(Json body)
{
    const std::optional<JsonValue> answer =
            co_await _request("POST", QStringLiteral("/watchlist/items/remove"), std::move(body));
    co_return answer.value_or(JsonValue());
}

} // namespace zorvan
