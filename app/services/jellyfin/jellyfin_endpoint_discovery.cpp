/*
 * Turns server addresses as typed into base URLs, probes them through the public info path and
 * settles on one address for one server. Helpers canonicalize and expand entries; probeServer()
 * makes the request, checks redirects and reads the server's identity. probe() lets its exceptions
 * through, while the latency probes turn failures into results. raceEndpoints() hands those probes
 * to the race, waits until they have ended, then checks that the addresses belong to one server
 * before it reports which to use, rewrite or reject. Results are shared through maps keyed by a
 * candidate's index.
 */
#include "app/services/jellyfin/jellyfin_endpoint_discovery.h"

#include "app/exceptions/media_server_url_exception.h"
#include "app/i18n/translations.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/http/endpoint_race.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/text/display_safe_error.h"

#include <QRegularExpression>
#include <QSet>

namespace zorvan {

namespace {

const QString kInfoPath = QStringLiteral("/System/Info/Public");
// What the transport says when it refuses to follow https to http.
const QString kTransportRefusedInsecure = QStringLiteral("Refused a redirect from https to http");

// The "://" is required, so "host:8096" counts as having no scheme instead of a scheme named host.
bool hasScheme(const QString &url)
{
    static const QRegularExpression scheme(QStringLiteral("^[a-zA-Z][a-zA-Z\\d+.-]*://"));
    return scheme.match(url).hasMatch();
}

} // namespace

// Both makeTransport and texts may be empty: the HTTP client then gets a null transport, and the
// exceptions carry no user text. The texts are held by pointer and must outlive this object and
// its copies.
JellyfinEndpointDiscovery::JellyfinEndpointDiscovery(MediaBrowserDialect dialect, TransportFactory makeTransport,
                                                     const i18n::Translations *texts)
    : m_dialect(dialect), m_makeTransport(std::move(makeTransport)), m_texts(texts)
{}

// Never returns: it throws with message and, when texts are set, the translated text. userText is
// called before the throw, so callers can capture their locals by reference.
void JellyfinEndpointDiscovery::fail(const QString &message,
                                     const std::function<QString(const i18n::Translations &)> &userText) const
{
    throw MediaServerUrlException(message, m_texts ? std::optional<QString>(userText(*m_texts)) : std::nullopt);
}

QString JellyfinEndpointDiscovery::dialectWord() const
{
    return m_dialect == MediaBrowserDialect::emby ? QStringLiteral("Emby") : QStringLiteral("Jellyfin");
}

QStringList JellyfinEndpointDiscovery::parseUserEnteredUrls(const QString &text)
{
    // A run of separators counts as one, and trimming removes what is left around an entry:
    // "host1, host2\r\n" gives host1 and host2.
    static const QRegularExpression separators(QStringLiteral("[\n,]+"));
    QStringList entries;
    for (const QString &piece : text.split(separators)) {
        const QString entry = piece.trimmed();
        if (!entry.isEmpty())
            entries << entry;
    }
    return entries;
}

// Duplicates are found after canonicalizing, and the first one keeps its place. The order matters
// to raceEndpoints(), where the position breaks ties.
QStringList JellyfinEndpointDiscovery::normalizeBaseUrls(const QStringList &urls)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &url : urls) {
        const QString canonical = canonicalizeBaseUrl(url);
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        out << canonical;
    }
    return out;
}

