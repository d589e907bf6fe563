/*
 * Scripts a media server by turning JSON containers into routes on an owned HTTP server, with
 * paging computed per request. The server object exists from construction until stop(), which
 * moves its recorded requests into this class and destroys it. The request getters work on both
 * sides of that point, but http() and the scripting methods dereference the server and must be
 * called before it.
 */
#include "tests/support/fake_plex_server.h"

#include <algorithm>

namespace zorvan::test {

QByteArray rawQuery(const RecordedRequest &request)
{
    // Cuts at the first "?", so later ones stay in the query: "/a?x=1&y=?" gives "x=1&y=?".
    const qsizetype mark = request.target.indexOf('?');
    return mark < 0 ? QByteArray() : request.target.mid(mark + 1);
}

QList<QByteArray> rawQueryPairs(const RecordedRequest &request)
{
    const QByteArray query = rawQuery(request);
    // Splitting an empty byte array would yield one empty pair, so a request without a query is
    // handled apart.
    return query.isEmpty() ? QList<QByteArray>() : query.split('&');
}

FakePlexServer::FakePlexServer(QString machineIdentifier, FakeHttpServer::Mode mode)
    : m_machineIdentifier(std::move(machineIdentifier)), m_http(std::make_unique<FakeHttpServer>(mode))
{
    // Kept as a copy because stop() destroys the server that could tell it.
    m_baseUrl = m_http->baseUrl().toString();
    container(QStringLiteral("/identity"), Json{{"machineIdentifier", m_machineIdentifier.toStdString()}});
    root(Json::object());
}

FakePlexServer::~FakePlexServer() = default;

QByteArray FakePlexServer::envelope(const Json &container)
{
    Json body = Json::object();
    body["MediaContainer"] = container;
    return QByteArray::fromStdString(body.dump());
}

void FakePlexServer::container(const QString &path, Json container, int status)
{
    m_http->on("GET", path, ScriptedResponse::json(envelope(container), status));
}

void FakePlexServer::json(const QByteArray &method, const QString &path, const Json &body, int status)
{
    m_http->on(method, path, ScriptedResponse::json(QByteArray::fromStdString(body.dump()), status));
}

void FakePlexServer::on(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    m_http->on(method, path, std::move(response));
}

void FakePlexServer::on(const QByteArray &method, const QString &path, FakeHttpServer::Responder responder)
{
    m_http->on(method, path, std::move(responder));
}

void FakePlexServer::root(Json members)
{
    Json root = Json::object();
    root["machineIdentifier"] = m_machineIdentifier.toStdString();
    // Copied after the identifier is set, so a member named "machineIdentifier" replaces the
    // default one.
    for (auto it = members.begin(); it != members.end(); ++it)
        root[it.key()] = it.value();
    container(QStringLiteral("/"), std::move(root));
}

void FakePlexServer::servePages(const QString &path, Json entries, FakePageOptions options)
{
    // Shared and const, so copies of the responder refer to one array of entries instead of
    // duplicating it.
    auto all = std::make_shared<const Json>(std::move(entries));
    m_http->on("GET", path, [all, options](const RecordedRequest &request) {
        const qsizetype total = qsizetype(all->size());
        // A missing or unparsable start converts to 0, the first page.
        qsizetype start = options.honourStart
                ? request.query.queryItemValue(QStringLiteral("X-Plex-Container-Start")).toLongLong()
                : 0;
        // A missing or unparsable size means all the remaining entries, whereas an explicit 0
        // gives an empty page that can still carry the totals.
        bool sized = false;
        qsizetype size = request.query.queryItemValue(QStringLiteral("X-Plex-Container-Size")).toLongLong(&sized);
        if (!sized)
            size = total;
        // Clamping keeps the indexes in range. With 5 entries, start 4 and size 3 give end 5 and
        // one entry; start 9 becomes 5 and gives an empty page.
        start = std::clamp<qsizetype>(start, 0, total);
        const qsizetype end = std::min(total, start + std::max<qsizetype>(size, 0));
        Json page = Json::array();
        for (qsizetype i = start; i < end; ++i)
            page.push_back((*all)[size_t(i)]);
        Json container = options.containerMembers;
        // The computed members are written after the caller's, so they win over equal names in
        // `containerMembers`. `size` is the count on this page, not the size asked for.
        container["size"] = end - start;
        if (options.sendTotals)
            container["totalSize"] = total;
        container["Metadata"] = std::move(page);
        ScriptedResponse response = ScriptedResponse::json(envelope(container));
        if (options.sendTotals)
            response.header("X-Plex-Container-Total-Size", QByteArray::number(total));
        return response;
    });
}

const QList<RecordedRequest> &FakePlexServer::requests() const
{
    // The source changes at stop(), so fetch the list again afterwards and do not keep a reference
    // from before.
    return m_http ? m_http->requests() : m_keptRequests;
}

QList<RecordedRequest> FakePlexServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &request : requests())
        if (request.path == path)
            out.append(request);
    return out;
}

void FakePlexServer::clearRequests()
{
    if (m_http)
        m_http->clearRequests();
    m_keptRequests.clear();
}

void FakePlexServer::stop()
{
    if (!m_http)
        return;
    // The copy must precede reset(), which destroys the recorded list. The early return above
    // keeps a second stop() from touching it.
    m_keptRequests = m_http->requests();
    m_http.reset();
}

} // namespace zorvan::test
