#pragma once

#include "app/media/loading/library_query.h"
#include "app/models/plex/plex_metadata.h"
#include "app/services/plex/plex_response_readers.h"
#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/http/failover_http_client.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// What one GET of the request plumbing carries besides its path.
struct PlexGetOptions
{
    QueryParameters queryParameters;
    // Merged over the client's header set; a value here replaces the same name.
    QMap<QString, QString> headers;
    // Replaces both the connect and the receive time-out.
    std::optional<qint64> timeoutMs;
    QPointer<AbortController> abort;
    bool allowEndpointFailover = true;
    // The answer's cap.
    qint64 maxBytes = kMaxAnswerBytes;
};

// One page of items read from one request, with the server's total.
struct PlexContentPage
{
    QList<PlexMetadataDto> items;
    int totalSize = 0;
};

// The page's items as media items, at `offset` of the whole.
LibraryPage<MediaItem> plexMediaPage(const PlexContentPage &page, int offset);

// Reads one page of a walk: (start, size, abort) to the page.
using PlexPageFetcher = std::function<QCoro::Task<PlexContentPage>(int start, int size, QPointer<AbortController>)>;

// The request plumbing of one Plex server, owned by its client and lent to
// the client's other parts: the FailoverHttpClient every request goes
// through, the header set it sends, the server's current address that keys
// must stay on, and the stamping of the items of an answer with this server.
// The client points it at a new endpoint and a new header set. UI thread only.
class PlexRequests
{
public:
    // `http` names the endpoint and headers to start from; the items of
    // every answer are stamped with `serverId` and, when given, `serverName`.
    PlexRequests(FailoverHttpClientOptions http, QString serverId, std::optional<QString> serverName);

    FailoverHttpClient &http() { return *m_http; }
    const FailoverHttpClient &http() const { return *m_http; }
    // The current header set as a map (token included).
    const QMap<QString, QString> &headers() const { return m_headers; }
    // Sends `headers` from now on.
    void setHeaders(QMap<QString, QString> headers);
    // The endpoint requests go to.
    const QString &baseUrl() const { return m_baseUrl; }
    // Sends every later request to `endpoint`.
    void moveTo(QString endpoint);
    const QString &serverId() const { return m_serverId; }
    const std::optional<QString> &serverName() const { return m_serverName; }

    // GET through the failover client (failover unless the options forbid
    // it), then "HTTP <status>" MediaServerHttpException from status 400 on.
    QCoro::Task<MediaServerResponse> getWithFailover(QString path, PlexGetOptions options = {});
    // A key from the server's answer (a folder, a filter, lyrics) as the path
    // to request: it must stay on the server's origin (urlOnServer), else
    // ArgumentError "Plex key leaves the server".
    const QString &serverKey(const QString &key) const;
    // Runs the request and parses its answer; any failure is logged at error
    // level with `errorMessage` and gives an empty list.
    template <typename T>
    static QCoro::Task<QList<T>> wrapListApiCall(std::function<QCoro::Task<MediaServerResponse>()> request,
                                                 std::function<QList<T>(const MediaServerResponse &)> parse,
                                                 QString errorMessage);
    // Runs the request: "HTTP <status>" from 400 on, true only for 200; any
    // failure is logged at error level with `errorMessage` and raised again.
    static QCoro::Task<bool> wrapBoolApiCall(std::function<QCoro::Task<MediaServerResponse>()> request,
                                             QString errorMessage);

    // One page of `path` (the paging parameters win over equal keys).
    QCoro::Task<PlexContentPage> fetchPaginatedList(QString path, QPointer<AbortController> abort, int size, int start,
                                                    std::optional<int> librarySectionID = std::nullopt,
                                                    std::optional<QString> librarySectionTitle = std::nullopt,
                                                    QueryParameters queryParameters = {});
    // Every page of `path` (200 a page) as one answer holding all entries.
    QCoro::Task<MediaServerResponse> getAllPagesResponse(QString path, QueryParameters queryParameters = {});
    // Every item of a walk of pages of 200.
    static QCoro::Task<QList<PlexMetadataDto>> fetchAllPages(PlexPageFetcher fetchPage);

    PlexContentPage extractLibraryContentResult(const MediaServerResponse &response,
                                                std::optional<int> librarySectionID, int size, int start,
                                                std::optional<QString> librarySectionTitle = std::nullopt) const;
    // The `Metadata` entries stamped with this server and the library section
    // (an entry's own section first, then the answer's, then the given one);
    // at most `asked` of them (the container size the request asked for;
    // none: answer_bounds::kMaxListEntries), the rest dropped and logged once.
    QList<PlexMetadataDto> extractMetadataListWithLibrary(const MediaServerResponse &response,
                                                          std::optional<int> librarySectionID = std::nullopt,
                                                          std::optional<QString> librarySectionTitle = std::nullopt,
                                                          std::optional<qsizetype> asked = std::nullopt) const;
    template <JsonTree V>
    PlexMetadataDto createTaggedMetadataWithLibrary(const V &entry, std::optional<int> librarySectionID,
                                                    std::optional<QString> librarySectionTitle) const;
    template <JsonTree V>
    PlexMetadataDto createTaggedMetadata(const V &entry) const;
    PlexMetadataDto tagMetadataWithLibrary(PlexMetadataDto item, std::optional<int> librarySectionID,
                                           std::optional<QString> librarySectionTitle) const;
    PlexMetadataDto tagMetadata(PlexMetadataDto item) const;
    QList<PlexMetadataDto> parseMetadataListFromCachedResponse(const Json &cached) const;
    std::optional<PlexMetadataDto> parseMetadataWithImagesFromCachedResponse(const Json &cached) const;

private:
    std::unique_ptr<FailoverHttpClient> m_http;
    QMap<QString, QString> m_headers;
    QString m_baseUrl;
    QString m_serverId;
    std::optional<QString> m_serverName;
};

template <typename T>
QCoro::Task<QList<T>> PlexRequests::wrapListApiCall(std::function<QCoro::Task<MediaServerResponse>()> request,
                                                    std::function<QList<T>(const MediaServerResponse &)> parse,
                                                    QString errorMessage)
{
    try {
        const MediaServerResponse response = co_await request();
        co_return parse(response);
    } catch (...) {
        appLogger(lcServers()).error(errorMessage, errorText(std::current_exception()));
    }
    co_return QList<T>{};
}

} // namespace zorvan