// Gives the base URLs to try for one entry. An entry with a scheme yields just itself; a bare host
// is tried over both http and https.
QStringList JellyfinEndpointDiscovery::expandInputToBaseUrls(const QString &entry, MediaBrowserDialect dialect)
{
    const QString canonical = canonicalizeBaseUrl(entry);
    if (canonical.isEmpty())
        return {};
    if (hasScheme(canonical))
        return {canonical};
    // http is prefixed so that QUrl can split host, port and path; build() sets the real scheme.
    // Text that does not parse is returned unexpanded.
    const QUrl parsed(QStringLiteral("http://") + canonical, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return {canonical};
    const auto build = [&parsed](const QString &scheme, int port) {
        QUrl url = parsed;
        url.setScheme(scheme);
        // A scheme's default port is no port.
        url.setPort(port == (scheme == u"https" ? 443 : 80) ? -1 : port);
        return stripTrailingSlash(url.toString(QUrl::FullyEncoded));
    };
    QStringList urls;
    // http's default port is no port: host:80 expands like host.
    if (parsed.port() != -1 && parsed.port() != 80) {
        // A typed port is kept for both schemes: "host:8920" gives http and https on 8920, and
        // "host:443" gives http on 443 and https without a port.
        urls << build(QStringLiteral("http"), parsed.port()) << build(QStringLiteral("https"), parsed.port());
    } else {
        // Without a port, Jellyfin gets http 8096, https, https 8096 and http, in that order; Emby
        // also gets https 8920 ahead of https 8096.
        urls << build(QStringLiteral("http"), 8096) << build(QStringLiteral("https"), -1);
        const QList<int> ports = dialect == MediaBrowserDialect::emby ? QList<int>{8920, 8096} : QList<int>{8096};
        for (int port : ports)
            urls << build(QStringLiteral("https"), port);
        urls << build(QStringLiteral("http"), -1);
    }
    QStringList out;
    for (const QString &url : urls)
        if (!url.isEmpty() && !out.contains(url))
            out << url;
    return out;
}

// Each entry that is not empty adds one validation group, so raceEndpoints() can judge the guesses
// for one host together instead of demanding that they all reach the same server.
JellyfinEndpointUserInputCandidates JellyfinEndpointDiscovery::buildUserInputCandidates(const QStringList &entries,
                                                                                        MediaBrowserDialect dialect)
{
    JellyfinEndpointUserInputCandidates candidates;
    const auto addTo = [](QStringList &list, const QString &url) {
        if (!list.contains(url))
            list << url;
    };
    for (const QString &entry : entries) {
        const QString canonical = canonicalizeBaseUrl(entry);
        if (canonical.isEmpty())
            continue;
        if (hasScheme(canonical)) {
            addTo(candidates.baseUrls, canonical);
            // Guesses made from a bare host are not listed for storing. raceEndpoints() adds the
            // address it settled on itself, so a bare host that answered is kept as the URL that
            // worked.
            addTo(candidates.baseUrlsToPersist, canonical);
            candidates.baseUrlValidationGroups << QStringList{canonical};
            continue;
        }
        const QStringList expansions = expandInputToBaseUrls(canonical, dialect);
        for (const QString &url : expansions)
            addTo(candidates.baseUrls, canonicalizeBaseUrl(url));
        if (!expansions.isEmpty())
            candidates.baseUrlValidationGroups << expansions;
    }
    return candidates;
}

// Works out the base URL a probe really reached. A redirect may change port and path and move from
// http to https, but it must keep the host, must not drop https and must still end in the info
// path. Anything else throws through fail().
QString JellyfinEndpointDiscovery::resolveEffectiveBaseUrl(const QString &probedBaseUrl, const QUrl &requested,
                                                           const QUrl &finalUrl) const
{
    if (finalUrl.isEmpty() || finalUrl == requested)
        return probedBaseUrl;
    const QUrl probed(probedBaseUrl);
    const QString finalScheme = finalUrl.scheme().toLower();
    if (probed.host().isEmpty() || (finalScheme != u"http" && finalScheme != u"https"))
        fail(QStringLiteral("Server redirected to an unsupported URL"),
             [](const i18n::Translations &t) { return t.addServer()->redirectUnsupported(); });
    if (probed.host().toLower() != finalUrl.host().toLower())
        fail(QStringLiteral("Server redirected to a different host. Enter the final ") + dialectWord()
                     + QStringLiteral(" URL directly"),
             [this](const i18n::Translations &t) {
                 return t.addServer()->redirectDifferentHost({.product = dialectWord()});
             });
    if (probed.scheme().toLower() == u"https" && finalScheme != u"https")
        fail(QStringLiteral("Server redirected from HTTPS to an insecure URL"),
             [](const i18n::Translations &t) { return t.addServer()->redirectInsecure(); });
    QString path = finalUrl.path(QUrl::FullyEncoded);
    if (!path.endsWith(kInfoPath))
        fail(QStringLiteral("Server redirected to an unsupported URL. Enter the final ") + dialectWord()
                     + QStringLiteral(" URL directly"),
             [this](const i18n::Translations &t) {
                 return t.addServer()->redirectUnsupportedEnterFinal({.product = dialectWord()});
             });
    QUrl base = finalUrl;
    // What precedes the info path is the base path: "/media/System/Info/Public" leaves "/media".
    // The path was read percent-encoded, so it is set in TolerantMode; the default DecodedMode
    // would encode its percent signs again.
    path.chop(kInfoPath.size());
    base.setPath(path, QUrl::TolerantMode);
    base.setQuery(QString());
    base.setFragment(QString());
    return canonicalizeBaseUrl(base.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment));
}

