#pragma once

#include "app/utils/async/abort_controller.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/enum_traits.h"
#include "app/utils/errors.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Racing a server's candidate endpoints: every candidate is probed at once and
// the first that works is reported, then all are measured again and the best
// is reported. A cached endpoint gets a short head start, and candidates can
// be ranked in tiers so that a fallback route (a relay) only wins when no
// preferred route works.

namespace zorvan {

ZORVAN_ENUM(EndpointRacePhase, first, best)

// "EndpointRacePhase.first" or "EndpointRacePhase.best".
QString endpointRacePhaseText(EndpointRacePhase phase);

// Named values printed after a log message, in their order.
using LogFields = QList<std::pair<QString, QVariant>>;
// "{name: value, ...}"; texts as they are, absent values as "null".
QString logFieldsText(const LogFields &fields);

// A copy of `fields` that is safe to log for the endpoint at `url`: in every
// text, the URL, its host and its path (when longer than 3 characters) are
// replaced by "[endpoint]"; numbers, booleans and absent values pass as they
// are; any other value becomes the name of its type.
LogFields sanitizeEndpointFields(const LogFields &fields, const QString &url);

// One event of a race. `results` holds, in the candidates' order, only the
// chosen pair in a `first` event, and every candidate that succeeded in the
// latency sweep in a `best` event.
template <typename C, typename R>
struct EndpointRaceSelection
{
    EndpointRacePhase phase = EndpointRacePhase::first;
    C candidate;
    R result;
    QList<std::pair<C, R>> results;
};

// The race's probe of one candidate: it must give up (with an unsuccessful
// result) within `timeoutMs`, and at once when `abort` fires. The race never
// cancels a probe itself.
template <typename C, typename R>
using EndpointProbe = std::function<QCoro::Task<R>(C candidate, qint64 timeoutMs, QPointer<AbortController> abort)>;

template <typename C, typename R>
struct EndpointRaceOptions
{
    // In the caller's order of preference.
    QList<C> candidates;
    // Fields logged when a candidate's probe fails (made safe before logging).
    std::function<LogFields(const C &, const R &)> failureFields;
    std::function<bool(const R &)> isSuccess;
    // Names the race in every log line ("Plex server connection").
    QString raceLabel;
    // The probe of the latency sweep; the race gives it no time-out. Without
    // it the stream ends after the `first` event.
    std::function<QCoro::Task<R>(C)> measureLatency;
    // The endpoint that worked last time.
    std::optional<QString> preferredUrl;
    EndpointProbe<C, R> probe;
    // Picks the best of the sweep's successes.
    std::function<std::optional<C>(const QList<std::pair<C, R>> &)> selectBest;
    std::function<QString(const C &)> urlOf;
    // Makes or finds the candidate for the cached URL; by default the first
    // candidate whose URL equals it.
    std::function<std::optional<C>(const QString &)> candidateForUrl;
    // The short kind shown in logs ("Local", "Remote", "Relay").
    std::function<QString(const C &)> displayTypeOf;
    // Called once with the winner of the first phase, before the `first` event.
    std::function<void(const C &, const R &)> onFirstSuccess;
    // 0 is the preferred tier, larger ones are fallbacks; every candidate is
    // tier 0 without it.
    std::function<int(const C &)> tierOf;
    // Handed to every probe; once it fires the race ends with the cancelled
    // MediaServerHttpException instead of an answer.
    QPointer<AbortController> abort;
};

namespace endpoint_race {

inline constexpr qint64 headStartMs = 300;
inline constexpr qint64 cachedProbeTimeoutMs = 1'500;
inline constexpr qint64 probeTimeoutMs = 2'000;

void logRace(LogLevel level, const QString &message, const LogFields &fields = {});
// The fixed lines of a race, kept out of the coroutine below.
QString headStartName();
void logNoCandidates(const QString &label);
void logCachedIsFallbackTier(const QString &label);
void logTestingCached(const QString &label);
void logCachedSucceeded(const QString &label, qint64 elapsedMs);
void logCachedFailed(const QString &label, qint64 elapsedMs);
void logCachedPending(const QString &label);
void logNoWorkingEndpoint(const QString &label, int candidateCount, qint64 elapsedMs);
void logFirstFound(const QString &label, const std::optional<QString> &type, bool fromPreferred, qint64 elapsedMs);
void logSweepFoundNothing(const QString &label);
void logSweepCompleted(const QString &label, int successfulCandidates, qint64 elapsedMs);
// The name of a thrown error's type, never its text.
QString errorTypeName(const std::exception_ptr &error);

template <typename C, typename R>
struct RaceEntry
{
    C candidate;
    int tier = 0;
    SharedFuture<R> outcome;
};

// The bookkeeping of one first-success race. Lives until its last probe has
// completed, so late completions still find it.
template <typename C, typename R>
struct FirstSuccessRace
{
    std::shared_ptr<const EndpointRaceOptions<C, R>> options;
    std::map<int, int> pendingByTier;
    std::optional<std::pair<C, R>> held;
    int heldTier = 0;
    Promise<std::optional<std::pair<C, R>>> decision;

