#pragma once

#include "app/media/media_browser_dialect.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/http/streamed_http_client.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What a probe learnt about a server. `id` is the server's identity: every
// comparison of endpoints uses it, and it becomes the connection's
// `serverMachineId` at sign-in.
struct JellyfinServerInfo
{
    QString name;
    QString id;
    QString version;
    std::optional<MediaBrowserDialect> dialect;

    friend bool operator==(const JellyfinServerInfo &, const JellyfinServerInfo &) = default;
};

struct JellyfinEndpointProbeResult
{
    bool succeeded = false;
    qint64 latencyMs = 0;
    std::optional<JellyfinServerInfo> serverInfo;
    std::optional<QString> effectiveBaseUrl; // after an accepted redirect
    std::optional<QString> failureType; // the kind of error that ended a failed probe
    std::optional<QString> failureReason; // what went wrong, as the user is told it
};

// The base URLs built from what a user typed.
struct JellyfinEndpointUserInputCandidates
{
    QStringList baseUrls; // every candidate, canonical, no repeats
    QStringList baseUrlsToPersist; // the entries typed with a scheme
    QList<QStringList> baseUrlValidationGroups; // one per entry
};

// One contestant of a race: its canonical URL and its place in the list.
struct JellyfinEndpointCandidate
{
    QString baseUrl;
    int index = 0;
};

struct JellyfinEndpointRaceRequest
{
    QStringList candidates;
    std::optional<QString> expectedServerId;
    std::optional<QString> preferredBaseUrl;
    std::optional<QStringList> baseUrlsToPersist; // the candidates when absent
    std::optional<QStringList> baseUrlsToValidate; // every candidate when absent
    std::optional<QList<QStringList>> baseUrlValidationGroups;
    // Only a race the user started from the add-server or edit screen may
    // settle on plain http when the preferred URL is https; otherwise http
    // candidates are left out of such a race.
    bool mayLeaveHttps = true;
};

// What a race decided: the URL to use now, the URLs to store (that one
// first), and what each raced URL resolved to or that it belongs to another server.
struct JellyfinEndpointRaceResult
{
    QString activeBaseUrl;
    QStringList baseUrls;
    JellyfinServerInfo serverInfo;
    QMap<QString, QString> rewrittenBaseUrls;
    QSet<QString> rejectedBaseUrls;

    // `activeBaseUrl`, then each stored URL in its rewritten form, without
    // the rejected ones and repeats.
    QStringList reconcilePreviouslyStoredBaseUrls(const QStringList &stored) const;
};

struct JellyfinProbedServer
{
    QString effectiveBaseUrl;
    JellyfinServerInfo serverInfo;
};

// Decides which base URL of a Jellyfin or Emby server to talk to: expands
// typed addresses into candidates and probes a base URL through the server's
// public system information. Holds nothing but its dialect (and how to make
// the HTTP transport), so callers make one when they need it.
class JellyfinEndpointDiscovery
{
public:
    // Makes the transport of one probe; Qt's network stack when empty.
    using TransportFactory = std::function<std::shared_ptr<HttpStreamClient>()>;

    // With `texts`, failures carry the text to show the user beside their
    // English message; the table must outlive the discovery.
    explicit JellyfinEndpointDiscovery(MediaBrowserDialect dialect, TransportFactory makeTransport = {},
                                       const i18n::Translations *texts = nullptr);

    MediaBrowserDialect dialect() const { return m_dialect; }
    // "Jellyfin" or "Emby".
    QString dialectWord() const;

    // The address field split at runs of newlines and commas, trimmed, empty pieces dropped.
    static QStringList parseUserEnteredUrls(const QString &text);
    static JellyfinEndpointUserInputCandidates buildUserInputCandidates(const QStringList &entries,
                                                                        MediaBrowserDialect dialect);
    // A typed address without a scheme as the URLs to try: with a port, http
    // then https on it; without one, http:8096, https, https on the dialect's
    // ports, http. An address with a scheme is itself alone.
    static QStringList expandInputToBaseUrls(const QString &entry, MediaBrowserDialect dialect);
    // Canonical forms, empty ones dropped, first occurrence kept.
    static QStringList normalizeBaseUrls(const QStringList &urls);

    // The server behind `baseUrl`, read within 8 seconds. Fails with
    // MediaServerUrlException; a cancelled request passes as it is.
    QCoro::Task<JellyfinServerInfo> probe(QString baseUrl, QPointer<AbortController> abort = {}) const;
    QCoro::Task<JellyfinProbedServer> probeServer(QString baseUrl, qint64 timeoutMs,
                                                  QPointer<AbortController> abort = {}) const;
    // One probe, timed; never fails.
    QCoro::Task<JellyfinEndpointProbeResult> probeWithLatency(QString baseUrl, qint64 timeoutMs) const;
    // Two probes of 2 seconds one after the other, their mean latency; the
    // first failure ends it. Never fails.
    QCoro::Task<JellyfinEndpointProbeResult> probeWithAverageLatency(QString baseUrl) const;

    // Races the candidates (https ranked above http, then by latency) and
    // checks that they all belong to the expected server. Fails with
    // MediaServerUrlException.
    QCoro::Task<JellyfinEndpointRaceResult> raceEndpoints(JellyfinEndpointRaceRequest request) const;

    // The base URL a probe of `probedBaseUrl` really reached when the request
    // for `requested` ended at `finalUrl`; only a redirect on the same host to
    // the same resource is accepted, and never one from https to http.
    QString resolveEffectiveBaseUrl(const QString &probedBaseUrl, const QUrl &requested, const QUrl &finalUrl) const;

    static constexpr qint64 probeTimeoutMs = 8'000;
    static constexpr qint64 latencyProbeTimeoutMs = 2'000;

private:
    // A failure with `message` for the log and, when there is a table, the
    // text `userText` reads from it.
    [[noreturn]] void fail(const QString &message,
                           const std::function<QString(const i18n::Translations &)> &userText) const;

    MediaBrowserDialect m_dialect;
    TransportFactory m_makeTransport;
    const i18n::Translations *m_texts = nullptr;
};

} // namespace zorvan