// Makes one request and returns the server's identity with the base URL it answers on. A failed
// request or unusable answer leaves as MediaServerUrlException, while a cancellation leaves
// unchanged.
QCoro::Task<JellyfinProbedServer> JellyfinEndpointDiscovery::probeServer(QString baseUrl, qint64 timeoutMs,
                                                                         QPointer<AbortController> abort) const
{
    const QString base = canonicalizeBaseUrl(baseUrl);
    LogRedactionManager::registerServerUrl(base);
    MediaServerHttpClientOptions clientOptions;
    clientOptions.baseUrl = base;
    clientOptions.client = m_makeTransport ? m_makeTransport() : nullptr;
    MediaServerHttpClient client(std::move(clientOptions));
    MediaServerRequestOptions options;
    options.abort = abort;
    options.timeoutMs = timeoutMs;
    // The failure is parked here so that one close() serves the error paths; it is then rethrown
    // and translated below. The success path closes the client itself before co_return.
    std::exception_ptr failure;
    try {
        const MediaServerResponse response = co_await client.get(kInfoPath, std::move(options));
        throwIfHttpError(response);
        const QString effective = resolveEffectiveBaseUrl(base, response.requestUri, response.finalUrl);
        if (effective != base)
            LogRedactionManager::registerServerUrl(effective);
        const JsonValue body = response.data.json();
        if (!response.data.isJson() || !body.isObject())
            fail(QStringLiteral("Server response was not JSON"),
                 [](const i18n::Translations &t) { return t.addServer()->responseNotJson(); });
        const std::optional<QString> id = body.member("Id").text();
        // LocalAddress stands in when the record has no ServerName at all. A ServerName that is
        // present but not text does not fall back and fails the check below.
        const std::optional<QString> name =
                body.has("ServerName") ? body.member("ServerName").text() : body.member("LocalAddress").text();
        if (!id || !name)
            fail(QStringLiteral("Server response missing Id/ServerName — not a ") + dialectWord()
                         + QStringLiteral(" server?"),
                 [this](const i18n::Translations &t) {
                     return t.addServer()->responseMissingIdentity({.product = dialectWord()});
                 });
        const Json info = parseJson(body.toJson());
        client.close();
        co_return JellyfinProbedServer{effective,
                                       JellyfinServerInfo{*name, *id, body.member("Version").text().value_or(QString()),
                                                          detectDialectFromPublicSystemInfo(info)}};
    } catch (...) {
        failure = std::current_exception();
    }
    client.close();
    try {
        std::rethrow_exception(failure);
    } catch (const MediaServerUrlException &) {
        throw;
    } catch (const MediaServerHttpException &e) {
        if (e.type() == MediaServerHttpErrorType::cancelled)
            throw;
        // The transport refuses this redirect itself, so resolveEffectiveBaseUrl() never sees it.
        // It is recognised by the exact message text; with other wording the error would fall into
        // the general probe failure below.
        if (base.startsWith(u"https://") && e.message() == kTransportRefusedInsecure)
            fail(QStringLiteral("Server redirected from HTTPS to an insecure URL"),
                 [](const i18n::Translations &t) { return t.addServer()->redirectInsecure(); });
        const QString reason = e.message();
        fail(QStringLiteral("Server probe failed: ") + reason, [&reason](const i18n::Translations &t) {
            return t.addServer()->probeFailed({.probeError = displaySafeErrorText(reason)});
        });
    } catch (const TimeoutException &) {
        fail(QStringLiteral("Server did not respond in time"),
             [](const i18n::Translations &t) { return t.addServer()->serverTimedOut(); });
    } catch (...) {
        const QString reason = describeError(std::current_exception()).text;
        fail(QStringLiteral("Server probe failed: ") + reason, [&reason](const i18n::Translations &t) {
            return t.addServer()->probeFailed({.probeError = displaySafeErrorText(reason)});
        });
    }
}