    QString typeOf(const C &candidate) const
    {
        return options->displayTypeOf ? options->displayTypeOf(candidate) : QString();
    }
    QVariant typeField(const C &candidate) const
    {
        return options->displayTypeOf ? QVariant(options->displayTypeOf(candidate)) : QVariant();
    }
    bool lowerTierPending(int tier) const
    {
        for (const auto &[t, count] : pendingByTier)
            if (t < tier && count > 0)
                return true;
        return false;
    }
    void decide(std::optional<std::pair<C, R>> winner)
    {
        if (winner && options->onFirstSuccess)
            options->onFirstSuccess(winner->first, winner->second);
        decision.setValue(std::move(winner));
    }
    void settle()
    {
        if (decision.isCompleted())
            return;
        if (held && !lowerTierPending(heldTier)) {
            logRace(LogLevel::info,
                    options->raceLabel
                            + QStringLiteral(" fallback-tier endpoint accepted after preferred tiers failed"),
                    {{QStringLiteral("type"), typeField(held->first)}});
            decide(std::exchange(held, std::nullopt));
            return;
        }
        for (const auto &[tier, count] : pendingByTier)
            if (count > 0)
                return;
        decide(std::nullopt);
    }
    void completed(const RaceEntry<C, R> &entry)
    {
        --pendingByTier[entry.tier];
        const QString label = options->raceLabel;
        std::optional<R> result;
        try {
            result.emplace(entry.outcome.await_resume());
        } catch (...) {
            logRace(LogLevel::warning, label + QStringLiteral(" endpoint candidate threw during race"),
                    {{QStringLiteral("errorType"), errorTypeName(std::current_exception())}});
            settle();
            return;
        }
        if (!options->isSuccess(*result)) {
            LogFields fields{{QStringLiteral("type"), typeField(entry.candidate)}};
            if (options->failureFields)
                fields += sanitizeEndpointFields(options->failureFields(entry.candidate, *result),
                                                 options->urlOf(entry.candidate));
            logRace(LogLevel::warning, label + QStringLiteral(" endpoint candidate failed"), fields);
            settle();
            return;
        }
        if (decision.isCompleted())
            return;
        if (lowerTierPending(entry.tier)) {
            if (!held || entry.tier < heldTier) {
                held.emplace(entry.candidate, std::move(*result));
                heldTier = entry.tier;
                logRace(LogLevel::debug,
                        label + QStringLiteral(" fallback-tier endpoint succeeded, holding while preferred tiers race"),
                        {{QStringLiteral("type"), typeField(entry.candidate)}});
            }
            return;
        }
        decide(std::pair<C, R>(entry.candidate, std::move(*result)));
    }
};

// Races the entries and answers the first winner, or none when no entry works.
template <typename C, typename R>
QCoro::Task<std::optional<std::pair<C, R>>> raceFirstSuccess(std::shared_ptr<const EndpointRaceOptions<C, R>> options,
                                                             QList<RaceEntry<C, R>> entries)
{
    auto race = std::make_shared<FirstSuccessRace<C, R>>();
    race->options = options;
    for (const RaceEntry<C, R> &entry : entries)
        ++race->pendingByTier[entry.tier];
    logRace(LogLevel::debug,
            QStringLiteral("Running ") + options->raceLabel
                    + QStringLiteral(" endpoint race to find first working endpoint"),
            {{QStringLiteral("candidateCount"), int(entries.size())}});
    const auto decided = race->decision.future();
    for (const RaceEntry<C, R> &entry : entries)
        entry.outcome.onReady([race, entry] { race->completed(entry); });
    if (entries.isEmpty())
        race->settle();
    co_return co_await decided;
}

template <typename C, typename R>
std::optional<C> candidateForUrl(const EndpointRaceOptions<C, R> &options, const QString &url)
{
    if (options.candidateForUrl)
        if (std::optional<C> made = options.candidateForUrl(url))
            return made;
    for (const C &candidate : options.candidates)
        if (options.urlOf(candidate) == url)
            return candidate;
    return std::nullopt;
}

} // namespace endpoint_race

// Probes every candidate at once and yields a `first` event for the first
// that works, then measures all candidates again and yields a `best` event
// for the one `selectBest` picks. Yields nothing when no candidate works.
// Dropping the stream after the `first` event skips the sweep. Probes keep
// running to their own time-outs after the race is decided.
template <typename C, typename R>
QCoro::AsyncGenerator<EndpointRaceSelection<C, R>> raceEndpointCandidates(EndpointRaceOptions<C, R> raceOptions)
{
    namespace er = endpoint_race;
    const auto options = std::make_shared<const EndpointRaceOptions<C, R>>(std::move(raceOptions));
    const QString label = options->raceLabel;
    const auto abortRequested = [&options] { return options->abort && options->abort->isAborted(); };
    if (options->candidates.isEmpty()) {
        er::logNoCandidates(label);
        co_return;
    }
    if (abortRequested())
        throw MediaServerHttpException::cancelled();
    const qint64 started = appClock().steadyMs();
    const auto elapsed = [started] { return appClock().steadyMs() - started; };
    const auto tierOf = [&options](const C &candidate) { return options->tierOf ? options->tierOf(candidate) : 0; };
    const auto typeOf = [&options](const C &candidate) {
        return options->displayTypeOf ? std::optional<QString>(options->displayTypeOf(candidate)) : std::nullopt;
    };

    std::optional<C> cached;
    if (options->preferredUrl && !options->preferredUrl->isEmpty())
        cached = er::candidateForUrl(*options, *options->preferredUrl);
    if (cached && tierOf(*cached) > 0) {
        er::logCachedIsFallbackTier(label);
        cached.reset();
    }

    std::optional<std::pair<C, R>> winner;
    bool fromPreferred = false;
    QList<er::RaceEntry<C, R>> entries;
    bool cachedPending = false;
    if (cached) {
        er::logTestingCached(label);
        const SharedFuture<R> cachedProbe = share(options->probe(*cached, er::cachedProbeTimeoutMs, options->abort));
        const QString headStart = er::headStartName();
        try {
            R result = co_await namedTimeout(cachedProbe, er::headStartMs, headStart);
            if (options->isSuccess(result)) {
                er::logCachedSucceeded(label, elapsed());
                if (options->onFirstSuccess)
                    options->onFirstSuccess(*cached, result);
                winner.emplace(*cached, std::move(result));
                fromPreferred = true;
            } else {
                er::logCachedFailed(label, elapsed());
            }
        } catch (const TimeoutException &) {
            if (cachedProbe.isReady())
                throw;
            er::logCachedPending(label);
            cachedPending = true;
            er::RaceEntry<C, R> entry{*cached, tierOf(*cached), cachedProbe};
            entries.append(std::move(entry));
        }
    }

    if (!winner) {
        if (abortRequested())
            throw MediaServerHttpException::cancelled();
        for (const C &candidate : options->candidates) {
            if (cachedPending && options->urlOf(candidate) == *options->preferredUrl)
                continue;
            er::RaceEntry<C, R> entry{candidate, tierOf(candidate),
                                      share(options->probe(candidate, er::probeTimeoutMs, options->abort))};
            entries.append(std::move(entry));
        }
        const int raced = int(entries.size());
        winner = co_await er::raceFirstSuccess<C, R>(options, std::move(entries));
        if (abortRequested())
            throw MediaServerHttpException::cancelled();
        if (!winner) {
            er::logNoWorkingEndpoint(label, raced, elapsed());
            co_return;
        }
        fromPreferred = cachedPending && options->urlOf(winner->first) == options->urlOf(*cached);
    }
    er::logFirstFound(label, typeOf(winner->first), fromPreferred, elapsed());

    EndpointRaceSelection<C, R> first{EndpointRacePhase::first, winner->first, winner->second, {}};
    first.results.append(*winner);
    co_yield first;

    // Reached only while the listener still wants events.
    if (!options->measureLatency)
        co_return;
    // Every measure runs from the start; each is awaited once, in order.
    std::vector<QCoro::Task<R>> sweep;
    sweep.reserve(std::size_t(options->candidates.size()));
    for (const C &candidate : options->candidates)
        sweep.push_back(options->measureLatency(candidate));
    QList<std::pair<C, R>> successes;
    std::exception_ptr sweepError;
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        try {
            R result = co_await std::move(sweep[i]);
            if (options->isSuccess(result))
                successes.append(std::pair<C, R>(options->candidates[qsizetype(i)], std::move(result)));
        } catch (...) {
            if (!sweepError)
                sweepError = std::current_exception();
        }
    }
    if (sweepError)
        std::rethrow_exception(sweepError);
    if (successes.isEmpty()) {
        er::logSweepFoundNothing(label);
        co_return;
    }
    er::logSweepCompleted(label, int(successes.size()), elapsed());
    const std::optional<C> best = options->selectBest ? options->selectBest(successes) : std::nullopt;
    if (!best)
        co_return;
    for (const auto &[candidate, result] : successes) {
        if (options->urlOf(candidate) == options->urlOf(*best)) {
            EndpointRaceSelection<C, R> chosen{EndpointRacePhase::best, candidate, result, successes};
            co_yield chosen;
            co_return;
        }
    }
}

// What the HTTP reachability probe found.
struct EndpointProbeResult
{
    bool success = false;
    int statusCode = 0;
    qint64 latencyMs = 0;
    QString error; // why it failed; empty on success
};

// Makes the client one probe sends its request over.
using ProbeClientFactory = std::function<std::shared_ptr<HttpStreamClient>()>;

// Sends `request` (a GET of a small resource of the endpoint) over a client of
// its own (from `makeClient`; when none is given, a new platform client that no
// registry drains), so it measures a fresh connection, and reports whether a
// 2xx answer's head arrived within `timeoutMs` on the app clock. The time-out
// and `abort` close that client at once (a managed client aborts its requests
// in flight); failures are unsuccessful results, never exceptions.
QCoro::Task<EndpointProbeResult> probeEndpointUrl(HttpRequest request, qint64 timeoutMs,
                                                  QPointer<AbortController> abort, ProbeClientFactory makeClient = {});

} // namespace zorvan
