#include "app/models/plex/plex_connection_discovery.h"

#include "app/utils/http/endpoint_race.h"

#include <QRegularExpression>
#include <QUrl>

#include <tuple>

namespace zorvan {

namespace ph = plex_hosts;

namespace {

void log(LogLevel level, const QString &message, const LogFields &fields = {})
{
    endpoint_race::logRace(level, message, fields);
}

PlexConnection withUrl(const PlexConnectionCandidate &candidate)
{
    PlexConnection connection = candidate.connection;
    if (connection.uri != candidate.url)
        connection.uri = candidate.url;
    return connection;
}

QString maskedUri(const PlexConnection &connection)
{
    static const QRegularExpression authority(QStringLiteral("//[^:/]+"));
    return QString(connection.uri).replace(authority, QStringLiteral("//") + ph::redactHost(connection.address));
}

int groupOf(const PlexConnectionCandidate &candidate)
{
    if (candidate.connection.relay)
        return 2;
    return candidate.connection.local ? 0 : 1;
}

struct SearchContext
{
    PlexServer server;
    PlexConnectionSearchOptions options;

    PlexProbeTarget target(const QString &url, QPointer<AbortController> abort) const
    {
        return PlexProbeTarget{.url = url,
                               .token = server.accessToken,
                               .clientIdentifier = options.clientIdentifier,
                               .expectedMachineIdentifier = server.clientIdentifier,
                               .abort = std::move(abort)};
    }
};

// The candidate at its HTTPS form when that answers, else none.
QCoro::Task<std::optional<PlexConnectionCandidate>> upgradeToHttps(std::shared_ptr<const SearchContext> context,
                                                                   PlexConnectionCandidate candidate)
{
    if (candidate.url.startsWith(QLatin1String("https://")))
        co_return std::nullopt;
    QString target;
    bool plexDirect = false;
    if (candidate.isPlexDirect) {
        if (!candidate.url.startsWith(QLatin1String("http://")))
            co_return std::nullopt;
        target = QStringLiteral("https://") + candidate.url.mid(7);
        plexDirect = true;
    } else {
        const QString uri = candidate.connection.uri;
        if (uri.isEmpty())
            co_return std::nullopt;
        if (uri.startsWith(QLatin1String("http://")))
            target = QStringLiteral("https://") + uri.mid(7);
        else if (uri.startsWith(QLatin1String("https://")))
            target = uri;
        else
            co_return std::nullopt;
        const QUrl parsed(target, QUrl::StrictMode);
        if (!parsed.isValid())
            co_return std::nullopt;
        plexDirect = parsed.host().toLower().endsWith(context->options.hosts.plexDirectSuffix());
        if (!plexDirect && !ph::isNativePlexHostnameHttps(candidate.connection)) {
            log(LogLevel::debug,
                QStringLiteral("Skipping HTTPS upgrade for HTTP candidate: no safe HTTPS target available"),
                {{QStringLiteral("candidate"), candidate.url}, {QStringLiteral("target"), target}});
            co_return std::nullopt;
        }
    }
    if (target == candidate.url)
        co_return std::nullopt;
    log(LogLevel::debug, QStringLiteral("Attempting HTTPS upgrade for candidate endpoint"),
        {{QStringLiteral("from"), candidate.url}, {QStringLiteral("to"), target}});
    const ConnectionTestResult result = co_await context->options.probes.probe(
            context->target(target, context->options.abort), endpoint_race::probeTimeoutMs);
    if (!result.success) {
        log(LogLevel::warning, QStringLiteral("HTTPS upgrade failed, staying on HTTP candidate"),
            {{QStringLiteral("url"), candidate.url}, {QStringLiteral("reason"), result.error.value_or(QString())}});
        co_return std::nullopt;
    }
    log(LogLevel::info, QStringLiteral("HTTPS upgrade succeeded for candidate endpoint"),
        {{QStringLiteral("httpsUrl"), target}});
    PlexConnection connection = candidate.connection;
    connection.protocol = QStringLiteral("https");
    connection.uri = target;
    co_return PlexConnectionCandidate{connection, target, plexDirect, true};
}

} // namespace

std::optional<PlexConnectionCandidate>
selectBestCandidateWithLatency(const QList<std::pair<PlexConnectionCandidate, ConnectionTestResult>> &results)
{
    const std::pair<PlexConnectionCandidate, ConnectionTestResult> *best = nullptr;
    const auto key = [](const std::pair<PlexConnectionCandidate, ConnectionTestResult> &entry) {
        return std::make_tuple(groupOf(entry.first), !entry.first.isHttps, entry.second.latencyMs,
                               !entry.first.isPlexDirect);
    };
    for (const auto &entry : results)
        if (!best || key(entry) < key(*best))
            best = &entry;
    return best ? std::optional<PlexConnectionCandidate>(best->first) : std::nullopt;
}

QCoro::AsyncGenerator<PlexConnection> findBestWorkingConnection(PlexServer server, PlexConnectionSearchOptions options)
{
    const auto context = std::make_shared<const SearchContext>(SearchContext{std::move(server), std::move(options)});
    const PlexServer &plex = context->server;
    const PlexConnectionSearchOptions &opts = context->options;
    if (plex.connections.isEmpty()) {
        log(LogLevel::warning, QStringLiteral("No connections available for server discovery"));
        co_return;
    }
    const QList<PlexConnectionCandidate> candidates = plex.buildPrioritizedCandidates({}, std::nullopt, opts.hosts);
    if (candidates.isEmpty()) {
        log(LogLevel::warning, QStringLiteral("No connection candidates generated for server discovery"));
        co_return;
    }
    log(LogLevel::debug, QStringLiteral("Starting server connection discovery"),
        {{QStringLiteral("preferred"), opts.preferredUrl ? QVariant(*opts.preferredUrl) : QVariant()},
         {QStringLiteral("candidateCount"), int(candidates.size())}});
    for (const PlexConnection &connection : plex.connections)
        log(LogLevel::debug, QStringLiteral("Raw API connection"),
            {{QStringLiteral("uri"), maskedUri(connection)},
             {QStringLiteral("address"), ph::redactHost(connection.address)},
             {QStringLiteral("local"), connection.local},
             {QStringLiteral("relay"), connection.relay},
             {QStringLiteral("protocol"), connection.protocol}});

    EndpointRaceOptions<PlexConnectionCandidate, ConnectionTestResult> race;
    race.candidates = candidates;
    race.failureFields = [](const PlexConnectionCandidate &candidate, const ConnectionTestResult &result) {
        return LogFields{{QStringLiteral("https"), candidate.isHttps},
                         {QStringLiteral("error"), result.error ? QVariant(*result.error) : QVariant()},
                         {QStringLiteral("latencyMs"), result.latencyMs}};
    };
    race.isSuccess = [](const ConnectionTestResult &result) { return result.success; };
    race.raceLabel = QStringLiteral("Plex server connection");
    race.measureLatency = [context](PlexConnectionCandidate candidate) {
        return context->options.probes.measure(context->target(candidate.url, context->options.abort));
    };
    race.preferredUrl = opts.preferredUrl;
    race.probe = [context](PlexConnectionCandidate candidate, qint64 timeoutMs, QPointer<AbortController> abort) {
        return context->options.probes.probe(context->target(candidate.url, std::move(abort)), timeoutMs);
    };
    race.selectBest = [](const QList<std::pair<PlexConnectionCandidate, ConnectionTestResult>> &results) {
        return selectBestCandidateWithLatency(results);
    };
    race.urlOf = [](const PlexConnectionCandidate &candidate) { return candidate.url; };
    race.candidateForUrl = [context](const QString &url) {
        return context->server.candidateForUrl(url, context->options.hosts);
    };
    race.tierOf = [](const PlexConnectionCandidate &candidate) { return candidate.connection.relay ? 1 : 0; };
    race.displayTypeOf = [](const PlexConnectionCandidate &candidate) {
        return plexDisplayType(candidate.connection.networkClass());
    };
    race.onFirstSuccess = [context](const PlexConnectionCandidate &, const ConnectionTestResult &result) {
        if (result.transcoderVideo && context->options.onTranscoderCapability)
            context->options.onTranscoderCapability(*result.transcoderVideo);
    };
    race.abort = opts.abort;

    std::optional<PlexConnection> emitted;
    auto stream = raceEndpointCandidates(std::move(race));
    auto it = co_await stream.begin();
    while (it != stream.end()) {
        const EndpointRaceSelection<PlexConnectionCandidate, ConnectionTestResult> selection = *it;
        if (selection.phase == EndpointRacePhase::first) {
            PlexConnection first = withUrl(selection.candidate);
            emitted = first;
            co_yield first;
            log(LogLevel::debug,
                QStringLiteral("Emitted first working connection, continuing latency tests in background"),
                {{QStringLiteral("uri"), first.uri}});
            const std::optional<PlexConnectionCandidate> upgraded =
                    co_await upgradeToHttps(context, selection.candidate);
            if (upgraded && upgraded->url != first.uri) {
                log(LogLevel::info, QStringLiteral("Phase 1 winner upgraded to HTTPS"),
                    {{QStringLiteral("from"), first.uri}, {QStringLiteral("to"), upgraded->url}});
                PlexConnection secure = withUrl(*upgraded);
                emitted = secure;
                co_yield secure;
            }
        } else {
            const std::optional<PlexConnectionCandidate> upgraded =
                    co_await upgradeToHttps(context, selection.candidate);
            PlexConnection best = withUrl(upgraded.value_or(selection.candidate));
            if (emitted && emitted->uri == best.uri) {
                log(LogLevel::debug, QStringLiteral("Latency sweep confirmed initial endpoint is optimal"),
                    {{QStringLiteral("uri"), best.uri}});
            } else {
                log(LogLevel::info, QStringLiteral("Latency sweep selected better endpoint"),
                    {{QStringLiteral("uri"), best.uri}});
                emitted = best;
                co_yield best;
            }
        }
        co_await ++it;
    }
}

} // namespace zorvan