QCoro::Task<JellyfinServerInfo> JellyfinEndpointDiscovery::probe(QString baseUrl, QPointer<AbortController> abort) const
{
    const JellyfinProbedServer probed = co_await probeServer(std::move(baseUrl), probeTimeoutMs, abort);
    co_return std::move(probed.serverInfo);
}

// Exceptions from the probe do not leave this method: they become a result with succeeded false, a
// kind and a reason. The latency is set for failures too and then measures the time until the
// error.
QCoro::Task<JellyfinEndpointProbeResult> JellyfinEndpointDiscovery::probeWithLatency(QString baseUrl,
                                                                                     qint64 timeoutMs) const
{
    const qint64 started = appClock().steadyMs();
    JellyfinEndpointProbeResult result;
    try {
        const JellyfinProbedServer probed = co_await probeServer(std::move(baseUrl), timeoutMs);
        result.succeeded = true;
        result.serverInfo = probed.serverInfo;
        result.effectiveBaseUrl = probed.effectiveBaseUrl;
    } catch (const MediaServerException &e) {
        result.failureType = describeError(std::current_exception()).kind;
        result.failureReason = e.userMessage().value_or(e.message());
    } catch (...) {
        const ErrorDescription error = describeError(std::current_exception());
        result.failureType = error.kind;
        result.failureReason = error.text;
    }
    result.latencyMs = appClock().steadyMs() - started;
    co_return result;
}

// Runs a second probe once the first has succeeded and averages the two. Latencies of 80 and 121
// ms give 100, as the integer division drops the half.
QCoro::Task<JellyfinEndpointProbeResult> JellyfinEndpointDiscovery::probeWithAverageLatency(QString baseUrl) const
{
    const JellyfinEndpointProbeResult first = co_await probeWithLatency(baseUrl, latencyProbeTimeoutMs);
    if (!first.succeeded)
        co_return first;
    JellyfinEndpointProbeResult second = co_await probeWithLatency(baseUrl, latencyProbeTimeoutMs);
    // The server answered once, so its identity is kept although the result counts as failed.
    // recordedProbe() can then still record it for the check that the addresses lead to one
    // server.
    if (!second.succeeded) {
        second.serverInfo = first.serverInfo;
        second.effectiveBaseUrl = first.effectiveBaseUrl;
        co_return second;
    }
    second.latencyMs = (first.latencyMs + second.latencyMs) / 2;
    co_return second;
}

} // namespace zorvan

