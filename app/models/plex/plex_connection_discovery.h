#pragma once

#include "app/models/plex/plex_server.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/http/plex_hosts.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Finding the best working connection of a Plex server: every candidate is
// probed at once, the first that answers as this server is emitted, an
// answering plain endpoint is tried over HTTPS, and a latency sweep may emit
// a better endpoint later.

namespace zorvan {

// What one connection probe found.
struct ConnectionTestResult
{
    bool success = false;
    qint64 latencyMs = 0;
    std::optional<QString> error;
    std::optional<bool> transcoderVideo;
};

// The endpoint one probe asks, with what it sends and whom it expects.
struct PlexProbeTarget
{
    QString url;
    QString token;
    std::optional<QString> clientIdentifier;
    // Only a server answering with this machine identifier counts; a plain
    // endpoint must show it on the tokenless identity check before it is sent
    // the token.
    std::optional<QString> expectedMachineIdentifier;
    QPointer<AbortController> abort;
};

// The probes the search uses (the Plex client's connection tests).
struct PlexConnectionProbes
{
    // One probe that gives up within the time-out.
    std::function<QCoro::Task<ConnectionTestResult>(PlexProbeTarget, qint64 timeoutMs)> probe;
    // The sweep's measurement (two probes, their average latency).
    std::function<QCoro::Task<ConnectionTestResult>(PlexProbeTarget)> measure;
};

struct PlexConnectionSearchOptions
{
    QString clientIdentifier; // the installation's
    std::optional<QString> preferredUrl;
    // Told the transcoder capability the first successful probe reported.
    std::function<void(bool)> onTranscoderCapability;
    PlexConnectionProbes probes;
    PlexHosts hosts = PlexHosts::published();
    // Ends the search (and its probes) when it fires.
    QPointer<AbortController> abort;
};

// The best of the sweep's successes: local before remote before relay; within
// a group HTTPS first, then the lower latency, then a Plex direct candidate.
std::optional<PlexConnectionCandidate>
selectBestCandidateWithLatency(const QList<std::pair<PlexConnectionCandidate, ConnectionTestResult>> &results);

// The first working connection, possibly its HTTPS form, possibly a better
// one found by the latency sweep; nothing when no candidate works. Starts
// when listened to, ends when the race ends.
QCoro::AsyncGenerator<PlexConnection> findBestWorkingConnection(PlexServer server, PlexConnectionSearchOptions options);

} // namespace zorvan