namespace zorvan {

namespace {

using Candidate = JellyfinEndpointCandidate;
using ProbeResult = JellyfinEndpointProbeResult;
using SeenResults = std::map<int, ProbeResult>;

int tierOf(const QString &url)
{
    return url.startsWith(u"https://") ? 0 : 1;
}

// https before http, then the lower latency, then the earlier candidate.
auto rankOf(const Candidate &candidate, const ProbeResult &result)
{
    return std::tuple(tierOf(candidate.baseUrl), result.latencyMs, candidate.index);
}

// Ranks compare left to right: https at 200 ms beats http at 20 ms, and two https URLs at 50 ms go
// to the lower index. An empty input gives no result.
template <typename Pairs>
std::optional<std::pair<Candidate, ProbeResult>> lowestRank(const Pairs &pairs)
{
    std::optional<std::pair<Candidate, ProbeResult>> best;
    for (const auto &[candidate, result] : pairs)
        if (!best || rankOf(candidate, result) < rankOf(best->first, best->second))
            best.emplace(candidate, result);
    return best;
}

// Keeps the discovery alive for as long as the probe runs and records every
// result that names a server.
QCoro::Task<ProbeResult> recordedProbe(std::shared_ptr<const JellyfinEndpointDiscovery> discovery, Candidate candidate,
                                       std::optional<qint64> timeoutMs, std::shared_ptr<SeenResults> seen,
                                       std::shared_ptr<SeenResults> failed)
{
    ProbeResult result;
    if (timeoutMs)
        result = co_await discovery->probeWithLatency(candidate.baseUrl, *timeoutMs);
    else
        result = co_await discovery->probeWithAverageLatency(candidate.baseUrl);
    // Entries are keyed by candidate index, so a later averaged result replaces the one from the
    // race. One whose second probe failed still names a server and lands in seen, not in failed.
    if (result.serverInfo)
        (*seen)[candidate.index] = result;
    else if (!result.succeeded && failed)
        (*failed)[candidate.index] = result;
    co_return result;
}

// "<address> (<reason>)" for every address that failed, in the order given.
QString triedAddresses(const QStringList &urls, const SeenResults &failed)
{
    QStringList tried;
    for (const auto &[index, result] : failed)
        tried << urls.value(index) + QStringLiteral(" (") + result.failureReason.value_or(QStringLiteral("failed"))
                        + QLatin1Char(')');
    return tried.join(QStringLiteral("; "));
}

} // namespace

// Applies the outcome to a list stored earlier. Addresses that reached the chosen server are
// replaced by where they led, those of other servers are dropped, and those with no verdict, such
// as one that was down, stay. The active address comes first, and the final pass removes
// duplicates.
QStringList JellyfinEndpointRaceResult::reconcilePreviouslyStoredBaseUrls(const QStringList &stored) const
{
    QStringList out{activeBaseUrl};
    for (const QString &url : JellyfinEndpointDiscovery::normalizeBaseUrls(stored)) {
        if (rewrittenBaseUrls.contains(url))
            out << rewrittenBaseUrls.value(url);
        else if (!rejectedBaseUrls.contains(url))
            out << url;
    }
    return JellyfinEndpointDiscovery::normalizeBaseUrls(out);
}

// Picks one address and settles what becomes of the rest. The steps build on each other: the race
// yields a choice, the wait completes the seen results, the identity checks use them, and the
// outcome is built last. Throws through fail() when nothing answered or the servers do not match.
QCoro::Task<JellyfinEndpointRaceResult>
JellyfinEndpointDiscovery::raceEndpoints(JellyfinEndpointRaceRequest request) const
{
    const QString word = dialectWord();
    QStringList urls = normalizeBaseUrls(request.candidates);
    std::optional<QString> preferred;
    if (request.preferredBaseUrl && !request.preferredBaseUrl->trimmed().isEmpty())
        preferred = canonicalizeBaseUrl(*request.preferredBaseUrl);
    // A preferred https address rules out http candidates unless the request allows leaving https.
    // The emptiness check follows, so a list of http candidates alone then ends in that error.
    if (!request.mayLeaveHttps && preferred && tierOf(*preferred) == 0)
        urls.removeIf([](const QString &url) { return tierOf(url) != 0; });
    if (urls.isEmpty())
        fail(QStringLiteral("Enter at least one ") + word + QStringLiteral(" server URL"),
             [&word](const i18n::Translations &t) { return t.addServer()->enterAtLeastOneUrl({.product = word}); });
    // Absent lists default to the candidates left after the filter above. A list that is present
    // but empty differs: nothing is stored beyond the active URL, or nothing is validated.
    const QStringList persist = request.baseUrlsToPersist ? normalizeBaseUrls(*request.baseUrlsToPersist) : urls;
    const QStringList validateList = request.baseUrlsToValidate ? normalizeBaseUrls(*request.baseUrlsToValidate) : urls;
    const QSet<QString> validate(validateList.begin(), validateList.end());
    QList<QStringList> groups;
    if (request.baseUrlValidationGroups)
        for (const QStringList &group : *request.baseUrlValidationGroups)
            if (const QStringList normalized = normalizeBaseUrls(group); !normalized.isEmpty())
                groups << normalized;

    QList<Candidate> candidates;
    // From here on the position in urls identifies a candidate: seen and failed use it as key and
    // it breaks ties, so urls must keep its order and length.
    for (int i = 0; i < urls.size(); ++i)
        candidates << Candidate{urls[i], i};
    // The probes share ownership of a copy, so they do not depend on this object while they run.
    const auto self = std::make_shared<const JellyfinEndpointDiscovery>(*this);
    const auto seen = std::make_shared<SeenResults>();
    const auto failed = std::make_shared<SeenResults>();
    const auto started = std::make_shared<QList<SharedFuture<ProbeResult>>>();

    EndpointRaceOptions<Candidate, ProbeResult> options;
    options.candidates = candidates;
    options.raceLabel = word + QStringLiteral(" server URL");
    options.urlOf = [](const Candidate &c) { return c.baseUrl; };
    options.preferredUrl = preferred;
    options.isSuccess = [](const ProbeResult &r) { return r.succeeded; };
    options.failureFields = [](const Candidate &, const ProbeResult &r) {
        return LogFields{{QStringLiteral("failureType"), r.failureType ? QVariant(*r.failureType) : QVariant()},
                         {QStringLiteral("latencyMs"), r.latencyMs}};
    };
    // The probe is shared between the race and started, so it can be awaited after the race has
    // moved on. The abort controller is left unused: a probe runs to its answer or timeout and its
    // result reaches seen or failed.
    options.probe = [self, seen, failed, started](Candidate c, qint64 timeoutMs, QPointer<AbortController>) {
        const SharedFuture<ProbeResult> probe = share(recordedProbe(self, std::move(c), timeoutMs, seen, failed));
        started->append(probe);
        return awaitShared(probe);
    };
    options.measureLatency = [self, seen](Candidate c) {
        return recordedProbe(self, std::move(c), std::nullopt, seen, nullptr);
    };
    options.selectBest = [](const QList<std::pair<Candidate, ProbeResult>> &successes) -> std::optional<Candidate> {
        if (const auto best = lowestRank(successes))
            return best->first;
        return std::nullopt;
    };
    options.tierOf = [](const Candidate &c) { return tierOf(c.baseUrl); };

    std::optional<EndpointRaceSelection<Candidate, ProbeResult>> first;
    std::optional<EndpointRaceSelection<Candidate, ProbeResult>> best;
    {
        // The scope ends the stream before the wait below. The first selection is kept apart, and
        // each later one overwrites best, so the last wins.
        auto stream = raceEndpointCandidates(std::move(options));
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            const EndpointRaceSelection<Candidate, ProbeResult> &selection = *it;
            if (selection.phase == EndpointRacePhase::first)
                first = selection;
            else
                best = selection;
            co_await ++it;
        }
    }
    // Losers count too: seen must hold their answers before the servers are compared, so the call
    // takes at least as long as its slowest probe. The list is copied, as an append during a
    // suspension would disturb the loop. A failed probe comes back as a result and does not end
    // it.
    QList<SharedFuture<ProbeResult>> pending = *started;
    for (SharedFuture<ProbeResult> &probe : pending)
        co_await probe;

    const auto &chosenSelection = best ? best : first;
    if (!chosenSelection || !chosenSelection->result.serverInfo) {
        // Which addresses were tried and why each failed, so a user can tell
        // a wrong port from a server that is down or not a media server.
        const QString tried = triedAddresses(urls, *failed);
        const QString detail = tried.isEmpty() ? QString() : QStringLiteral(". Tried: ") + tried;
        fail(QStringLiteral("No reachable ") + word + QStringLiteral(" server found") + detail,
             [&word, &detail](const i18n::Translations &t) {
                 return t.addServer()->noReachableServer({.product = word}) + detail;
             });
    }
    Candidate chosen = chosenSelection->candidate;
    ProbeResult chosenResult = chosenSelection->result;
    const QList<std::pair<Candidate, ProbeResult>> results = chosenSelection->results;

    // With an expected server, its best address replaces the race winner, even if another server
    // answered faster. If no result belongs to it, the choice stays and an identity check below
    // throws.
    const bool hasExpected = request.expectedServerId && !request.expectedServerId->trimmed().isEmpty();
    if (hasExpected) {
        QList<std::pair<Candidate, ProbeResult>> ofExpected;
        for (const auto &entry : results)
            if (entry.second.serverInfo && entry.second.serverInfo->id == *request.expectedServerId)
                ofExpected << entry;
        if (const auto pick = lowestRank(ofExpected)) {
            chosen = pick->first;
            chosenResult = pick->second;
        }
    }
    const QString targetId = hasExpected ? *request.expectedServerId : chosenResult.serverInfo->id;

    const auto failDifferentServers = [&] {
        fail(QStringLiteral("The URLs point to different ") + word + QStringLiteral(" servers"),
             [&word](const i18n::Translations &t) {
                 return t.addServer()->urlsPointToDifferentServers({.product = word});
             });
    };
    // Without groups, each validated URL that answered must be the target server. Two or more
    // groups are compared group by group; a single group is not cross-checked, so one host's
    // guesses may reach different servers.
    if (groups.isEmpty() && !request.baseUrlValidationGroups) {
        for (const auto &[index, result] : *seen)
            if (validate.contains(urls[index]) && result.serverInfo->id != targetId)
                failDifferentServers();
    } else if (groups.size() >= 2) {
        for (const QStringList &group : groups) {
            QList<std::pair<Candidate, ProbeResult>> entries;
            for (const auto &[index, result] : *seen)
                if (group.contains(urls[index]))
                    entries << std::pair(candidates[index], result);
            if (entries.isEmpty())
                continue;
            // One result speaks for the group: the best one of the expected server if there is
            // any, else the best overall. If https and http on one host are two servers, the https
            // one counts.
            std::optional<std::pair<Candidate, ProbeResult>> representative;
            if (hasExpected) {
                QList<std::pair<Candidate, ProbeResult>> ofExpected;
                for (const auto &entry : entries)
                    if (entry.second.serverInfo->id == *request.expectedServerId)
                        ofExpected << entry;
                representative = lowestRank(ofExpected);
            }
            if (!representative)
                representative = lowestRank(entries);
            if (representative->second.serverInfo->id != targetId)
                failDifferentServers();
        }
    }
    // This can fail just with an expected server; otherwise targetId came from this very result.
    if (chosenResult.serverInfo->id != targetId)
        fail(QStringLiteral("The URL does not match this ") + word + QStringLiteral(" server"),
             [&word](const i18n::Translations &t) { return t.addServer()->urlDoesNotMatchServer({.product = word}); });

    JellyfinEndpointRaceResult outcome;
    for (const auto &[index, result] : *seen) {
        if (result.serverInfo->id == targetId) {
            if (result.effectiveBaseUrl)
                outcome.rewrittenBaseUrls.insert(urls[index], *result.effectiveBaseUrl);
        } else {
            outcome.rejectedBaseUrls.insert(urls[index]);
        }
    }
    outcome.activeBaseUrl = chosenResult.effectiveBaseUrl.value_or(chosen.baseUrl);
    outcome.rewrittenBaseUrls.insert(chosen.baseUrl, outcome.activeBaseUrl);
    outcome.serverInfo = *chosenResult.serverInfo;
    // The active URL leads, and URLs that gave no answer are kept. With A redirected to A2 and
    // chosen, B on another server and C silent, a persist list of A, B, C gives A2, C once the
    // repeated A2 is removed.
    QStringList stored{outcome.activeBaseUrl};
    for (const QString &url : persist)
        if (!outcome.rejectedBaseUrls.contains(url))
            stored << outcome.rewrittenBaseUrls.value(url, url);
    outcome.baseUrls = normalizeBaseUrls(stored);
    co_return outcome;
}

} // namespace zorvan
